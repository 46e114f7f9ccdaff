#include "ai/ordenador.h"

#include <cctype>
#include <limits>

#include "ai/evaluacion.h"
#include "rules/jugador.h"
#include "rules/quindal.h"

namespace quindal::ai {

namespace {

// "Fácil" takes an offered capture this often (per thousand), so that it is not silly.
constexpr int kFacilMataPorMil = 600;
constexpr int kPorMil = 1000;
// "Difícil" plays each move kRondas times on to kVueltas rounds of turns ahead (every player
// moving as "Normal" would), on dice drawn once per decision, and takes the best mean.
constexpr int kRondas = 64;
constexpr int kVueltas = 2;
constexpr int kTiradasPorRonda = kVueltas * kColorCount;
// Worth of a winning move: above anything the evaluation gives.
constexpr double kValorGanar = 1e6;
constexpr double kMenosInfinito = -std::numeric_limits<double>::infinity();

struct Nombre {
    Nivel nivel;
    const char* mostrado;
    const char* ascii;
};
constexpr Nombre kNombres[] = {
    {Nivel::Facil, "Fácil", "facil"},
    {Nivel::Normal, "Normal", "normal"},
    {Nivel::Dificil, "Difícil", "dificil"},
};

// Lower case, with the accented vowels of the level names written plain.
std::string plano(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // UTF-8 "á" "Á" "í" "Í": 0xC3 followed by 0xA1 0x81 0xAD 0x8D.
        if (c == 0xC3 && i + 1 < s.size()) {
            const unsigned char d = static_cast<unsigned char>(s[i + 1]);
            if (d == 0xA1 || d == 0x81) {
                out += 'a';
                ++i;
                continue;
            }
            if (d == 0xAD || d == 0x8D) {
                out += 'i';
                ++i;
                continue;
            }
        }
        out += static_cast<char>(std::tolower(c));
    }
    return out;
}

}  // namespace

const char* nombreNivel(Nivel n) {
    for (const Nombre& x : kNombres) {
        if (x.nivel == n) return x.mostrado;
    }
    return "";
}

bool nivelDeNombre(std::string_view nombre, Nivel& out) {
    const std::string p = plano(nombre);
    for (const Nombre& x : kNombres) {
        if (p == x.ascii) {
            out = x.nivel;
            return true;
        }
    }
    return false;
}

// The scratch match of the evaluating levels: the same seats and options as the real match, on a
// board of its own, so that moves are tried by the rules core on copies of the position.
class Ordenador::Busqueda {
public:
    explicit Busqueda(const Posicion& p) {
        const Config& config = Quindal::config();
        Jugador* seats[kColorCount] = {};
        for (int c = 0; c < kColorCount; ++c) {
            if (p.jugadores[c].presente) seats[c] = new JugadorLocal(config.colorName(c));
        }
        game_ = new Game(seats[0], seats[1], seats[2], seats[3]);
        game_->init(&board_);
        config_ = &config;
    }
    ~Busqueda() { game_->release(); }

    bool sirve(const Posicion& p) const {
        for (int c = 0; c < kColorCount; ++c) {
            if ((game_->jugador(c) != nullptr) != p.jugadores[c].presente) return false;
        }
        return true;
    }

    void preparar(const Game& real) { game_->setPreferencias(real.getPreferencias()); }

    // Puts p on the board with color to move.
    void poner(const Posicion& p, int color) {
        game_->setPosicion(p);
        game_->setTurno(game_->jugador(color));
    }

    // Plays the move (a move of the real match, or of this one) on p; out is the position after it.
    // Answers what the move earns besides its position: a bonus count, or the win; cuenta gets the
    // bonus count to play next (0 for none).
    double jugar(const Posicion& p, int color, const Jugada& j, Posicion& out, int* cuenta = nullptr) {
        poner(p, color);
        Ficha* f = game_->jugador(color)->datos()->ficha(j.ficha->getNumero() - 1);
        Casilla* destino = board_.getCasilla(j.destino->getNumero());
        const Desenlace r = game_->mover(f, destino);
        out = game_->posicion();
        const int e2 = r.evento2;
        const bool mata = e2 == config_->eventoMatar || e2 == config_->eventoMatarEnSalida;
        if (cuenta) *cuenta = cuentaGanada(r);
        if (e2 == config_->eventoGanar) return kValorGanar;
        if (mata) return kValorCuentaMatar;
        return e2 == config_->eventoCasillaFinal ? kValorCuentaFinal : 0;
    }

    // "Normal": the move whose position is worth most to its player, with what it earns.
    int mejor(const Posicion& p, int color, const Jugada* jugadas, int n, Posicion* after) {
        int best = 0;
        double bestValor = kMenosInfinito;
        Posicion q;
        for (int i = 0; i < n; ++i) {
            const double v = jugar(p, color, jugadas[i], q) + evaluar(q, color, pesos_);
            if (v > bestValor) {
                bestValor = v;
                best = i;
                if (after) *after = q;
            }
        }
        return best;
    }

    // The legal moves of color for valor on p.
    int legales(const Posicion& p, int color, int valor, Jugada* out) {
        poner(p, color);
        return jugadasLegales(*game_, valor, false, -1, out, 0);
    }

