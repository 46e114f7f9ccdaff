// The lobby's frame: building from the scene file, the match list and its rows, the friends table's
// rows, the loading animations and the panels' openings and closings.
#include "lobby/partidas_scene.h"

#include <ctime>
#include <set>

#include "Velmorix.h"
#include "engine/audio.h"
#include "engine/director.h"
#include "engine/log.h"
#include "lobby/amigos.h"
#include "lobby/lobby_ui.h"
#include "match/documentos_online.h"
#include "nimbo_sdk_data.h"
#include "nimbo_sdk_facebook.h"
#include "nimbo_sdk_user.h"
#include "qjson/json.h"
#include "rules/quindal.h"
#include "shell/avisos.h"
#include "shell/insignia.h"
#include "shell/layout.h"
#include "shell/modal_alert.h"
#include "shell/nb.h"
#include "shell/online_session.h"
#include "shell/profile_thumbnail.h"

namespace {

constexpr const char* kPartidaCell = "PartidaCell";
constexpr const char* kAmigoCell = "AmigoCell";
// Tags of a match row's content: the empty-list text and the match view.
constexpr int kTagVacio = 2;
constexpr int kTagPartida = 3;
// In the match view: a photo and a label per colour, then the status badge.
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
// A friends row: the empty text and the friend view (as a match row), which holds the front (photo,
// nickname, location) and the back (remove and add buttons, experience, coins, nickname).
constexpr int kTagAmigoFrente = 1;
constexpr int kTagAmigoDorso = 2;
constexpr int kTagFoto = 1;
constexpr int kTagNombre = 2;
constexpr int kTagLugar = 3;
constexpr int kTagQuitar = 1;
constexpr int kTagAnadir = 2;
constexpr int kTagXpIcono = 3;
constexpr int kTagXp = 4;
constexpr int kTagMonedasIcono = 5;
constexpr int kTagMonedas = 6;
constexpr int kTagNombreDorso = 7;
constexpr float kAnchoAmigo = 95;
constexpr float kAnchoDorso = 40;
constexpr float kAnchoNombreDorso = 100;

engine::Label* labelIn(engine::Node* parent, int tag) {
    return parent ? dynamic_cast<engine::Label*>(parent->getChildByTag(tag)) : nullptr;
}

engine::Size rowSizeOf(const char* file) {
    auto* reader = engine::SceneReader::create(engine::NodeLoaderLibrary::createDefault());
    engine::Node* cell = reader->readNodeGraphFromFile(file);
    return cell ? cell->getContentSize() : engine::Size(300, 44);
}

// On a window taller than the design the content sits centred: the header band then grows up to the
// window's top edge (its bottom edge stays under the buttons it carries), so no strip of the
// background shows above it.
void alargarHastaArriba(engine::Node* band) {
    const engine::Rect room = velmorix::windowInNode(band->getParent());
    const engine::Rect box = band->boundingBox();
    const float hueco = room.getMaxY() - box.getMaxY();
    if (hueco <= 0 || box.size.height <= 0) return;
    band->setScaleY(band->getScaleY() * (box.size.height + hueco) / box.size.height);
    band->setPositionY(band->getPositionY() + box.getMinY() - band->boundingBox().getMinY());
}

engine::TableViewCell* cellFrom(engine::TableView* table, const char* file, bool* nuevo) {
    engine::TableViewCell* cell = table->dequeueCell();
    *nuevo = !cell;
    if (cell) return cell;
    cell = engine::TableViewCell::create();
    auto* reader = engine::SceneReader::create(engine::NodeLoaderLibrary::createDefault());
    if (engine::Node* root = reader->readNodeGraphFromFile(file)) {
        if (!root->getChildren().empty()) {
            engine::Node* content = root->getChildren().front();
            content->retain();
            content->removeFromParent();
            cell->addChild(content);
            content->release();
        }
    }
    return cell;
}

engine::TableView* tableIn(engine::Node* container, PartidasScene* owner) {
    if (!container) return nullptr;
    auto* table = engine::TableView::create(owner, container->getContentSize());
    table->setDirection(engine::ScrollViewDirection::Vertical);
    table->setVerticalFillOrder(engine::TableViewFillOrder::BottomUp);
    table->setDelegate(owner);
    container->addChild(table);
    return table;
}

}  // namespace

