#include "ai/ordenador.h"

#include <algorithm>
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
// Dice a rollout may take beyond one per turn, for the repeats after sixes.
constexpr int kDadosDeMas = 4;
// Worth of a winning move: above anything the evaluation gives.
constexpr double kValorGanar = 1e6;
constexpr double kMenosInfinito = -std::numeric_limits<double>::infinity();
// Where one move and its bonus counts may leave the turn, at most: four ways of a count, each with
// a count of its own.
constexpr int kMaxFinales = 24;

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

    // Who rolls after color has played on p: color again after a six, else the next player.
    int tiraDespues(const Posicion& p, int color, bool repite) {
        if (repite) return color;
        poner(p, color);
        const Jugador* n = game_->next();
        return n ? n->datos()->getColorIndex() : color;
    }

    // Where the move j of color on p may leave the turn: the position after it and, when it earns a
    // bonus count, after each way of playing the count (and the counts those earn, up to cuentas
    // counts in all), up to max of them in out; answers how many. True in gana when one of them wins
    // the match.
    int finales(const Posicion& p, int color, const Jugada& j, int cuentas, Posicion* out, int max,
                bool& gana) {
        int n = 0;
        gana = false;
        finalesDe(p, color, j, cuentas, out, max, n, gana);
        return n;
    }

    // What the turn t makes of the offer's move i, for "Normal": the move and what it earned (a count
    // still to play, a goal, the win), judged by the hand-tuned evaluation. The board is put back.
    double probarNormal(const Turno& t, int color, int i, const Posicion& antes) {
        Turno c = t;
        c.jugar(i);
        double e = 0;
        for (int k = 0; k < c.numPasos(); ++k) {
            const Paso::Tipo tipo = c.paso(k).tipo;
            if (tipo == Paso::Gana) e = kValorGanar;
            if (tipo == Paso::Cuenta20) e += kValorCuentaMatar;
            if (tipo == Paso::Cuenta10) e += kValorCuentaFinal;
        }
        const double v = e + evaluar(game_->posicion(), color, pesos_);
        game_->setPosicion(antes);
        return v;
    }

    // yo's chance after the turn t plays the offer's move i, the bonus counts it earns chosen the
    // same way (greedily, by the network). The board is put back.
    double probarRed(const Turno& t, int yo, int i, const Posicion& antes, const Red& red) {
        Turno c = t;
        c.jugar(i);
        double v = 0;
        if (c.fase() == Turno::Fase::Ganado) {
            v = 1.0;
        } else if (c.fase() == Turno::Fase::Elegir && c.cuenta() > 0) {
            const Posicion despues = game_->posicion();
            v = kMenosInfinito;
            for (int j = 0; j < c.numJugadas(); ++j) v = std::max(v, probarRed(c, yo, j, despues, red));
        } else {
            v = red.ganar(game_->posicion(), game_->getTurno()->datos()->getColorIndex(), yo);
        }
        game_->setPosicion(antes);
        return v;
    }

    // The offer's move the player to move of t chooses: yo by the network, the others as "Normal".
    int elegirEnRonda(const Turno& t, int yo, const Red& red) {
        const int m = game_->getTurno()->datos()->getColorIndex();
        if (t.numJugadas() <= 1) return 0;
        const Posicion antes = game_->posicion();
        int best = 0;
        double bestValor = kMenosInfinito;
        for (int i = 0; i < t.numJugadas(); ++i) {
            const double v = m == yo ? probarRed(t, yo, i, antes, red) : probarNormal(t, m, i, antes);
            if (v > bestValor) {
                bestValor = v;
                best = i;
            }
        }
        return best;
    }

    // "Difícil": yo's chance of winning, by the network, after `vueltas` rounds of turns played on
    // from inicio (yo's move made; yo rolls again when repite) through the rules' turn machine, with
    // the given dice in order; yo chooses by the network, the others as "Normal" would. 1 or 0 when
    // the match ends on the way.
    double ronda(const Posicion& inicio, int yo, bool repite, int vueltas, const uint8_t* dados, int numDados,
                 const Red& red) {
        poner(inicio, yo);
        if (!repite) game_->pasarTurno();
        Turno t(*game_);
        int usados = 0, vistas = 0;
        bool primero = true;
        for (;;) {
            const Jugador* j = game_->getTurno();
            if (!j) break;
            const int m = j->datos()->getColorIndex();
            if (m == yo && !(primero && repite) && ++vistas >= vueltas) break;
            primero = false;
            t.empezar();
            while (!t.terminado()) {
                if (t.fase() == Turno::Fase::Tirar) {
                    // A forced five takes no die from the sequence, as with real dice.
                    if (t.cincoForzado()) {
                        t.tirarForzado();
                    } else if (usados < numDados) {
                        t.tirar(dados[usados++]);
                    } else {
                        break;
                    }
                } else {
                    t.jugar(elegirEnRonda(t, yo, red));
                }
            }
            if (t.fase() == Turno::Fase::Ganado) return m == yo ? 1.0 : 0.0;
            if (!t.terminado()) break;
        }
        const Jugador* tira = game_->getTurno();
        return red.ganar(game_->posicion(), tira ? tira->datos()->getColorIndex() : yo, yo);
    }

