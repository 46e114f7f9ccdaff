/*
 * Fetches the player's matches into the session cache and draws them as table rows. A fetch
 * empties the cache and sends the query; the answer's callback refills it, recounts the matches
 * awaiting the player, redraws the table and then hands over a match or rematch asked for earlier.
 * No match is kept here: each row and each tap reads the cache again and finds its match by
 * position, counted from the end. The container has to be bound before the table is built, and
 * links left unset are skipped.
 */
#include "lobby/partida_list.h"

#include <ctime>
#include <memory>
#include <set>

#include "engine/audio.h"
#include "engine/label.h"
#include "engine/log.h"
#include "lobby/lobby_ui.h"
#include "lobby/partidas.h"
#include "match/documentos_online.h"
#include "nimbo_sdk_data.h"
#include "qjson/json.h"
#include "rules/quindal.h"
#include "shell/avisos.h"
#include "shell/insignia.h"
#include "shell/modal_alert.h"
#include "shell/nb.h"
#include "shell/online_session.h"
#include "shell/profile_thumbnail.h"

namespace lobby {

namespace {

constexpr const char* kPartidaCell = "PartidaCell";
// In the match view: a photo and a label per color, then the status badge.
constexpr int kHijoInsignia = 8;
// The time left on the player's turn, under a row's badge.
constexpr int kTagPlazo = 40;
const char* const kFuentePlazo = "Helvetica-Bold";
constexpr float kTamanoPlazo = 7;
const engine::Color3B kColorPlazo(90, 60, 30);
// Widths the row's texts are fitted to.
constexpr float kAnchoNombreFila = 50;
constexpr float kAnchoInsignia = 60;
constexpr float kAnchoVacio = 280;

// Under the badge of a match awaiting the player's move: the time left on that turn.
void muestraPlazo(engine::Node* vista, engine::Node* badge, const rapidjson::Value& partida,
                  const rapidjson::Value* me) {
    // Looked up by tag so that a row view gets one such label, however many times the row is
    // filled again.
    auto* label = dynamic_cast<engine::Label*>(vista->getChildByTag(kTagPlazo));
    if (!label) {
        label = engine::Label::create("", kFuentePlazo, kTamanoPlazo);
        if (!label) return;
        label->setTag(kTagPlazo);
        vista->addChild(label);
    }
    // Under the badge, inside the row (the seats' photos take the rest of it).
    const float bottom = badge->getPositionY() -
                         badge->getContentSize().height * badge->getScaleY() * badge->getAnchorPoint().y;
    // Anchored at its top centre, the text hangs from the badge's lower edge: a badge at y 40, 20
    // high, scale 1 and anchor 0.5 gives a bottom of 30.
    label->setAnchorPoint(engine::Point(0.5f, 1));
    label->setPosition(badge->getPositionX(), bottom);
    label->setColor(kColorPlazo);
    const std::optional<long long> plazo = online::plazoTurno(partida);
    const bool mio = plazo && esperaMiTurno(partida, uidDe(me));
    // Needs both a deadline and the player's turn. Setting the visibility either way also hides a
    // label left from the match this row showed before.
    label->setVisible(mio);
    // The time left is worked out when the row is filled, so it only moves on when the table is
    // drawn again.
    if (mio)
        label->setString("Quedan " +
                         online::textoPlazo(*plazo - static_cast<long long>(std::time(nullptr)), true));
}

}  // namespace

engine::BindResult PartidaList::bind(const std::string& name, engine::Node* node) {
    return engine::MemberMatch(name, node)
        .bind("partidasContainer", container_)
        .bind("partidasTitle", title_)
        .bind("partidasSubtitle", subtitle_)
        .result();
}

void PartidaList::build() {
    // The row size comes first because the table gets its cell size from it.
    rowSize_ = lobbyui::rowSizeOf(kPartidaCell);
    table_ = lobbyui::tableIn(container_, this, this);
    loading_ = true;
    if (table_) table_->reloadData();
}

void PartidaList::detach() {
    // There is no table to cut off if the container never gave one.
    if (!table_) return;
    table_->setDataSource(nullptr);
    table_->setDelegate(nullptr);
}

void PartidaList::onReloadPartidasPressed(engine::Ref*) {
    if (frame_.leaving()) return;
    engine::AudioEngine::getInstance()->playEffect(kButtonSound);
    getPartidas();
}

void PartidaList::getPartidas() {
    velmorix::nb& cache = frame_.cache();
    const rapidjson::Value* me = cache.getMe();
    // Without the player's record there is no uid to search by, and the cache is left as it was.
    if (!me || frame_.leaving()) return;
    // Emptied before the search, since the callback only adds: otherwise a second fetch would add
    // to the matches of the first.
    cache.removeAllPartidas();
    if (links.closeNuevaPartida) links.closeNuevaPartida();
    frame_.runSequence(velmorix::kLoadingIn);
    loading_ = true;
    const std::optional<std::string> query = partidasQuery(uidDe(me).value_or(""));
    // Takes the same path as a failed search, so the loading animation ends and the player is
    // asked whether to retry.
    if (!query) {
        ENGINE_LOGW("PartidasScene: the player's uid cannot name matches; the list stays empty");
        onNimboCallbackSearchPartidasEnded(false, nullptr);
        return;
    }
    NimboSDKData::search(kPartidas, *query, 0, kPartidasSort, 0, this,
                         NIMBO_DATA_HANDLER(PartidaList::onNimboCallbackSearchPartidasEnded));
}

void PartidaList::onNimboCallbackSearchPartidasEnded(bool ok, rapidjson::Document* answer) {
    if (frame_.leaving()) return;
    frame_.runSequence(velmorix::kLoadingOut);
    velmorix::nb& cache = frame_.cache();
    // On failure the cache stays empty, as getPartidas left it, and the steps after this block
    // still run.
    if (!ok || !answer || !answer->IsArray()) {
        ModalAlert::ask("Se ha producido un error cargando tus partidas. ¿Quieres reintentarlo?",
                        &frame_.screen(), this, ENGINE_CALLFUNC(PartidaList::onModalAlertCallbackPartidasSi),
                        nullptr);
    } else {
        for (const rapidjson::Value& partida : answer->GetArray()) cache.addPartida(partida);
        // Ids of the matches whose turn is the player's; as a set, an id that came twice counts
        // once.
        std::set<std::string> esperando;
        for (const rapidjson::Value* p : cache.getPartidas())
            if (p && esperaMiTurno(*p, uidDe(cache.getMe())))
                esperando.insert(qjson::lenientText(*p, "_id").value_or(""));
        // Has to come before muestraInsignia below, which shows the cache's count of awaiting
        // matches.
        cache.setEsperando(esperando);
        velmorix::avisos::actualizaContador();
    }
    // Runs after a failure too, so the row's text changes from "Cargando partidas..." to "Sin
    // partidas".
    reloadPartidas();
    muestraInsignia();
    if (links.checkSearch) links.checkSearch();
    // A match asked for goes first: the return leaves a waiting rematch untaken in this pass.
    if (const std::string pedida = cache.takePartidaPedida(); !pedida.empty()) {
        if (links.getPartida) links.getPartida(pedida);
        return;
    }
    // A rematch asked for on a match's end panel, once the lists it draws on are here.
    if (std::shared_ptr<rapidjson::Document> revancha = cache.takeRevancha()) {
        // The screen holds the scheduled call, which may fire after this list is gone; the weak
        // reference then gives null. The captured shared pointer keeps the rematch document alive
        // until then.
        engine::WeakRef<PartidaList> self(this);
        frame_.screen().scheduleOnce(
            [self, revancha](float) {
                PartidaList* s = self.get();
                if (s && !s->frame_.leaving() && s->links.jugarOtraVez) s->links.jugarOtraVez(*revancha);
            },
            0, "PartidasScene.revancha");
    }
}

void PartidaList::onModalAlertCallbackPartidasSi() {
    getPartidas();
}

void PartidaList::muestraInsignia() {
    velmorix::ponInsignia(title_, frame_.cache().esperandoCount(), true);
}

void PartidaList::reloadPartidas() {
    loading_ = false;
    if (table_) table_->reloadData();
}

unsigned PartidaList::partidasCount() const {
    return static_cast<unsigned>(frame_.cache().getPartidas().size());
}

void PartidaList::setShown(bool on) {
    // The cast gives the braced list a single element type; with a TableView* beside Node* its
    // type could not be deduced.
    for (engine::Node* n : {static_cast<engine::Node*>(table_), title_, subtitle_})
        if (n) n->setVisible(on);
}

unsigned PartidaList::numberOfCells(engine::TableView*) {
    // An empty list still has one row, which carries the loading or "Sin partidas" text: 3 matches
    // give 3 rows, 0 give 1.
    const unsigned n = partidasCount();
    return n ? n : 1;
}

engine::Size PartidaList::cellSizeForTable(engine::TableView*) {
    return rowSize_;
}

engine::TableViewCell* PartidaList::tableCellAtIndex(engine::TableView* table, unsigned idx) {
    bool nuevo = false;
    engine::TableViewCell* cell = lobbyui::cellFrom(table, kPartidaCell, &nuevo);
    // A cell without content is returned blank, because front() on an empty vector is undefined.
    if (cell->getChildren().empty()) return cell;
    engine::Node* content = cell->getChildren().front();
    content->setContentSize(rowSize_);
    fillRow(content, idx);
    return cell;
}

void PartidaList::cellTouched(engine::TableView*, engine::TableViewCell* cell) {
    if (frame_.leaving() || !cell) return;
    const std::vector<const rapidjson::Value*> partidas = frame_.cache().getPartidas();
    const unsigned idx = cell->getIdx();
    // The cache may have been emptied by a new fetch since the rows were drawn, so a tapped index
    // can be out of range.
    if (partidas.empty() || idx >= partidas.size()) return;
    // Rows run from the end of the cache: with 5 matches row 0 is index 4 and row 4 is index 0.
    // fillRow must use the same reversal, or a tap would open another match than the one drawn.
    if (links.rowTouched) links.rowTouched(*partidas[partidas.size() - 1 - idx]);
}

void PartidaList::fillRow(engine::Node* content, unsigned idx) {
    const std::vector<const rapidjson::Value*> partidas = frame_.cache().getPartidas();
    engine::Node* vacio = content->getChildByTag(lobbyui::kTagVacio);
    engine::Node* vista = content->getChildByTag(lobbyui::kTagVista);
    // Each cell holds both views, the empty text and the match; exactly one is shown, and both are
    // set on every fill because the row may have shown the other before.
    if (vacio) vacio->setVisible(partidas.empty());
    if (vista) vista->setVisible(!partidas.empty());
    if (partidas.empty()) {
        if (auto* label = dynamic_cast<engine::Label*>(vacio)) {
            label->setString(loading_ ? "Cargando partidas..." : "Sin partidas");
            lobbyui::adaptWidth(label, kAnchoVacio, 1);
        }
        return;
    }
    // The badge is the child at index 8, so at least 9 children are needed before any is indexed
    // below.
    if (!vista || idx >= partidas.size() || vista->getChildren().size() <= kHijoInsignia) return;
    const rapidjson::Value& partida = *partidas[partidas.size() - idx - 1];
    const rapidjson::Value* me = frame_.cache().getMe();
    const std::vector<engine::Node*>& hijos = vista->getChildren();
    // Photos and labels alternate: color c has its photo at 2c and its label at 2c + 1, so color 3
    // uses 6 and 7, just before the badge.
    for (int c = 0; c < quindal::kColorCount; ++c) {
        engine::Node* foto = hijos[2 * c];
        auto* label = dynamic_cast<engine::Label*>(hijos[2 * c + 1]);
        const rapidjson::Value* entry = entrada(partida, quindal::kColorNames[c]);
        // An empty seat is hidden, and a taken one shown again, since the row may have been filled
        // for another match.
        foto->setVisible(entry != nullptr);
        if (label) label->setVisible(entry != nullptr);
        if (!entry) continue;
        velmorix::createProfileThumbnail(foto, qjson::lenientText(*entry, "uid").value_or(""), entry);
        if (label) {
            lobbyui::setShadowedText(label, nombreEnFila(*entry, me));
            lobbyui::adaptWidth(label, kAnchoNombreFila, 1);
        }
    }
    engine::Node* badge = hijos[kHijoInsignia];
    // Undoes the zero opacity that a finished match leaves on the badge further down.
    badge->setOpacity(255);
    const Insignia ins = insignia(partida, me);
    // Called before the early return below, so that a row whose badge is hidden also gets its time
    // label updated.
    muestraPlazo(vista, badge, partida, me);
    badge->setVisible(ins.visible);
    if (!ins.visible) return;
    // Made transparent instead of hidden, because hiding the node would hide its child labels with
    // it.
    if (!ins.fondo) badge->setOpacity(0);
    if (ins.fondo) badge->setColor(lobbyui::tinte(ins.color));
    for (engine::Node* n : badge->getChildren()) {
        auto* label = dynamic_cast<engine::Label*>(n);
        if (!label) continue;
        label->setString(ins.texto);
        // Back to full size first, as a nickname fitted here earlier may have left the label
        // scaled; only the text without a background, a nickname or "Cancelada", is fitted to the
        // width.
        label->setScale(1);
        if (!ins.fondo) lobbyui::adaptWidth(label, kAnchoInsignia, 1);
    }
}

}  // namespace lobby
