# A fresh player: from the menu to the account screens, in as a guest, onto the lobby.
wait visible partidasButton within 900
screenshot WHO-menu.png
tap partidasButton
wait visible guestButton within 600
frames 10
screenshot WHO-account.png
tap guestButton
wait visible nuevaPartidaButton within 20000
wait hidden text "Cargando partidas..." within 20000
frames 30
screenshot WHO-lobby-empty.png
