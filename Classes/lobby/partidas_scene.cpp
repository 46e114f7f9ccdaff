// The lobby's frame: building from the scene file, the match list and its rows, the friends table,
// the loading animations and the header with the player's own photo.
#include "lobby/partidas_scene.h"

#include "Velmorix.h"
#include "engine/audio.h"
#include "engine/director.h"
#include "engine/log.h"
#include "lobby/lobby_ui.h"
#include "nimbo_sdk_data.h"
#include "nimbo_sdk_user.h"
#include "rules/quindal.h"
#include "shell/layout.h"
#include "shell/lenient.h"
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
// Widths the row's texts are fitted to.
constexpr float kAnchoNombreFila = 35;
constexpr float kAnchoInsignia = 60;
constexpr float kAnchoVacio = 280;
// A friends row: its photo and nickname (tags), the empty text.
constexpr int kTagAmigoFoto = 1;
constexpr int kTagAmigoNombre = 2;
constexpr int kTagAmigoVacio = 3;
constexpr float kAnchoAmigo = 90;

engine::Size rowSizeOf(const char* file) {
    auto* reader = engine::SceneReader::create(engine::NodeLoaderLibrary::createDefault());
    engine::Node* cell = reader->readNodeGraphFromFile(file);
    return cell ? cell->getContentSize() : engine::Size(300, 44);
}

engine::TableViewCell* cellFrom(engine::TableView* table, const char* file) {
    engine::TableViewCell* cell = table->dequeueCell();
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
        .bind("profileFoto", profileFoto_)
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
        .bind("turnoLabel", turnoLabel_);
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
    // The friends' and the profile's own nodes are bound by the screens that give them behaviour.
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
            .bind("onVerPressed", ENGINE_CALLFUNCO(P::onVerPressed))
            .bind("onEliminarPressed", ENGINE_CALLFUNCO(P::onEliminarPressed))
            .bind("onCloseDetailPressed", ENGINE_CALLFUNCO(P::onCloseDetailPressed))
            .bind("onBackPressed", ENGINE_CALLFUNCO(P::onBackPressed))
            .bind("onExitPressed", ENGINE_CALLFUNCO(P::onExitPressed))
            .bind("onCambiarFotoPressed", ENGINE_CALLFUNCO(P::onCambiarFotoPressed))
            .result();
    if (!h) ENGINE_LOGW("PartidasScene: unknown handler %s", name.c_str());
    return h;
}

engine::ControlButton* PartidasScene::getButton(const std::string& name) const {
    auto it = buttons_.find(name);
    return it == buttons_.end() ? nullptr : it->second;
}

void PartidasScene::onSceneLoaded(engine::Node* node, engine::NodeLoader*) {
    root_ = node ? node : this;
    velmorix::fitToWindow(root_);
    // The header band spans wide windows; the rest keeps the design's proportions.
    if (engine::Node* header = root_->getChildByName("header")) velmorix::fillWindowWidth(header);
    if (engine::AnimationManager* m = engine::AnimationManager::forNode(root_)) m->setDelegate(this);
    for (engine::Node* n : {loading_, nuevaPartidaPanel_, nuevaPartidaTitle_, configPanel_, partidaPanel_})
        if (n) n->setVisible(false);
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
        refreshHeader();
        if (!cache->getPartidas().empty() && !cache->getReloadPartidas()) reloadPartidas();
    }
}

void PartidasScene::onEnterTransitionDidFinish() {
    engine::Layer::onEnterTransitionDidFinish();
    subscribeFotos(true);
    velmorix::nb* cache = velmorix::nb::sharedInstance();
    if (!cache->getMe() || cache->getReload()) {
        cache->setReload(false);
        runSequence(velmorix::kLoadingIn);
        NimboSDKUser::getMe(this, NIMBO_PROFILE_HANDLER(PartidasScene::onNimboCallbackMeEnded));
        return;
    }
    cache->setReloadPartidas(false);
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
}

void PartidasScene::onNimboCallbackMeEnded(bool ok, TNBUserProfile* profile) {
    if (saliendo_) return;
    runSequence(velmorix::kLoadingOut);
    if (ok && profile) velmorix::nb::sharedInstance()->buildMe(profile->toJson());
    refreshHeader();
    loadingAmigos_ = false;
    if (amigosTable_) amigosTable_->reloadData();
    getPartidas();
    if (ok && profile) getFriendProfileFotos();
}

