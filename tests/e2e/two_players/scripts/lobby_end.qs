# After the match: the game signs in by itself; the lobby's row of the finished match names the winner
# (WINNER) and the header shows the player's experience (XP) as the server settled it (the balance is
# kept, not shown).
wait visible partidasButton within 900
tap partidasButton
wait visible nuevaPartidaButton within 20000
wait text "WINNER" within 20000
wait label xpLabel "XP" within 600
frames 30
screenshot WHO-lobby-end.png
