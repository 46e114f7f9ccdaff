// The rules tests' fixture over the board node in place of a bare model: for the cases about what a
// match asks of its view.
#pragma once

#include "board/tablero.h"
#include "rules_fixture.h"

namespace rulestest {

template <>
struct Tableros<Tablero> {
    static Tablero* make() {
        Tablero* b = Tablero::create();
        b->retain();
        return b;
    }
    static ModeloTablero& modelo(Tablero* b) { return b->getModelo(); }
    static void drop(Tablero* b) { b->release(); }
};

using BoardRulesTest = RulesTestOn<Tablero>;

}  // namespace rulestest
