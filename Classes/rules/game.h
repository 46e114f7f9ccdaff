// game.h — one match: its players, options, turn and rolls, and the rules that move its pieces.
//
// The rules never fail: an impossible move is an empty path and outcomes are integer codes. Paths
// (recorrido) are computed from scratch on every call and trusted by movimiento, which never tests
// legality again. The match plays on a board model (ModeloTablero), which must outlive it, and, on the
// match screen, tells the model's view (VistaTablero, the board node) what to show. A match belongs to
// one thread at a time; matches on different boards share nothing.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/ref.h"
#include "rules/jugador.h"
#include "rules/modelo_tablero.h"
#include "rules/posicion.h"
#include "rules/preferencias.h"
#include "rules/recorrido.h"
#include "rules/resultado.h"
#include "rules/tirada.h"
#include "rules/vista_tablero.h"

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
    // The board's view, or none when the match plays on a bare model.
    virtual VistaTablero* getTablero() const { return vista_; }
    virtual void setTablero(VistaTablero* t);
    // The board model the match plays on (the view's model when there is a view).
    ModeloTablero* getModelo() const { return tablero_; }
    void setModelo(ModeloTablero* m);
    // A copy of the map, iterated "blue", "green", "red", "yellow".
    std::map<std::string, Jugador*> getJugadores() const { return jugadores_; }
    // Takes ownership of the given players and destroys the previous ones.
    void setJugadores(const std::map<std::string, Jugador*>& jugadores);
    // The player of a color index, or none.
    Jugador* jugador(int colorIndex) const {
        return colorIndex >= 0 && colorIndex < kColorCount ? porColor_[colorIndex] : nullptr;
    }

    // Setting up and turns
    // Places the pieces of a new match on the board; the first present color in map order moves.
    void init(VistaTablero* tablero);
    void init(ModeloTablero* tablero);
    // Registers a roll (tiradaDados) or a bonus count (tiradaCuenta); autoreleased.
    Resultado* tirada(const std::vector<int>& dados, int tipo);
    // Applies a move to the last square of the piece's path; autoreleased.
    Resultado* movimiento(Ficha* ficha, Casilla* destino);
    // The same, answering the outcome as a value: for loops that play many moves (the simulator, a
    // search, the server), which need no engine object per roll or move.
    Desenlace tirar(const std::vector<int>& dados, int tipo) {
        return tirar(dados.data(), static_cast<int>(dados.size()), tipo);
    }
    Desenlace tirar(const int* dados, int n, int tipo);
    Desenlace mover(Ficha* ficha, Casilla* destino);
    // Gives the turn to the next active player.
    void pasarTurno();
    // The next active player after the one to move (the mover itself when alone), or none.
    Jugador* next() const;

    // Paths
    // The squares the piece passes through moving valor now, the destination last; empty when the
    // move is not allowed. dobles is read only with two dice.
    Recorrido recorrido(Ficha* ficha, int valor, bool dobles) const;
    // The paths of the four pieces of the player to move (in piece order) for one value, as
    // recorrido gives them; what does not depend on the piece (sixes, the barrier to open, pieces
    // at home) is worked out once.
    void recorridos(int valor, bool dobles, Recorrido (&out)[kFichasPorColor]) const;
    // A piece of one of the mover's recorded barriers can move by valor.
    bool barrerasLibres(int valor) const;

    // Text forms
    // The state text: where every piece stands and each player's records.
    std::string toString() const;
    // The position text: where every piece is drawn, relative to the board picture.
    std::string toPosition() const;
    // Rebuilds players, pieces and barriers from getData() on the board, then empties the data. A
    // text that is not a JSON object leaves the match unchanged in estadoSinDatos.
    void load(VistaTablero* tablero);
    void load(ModeloTablero* tablero);
    // Moves the piece pictures to the positions of a position text; animated, calls callback on
    // target when done.
    void view(const std::string& position, bool animated, engine::CallFunc callback, engine::Node* target);

    // Positions
    // The position as a value; the squares and slots of every piece, the records, state and turn.
    Posicion posicion() const;
    // Puts a position taken from a match with the same seated colors back on this match's board:
    // every piece to its square and slot, the records, state and turn. False (nothing changed) when
    // the seated colors differ or the match has no board.
    bool setPosicion(const Posicion& p);

    // Consistency (the debug assertion of the rules)
    // "" when the match and its board agree from scratch: every piece listed once on the square it
    // names, no square over its capacity or holding another color's piece where it may not, shared
    // squares safe, the pieces of the players and no others on the board.
    std::string errorConsistencia() const;
    // The same for the squares the last roll or move changed and the pieces on them: what a move can
    // break, at a fraction of the full check.
    std::string errorConsistenciaUltimoCambio() const;
    // Whether the debug assertion holds this match to consistency: its position was consistent when
    // it was set up, restored or given (a text from outside may describe an impossible one).
    bool comprobable() const { return comprobable_; }
    void setComprobable(bool c) { comprobable_ = c; }
    // The squares the last roll or move changed (origin, destination, a captured piece's home, ...).
    int casillasCambiadas(const Casilla* const** out) const {
        *out = cambiadas_;
        return numCambiadas_;
    }