    // The position after the move plus its bonus count, the count played as "Normal" would play it.
    double conCuenta(const Posicion& p, int color, const Jugada& j, Posicion& out) {
        int valor = 0;
        const double e = jugar(p, color, j, out, &valor);
        if (e >= kValorGanar) return e;
        if (valor == 0) return 0;
        Jugada jugadas[kMaxJugadas];
        const int n = legales(out, color, valor, jugadas);
        if (n == 0) return 0;
        const Posicion antes = out;
        const int i = mejor(antes, color, jugadas, n, nullptr);
        return jugar(antes, color, jugadas[i], out);
    }

    // "Difícil": yo's worth of p after kVueltas rounds of play on the given dice (one per turn,
    // yo's own first when it rolls again), each player moving as "Normal" would; what the moves
    // earn counts with their positions.
    double ronda(const Posicion& inicio, int yo, bool repite, const uint8_t* dados) {
        Posicion p = inicio;
        int otros = 0;
        for (int c = 0; c < kColorCount; ++c) otros += c != yo && p.jugadores[c].presente ? 1 : 0;
        poner(p, yo);
        const Jugador* siguiente = repite ? game_->jugador(yo) : game_->next();
        double ganancia = 0;
        int vueltas = 0;
        for (int ply = 0; ply < kTiradasPorRonda && siguiente; ++ply) {
            const int m = siguiente->datos()->getColorIndex();
            if (m == yo && ply > 0 && ++vueltas >= kVueltas) break;
            const int valor = primerDado(siguiente->datos(), dados[ply]);
            Jugada jugadas[kMaxJugadas];
            const int n = legales(p, m, valor, jugadas);
            if (n > 0) {
                Posicion q, mejorQ;
                double bestValor = kMenosInfinito, bestExtra = 0;
                for (int i = 0; i < n; ++i) {
                    const double e = jugar(p, m, jugadas[i], q);
                    const double v = e + evaluar(q, m, pesos_);
                    if (v > bestValor) {
                        bestValor = v;
                        bestExtra = e;
                        mejorQ = q;
                    }
                }
                if (bestExtra >= kValorGanar) return m == yo ? kValorGanar : -kValorGanar;
                p = mejorQ;
                ganancia += m == yo ? bestExtra : (otros ? -bestExtra / otros : 0.0);
            }
            poner(p, m);
            siguiente = game_->next();
        }
        return evaluar(p, yo, pesos_) + ganancia;
    }

private:
    ModeloTablero board_;
    // The evaluation's weights, the same for both evaluating levels.
    const Pesos pesos_;
    Game* game_ = nullptr;
    const Config* config_ = nullptr;
};

Ordenador::Ordenador(Nivel nivel, uint64_t seed) : nivel_(nivel), azar_(seed) {}

Ordenador::~Ordenador() = default;

int Ordenador::elegirFacil(const Game& game, const Jugada* jugadas, int n) {
    const int mover = game.getTurno() ? game.getTurno()->datos()->getColorIndex() : kNoColor;
    int capturas[kMaxJugadas];
    int k = 0;
    for (int i = 0; i < n; ++i) {
        const Casilla* s = jugadas[i].destino;
        const Ficha* uno = s->ficha(0) ? s->ficha(0) : s->ficha(1);
        // Another colour's piece where sharing is not allowed is captured; two on a safe square
        // (an exit square) too.
        if (uno && uno->getColorIndex() != mover && !s->isFin() && (!s->isSafe() || s->llena()))
            capturas[k++] = i;
    }
    if (k > 0 && azar_.below(kPorMil) < kFacilMataPorMil) return capturas[azar_.below(k)];
    return azar_.below(n);
}

int Ordenador::elegir(const Game& game, const Jugada* jugadas, int n) {
    if (n <= 1 || !game.getTurno()) return 0;
    if (nivel_ == Nivel::Facil) return elegirFacil(game, jugadas, n);

    const Posicion raiz = game.posicion();
    if (!busqueda_ || !busqueda_->sirve(raiz)) busqueda_ = std::make_unique<Busqueda>(raiz);
    busqueda_->preparar(game);
    const int yo = game.getTurno()->datos()->getColorIndex();
    if (nivel_ == Nivel::Normal) return busqueda_->mejor(raiz, yo, jugadas, n, nullptr);

    const bool repite = raiz.jugadores[yo].seises > 0;
    // The same dice for every move, so that the moves differ by what they do and not by their luck.
    uint8_t dados[kRondas * kTiradasPorRonda];
    for (uint8_t& d : dados) d = static_cast<uint8_t>(1 + azar_.below(kCarasDado));
    int best = 0;
    double bestValor = kMenosInfinito;
    Posicion q;
    for (int i = 0; i < n; ++i) {
        const double e = busqueda_->conCuenta(raiz, yo, jugadas[i], q);
        if (e >= kValorGanar) return i;
        double suma = 0;
        for (int k = 0; k < kRondas; ++k)
            suma += busqueda_->ronda(q, yo, repite, dados + k * kTiradasPorRonda);
        const double v = e + suma / kRondas;
        if (v > bestValor) {
            bestValor = v;
            best = i;
        }
    }
    return best;
}

}  // namespace quindal::ai