PartidasScene* PartidasScene::create() {
    auto* s = new PartidasScene();
    if (!s->init()) {
        delete s;
        return nullptr;
    }
    s->autorelease();
    return s;
}

PartidasScene::~PartidasScene() {
    subscribeFotos(false);
    if (dragSprite_) dragSprite_->release();
    if (profileNickname_) profileNickname_->release();
}

bool PartidasScene::init() {
    if (!engine::Layer::init()) return false;
    // Before the tables and buttons, so a drag from a photo is the lobby's; other touches pass on.
    setTouchMode(engine::TouchMode::OneByOne);
    setSwallowsTouches(true);
    setTouchEnabled(true);
    setBackKeyEnabled(true);
    return true;
}

engine::BindResult PartidasScene::bindSceneMember(engine::Ref*, const std::string& name, engine::Node* node) {
    if (auto* button = dynamic_cast<engine::ControlButton*>(node)) {
        buttons_[name] = button;
        return engine::BindResult::Bound;
    }
    engine::MemberMatch m(name, node);
    m.bind("loading", loading_)
        .bind("partidasContainer", partidasContainer_)
        .bind("amigosContainer", amigosContainer_)
        .bind("partidasTitle", partidasTitle_)
        .bind("partidasSubtitle", partidasSubtitle_)
        .bind("profileImage", profileImage_)
        .bind("nicknameLabel", nicknameLabel_)
        .bind("coinsLabel", coinsLabel_)
        .bind("xpLabel", xpLabel_)
        .bind("searchBox", searchBox_)
        .bind("nuevaPartidaPanel", nuevaPartidaPanel_)
        .bind("nuevaPartidaTitle", nuevaPartidaTitle_)
        .bind("configPanel", configPanel_)
        .bind("coinsSlider", coinsSlider_)
        .bind("apuestaLabel", apuestaLabel_)
        .bind("unDadoMarker", unDadoMarker_)
        .bind("dosDadosMarker", dosDadosMarker_)
        .bind("partidaPanel", partidaPanel_)
        .bind("jugadoresLabel", jugadoresLabel_)
        .bind("partidaCreatorLabel", creatorLabel_)
        .bind("turnoTitleLabel", turnoTitleLabel_)
        .bind("turnoLabel", turnoLabel_)
        .bind("coinsIcon", coinsIcon_)
        .bind("xpIcon", xpIcon_)
        .bind("profilePanel", profilePanel_)
        .bind("profileFoto", profileFoto_)
        .bind("profileNicknameBg", profileNicknameBg_)
        .bind("profileLocationLabel", profileLocationLabel_)
        .bind("profileLocating", profileLocating_)
        .bind("chatSwitchPos", switchPlaces_[0])
        .bind("miTurnoSwitchPos", switchPlaces_[1])
        .bind("otroTurnoSwitchPos", switchPlaces_[2]);
    for (const char* n : {"profileCoinsLabel", "profileCoinsIcon", "profileXpLabel", "profileXpIcon",
                          "profileWinsLabel", "profileLevelLabel", "profileAccountLabel", "profileStatsLabel",
                          "dadosJustosTitle", "dadosJustosLabel"})
        if (name == n) {
            profileNodes_[name] = node;
            return engine::BindResult::Bound;
        }
    for (int c = 0; c < quindal::kColorCount; ++c) {
        const std::string color = quindal::kColorNames[c];
        DetalleColor& d = detalle_[c];
        m.bind((color + "Icon").c_str(), colorIcons_[c])
            .bind((color + "Label").c_str(), colorLabels_[c])
            .bind((color + "Foto").c_str(), d.foto)
            .bind((color + "Nickname").c_str(), d.nickname)
            .bind((color + "Location").c_str(), d.location)
            .bind((color + "Coins").c_str(), d.coins)
            .bind((color + "CoinsIcon").c_str(), d.coinsIcon)
            .bind((color + "Xp").c_str(), d.xp)
            .bind((color + "XpIcon").c_str(), d.xpIcon)
            .bind((color + "AddFriend").c_str(), d.addFriend);
    }
    if (m.result() == engine::BindResult::Unknown)
        ENGINE_LOG("PartidasScene: member %s left unbound", name.c_str());
    return m.result() == engine::BindResult::Unknown ? engine::BindResult::Bound : m.result();
}

