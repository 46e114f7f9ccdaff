# A finds the friend by nickname (FRIEND_NICKNAME), adds them and creates a two-player match with them
# on the lobby's screens: A on red, the friend on yellow, one die, the stake slider at its end (STAKE
# coins each, of COINS). A moves first, so the lobby opens the match screen.
wait visible partidasButton within 900
tap partidasButton
wait text "Sin partidas" within 20000
wait text "Sin amigos" within 3000
# The lobby's last answers may still be on their way (its loading animation blocks input meanwhile).
wait hidden loading within 20000
frames 30
tap searchBox
type "FRIEND_NICKNAME"
tap searchButton
# A found player's row shows its back, with the add button; the friends table was empty.
wait visible addFriendButton within 3000
frames 30
screenshot WHO-search.png
tap addFriendButton
wait text "Ok" within 3000
screenshot WHO-friend-added.png
tap text "Ok"
wait hidden text "Ok" within 600
tap nuevaPartidaButton
wait text "Arrastra tu foto y la de los otros jugadores para empezar" within 600
tap text "Ok"
wait hidden text "Ok" within 600
drag profileImage to redIcon
# The new friend's row is the selected one and shows its back; a drag starts where its photo lies
# (the left end of the top row of the friends table, in design coordinates).
drag 347 225 to yellowIcon
wait label yellowLabel "FRIEND_NICKNAME" within 60
screenshot WHO-new-match.png
tap empezarButton
wait visible unDadoButton within 300
frames 30
tap unDadoButton
# The slider's thumb pulled past its right end: the whole stake the balance allows.
drag coinsSlider to 479 100
wait label apuestaLabel "Apuestas STAKE de tus COINS" within 60
screenshot WHO-settings.png
tap empezarConfigButton
wait visible tirarDadoButton within 3000
frames 60
screenshot WHO-created.png