private:
    void finalesDe(const Posicion& p, int color, const Jugada& j, int cuentas, Posicion* out, int max, int& n,
                   bool& gana) {
        Posicion q;
        int valor = 0;
        if (jugar(p, color, j, q, &valor) >= kValorGanar) {
            gana = true;
            return;
        }
        Jugada jugadas[kMaxJugadas];
        const int m = valor > 0 && cuentas > 0 ? legales(q, color, valor, jugadas) : 0;
        if (m == 0) {
            if (n < max) out[n++] = q;
            return;
        }
        for (int i = 0; i < m && !gana && n < max; ++i)
            finalesDe(q, color, jugadas[i], cuentas - 1, out, max, n, gana);
    }

    ModeloTablero board_;
    // The evaluation's weights, the same for both evaluating levels.
    const Pesos pesos_;
    Game* game_ = nullptr;
    const Config* config_ = nullptr;
};

Ordenador::Ordenador(Nivel nivel, uint64_t seed, const Busca& busca)
    : nivel_(nivel), azar_(seed), busca_(busca) {
    if (!busca_.red) busca_.red = &Red::dificil();
    busca_.rondas = std::max(0, busca_.rondas);
    busca_.vueltas = std::max(1, busca_.vueltas);
}

Ordenador::~Ordenador() = default;

int Ordenador::elegirFacil(const Game& game, const Jugada* jugadas, int n) {
    const int mover = game.getTurno() ? game.getTurno()->datos()->getColorIndex() : kNoColor;
    int capturas[kMaxJugadas];
    int k = 0;
    for (int i = 0; i < n; ++i) {
        const Casilla* s = jugadas[i].destino;
        const Ficha* uno = s->ficha(0) ? s->ficha(0) : s->ficha(1);
        // Another color's piece where sharing is not allowed is captured; two on a safe square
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
    if (nivel_ == Nivel::Normal) return elegirBuscando(game, jugadas, n, nullptr, 0, 0);
    // The same dice for every move, so that the moves differ by what they do and not by their luck.
    // Repeats after a six take dice of their own: a few more than one a turn.
    const int porRonda = busca_.vueltas * kColorCount + kDadosDeMas;
    dados_.resize(static_cast<size_t>(busca_.rondas * porRonda));
    for (uint8_t& d : dados_) d = static_cast<uint8_t>(1 + azar_.below(kCarasDado));
    return elegirBuscando(game, jugadas, n, dados_.data(), busca_.rondas, porRonda);
}

int Ordenador::elegirConDados(const Game& game, const Jugada* jugadas, int n, const uint8_t* dados,
                              int numDados) {
    if (n <= 1 || !game.getTurno()) return 0;
    return elegirBuscando(game, jugadas, n, dados, 1, numDados);
}

int Ordenador::elegirBuscando(const Game& game, const Jugada* jugadas, int n, const uint8_t* dados,
                              int rondas, int porRonda) {
    const Posicion raiz = game.posicion();
    if (!busqueda_ || !busqueda_->sirve(raiz)) busqueda_ = std::make_unique<Busqueda>(raiz);
    busqueda_->preparar(game);
    const int yo = game.getTurno()->datos()->getColorIndex();
    if (nivel_ == Nivel::Normal) return busqueda_->mejor(raiz, yo, jugadas, n, nullptr);

    // A six (or doubles) of this turn: yo rolls again after the move.
    const bool repite = raiz.jugadores[yo].seises > 0;
    const Red& red = *busca_.red;
    int best = 0;
    double bestValor = kMenosInfinito;
    const int tira = busqueda_->tiraDespues(raiz, yo, repite);
    Posicion finales[kMaxFinales];
    double valores[kMaxFinales];
    for (int i = 0; i < n; ++i) {
        // The move's bonus counts are part of the decision: the ways of playing them the network
        // likes best are played on, and the move is worth its best.
        // Choosing without rollouts (the trainer's player), a count's own count is left unplayed, as
        // the built-in weights were learned.
        bool gana = false;
        const int cuentas = rondas > 0 ? kMaxFinales : 1;
        const int k = busqueda_->finales(raiz, yo, jugadas[i], cuentas, finales, kMaxFinales, gana);
        if (gana) return i;
        for (int f = 0; f < k; ++f) valores[f] = red.ganar(finales[f], tira, yo);
        const int probar = std::min(k, std::max(1, busca_.cuentas));
        // The best probar of them first (a few, so a partial selection sort).
        for (int a = 0; a < probar; ++a) {
            int m = a;
            for (int b = a + 1; b < k; ++b)
                if (valores[b] > valores[m]) m = b;
            std::swap(valores[a], valores[m]);
            std::swap(finales[a], finales[m]);
        }
        double v = kMenosInfinito;
        for (int f = 0; f < probar; ++f) {
            double w = valores[f];
            if (rondas > 0) {
                w = 0;
                for (int r = 0; r < rondas; ++r)
                    w += busqueda_->ronda(finales[f], yo, repite, busca_.vueltas, dados + r * porRonda,
                                          porRonda, red);
                w /= rondas;
            }
            v = std::max(v, w);
        }
        if (v > bestValor) {
            bestValor = v;
            best = i;
        }
    }
    return best;
}

}  // namespace quindal::ai
