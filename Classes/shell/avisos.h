// avisos.h — every push notification told to the player on whatever screen shows: a notice (aviso.h)
// whose tap opens the match, the count of matches awaiting the player's move (the application badge,
// in the window's title on a desktop), and what came while the lobby was not showing, kept for it.
#pragma once

#include <string>

#include "nimbo_sdk_push.h"

class PushDelegate;

namespace velmorix::avisos {

// The notice and the count for a notification; `screen` is the screen on show, when it takes pushes.
void alRecibir(const NimboPushDictionary& payload, PushDelegate* screen);
// The text a notification's notice shows.
std::string texto(const NimboPushDictionary& payload);
// Opens a match from wherever the player is: the screen on show when it can, else through the lobby.
void abrirPartida(const std::string& gameId);
// The badge from the matches awaiting the player.
void actualizaContador();
// A match no longer awaits the player (their turn was sent).
void turnoEnviado(const std::string& gameId);

}  // namespace velmorix::avisos