engine::SceneHandler PartidasScene::resolveSceneHandler(engine::Ref*, const std::string& name) {
    using P = PartidasScene;
    engine::SceneHandler h =
        engine::HandlerMatch(name, this)
            .bind("onReloadPartidasPressed", ENGINE_CALLFUNCO(P::onReloadPartidasPressed))
            .bind("onNuevaPartidaPressed", ENGINE_CALLFUNCO(P::onNuevaPartidaPressed))
            .bind("onCancelarPressed", ENGINE_CALLFUNCO(P::onCancelarPressed))
            .bind("onEmpezarPressed", ENGINE_CALLFUNCO(P::onEmpezarPressed))
            .bind("unDadoPressed", ENGINE_CALLFUNCO(P::unDadoPressed))
            .bind("dosDadosPressed", ENGINE_CALLFUNCO(P::dosDadosPressed))
            .bind("onSliderCallbackCoinsChanged", ENGINE_CALLFUNCO(P::onSliderCallbackCoinsChanged))
            .bind("onEmpezarConfigPressed", ENGINE_CALLFUNCO(P::onEmpezarConfigPressed))
            .bind("onCancelarConfigPressed", ENGINE_CALLFUNCO(P::onCancelarConfigPressed))
            .bind("onJugarYaPressed", ENGINE_CALLFUNCO(P::onJugarYaPressed))
            .bind("onReloadAmigosPressed", ENGINE_CALLFUNCO(P::onReloadAmigosPressed))
            .bind("onBuscarPressed", ENGINE_CALLFUNCO(P::onBuscarPressed))
            .bind("onCancelAddFriendPressed", ENGINE_CALLFUNCO(P::onCancelAddFriendPressed))
            .bind("onAddFriendFromGamePressed", ENGINE_CALLFUNCO(P::onAddFriendFromGamePressed))
            .bind("onFbPressed", ENGINE_CALLFUNCO(P::onFbPressed))
            .bind("onRedesPressed", ENGINE_CALLFUNCO(P::onRedesPressed))
            .bind("onSaveProfilePressed", ENGINE_CALLFUNCO(P::onSaveProfilePressed))
            .bind("onLocatePressed", ENGINE_CALLFUNCO(P::onLocatePressed))
            .bind("onCambiarFotoPressed", ENGINE_CALLFUNCO(P::onCambiarFotoPressed))
            .bind("onVerPressed", ENGINE_CALLFUNCO(P::onVerPressed))
            .bind("onEliminarPressed", ENGINE_CALLFUNCO(P::onEliminarPressed))
            .bind("onComprobarPressed", ENGINE_CALLFUNCO(P::onComprobarPressed))
            .bind("onCloseDetailPressed", ENGINE_CALLFUNCO(P::onCloseDetailPressed))
            .bind("onBackPressed", ENGINE_CALLFUNCO(P::onBackPressed))
            .bind("onExitPressed", ENGINE_CALLFUNCO(P::onExitPressed))
            .result();
    if (!h) ENGINE_LOGW("PartidasScene: unknown handler %s", name.c_str());
    return h;
}

engine::ControlButton* PartidasScene::getButton(const std::string& name) const {
    auto it = buttons_.find(name);
    return it == buttons_.end() ? nullptr : it->second;
}

