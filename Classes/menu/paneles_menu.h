// paneles_menu.h — the menu's two panels: the settings behind the gear (sound, music, the turn timer
// of local matches, the pieces' speed; remembered) and, behind "i", how to play with pictures and the
// credits.
#pragma once

#include "engine/node.h"

// Opens the settings over the layer; every change is stored and applied at once.
engine::Node* abrirAjustes(engine::Node* layer);
// Opens how to play over the layer; its "Créditos" button turns the page to the credits and back.
engine::Node* abrirComoJugar(engine::Node* layer);
