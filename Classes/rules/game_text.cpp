// The two text forms of a match: the state text (toString / load) and the position text
// (toPosition / view). Both are written by formatting, byte for byte, and read tolerantly.
#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "engine/json.h"
#include "engine/log.h"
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
// uses its drawn board size.
engine::Size medidaTablero(const ModeloTablero* t) {
    return t ? t->geometria().medidaPosiciones() : Quindal::config().tablero.size;
}

float fraccion(float v, float total) {
    return total != 0 ? v / total : 0.0f;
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

void Game::load(VistaTablero* tablero) {
    cargar(tablero ? &tablero->getModelo() : nullptr, tablero);
}

void Game::load(ModeloTablero* tablero) {
    cargar(tablero, nullptr);
}

void Game::cargar(ModeloTablero* modelo, VistaTablero* vista) {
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
    setModelo(modelo);
    vista_ = vista;
    for (int c = 0; c < kColorCount; ++c) loadColor(d, c);

    const std::string turno = d.getStringValue("turno");
    auto it = jugadores_.find(turno);
    turno_ = it == jugadores_.end() ? nullptr : it->second;
    ENGINE_LOGD("Turno: %s (%p) %lu", turno.c_str(), static_cast<void*>(turno_),
                static_cast<unsigned long>(jugadores_.size()));
    data_.clear();
    QUINDAL_DEBUG_COMPROBABLE(*this);
}

void Game::loadColor(const engine::JsonDictionary& d, int c) {
    const std::string& color = config_->colorName(c);
    if (!d.hasKey(color.c_str())) {
        ENGINE_LOGD("Desactivado jugador: %s", color.c_str());
        if (vista_) {
            vista_->disableColor(color);
            vista_->disableAvatar(color);
        }
        return;
    }
    Jugador* j = new JugadorRemoto(color);
    jugadores_[color] = j;
    porColor_[c] = j;
    DatosJugador* datos = j->datos();

    const std::vector<engine::Sprite*> sprites =
        vista_ ? vista_->getFichas(color) : std::vector<engine::Sprite*>();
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
    if (vista_) {
        for (Casilla* s : casillas) {
            if (s) vista_->relocateCasilla(s);
        }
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
    if (vista_) {
        vista_->enableColor(color);
        if (remote_) vista_->enableAvatar(color);
    }
}

void Game::view(const std::string& position, bool animated, engine::CallFunc callback, engine::Node* target) {
    ENGINE_LOGD("Viewing animated data: %s", position.c_str());
    if (vista_) vista_->verPosicion(*this, position, animated, callback, target);
}

}  // namespace quindal