engine::Label* PartidasScene::getProfileLabel(const std::string& name) const {
    auto it = profileNodes_.find(name);
    return it == profileNodes_.end() ? nullptr : dynamic_cast<engine::Label*>(it->second);
}

void PartidasScene::onSceneLoaded(engine::Node* node, engine::NodeLoader*) {
    root_ = node ? node : this;
    velmorix::fitToWindow(root_);
    // The header band spans wide windows; the rest keeps the design's proportions.
    if (engine::Node* header = root_->getChildByName("header")) {
        velmorix::fillWindowWidth(header);
        alargarHastaArriba(header);
    }
    if (engine::AnimationManager* m = engine::AnimationManager::forNode(root_)) m->setDelegate(this);
    for (engine::Node* n :
         {loading_, nuevaPartidaPanel_, nuevaPartidaTitle_, configPanel_, partidaPanel_, profilePanel_})
        if (n) n->setVisible(false);
    if (engine::ControlButton* b = getButton("cancelSearchButton")) b->setVisible(false);
    // Facebook connects once; after that the button shares.
    const bool conFacebook = NimboSDKFacebook::sharedFacebook()->getAccessToken().has_value();
    if (engine::ControlButton* b = getButton("facebookButton")) b->setVisible(!conFacebook);
    if (engine::ControlButton* b = getButton("redesButton")) b->setVisible(conFacebook);
    buildSwitches();
    partidaRowSize_ = rowSizeOf(kPartidaCell);
    amigoRowSize_ = rowSizeOf(kAmigoCell);
    partidasTable_ = tableIn(partidasContainer_, this);
    amigosTable_ = tableIn(amigosContainer_, this);
    for (int c = 0; c < quindal::kColorCount; ++c) resetColor(c);
    loadingPartidas_ = true;
    loadingAmigos_ = true;
    if (partidasTable_) partidasTable_->reloadData();
    if (amigosTable_) amigosTable_->reloadData();
    velmorix::nb* cache = velmorix::nb::sharedInstance();
    if (cache->getMe() && !cache->getReload()) {
        setupMyProfile();
        if (!cache->getPartidas().empty() && !cache->getReloadPartidas()) reloadPartidas();
    }
}

void PartidasScene::onEnterTransitionDidFinish() {
    engine::Layer::onEnterTransitionDidFinish();
    subscribeFotos(true);
    muestraAvisosPendientes();
    muestraBusqueda();
    velmorix::nb* cache = velmorix::nb::sharedInstance();
    if (!cache->getMe() || cache->getReload()) {
        cache->setReload(false);
        runSequence(velmorix::kLoadingIn);
        NimboSDKUser::getMe(this, NIMBO_PROFILE_HANDLER(PartidasScene::onNimboCallbackMeEnded));
        return;
    }
    // Friends are fetched again on every visit: their experience and coins move with their matches.
    if (!lobby::idsAmigos(cache->getMe()).empty()) {
        getAmigos();
        return;
    }
    cache->setReloadPartidas(false);
    reloadAmigos();
    getPartidas();
}

void PartidasScene::onExitTransitionDidStart() {
    leave();
    engine::Layer::onExitTransitionDidStart();
}

void PartidasScene::leave() {
    saliendo_ = true;
    subscribeFotos(false);
    if (root_)
        if (engine::AnimationManager* m = engine::AnimationManager::forNode(root_)) m->setDelegate(nullptr);
    for (engine::TableView* t : {partidasTable_, amigosTable_}) {
        if (!t) continue;
        t->setDataSource(nullptr);
        t->setDelegate(nullptr);
    }
    searchBox_ = nullptr;
    if (profileNickname_) {
        profileNickname_->release();
        profileNickname_ = nullptr;
    }
}

