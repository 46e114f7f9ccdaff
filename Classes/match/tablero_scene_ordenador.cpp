// The computer's turns on the match screen: it goes through the same steps as a person — the roll,
// the piece, the move, the bonus counts, the third six — with a short pause before each, so that a
// person watching can follow, while every button of the person stays off and no touch or timer acts
// for it.
#include "engine/actions.h"
#include "engine/log.h"
#include "match/tablero_scene.h"
#include "rules/quindal.h"

namespace {

// Pauses of the computer, in seconds: before it rolls, before it picks a piece (the dice rest), and
// with the piece picked and its destination marked before it moves.
constexpr float kPausaTirar = 0.6f;
constexpr float kPausaElegir = 0.4f;
constexpr float kPausaMover = 0.5f;
// How soon it tries again while a picture is still moving or the person is asked a question.
constexpr float kPausaReintento = 0.1f;

}  // namespace

void TableroScene::setOrdenadores(const std::map<std::string, quindal::ai::Nivel>& niveles) {
    niveles_.clear();
    quindal::Generador& dados = quindal::Quindal::sharedInstance()->getGenerador();
    for (int c = 0; c < quindal::kColorCount; ++c) {
        ordenadores_[c].reset();
        auto it = niveles.find(config().colorName(c));
        if (it == niveles.end()) continue;
        niveles_[it->first] = it->second;
        // Seeded from the dice's generator: a match seeded for a test plays the same every time.
        ordenadores_[c] =
            std::make_unique<quindal::ai::Ordenador>(it->second, static_cast<uint64_t>(dados.siguiente()));
    }
}

int TableroScene::jugadasOfrecidas(quindal::ai::Jugada* out) const {
    int n = 0;
    for (quindal::Ficha* f : fichasDisponibles_) {
        quindal::Casilla* d = destino(f);
        if (d && n < quindal::ai::kMaxJugadas)
            out[n++] = quindal::ai::Jugada{f, valorTirada_, dadoSeleccionado_, d};
    }
    return n;
}

bool TableroScene::turnoOrdenador() const {
    quindal::DatosJugador* d = datosTurno();
    if (!isLocal() || !d) return false;
    const int c = d->getColorIndex();
    return c >= 0 && c < quindal::kColorCount && ordenadores_[c] != nullptr;
}

void TableroScene::esperarOrdenador(PasoOrdenador paso, float segundos, engine::CallFunc call) {
    pasoOrdenador_ = paso;
    runAction(engine::Sequence::create(engine::DelayTime::create(segundos),
                                       engine::CallFuncAction::create(this, call)));
}

bool TableroScene::ordenadorTira() {
    if (!turnoOrdenador()) return false;
    setVisibleTirarDadoButton(false);
    esperarOrdenador(PasoOrdenador::Tirar, kPausaTirar, ENGINE_CALLFUNC(TableroScene::onOrdenadorTira));
    return true;
}

void TableroScene::onOrdenadorTira() {
    if (pasoOrdenador_ != PasoOrdenador::Tirar || cerrando_ || !turnoOrdenador()) return;
    // The person is asked whether to leave: the computer waits for the answer.
    if (preguntandoSalir_) {
        esperarOrdenador(PasoOrdenador::Tirar, kPausaReintento,
                         ENGINE_CALLFUNC(TableroScene::onOrdenadorTira));
        return;
    }
    pasoOrdenador_ = PasoOrdenador::Ninguno;
    onTirarDadoPressed(nullptr);
}

bool TableroScene::ordenadorMueve() {
    if (!turnoOrdenador()) return false;
    setVisibleMoverFichaButton(false);
    setVisibleCambiarDadoButton(false);
    setVisibleCambiarFichaButton(false);
    movimientoOfrecido_ = false;
    if (!fichasDisponibles_.empty())
        esperarOrdenador(PasoOrdenador::Elegir, kPausaElegir,
                         ENGINE_CALLFUNC(TableroScene::onOrdenadorElige));
    return true;
}

// The computer chooses among the pieces the roll moves, and marks its choice as a person's is marked.
void TableroScene::onOrdenadorElige() {
    if (pasoOrdenador_ != PasoOrdenador::Elegir || cerrando_ || !turnoOrdenador() ||
        fichasDisponibles_.empty())
        return;
    // The person is asked whether to leave: the computer waits for the answer.
    if (preguntandoSalir_) {
        esperarOrdenador(PasoOrdenador::Elegir, kPausaReintento,
                         ENGINE_CALLFUNC(TableroScene::onOrdenadorElige));
        return;
    }
    quindal::ai::Jugada jugadas[quindal::ai::kMaxJugadas];
    const int n = jugadasOfrecidas(jugadas);
    if (n == 0) {
        pasoOrdenador_ = PasoOrdenador::Ninguno;
        moverSinFicha();
        return;
    }
    const int c = datosTurno()->getColorIndex();
    const int i = ordenadores_[c]->elegir(*game_, jugadas, n);
    ENGINE_LOGD("Ordenador %s (%s): pieza %d a %d", config().colorName(c).c_str(),
                quindal::ai::nombreNivel(ordenadores_[c]->nivel()), jugadas[i].ficha->getNumero(),
                jugadas[i].destino->getNumero());
    seleccionaFicha(jugadas[i].ficha);
    esperarOrdenador(PasoOrdenador::Mover, kPausaMover, ENGINE_CALLFUNC(TableroScene::onOrdenadorMueve));
}

void TableroScene::onOrdenadorMueve() {
    if (pasoOrdenador_ != PasoOrdenador::Mover || cerrando_ || !turnoOrdenador()) return;
    // The person is asked whether to leave, or a piece still settling (one sent home, say) would
    // make the move wait: the computer waits too.
    if (preguntandoSalir_ || isAnimando()) {
        esperarOrdenador(PasoOrdenador::Mover, kPausaReintento,
                         ENGINE_CALLFUNC(TableroScene::onOrdenadorMueve));
        return;
    }
    pasoOrdenador_ = PasoOrdenador::Ninguno;
    onMoverFichaPressed(nullptr);
}
