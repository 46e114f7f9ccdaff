// tablero_loader.h — the node loaders of the board and the die, registered by every screen that opens a
// match ("Tablero", "Dado").
#pragma once

#include "board/dado.h"
#include "board/tablero.h"
#include "engine/node_loader.h"

class TableroLoader : public engine::ClassLoader<Tablero> {
public:
    static TableroLoader* loader() { return engine::makeNodeLoader<TableroLoader>(); }
};
