# One person against three computer players on this device, from the menu to the end panel. The
# avatars are picked by their place in the picker (design points of a 844x390 landscape phone).
wait visible tableroButton within 900
screenshot menu
tap tableroButton
wait visible j1Button within 600
frames 30
screenshot setup
tap j1Button
frames 40
tap 179 240
frames 40
tap j2Button
frames 40
tap 226 240
frames 40
tap j3Button
frames 40
tap 274 240
frames 40
tap j4Button
frames 40
tap 322 240
frames 40
# Every slot a computer, then the first one a person again.
tap text "Persona"
frames 5
tap text "Persona"
frames 5
tap text "Persona"
frames 5
tap text "Persona"
frames 5
tap text "Ordenador"
frames 20
screenshot setup-computers
tap jugarButton
wait visible tirarDadoButton within 600
frames 60
screenshot match
repeat until visible finPanel within 400000
  if enabled tirarDadoButton
    tap tirarDadoButton
  end
  if enabled moverFichaButton
    tap moverFichaButton
  end
end
frames 90
screenshot end