void PartidasScene::runSequence(const std::string& name) {
    // Input is blocked from the request's start: an answer quicker than the opening animation would
    // stop it before its end, and with it the block.
    if (name == "LoadingIn" || name == "SaveIn" || name == "DeleteIn") {
        blocked_ = true;
        ModalAlert::block(this);
    }
    if (engine::AnimationManager* m = root_ ? engine::AnimationManager::forNode(root_) : nullptr)
        m->runAnimationsForSequenceNamed(name);
}

void PartidasScene::completedAnimationSequenceNamed(const std::string& name) {
    if (name == "LoadingIn" || name == "SaveIn" || name == "DeleteIn") {
        blocked_ = true;
        ModalAlert::block(this);
        velmorix::startSpinner(loading_);
    } else if (name == "LoadingOut" || name == "SaveOut" || name == "DeleteOut") {
        velmorix::stopSpinner(loading_);
        // A lobby on its way to another screen stays blocked.
        if (saliendo_) return;
        blocked_ = false;
        ModalAlert::unblock(this);
    } else if (name == "PartidaIn") {
        openPanel_ = "Partida";
        reloadMark_ = false;
    } else if (name == "PartidaOut" || name == "ProfileOut") {
        cerrandoPanel_ = false;
        setActionButtonsEnabled(true);
        if (auto* box = getSearchBox()) box->setEnabled(true);
        if (reloadMark_) {
            reloadMark_ = false;
            getPartidas();
        }
    } else if (name == "ProfileIn") {
        openPanel_ = "Profile";
        buildProfileNicknameBox();
    }
}

void PartidasScene::setActionButtonsEnabled(bool on) {
    for (const char* name : {"reloadPartidasButton", "reloadAmigosButton", "searchButton", "facebookButton",
                             "redesButton", "exitButton", "backButton", "jugarYaButton", "nuevaPartidaButton",
                             "empezarButton", "cancelarButton"})
        if (engine::ControlButton* b = getButton(name)) b->setEnabled(on);
    for (engine::TableView* t : {partidasTable_, amigosTable_})
        if (t) t->setTouchEnabled(on);
    if (engine::EditBox* box = getSearchBox()) box->setEnabled(on);
    if (!amigosTable_) return;
    const unsigned n = numberOfCells(amigosTable_);
    for (unsigned i = 0; i < n; ++i) {
        engine::TableViewCell* cell = amigosTable_->cellAtIndex(i);
        engine::Node* dorso =
            cell && !cell->getChildren().empty() ? amigoDorso(cell->getChildren().front()) : nullptr;
        if (!dorso) continue;
        for (int tag : {kTagQuitar, kTagAnadir})
            if (auto* b = dynamic_cast<engine::ControlButton*>(dorso->getChildByTag(tag))) b->setEnabled(on);
    }
}

// Match list

void PartidasScene::onReloadPartidasPressed(engine::Ref*) {
    if (saliendo_) return;
    engine::AudioEngine::getInstance()->playEffect(kButtonSound);
    getPartidas();
}

void PartidasScene::getPartidas() {
    velmorix::nb* cache = velmorix::nb::sharedInstance();
    const rapidjson::Value* me = cache->getMe();
    if (!me || saliendo_) return;
    cache->removeAllPartidas();
    onCancelarPressed(nullptr);
    runSequence(velmorix::kLoadingIn);
    loadingPartidas_ = true;
    const std::optional<std::string> query = lobby::partidasQuery(lobby::uidDe(me).value_or(""));
    if (!query) {
        ENGINE_LOGW("PartidasScene: the player's uid cannot name matches; the list stays empty");
        onNimboCallbackSearchPartidasEnded(false, nullptr);
        return;
    }
    NimboSDKData::search(lobby::kPartidas, *query, 0, lobby::kPartidasSort, 0, this,
                         NIMBO_DATA_HANDLER(PartidasScene::onNimboCallbackSearchPartidasEnded));
}

