// Any text as a position text: view must never crash, whatever it names, on a board with pictures.
#include <cstddef>
#include <cstdint>
#include <string>

#include "board/tablero.h"
#include "engine/log.h"
#include "engine/ref.h"
#include "rules/game.h"
#include "rules/quindal.h"

namespace {

// A four-player match on a board with a picture and all sixteen piece pictures.
quindal::Game* match() {
    static quindal::Game* g = [] {
        engine::setLogLevel(engine::LogLevel::None);
        Tablero* t = Tablero::create();
        t->retain();
        engine::Sprite* image = engine::Sprite::create();
        image->setContentSize(engine::Size(380, 380));
        t->addChild(image);
        t->setBoardImage(image);
        for (auto setter :
             {&Tablero::setRed1, &Tablero::setRed2, &Tablero::setRed3, &Tablero::setRed4, &Tablero::setGreen1,
              &Tablero::setGreen2, &Tablero::setGreen3, &Tablero::setGreen4, &Tablero::setYellow1,
              &Tablero::setYellow2, &Tablero::setYellow3, &Tablero::setYellow4, &Tablero::setBlue1,
              &Tablero::setBlue2, &Tablero::setBlue3, &Tablero::setBlue4}) {
            engine::Sprite* s = engine::Sprite::create();
            t->addChild(s);
            (t->*setter)(s);
        }
        t->collectBoundNodes();
        auto* game =
            new quindal::Game(new quindal::JugadorLocal("red"), new quindal::JugadorLocal("green"),
                              new quindal::JugadorLocal("yellow"), new quindal::JugadorLocal("blue"));
        game->init(t);
        return game;
    }();
    return g;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quindal::Game* game = match();
    game->view(std::string(reinterpret_cast<const char*>(data), size), false, nullptr, nullptr);
    (void)game->toPosition();
    return 0;
}
