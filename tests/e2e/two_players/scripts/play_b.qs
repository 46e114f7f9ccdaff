# B: the match's second player (yellow). Opens the match from its row in the lobby through the detail
# panel, reloads it once, waits for the push of A's first turn, sends one chat message and plays every
# turn to the end, waiting for its push before each.
wait visible partidasButton within 900
tap partidasButton
wait visible nuevaPartidaButton within 20000
wait text "Espera" within 20000
frames 30
screenshot b-lobby-match.png
tap text "Espera"
wait visible verButton within 600
frames 60
screenshot b-detail.png
tap verButton
wait visible reloadButton within 20000
frames 60
# A reload while it is A's turn.
tap reloadButton
frames 120
wait visible reloadButton within 20000
screenshot b-waiting.png
wait push newTurn within 500000
wait enabled tirarDadoButton within 20000
frames 30
screenshot b-match.png
# A's message shows in B's chat; one message back to A.
tap chatButton
wait visible sendButton within 300
wait text "hola bea" within 20000
frames 30
tap textfieldBg
type "hola ana"
tap sendButton
wait text "hola ana" within 20000
frames 30
screenshot b-chat.png
tap closeChatButton
frames 30
repeat until visible finPanel within 2000000
  if text "¡Turno enviado!"
    wait hidden text "¡Turno enviado!" within 600
    wait push newTurn or push endMatch or visible finPanel within 500000
  end
  if enabled tirarDadoButton
    tap tirarDadoButton
  end
  if enabled moverFichaButton
    tap moverFichaButton
  end
end
frames 90
screenshot b-end.png