void PartidasScene::onNimboCallbackSearchPartidasEnded(bool ok, rapidjson::Document* answer) {
    if (saliendo_) return;
    runSequence(velmorix::kLoadingOut);
    if (!ok || !answer || !answer->IsArray()) {
        ModalAlert::ask("Se ha producido un error cargando tus partidas. ¿Quieres reintentarlo?", this, this,
                        ENGINE_CALLFUNC(PartidasScene::onModalAlertCallbackPartidasSi), nullptr);
    } else {
        velmorix::nb* cache = velmorix::nb::sharedInstance();
        for (const rapidjson::Value& partida : answer->GetArray()) cache->addPartida(partida);
        std::set<std::string> esperando;
        for (const rapidjson::Value* p : cache->getPartidas())
            if (p && lobby::esperaMiTurno(*p, lobby::uidDe(cache->getMe())))
                esperando.insert(qjson::lenientText(*p, "_id").value_or(""));
        cache->setEsperando(esperando);
        velmorix::avisos::actualizaContador();
    }
    reloadPartidas();
    muestraInsignia();
    // A search that found its match ends with the list that shows it.
    compruebaBusqueda();
    // A match a notice's tap asked for on another screen.
    if (const std::string pedida = velmorix::nb::sharedInstance()->takePartidaPedida(); !pedida.empty()) {
        getPartida(pedida);
        return;
    }
    // A rematch asked for on a match's end panel, once the lists it draws on are here.
    if (std::unique_ptr<rapidjson::Document> revancha = velmorix::nb::sharedInstance()->takeRevancha()) {
        selected_.CopyFrom(*revancha, selected_.GetAllocator());
        scheduleOnce(
            [this](float) {
                if (!saliendo_) jugarOtraVez();
            },
            0, "PartidasScene.revancha");
    }
}

void PartidasScene::onModalAlertCallbackPartidasSi() {
    getPartidas();
}

// The count of matches awaiting the player, beside the list's title.
void PartidasScene::muestraInsignia() {
    velmorix::ponInsignia(partidasTitle_, velmorix::nb::sharedInstance()->esperandoCount(), true);
}

void PartidasScene::reloadPartidas() {
    loadingPartidas_ = false;
    if (partidasTable_) partidasTable_->reloadData();
}

unsigned PartidasScene::partidasCount() const {
    return static_cast<unsigned>(velmorix::nb::sharedInstance()->getPartidas().size());
}

unsigned PartidasScene::numberOfCells(engine::TableView* table) {
    if (table == amigosTable_) {
        const unsigned n = amigosCount();
        return n ? n : 1;
    }
    const unsigned n = partidasCount();
    return n ? n : 1;
}

engine::Size PartidasScene::cellSizeForTable(engine::TableView* table) {
    return table == amigosTable_ ? amigoRowSize_ : partidaRowSize_;
}

engine::TableViewCell* PartidasScene::tableCellAtIndex(engine::TableView* table, unsigned idx) {
    const bool amigos = table == amigosTable_;
    bool nuevo = false;
    engine::TableViewCell* cell = cellFrom(table, amigos ? kAmigoCell : kPartidaCell, &nuevo);
    if (cell->getChildren().empty()) return cell;
    engine::Node* content = cell->getChildren().front();
    content->setContentSize(amigos ? amigoRowSize_ : partidaRowSize_);
    if (amigos && nuevo) {
        // A new row's back starts hidden; its buttons lead here.
        if (engine::Node* dorso = amigoDorso(content)) {
            dorso->setVisible(false);
            const struct {
                int tag;
                engine::CallFuncO handler;
            } botones[] = {{kTagQuitar, ENGINE_CALLFUNCO(PartidasScene::onRemoveFriendPressed)},
                           {kTagAnadir, ENGINE_CALLFUNCO(PartidasScene::onAddFriendPressed)}};
            for (const auto& b : botones)
                if (auto* button = dynamic_cast<engine::ControlButton*>(dorso->getChildByTag(b.tag)))
                    button->addTargetWithActionForControlEvents(this, b.handler,
                                                                engine::kControlEventTouchUpInside);
        }
    }
    if (amigos)
        fillAmigoRow(content, idx);
    else
        fillPartidaRow(content, idx);
    return cell;
}