private:
    // init once the board (model and perhaps view) is set; load onto a model and perhaps its view.
    void iniciar();
    void cargar(ModeloTablero* modelo, VistaTablero* vista);
    void cambiada(const Casilla* c) {
        for (int i = 0; i < numCambiadas_; ++i) {
            if (cambiadas_[i] == c) return;
        }
        if (c && numCambiadas_ < kMaxCambiadas) cambiadas_[numCambiadas_++] = c;
    }
    std::string errorCasilla(const Casilla* c) const;
    std::string errorFicha(const Ficha* f) const;
    Desenlace ninguno() const { return Desenlace{config_->eventoNinguno, config_->eventoNinguno, nullptr}; }
    void enterPlayer(Jugador* j);
    void destroyPlayers();
    void destroyTiradas();
    void rebuildIndex();
    void sendHome(Ficha* f);
    void recordPosition();
    // The rare parts of tirar, mover and pasarTurno, out of their common path.
    [[gnu::noinline]] Desenlace contarSeis();
    [[gnu::noinline]] void registrarTirada(const int* dados, int n);
    [[gnu::noinline]] void registrarMovimiento(const Casilla* destino);
    [[gnu::noinline]] void registrarTurno();
    // What a value means for the player to move, whichever piece uses it.
    struct ContextoValor {
        int valor = 0;
        int n = 0;  // the squares walked: valor, or seven for a six that counts seven
        bool seis = false;
        bool todasFuera = false;  // known only for a five or a six
        int abrirBarrera = -1;    // whether a barrier's piece can move; -1 not asked yet
        DatosJugador* d = nullptr;
    };
    ContextoValor contexto(int valor, bool dobles) const;
    // The parts of recorrido: each fills path, or leaves it empty.
    void recorridoCon(Ficha* ficha, ContextoValor& t, Recorrido& path) const;
    void salirDeCasa(Ficha* ficha, Recorrido& path) const;
    void caminar(Ficha* ficha, ContextoValor& t, Recorrido& path) const;
    void caminarPista(int color, int entrada, int desde, int n, bool debug, Recorrido& path) const;
    void recorridoRecta(Ficha* ficha, int n, Recorrido& path) const;
    bool entrarRecta(int color, int pista, int n, Recorrido& path) const;
    void loadColor(const engine::JsonDictionary& d, int color);

    bool remote_ = false;
    int estado_ = 0;
    Jugador* turno_ = nullptr;
    _Preferencias preferencias_;
    std::string data_;
    std::vector<_Tirada*> tiradas_;
    std::map<std::string, Jugador*> jugadores_;
    ModeloTablero* tablero_ = nullptr;
    VistaTablero* vista_ = nullptr;

    // The board's liveness, so that the destructor takes its pieces off squares that still exist.
    std::weak_ptr<const ModeloTablero*> tableroVivo_;
    // Squares changed by the last roll or move: origin, destination, vacated, a captured piece's home.
    static constexpr int kMaxCambiadas = 4;
    const Casilla* cambiadas_[kMaxCambiadas] = {};
    int numCambiadas_ = 0;
    bool comprobable_ = false;
    // The players by color index, kept in step with jugadores_.
    Jugador* porColor_[kColorCount] = {};
    const Config* config_ = nullptr;
};

}  // namespace quindal

// The rules' debug assertion, made after every roll and move of a match that was consistent when it
// was set up, restored or given a position: in a debug build the squares the roll or move changed,
// and every piece, agree with each other. Costs nothing in a release build.
#ifndef NDEBUG
#include <cassert>
#define QUINDAL_ASSERT_CONSISTENTE(game) \
    assert(!(game).comprobable() || (game).errorConsistenciaUltimoCambio().empty())
#define QUINDAL_DEBUG_COMPROBABLE(game) (game).setComprobable((game).errorConsistencia().empty())
#else
#define QUINDAL_ASSERT_CONSISTENTE(game) ((void)0)
#define QUINDAL_DEBUG_COMPROBABLE(game) ((void)0)
#endif
