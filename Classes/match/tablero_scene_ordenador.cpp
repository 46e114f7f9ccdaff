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
    return ordenadores_.de(d->getColorIndex()) != nullptr;
}

void TableroScene::esperarOrdenador(Ordenadores::Paso paso, float segundos, engine::CallFunc call) {
    ordenadores_.espera(paso);
    runAction(engine::Sequence::create(engine::DelayTime::create(segundos),
                                       engine::CallFuncAction::create(this, call)));
}

bool TableroScene::ordenadorTira() {
    if (!turnoOrdenador()) return false;
    setVisibleTirarDadoButton(false);
    esperarOrdenador(Ordenadores::Paso::Tirar, kPausaTirar, ENGINE_CALLFUNC(TableroScene::onOrdenadorTira));
    return true;
}

void TableroScene::onOrdenadorTira() {
    if (!ordenadores_.esperando(Ordenadores::Paso::Tirar) || cerrando_ || !turnoOrdenador()) return;
    // The person is asked whether to leave: the computer waits for the answer.
    if (preguntandoSalir_) {
        esperarOrdenador(Ordenadores::Paso::Tirar, kPausaReintento,
                         ENGINE_CALLFUNC(TableroScene::onOrdenadorTira));
        return;
    }
    ordenadores_.espera(Ordenadores::Paso::Ninguno);
    onTirarDadoPressed(nullptr);
}

bool TableroScene::ordenadorMueve() {
    if (!turnoOrdenador()) return false;
    setVisibleMoverFichaButton(false);
    setVisibleCambiarDadoButton(false);
    setVisibleCambiarFichaButton(false);
    movimientoOfrecido_ = false;
    if (!fichasDisponibles_.empty())
        esperarOrdenador(Ordenadores::Paso::Elegir, kPausaElegir,
                         ENGINE_CALLFUNC(TableroScene::onOrdenadorElige));
    return true;
}

// The computer chooses among the pieces the roll moves, and marks its choice as a person's is marked.
void TableroScene::onOrdenadorElige() {
    if (!ordenadores_.esperando(Ordenadores::Paso::Elegir) || cerrando_ || !turnoOrdenador() ||
        fichasDisponibles_.empty())
        return;
    // The person is asked whether to leave: the computer waits for the answer.
    if (preguntandoSalir_) {
        esperarOrdenador(Ordenadores::Paso::Elegir, kPausaReintento,
                         ENGINE_CALLFUNC(TableroScene::onOrdenadorElige));
        return;
    }
    // It chooses among every move the rules offer, whichever die it uses.
    quindal::Turno& t = turno();
    if (t.fase() != quindal::Turno::Fase::Elegir) {
        ordenadores_.espera(Ordenadores::Paso::Ninguno);
        moverSinFicha();
        return;
    }
    const int c = datosTurno()->getColorIndex();
    quindal::ai::Ordenador* ordenador = ordenadores_.de(c);
    const quindal::Jugada& j = t.jugada(ordenador->elegir(*game_, t.jugadas(), t.numJugadas()));
    ENGINE_LOGD("Ordenador %s (%s): pieza %d a %d", config().colorName(c).c_str(),
                quindal::ai::nombreNivel(ordenador->nivel()), j.ficha->getNumero(), j.destino->getNumero());
    if (t.cuenta() == 0 && dadosDisponibles_.size() == 2 && j.dado != dadoSeleccionado_) {
        dadoSeleccionado_ = j.dado;
        valorTirada_ = j.valor;
        if (tablero_ && j.dado < 0) tablero_->focusDices();
        if (tablero_ && j.dado >= 0) tablero_->focusDice(j.dado);
        seleccionaFichas();
    }
    seleccionaFicha(j.ficha);
    esperarOrdenador(Ordenadores::Paso::Mover, kPausaMover, ENGINE_CALLFUNC(TableroScene::onOrdenadorMueve));
}

void TableroScene::onOrdenadorMueve() {
    if (!ordenadores_.esperando(Ordenadores::Paso::Mover) || cerrando_ || !turnoOrdenador()) return;
    // The person is asked whether to leave, or a piece still settling (one sent home, say) would
    // make the move wait: the computer waits too.
    if (preguntandoSalir_ || isAnimando()) {
        esperarOrdenador(Ordenadores::Paso::Mover, kPausaReintento,
                         ENGINE_CALLFUNC(TableroScene::onOrdenadorMueve));
        return;
    }
    ordenadores_.espera(Ordenadores::Paso::Ninguno);
    onMoverFichaPressed(nullptr);
}