// Under the badge of a match awaiting the player's move: the time left on that turn.
void PartidasScene::muestraPlazo(engine::Node* vista, engine::Node* badge, const rapidjson::Value& partida,
                                 const rapidjson::Value* me) {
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
    label->setAnchorPoint(engine::Point(0.5f, 1));
    label->setPosition(badge->getPositionX(), bottom);
    label->setColor(kColorPlazo);
    const std::optional<long long> plazo = online::plazoTurno(partida);
    const bool mio = plazo && lobby::esperaMiTurno(partida, lobby::uidDe(me));
    label->setVisible(mio);
    if (mio)
        label->setString("Quedan " +
                         online::textoPlazo(*plazo - static_cast<long long>(std::time(nullptr)), true));
}

void PartidasScene::fillPartidaRow(engine::Node* content, unsigned idx) {
    const std::vector<const rapidjson::Value*> partidas = velmorix::nb::sharedInstance()->getPartidas();
    engine::Node* vacio = content->getChildByTag(kTagVacio);
    engine::Node* vista = content->getChildByTag(kTagPartida);
    if (vacio) vacio->setVisible(partidas.empty());
    if (vista) vista->setVisible(!partidas.empty());
    if (partidas.empty()) {
        if (auto* label = dynamic_cast<engine::Label*>(vacio)) {
            label->setString(loadingPartidas_ ? "Cargando partidas..." : "Sin partidas");
            lobbyui::adaptWidth(label, kAnchoVacio, 1);
        }
        return;
    }
    if (!vista || idx >= partidas.size() || vista->getChildren().size() <= kHijoInsignia) return;
    const rapidjson::Value& partida = *partidas[partidas.size() - idx - 1];
    const rapidjson::Value* me = velmorix::nb::sharedInstance()->getMe();
    const std::vector<engine::Node*>& hijos = vista->getChildren();
    for (int c = 0; c < quindal::kColorCount; ++c) {
        engine::Node* foto = hijos[2 * c];
        auto* label = dynamic_cast<engine::Label*>(hijos[2 * c + 1]);
        const rapidjson::Value* entry = lobby::entrada(partida, quindal::kColorNames[c]);
        foto->setVisible(entry != nullptr);
        if (label) label->setVisible(entry != nullptr);
        if (!entry) continue;
        velmorix::createProfileThumbnail(foto, qjson::lenientText(*entry, "uid").value_or(""), entry);
        if (label) {
            lobbyui::setShadowedText(label, lobby::nombreEnFila(*entry, me));
            lobbyui::adaptWidth(label, kAnchoNombreFila, 1);
        }
    }
    engine::Node* badge = hijos[kHijoInsignia];
    badge->setOpacity(255);
    const lobby::Insignia ins = lobby::insignia(partida, me);
    muestraPlazo(vista, badge, partida, me);
    badge->setVisible(ins.visible);
    if (!ins.visible) return;
    if (!ins.fondo) badge->setOpacity(0);
    if (ins.fondo) badge->setColor(lobbyui::tinte(ins.color));
    for (engine::Node* n : badge->getChildren()) {
        auto* label = dynamic_cast<engine::Label*>(n);
        if (!label) continue;
        label->setString(ins.texto);
        label->setScale(1);
        if (!ins.fondo) lobbyui::adaptWidth(label, kAnchoInsignia, 1);
    }
}

engine::Node* PartidasScene::amigoFrente(engine::Node* content) {
    engine::Node* vista = content ? content->getChildByTag(kTagPartida) : nullptr;
    return vista ? vista->getChildByTag(kTagAmigoFrente) : nullptr;
}

engine::Node* PartidasScene::amigoDorso(engine::Node* content) {
    engine::Node* vista = content ? content->getChildByTag(kTagPartida) : nullptr;
    return vista ? vista->getChildByTag(kTagAmigoDorso) : nullptr;
}

