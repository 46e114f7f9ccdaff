# The player adds a friend found by nickname and creates a two-player match with them: A on red, the
# friend on yellow, one die, no stake. Needs the lobby's friends search and table; until they are on
# main the end-to-end test creates the friendship and the match through the server's API instead
# (see two_players_test.cpp, createFriendshipAndMatch).
#
# The friend's nickname is typed by the test: it writes this file with FRIEND_NICKNAME replaced.
wait visible searchButton within 3000
tap searchBox
type "FRIEND_NICKNAME"
tap searchButton
wait text "FRIEND_NICKNAME" within 3000
tap text "FRIEND_NICKNAME"
frames 30
tap addFriendButton
wait text "Se ha añadido el amigo correctamente" within 3000
frames 30
tap text "Ok"
frames 30
tap nuevaPartidaButton
wait text "Arrastra tu foto y la de los otros jugadores para empezar" within 600
frames 30
tap text "Ok"
frames 30
drag profileImage to redIcon
drag text "FRIEND_NICKNAME" to yellowIcon
wait label yellowLabel "FRIEND_NICKNAME" within 60
tap empezarButton
wait visible unDadoButton within 300
frames 30
tap unDadoButton
tap empezarConfigButton
