# A: the match's first player (red). From the menu (signed in by itself) to the lobby, onto the match
# whose row says it is A's turn; one chat message; then every turn to the end, waiting for the push
# of B's turn before each of A's own.
wait visible partidasButton within 900
tap partidasButton
wait visible nuevaPartidaButton within 20000
wait text "Tira" within 20000
frames 30
screenshot a-lobby-match.png
tap text "Tira"
wait enabled tirarDadoButton within 20000
frames 60
screenshot a-match.png
# One chat message to B.
tap chatButton
wait visible sendButton within 300
frames 30
tap textfieldBg
type "hola bea"
tap sendButton
wait text "hola bea" within 20000
frames 30
screenshot a-chat.png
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
screenshot a-end.png