engine::Node* PartidasScene::amigoFoto(engine::Node* content) {
    engine::Node* frente = amigoFrente(content);
    return frente ? frente->getChildByTag(kTagFoto) : nullptr;
}

// A row of the friends table: the empty text, or a record with its front and, when it is the selected
// record, its back.
void PartidasScene::fillAmigoRow(engine::Node* content, unsigned idx) {
    const std::vector<const rapidjson::Value*> lista = shownList();
    engine::Node* vacio = content->getChildByTag(kTagVacio);
    engine::Node* vista = content->getChildByTag(kTagPartida);
    if (vacio) vacio->setVisible(lista.empty());
    if (vista) vista->setVisible(!lista.empty());
    if (lista.empty()) {
        if (auto* label = dynamic_cast<engine::Label*>(vacio)) {
            label->setString(modoBusqueda_    ? "0 resultados"
                             : loadingAmigos_ ? "Cargando amigos..."
                                              : "Sin amigos");
            lobbyui::adaptSize(label, 1);
        }
        return;
    }
    engine::Node* frente = amigoFrente(content);
    engine::Node* dorso = amigoDorso(content);
    if (!frente || !dorso || idx >= lista.size()) return;
    const rapidjson::Value& record = *lista[idx];
    const std::optional<std::string> uid = qjson::lenientText(record, "uid");
    const bool atras = amigo_.IsObject() && uid && qjson::lenientText(amigo_, "uid") == uid;
    if (atras) {
        mostrarDorso(content, record);
    } else {
        frente->setVisible(true);
        dorso->setVisible(false);
    }
    if (engine::Node* foto = frente->getChildByTag(kTagFoto))
        velmorix::createProfileThumbnail(foto, uid.value_or(""));
    if (engine::Label* nombre = labelIn(frente, kTagNombre)) {
        nombre->setString(qjson::lenientText(record, "nickname").value_or(""));
        lobbyui::adaptWidth(nombre, kAnchoAmigo, 1);
    }
    if (engine::Label* lugar = labelIn(frente, kTagLugar)) {
        std::string texto = qjson::lenientText(record, "location").value_or("");
        velmorix::trim(texto);
        lugar->setString(texto);
        lobbyui::adaptWidth(lugar, kAnchoAmigo, 1);
    }
}

void PartidasScene::mostrarDorso(engine::Node* content, const rapidjson::Value& record) {
    engine::Node* frente = amigoFrente(content);
    engine::Node* dorso = amigoDorso(content);
    if (!frente || !dorso) return;
    frente->setVisible(false);
    dorso->setVisible(true);
    const bool amigo = isFriend(qjson::lenientText(record, "uid"));
    if (engine::Node* b = dorso->getChildByTag(kTagQuitar)) b->setVisible(amigo);
    if (engine::Node* b = dorso->getChildByTag(kTagAnadir)) b->setVisible(!amigo);
    if (engine::Label* monedas = labelIn(dorso, kTagMonedas)) {
        monedas->setString(std::to_string(qjson::lenientInt(record, "coins").value_or(0)));
        lobbyui::adaptWidth(monedas, kAnchoDorso, 1);
        monedas->setVisible(false);
    }
    if (engine::Node* icono = dorso->getChildByTag(kTagMonedasIcono)) icono->setVisible(false);
    if (engine::Label* xp = labelIn(dorso, kTagXp)) {
        xp->setString(std::to_string(qjson::lenientInt(record, "xp").value_or(0)));
        lobbyui::adaptWidth(xp, kAnchoDorso, 1);
    }
    if (engine::Label* nombre = labelIn(dorso, kTagNombreDorso)) {
        nombre->setString(qjson::lenientText(record, "nickname").value_or(""));
        lobbyui::adaptWidth(nombre, kAnchoNombreDorso, 1);
    }
}

void registerLobbyScreens() {
    velmorix::registerScreenLoader("PartidasScene",
                                   []() -> engine::NodeLoader* { return PartidasSceneLoader::loader(); });
}
