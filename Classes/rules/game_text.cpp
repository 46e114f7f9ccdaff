// The two text forms of a match: the state text (toString / load) and the position text
// (toPosition / view). Both are written by formatting, byte for byte, and read tolerantly.
#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "board/tablero.h"
#include "engine/actions.h"
#include "engine/json.h"
#include "engine/log.h"
#include "engine/sprite.h"
#include "rules/game.h"
#include "rules/quindal.h"

namespace quindal {

namespace {

// Room for a state or position text of four players, so that writing one rarely grows the string.
constexpr size_t kTextReserve = 512;
// Characters of an int in decimal, sign included.
constexpr size_t kMaxDigitosInt = 12;
// Positions are written to four decimals.
constexpr double kPosicionEscala = 10000.0;
// Animated replay: each piece's move, then the pause before the callback.
constexpr float kDuracionVista = 0.25f;
constexpr float kEsperaVista = 0.5f;

void appendf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

void appendf(std::string& out, const char* format, ...) {
    char buf[256];
    va_list args;
    va_start(args, format);
    const int n = vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    if (n < 0) return;
    if (static_cast<size_t>(n) < sizeof buf) {
        out.append(buf, static_cast<size_t>(n));
        return;
    }
    std::string big(static_cast<size_t>(n) + 1, '\0');
    va_start(args, format);
    vsnprintf(big.data(), big.size(), format, args);
    va_end(args);
    out.append(big.data(), static_cast<size_t>(n));
}

void appendInt(std::string& out, int v) {
    char buf[kMaxDigitosInt];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// ", \"<name><suffix>\" : [a,b,c,d]"
void appendMember(std::string& out, const char* name, const char* suffix, const int (&v)[kFichasPorColor]) {
    out += ", \"";
    out += name;
    out += suffix;
    out += "\" : [";
    for (int i = 0; i < kFichasPorColor; ++i) {
        if (i > 0) out += ',';
        appendInt(out, v[i]);
    }
    out += ']';
}

int numeroDe(const Casilla* c) {
    return c ? c->getNumero() : 0;
}

double cuatroDecimales(float v) {
    return std::floor(static_cast<double>(v) * kPosicionEscala + 0.5) / kPosicionEscala;
}

// The size positions are relative to: the board picture's unscaled size; a bare board has none and
// uses the drawn board size of Config.
engine::Size medidaTablero(const Tablero* t) {
    if (t && t->getBoardImage()) return t->getBoardImage()->getContentSize();
    return Quindal::config().tablero.size;
}

float fraccion(float v, float total) {
    return total != 0 ? v / total : 0.0f;
}

// A coordinate read from a position text, kept finite and within a float's range.
float coordenada(double fraction, float total) {
    const double v = fraction * total;
    if (!std::isfinite(v)) return 0.0f;
    return static_cast<float>(std::clamp(v, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
}

}  // namespace

// Written by hand rather than through printf: the simulator and an online match write it after every
// move. The bytes are those of "{ \"estado\" : %d, \"turno\" : \"%s\"", then per player
// ", \"%s\" : [%d,%d,%d,%d]" and ", \"%s.c\" : [%d,%d,%d,%d]", then "}".
std::string Game::toString() const {
    std::string out;
    out.reserve(kTextReserve);
    out += "{ \"estado\" : ";
    appendInt(out, estado_);
    out += ", \"turno\" : \"";
    out += turno_ ? turno_->datos()->colorName().c_str() : "";
    out += '"';
    for (const auto& [color, j] : jugadores_) {
        if (!j) continue;
        const DatosJugador* d = j->datos();
        int casillas[kFichasPorColor] = {};
        for (int i = 0; i < kFichasPorColor; ++i)
            casillas[i] = d->ficha(i) ? numeroDe(d->ficha(i)->getCasilla()) : 0;
        const int records[] = {numeroDe(d->getBarrera1()), numeroDe(d->getBarrera2()), d->getUfm(),
                               d->getStatus()};
        appendMember(out, color.c_str(), "", casillas);
        appendMember(out, color.c_str(), ".c", records);
    }
    out += '}';
    return out;
}

std::string Game::toPosition() const {
    const engine::Size size = medidaTablero(tablero_);
    std::string out;
    out.reserve(kTextReserve);
    out += '{';
    bool first = true;
    for (const auto& [color, j] : jugadores_) {
        if (!j) continue;
        double x[kFichasPorColor] = {};
        double y[kFichasPorColor] = {};
        for (int i = 0; i < kFichasPorColor; ++i) {
            Ficha* f = j->datos()->ficha(i);
            if (!f || !f->getCasilla()) continue;
            const engine::Point p = f->getCasilla()->getPosicion(f);
            x[i] = cuatroDecimales(fraccion(p.x, size.width));
            y[i] = cuatroDecimales(fraccion(p.y, size.height));
        }
        if (!first) out += ", ";
        first = false;
        appendf(out, "\"%s.x\" : [%f,%f,%f,%f]", color.c_str(), x[0], x[1], x[2], x[3]);
        appendf(out, ", \"%s.y\" : [%f,%f,%f,%f]", color.c_str(), y[0], y[1], y[2], y[3]);
    }
    out += '}';
    return out;
}

void Game::load(Tablero* tablero) {
    if (data_.empty()) {
        ENGINE_LOGW("*** WARNING: No data to load game");
        estado_ = config_->estadoSinDatos;
        return;
    }
    ENGINE_LOGD("Loading game data: %s", data_.c_str());
    const engine::JsonDictionary d = engine::JsonDictionary::parse(data_);
    if (!d.isValid()) {
        // Not a state text at all: treated like a missing one, so the match is left as it was.
        ENGINE_LOGW("*** WARNING: Game data is not an object: %s", d.getParseError().c_str());
        estado_ = config_->estadoSinDatos;
        return;
    }
    estado_ = d.getIntValue("estado");
    ENGINE_LOGD("Game state: %d", estado_);
    // The old pieces leave the old board before the match moves to the new one.
    destroyPlayers();
    destroyTiradas();
    setTablero(tablero);
    for (int c = 0; c < kColorCount; ++c) loadColor(d, c);

    const std::string turno = d.getStringValue("turno");
    auto it = jugadores_.find(turno);
    turno_ = it == jugadores_.end() ? nullptr : it->second;
    ENGINE_LOGD("Turno: %s (%p) %lu", turno.c_str(), static_cast<void*>(turno_),
                static_cast<unsigned long>(jugadores_.size()));
    data_.clear();
}

void Game::loadColor(const engine::JsonDictionary& d, int c) {
    const std::string& color = config_->colorName(c);
    if (!d.hasKey(color.c_str())) {
        ENGINE_LOGD("Desactivado jugador: %s", color.c_str());
        if (tablero_) {
            tablero_->disableColor(color);
            tablero_->disableAvatar(color);
        }
        return;
    }
    Jugador* j = new JugadorRemoto(color);
    jugadores_[color] = j;
    porColor_[c] = j;
    DatosJugador* datos = j->datos();

    const std::vector<engine::Sprite*> sprites =
        tablero_ ? tablero_->getFichas(color) : std::vector<engine::Sprite*>();
    int numeros[kFichasPorColor] = {};
    Casilla* casillas[kFichasPorColor] = {};
    for (int i = 0; i < kFichasPorColor; ++i) {
        Ficha* f = datos->ficha(i);
        if (i < static_cast<int>(sprites.size())) f->setSprite(sprites[i]);
        // A number that names no square reads as square 0, like a missing one.
        numeros[i] = d.getIntAt(color.c_str(), i);
        if (numeros[i] < 0 || numeros[i] >= kNumCasillas) numeros[i] = 0;
        casillas[i] = tablero_ ? tablero_->getCasilla(numeros[i]) : nullptr;
        f->setCasilla(casillas[i]);
        if (casillas[i]) casillas[i]->ponerFicha(f);
    }
    for (Casilla* s : casillas) {
        if (s) s->relocate();
    }

    const std::string records = color + ".c";
    const int b1 = d.getIntAt(records.c_str(), 0);
    const int b2 = d.getIntAt(records.c_str(), 1);
    if (b1 != 0 && tablero_) {
        ENGINE_LOGD("Restoring barrera1: %d", b1);
        datos->setBarrera1(tablero_->getCasilla(b1));
    }
    if (b2 != 0 && tablero_) {
        ENGINE_LOGD("Restoring barrera2: %d", b2);
        datos->setBarrera2(tablero_->getCasilla(b2));
    }
    datos->setUfm(d.getIntAt(records.c_str(), 2));
    datos->setStatus(d.getIntAt(records.c_str(), 3));
    ENGINE_LOGD("Restaurado Jugador %s en casillas %d %d %d %d", color.c_str(), numeros[0], numeros[1],
                numeros[2], numeros[3]);
    if (tablero_) {
        tablero_->enableColor(color);
        if (remote_) tablero_->enableAvatar(color);
    }
}

void Game::view(const std::string& position, bool animated, engine::CallFunc callback, engine::Node* target) {
    ENGINE_LOGD("Viewing animated data: %s", position.c_str());
    const engine::Size size = medidaTablero(tablero_);
    const engine::JsonDictionary d = engine::JsonDictionary::parse(position);
    for (const auto& [color, j] : jugadores_) {
        if (!j) continue;
        const std::string kx = color + ".x";
        const std::string ky = color + ".y";
        for (int i = 0; i < kFichasPorColor; ++i) {
            Ficha* f = j->datos()->ficha(i);
            engine::Sprite* s = f ? f->getSprite() : nullptr;
            if (!s) continue;
            const engine::Point p(coordenada(d.getFloatAt(kx.c_str(), i), size.width),
                                  coordenada(d.getFloatAt(ky.c_str(), i), size.height));
            if (animated) {
                s->runAction(engine::MoveTo::create(kDuracionVista, p));
            } else {
                s->setPosition(p);
            }
        }
    }
    if (!animated || !target) return;
    if (callback) {
        target->runAction(engine::Sequence::create(engine::DelayTime::create(kEsperaVista),
                                                   engine::CallFuncAction::create(target, callback)));
    }
}

}  // namespace quindal