void PartidasScene::refreshHeader() {
    const rapidjson::Value* me = velmorix::nb::sharedInstance()->getMe();
    if (!me) return;
    if (nicknameLabel_) {
        nicknameLabel_->setString(velmorix::memberText(*me, "nickname").value_or(""));
        lobbyui::adaptWidth(nicknameLabel_, lobbyui::kAnchoNombreCabecera, 1);
    }
    if (coinsLabel_) coinsLabel_->setString(std::to_string(lobby::monedas(me)));
    if (xpLabel_) xpLabel_->setString(std::to_string(velmorix::memberInt(*me, "xp")));
    if (profileImage_) velmorix::createProfileThumbnail(profileImage_, lobby::uidDe(me).value_or(""));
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
        if (reloadMark_) {
            reloadMark_ = false;
            getPartidas();
        }
    } else if (name == "ProfileIn") {
        openPanel_ = "Profile";
    }
}

void PartidasScene::setActionButtonsEnabled(bool on) {
    for (const char* name : {"reloadPartidasButton", "reloadAmigosButton", "searchButton", "facebookButton",
                             "redesButton", "exitButton", "backButton", "jugarYaButton", "nuevaPartidaButton",
                             "empezarButton", "cancelarButton"})
        if (engine::ControlButton* b = getButton(name)) b->setEnabled(on);
    for (engine::TableView* t : {partidasTable_, amigosTable_})
        if (t) t->setTouchEnabled(on);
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
        velmorix::setBadgeNumber(lobby::turnosPendientes(cache->getPartidas(), lobby::uidDe(cache->getMe())));
    }
    reloadPartidas();
}

void PartidasScene::onModalAlertCallbackPartidasSi() {
    getPartidas();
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
        const size_t n = velmorix::nb::sharedInstance()->getFriends().size();
        return n ? static_cast<unsigned>(n) : 1;
    }
    const unsigned n = partidasCount();
    return n ? n : 1;
}

engine::Size PartidasScene::cellSizeForTable(engine::TableView* table) {
    return table == amigosTable_ ? amigoRowSize_ : partidaRowSize_;
}

engine::TableViewCell* PartidasScene::tableCellAtIndex(engine::TableView* table, unsigned idx) {
    const bool amigos = table == amigosTable_;
    engine::TableViewCell* cell = cellFrom(table, amigos ? kAmigoCell : kPartidaCell);
    if (cell->getChildren().empty()) return cell;
    engine::Node* content = cell->getChildren().front();
    content->setContentSize(amigos ? amigoRowSize_ : partidaRowSize_);
    if (amigos)
        fillAmigoRow(content, idx);
    else
        fillPartidaRow(content, idx);
    return cell;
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
        velmorix::createProfileThumbnail(foto, velmorix::memberText(*entry, "uid").value_or(""));
        if (label) {
            lobbyui::setShadowedText(label, lobby::nombreEnFila(*entry, me));
            lobbyui::adaptWidth(label, kAnchoNombreFila, 1);
        }
    }
    engine::Node* badge = hijos[kHijoInsignia];
    badge->setOpacity(255);
    const lobby::Insignia ins = lobby::insignia(partida, me);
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

// The friends table: the cached friends with their photos, "Sin amigos" without any.
void PartidasScene::fillAmigoRow(engine::Node* content, unsigned idx) {
    const std::vector<const rapidjson::Value*> amigos = velmorix::nb::sharedInstance()->getFriends();
    engine::Node* foto = content->getChildByTag(kTagAmigoFoto);
    auto* nombre = dynamic_cast<engine::Label*>(content->getChildByTag(kTagAmigoNombre));
    auto* vacio = dynamic_cast<engine::Label*>(content->getChildByTag(kTagAmigoVacio));
    const bool hay = idx < amigos.size();
    if (foto) foto->setVisible(hay);
    if (nombre) nombre->setVisible(hay);
    if (vacio) {
        vacio->setVisible(!hay);
        vacio->setString(loadingAmigos_ && !velmorix::nb::sharedInstance()->getMe() ? "Cargando amigos..."
                                                                                    : "Sin amigos");
    }
    if (!hay) return;
    const rapidjson::Value& amigo = *amigos[idx];
    if (foto) velmorix::createProfileThumbnail(foto, velmorix::memberText(amigo, "uid").value_or(""));
    if (nombre) {
        nombre->setString(velmorix::memberText(amigo, "nickname").value_or(""));
        lobbyui::adaptWidth(nombre, kAnchoAmigo, 1);
    }
}

void registerLobbyScreens() {
    velmorix::registerScreenLoader("PartidasScene",
                                   []() -> engine::NodeLoader* { return PartidasSceneLoader::loader(); });
}
