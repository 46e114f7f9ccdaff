// The match screen's move history replay: the other players' turns since this device's last one are
// fetched when a match loads, and the last-turn button replays them on the board, rolling their dice
// and showing the position after each roll, with input blocked while it runs.
#include "engine/log.h"
#include "match/tablero_scene.h"
#include "nimbo_sdk_data.h"
#include "shell/local_storage.h"
#include "shell/modal_alert.h"

namespace {

const char* const kTextoErrorTurnos =
    "Se ha producido un error cargando las últimas tiradas. ¿Quieres reintentarlo?";
// The closing step of a replay carries this single die value.
constexpr int kDadoCierre = 0;

bool sonDados(const std::vector<int>& dice) {
    if (dice.empty()) return false;
    for (int v : dice) {
        if (v < 1 || v > 6) return false;
    }
    return true;
}

}  // namespace

void TableroScene::getUltimosTurnos() {
    const std::optional<std::string> stored =
        sys::LocalStorage::sharedInstance()->getItem("version-" + partidaId());
    const long long v = stored ? std::atoll(stored->c_str()) : 0;
    runSequence("LoadingIn");
    NimboSDKData::search("Turnos", online::consultaTurnos(partidaId(), getMyColor(), v), 0, "{'version':1}",
                         0, this, NIMBO_DATA_HANDLER(TableroScene::onNimboCallbackSearchTurnosEnded));
}

void TableroScene::onNimboCallbackSearchTurnosEnded(bool ok, rapidjson::Document* answer) {
    if (cerrando_) return;
    runSequence("LoadingOut");
    std::optional<std::vector<_Turno>> turnos = ok && answer ? online::leeTurnos(*answer) : std::nullopt;
    if (!turnos) {
        setVisibleUltimoTurno(false);
        ModalAlert::ask(kTextoErrorTurnos, this, this,
                        ENGINE_CALLFUNC(TableroScene::onModalAlertCallbackGetTurnos),
                        ENGINE_CALLFUNC(TableroScene::nothing));
        return;
    }
    ultimosTurnos_ = std::move(*turnos);
    setVisibleUltimoTurno(!ultimosTurnos_.empty() && !animando_);
}

void TableroScene::onModalAlertCallbackGetTurnos() {
    if (!cerrando_) getUltimosTurnos();
}

void TableroScene::onVerMovimientosPressed(engine::Ref*) {
    playButtonSound();
    if (!game_ || !game_->getRemote() || !tablero_ || ultimosTurnos_.empty() || animando_) return;
    pasosAnimacion_.clear();
    for (const _Turno& t : ultimosTurnos_) {
        for (const quindal::_Tirada& tirada : t.tiradas) pasosAnimacion_.push_back(tirada);
    }
    pasosAnimacion_.push_back(quindal::_Tirada{{kDadoCierre}, game_->toPosition()});
    tablero_->focusDices();
    animando_ = true;
    pasoActual_ = 0;
    dadosTerminados_ = 0;
    game_->view(ultimosTurnos_.front().initialData, false, nullptr, this);
    if (pasosAnimacion_.size() == 1) {
        game_->view(pasosAnimacion_.front().data, true, ENGINE_CALLFUNC(TableroScene::animateStep), this);
        return;
    }
    setVisibleUltimoTurno(false);
    ModalAlert::block(this);
    muestraPaso();
}

// Rolls the step's dice (their end shows its position), or shows a bonus count's position at once.
void TableroScene::muestraPaso() {
    const quindal::_Tirada& paso = pasosAnimacion_[static_cast<size_t>(pasoActual_)];
    if (sonDados(paso.dice)) {
        dadosTerminados_ = 0;
        tablero_->tirarDado(paso.dice);
        return;
    }
    game_->view(paso.data, true, ENGINE_CALLFUNC(TableroScene::animateStep), this);
}

void TableroScene::onDadoReplayComplete() {
    if (pasoActual_ < 0 || static_cast<size_t>(pasoActual_) >= pasosAnimacion_.size()) return;
    const quindal::_Tirada& paso = pasosAnimacion_[static_cast<size_t>(pasoActual_)];
    ++dadosTerminados_;
    if (dadosTerminados_ == static_cast<int>(paso.dice.size()))
        game_->view(paso.data, true, ENGINE_CALLFUNC(TableroScene::animateStep), this);
}

void TableroScene::animateStep() {
    if (cerrando_ || !animando_) return;
    ++pasoActual_;
    if (static_cast<size_t>(pasoActual_) >= pasosAnimacion_.size()) {
        animando_ = false;
        pasoActual_ = 0;
        dadosTerminados_ = 0;
        pasosAnimacion_.clear();
        ModalAlert::unblock(this);
        setVisibleUltimoTurno(!ultimosTurnos_.empty());
        return;
    }
    muestraPaso();
}
