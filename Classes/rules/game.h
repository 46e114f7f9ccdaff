// game.h — one match: its players, options, turn and rolls, and the rules that move its pieces.
//
// The rules never fail: an impossible move is an empty path and outcomes are integer codes. Paths
// (recorrido) are computed from scratch on every call and trusted by movimiento, which never tests
// legality again. The match refers to its board, which must outlive it.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/node.h"
#include "engine/ref.h"
#include "rules/jugador.h"
#include "rules/preferencias.h"
#include "rules/recorrido.h"
#include "rules/resultado.h"
#include "rules/tirada.h"

class Tablero;

namespace engine {
class JsonDictionary;
}

namespace quindal {

class Game final : public engine::Ref {
public:
    // A match without players, to be restored from its state text.
    Game();
    // A match with the given players (each may be none); the match takes ownership of them.
    Game(Jugador* j1, Jugador* j2, Jugador* j3, Jugador* j4);
    ~Game() override;

    // Fields
    virtual bool getRemote() const { return remote_; }
    virtual void setRemote(bool r) { remote_ = r; }
    virtual int getEstado() const { return estado_; }
    virtual void setEstado(int e) { estado_ = e; }
    virtual Jugador* getTurno() const { return turno_; }
    virtual void setTurno(Jugador* j) { turno_ = j; }
    virtual _Preferencias getPreferencias() const { return preferencias_; }
    virtual void setPreferencias(_Preferencias p) { preferencias_ = p; }
    virtual std::string getData() const { return data_; }
    virtual void setData(std::string d) { data_ = std::move(d); }
    // A copy of the list; the records stay owned by the match.
    virtual std::vector<_Tirada*> getTiradas() const { return tiradas_; }
    // Takes ownership of the given records and destroys the previous ones.
    virtual void setTiradas(std::vector<_Tirada*> t);
    virtual Tablero* getTablero() const { return tablero_; }
    virtual void setTablero(Tablero* t);
    // A copy of the map, iterated "blue", "green", "red", "yellow".
    std::map<std::string, Jugador*> getJugadores() const { return jugadores_; }
    // Takes ownership of the given players and destroys the previous ones.
    void setJugadores(const std::map<std::string, Jugador*>& jugadores);
    // The player of a colour index, or none.
    Jugador* jugador(int colorIndex) const {
        return colorIndex >= 0 && colorIndex < kColorCount ? porColor_[colorIndex] : nullptr;
    }

    // Setting up and turns
    // Places the pieces of a new match on the board; the first present colour in map order moves.
    void init(Tablero* tablero);
    // Registers a roll (tiradaDados) or a bonus count (tiradaCuenta); autoreleased.
    Resultado* tirada(const std::vector<int>& dados, int tipo);
    // Applies a move to the last square of the piece's path; autoreleased.
    Resultado* movimiento(Ficha* ficha, Casilla* destino);
    // Gives the turn to the next active player.
    void pasarTurno();
    // The next active player after the one to move (the mover itself when alone), or none.
    Jugador* next() const;

    // Paths
    // The squares the piece passes through moving valor now, the destination last; empty when the
    // move is not allowed. dobles is read only with two dice.
    Recorrido recorrido(Ficha* ficha, int valor, bool dobles) const;
    // A piece of one of the mover's recorded barriers can move by valor.
    bool barrerasLibres(int valor) const;

    // Text forms
    // The state text: where every piece stands and each player's records.
    std::string toString() const;
    // The position text: where every piece is drawn, relative to the board picture.
    std::string toPosition() const;
    // Rebuilds players, pieces and barriers from getData() on the board, then empties the data. A
    // text that is not a JSON object leaves the match unchanged in estadoSinDatos.
    void load(Tablero* tablero);
    // Moves the piece pictures to the positions of a position text; animated, calls callback on
    // target when done.
    void view(const std::string& position, bool animated, engine::CallFunc callback, engine::Node* target);

private:
    void enterPlayer(Jugador* j);
    void destroyPlayers();
    void destroyTiradas();
    void rebuildIndex();
    void sendHome(Ficha* f);
    void recordPosition();
    // The parts of recorrido: each fills path, or leaves it empty.
    void salirDeCasa(Ficha* ficha, Recorrido& path) const;
    void caminar(Ficha* ficha, int valor, bool dobles, Recorrido& path) const;
    void recorridoRecta(Ficha* ficha, int n, Recorrido& path) const;
    bool entrarRecta(int color, int desde, int pista, int n, Recorrido& path) const;
    void loadColor(const engine::JsonDictionary& d, int color);

    bool remote_ = false;
    int estado_ = 0;
    Jugador* turno_ = nullptr;
    _Preferencias preferencias_;
    std::string data_;
    std::vector<_Tirada*> tiradas_;
    std::map<std::string, Jugador*> jugadores_;
    Tablero* tablero_ = nullptr;

    // The board's liveness, so that the destructor takes its pieces off squares that still exist.
    engine::WeakRef<engine::Node> tableroVivo_;
    // The players by colour index, kept in step with jugadores_.
    Jugador* porColor_[kColorCount] = {};
    const Config* config_ = nullptr;
};

}  // namespace quindal
