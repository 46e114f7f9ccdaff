// The lobby's frame: building from the scene file, the wiring of its parts, the touches, the
// animations' ends, notifications and the ways out.
#include "lobby/partidas_scene.h"

#include "engine/audio.h"
#include "engine/director.h"
#include "engine/log.h"
#include "engine/transition.h"
#include "lobby/amigos.h"
#include "match/tablero_scene.h"
#include "nimbo_sdk_facebook.h"
#include "nimbo_sdk_user.h"
#include "rules/quindal.h"
#include "shell/aviso.h"
#include "shell/avisos.h"
#include "shell/layout.h"
#include "shell/local_storage.h"
#include "shell/modal_alert.h"
#include "shell/nb.h"
#include "shell/online_session.h"

namespace {

void playButtonSound() {
    engine::AudioEngine::getInstance()->playEffect(kButtonSound);
}

// On a window taller than the design the content sits centred: the header band then grows up to the
// window's top edge (its bottom edge stays under the buttons it carries), so no strip of the
// background shows above it.
void alargarHastaArriba(engine::Node* band) {
    // Both rectangles are in the coordinates of the band's parent, so their top edges can be
    // compared directly, whatever scale the parents above carry.
    const engine::Rect room = velmorix::windowInNode(band->getParent());
    const engine::Rect box = band->boundingBox();
    const float hueco = room.getMaxY() - box.getMaxY();
    // No gap means the band already reaches the window's top. A band without height is left alone
    // too, because the next step divides by its height.
    if (hueco <= 0 || box.size.height <= 0) return;
    // The scale grows by the share of height that is missing. With a box from 700 to 800 and a
    // window top at 860, hueco is 60 and the factor is 160 / 100 = 1.6.
    band->setScaleY(band->getScaleY() * (box.size.height + hueco) / box.size.height);
    // Scaling works around the anchor, so the bottom edge may have moved. In the same example a
    // centred anchor leaves the box at 670 to 830; adding 700 - 670 = 30 brings it to 700 to 860,
    // with the bottom edge back in place.
    band->setPositionY(band->getPositionY() + box.getMinY() - band->boundingBox().getMinY());
}

}  // namespace

// The frame is declared before the parts and so is built first, which the parts rely on because
// each is given a reference to it. The session cache and the store are passed as functions that
// look up the shared instance when called.
PartidasScene::PartidasScene()
    : frame_(*this, {[]() -> velmorix::nb& { return *velmorix::nb::sharedInstance(); },
                     []() -> sys::LocalStorage& { return *sys::LocalStorage::sharedInstance(); }}),
      lista_(frame_),
      nueva_(frame_),
      busqueda_(frame_),
      detalle_(frame_),
      amigos_(frame_),
      facebook_(frame_),
      perfil_(frame_),
      fotos_(frame_) {
    // Wiring comes before any node is bound, so the links are in place whichever part needs one
    // first. They capture this, and the parts that hold them are members of the scene and die with
    // it.
    wire();
}

// The scene comes back autoreleased: the caller must add it to a parent or retain it to keep it. A
// failed init is deleted by hand because the object has not yet been handed to the autorelease
// pool.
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
    // A scene can be destroyed without going through leave(), so the photo subscription is ended
    // here as well. After a normal exit this is a repeated call.
    fotos_.subscribe(false);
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

// Each part asks of the others only what it is wired to here.
void PartidasScene::wire() {
    frame_.fetchPartidas = [this] { lista_.getPartidas(); };
    // Rows of the two tables are tapped without going through the frame's buttons, so they are
    // switched along with them. The matches table is null until the scene file has bound it.
    frame_.onActionButtons = [this](bool on) {
        if (engine::TableView* t = lista_.getPartidasTable()) t->setTouchEnabled(on);
        amigos_.setEnabled(on);
    };
    // The initializers name the fields and must keep the order in which the links struct declares
    // them. A new need of one part from another is added here, which keeps the parts from knowing
    // each other.
    lista_.links = {
        .closeNuevaPartida = [this] { nueva_.onCancelarPressed(nullptr); },
        .checkSearch = [this] { busqueda_.compruebaBusqueda(); },
        .getPartida = [this](const std::string& id) { detalle_.getPartida(id); },
        .jugarOtraVez = [this](const rapidjson::Value& partida) { detalle_.jugarOtraVez(partida); },
        .rowTouched = [this](const rapidjson::Value& partida) { detalle_.rowTouched(partida); },
    };
    nueva_.links = {
        .showList = [this](bool on) { lista_.setShown(on); },
        .enableOthers =
            [this](bool on) {
                amigos_.setSearchBoxEnabled(on);
                perfil_.setSwitchesEnabled(on);
            },
        .recordAt = [this](const engine::Vec2& world) -> const rapidjson::Value* {
            // A friend's row is tried before the header photo, which stands for the player's own
            // record. A null result means there is nobody to drag at that point, or that the
            // player is not loaded yet.
            if (const rapidjson::Value* r = amigos_.recordAt(world)) return r;
            return perfil_.inProfilePhoto(world) ? frame_.cache().getMe() : nullptr;
        },
        .setupMyProfile = [this] { perfil_.setupMyProfile(); },
        .openTablero = [this](const rapidjson::Value& partida) { openTablero(partida); },
    };
    detalle_.links = {
        .openTablero = [this](const rapidjson::Value& partida) { openTablero(partida); },
        .replay = [this](const rapidjson::Value& terminada) { nueva_.jugarOtraVez(terminada); },
        .reloadPartidas = [this] { lista_.reloadPartidas(); },
    };
    amigos_.links = {
        .reloadPartidas = [this] { lista_.reloadPartidas(); },
        .getFriendProfileFotos = [this] { fotos_.getFriendProfileFotos(); },
        .selectedPartida = [this] { return detalle_.getSelectedPartida(); },
        .setAddFriendButtons = [this] { detalle_.setAddFriendButtons(); },
    };
    perfil_.links = {
        .getAmigos = [this] { amigos_.getAmigos(); },
        .reloadAmigos = [this] { amigos_.reloadAmigos(); },
        .reloadPartidas = [this] { lista_.reloadPartidas(); },
    };
    // A photo that changes can be on show in the profile, in the match rows and in the friend
    // rows, so a redraw covers the three places.
    fotos_.links = {
        .setupMyProfile = [this] { perfil_.setupMyProfile(); },
        .redrawPhotos =
            [this] {
                perfil_.redrawPhotos();
                lista_.reloadPartidas();
                if (engine::TableView* t = amigos_.getAmigosTable()) t->reloadData();
            },
    };
}

// Names from the scene file go first to the frame's buttons, then to the loading node, then to the
// parts. The first answer other than Unknown is the result.
engine::BindResult PartidasScene::bindSceneMember(engine::Ref*, const std::string& name, engine::Node* node) {
    if (frame_.bindButton(name, node)) return engine::BindResult::Bound;
    if (name == "loading") {
        frame_.setLoadingNode(node);
        return engine::BindResult::Bound;
    }
    // The array is filled before it is read, so all five parts are asked even when the first one
    // takes the node. A member name should therefore belong to one part only, or two of them would
    // keep the same node.
    const engine::BindResult results[] = {lista_.bind(name, node), nueva_.bind(name, node),
                                          detalle_.bind(name, node), amigos_.bind(name, node),
                                          perfil_.bind(name, node)};
    for (engine::BindResult r : results)
        if (r != engine::BindResult::Unknown) return r;
    ENGINE_LOG("PartidasScene: member %s left unbound", name.c_str());
    // The reader is told Bound even for a name nobody took, so the log line above is the only
    // trace of a misspelled or new member.
    return engine::BindResult::Bound;
}

engine::SceneHandler PartidasScene::resolveSceneHandler(engine::Ref*, const std::string& name) {
    using P = PartidasScene;
    using N = lobby::NuevaPartidaPanel;
    using D = lobby::PartidaDetail;
    using A = lobby::AmigosPanel;
    using F = lobby::FacebookShare;
    using R = lobby::ProfilePanel;
    // Each block ties its callbacks to the object that must receive them, since a handler is
    // called on its target. The strings must match the names in the scene file exactly; renaming a
    // method leaves the string as it is.
    const engine::SceneHandler found[] = {
        engine::HandlerMatch(name, this)
            .bind("onCloseDetailPressed", ENGINE_CALLFUNCO(P::onCloseDetailPressed))
            .bind("onBackPressed", ENGINE_CALLFUNCO(P::onBackPressed))
            .bind("onExitPressed", ENGINE_CALLFUNCO(P::onExitPressed))
            .result(),
        engine::HandlerMatch(name, &lista_)
            .bind("onReloadPartidasPressed", ENGINE_CALLFUNCO(lobby::PartidaList::onReloadPartidasPressed))
            .result(),
        engine::HandlerMatch(name, &nueva_)
            .bind("onNuevaPartidaPressed", ENGINE_CALLFUNCO(N::onNuevaPartidaPressed))
            .bind("onCancelarPressed", ENGINE_CALLFUNCO(N::onCancelarPressed))
            .bind("onEmpezarPressed", ENGINE_CALLFUNCO(N::onEmpezarPressed))
            .bind("unDadoPressed", ENGINE_CALLFUNCO(N::unDadoPressed))
            .bind("dosDadosPressed", ENGINE_CALLFUNCO(N::dosDadosPressed))
            .bind("onSliderCallbackCoinsChanged", ENGINE_CALLFUNCO(N::onSliderCallbackCoinsChanged))
            .bind("onEmpezarConfigPressed", ENGINE_CALLFUNCO(N::onEmpezarConfigPressed))
            .bind("onCancelarConfigPressed", ENGINE_CALLFUNCO(N::onCancelarConfigPressed))
            .result(),
        engine::HandlerMatch(name, &busqueda_)
            .bind("onJugarYaPressed", ENGINE_CALLFUNCO(lobby::JugarYaSearch::onJugarYaPressed))
            .result(),
        engine::HandlerMatch(name, &detalle_)
            .bind("onVerPressed", ENGINE_CALLFUNCO(D::onVerPressed))
            .bind("onEliminarPressed", ENGINE_CALLFUNCO(D::onEliminarPressed))
            .bind("onComprobarPressed", ENGINE_CALLFUNCO(D::onComprobarPressed))
            .result(),
        engine::HandlerMatch(name, &amigos_)
            .bind("onReloadAmigosPressed", ENGINE_CALLFUNCO(A::onReloadAmigosPressed))
            .bind("onBuscarPressed", ENGINE_CALLFUNCO(A::onBuscarPressed))
            .bind("onCancelAddFriendPressed", ENGINE_CALLFUNCO(A::onCancelAddFriendPressed))
            .bind("onAddFriendFromGamePressed", ENGINE_CALLFUNCO(A::onAddFriendFromGamePressed))
            .result(),
        engine::HandlerMatch(name, &facebook_)
            .bind("onFbPressed", ENGINE_CALLFUNCO(F::onFbPressed))
            .bind("onRedesPressed", ENGINE_CALLFUNCO(F::onRedesPressed))
            .result(),
        engine::HandlerMatch(name, &perfil_)
            .bind("onSaveProfilePressed", ENGINE_CALLFUNCO(R::onSaveProfilePressed))
            .bind("onLocatePressed", ENGINE_CALLFUNCO(R::onLocatePressed))
            .result(),
        engine::HandlerMatch(name, &fotos_)
            .bind("onCambiarFotoPressed", ENGINE_CALLFUNCO(lobby::LobbyPhotos::onCambiarFotoPressed))
            .result(),
    };
    for (const engine::SceneHandler& h : found)
        if (h) return h;
    ENGINE_LOGW("PartidasScene: unknown handler %s", name.c_str());
    // An empty handler converts to false, the same test the loop uses to pass over the parts that
    // do not know the name.
    return {};
}

void PartidasScene::onSceneLoaded(engine::Node* node, engine::NodeLoader*) {
    engine::Node* root = node ? node : this;
    // The root is handed over before the parts build themselves, and the fit to the window comes
    // before the header is stretched, because the header's measurements are taken inside the
    // fitted root.
    frame_.setRoot(root);
    velmorix::fitToWindow(root);
    // The header band spans wide windows; the rest keeps the design's proportions.
    if (engine::Node* header = root->getChildByName("header")) {
        velmorix::fillWindowWidth(header);
        alargarHastaArriba(header);
    }
    // From here the ends of the animation sequences arrive at completedAnimationSequenceNamed,
    // which keeps the frame informed of which panel is open. leave() takes the delegate away
    // again.
    if (engine::AnimationManager* m = engine::AnimationManager::forNode(root)) m->setDelegate(this);
    if (engine::Node* loading = frame_.loadingNode()) loading->setVisible(false);
    frame_.setButtonVisible("cancelSearchButton", false);
    facebook_.build();
    nueva_.build();
    detalle_.build();
    perfil_.build();
    lista_.build();
    amigos_.build();
    velmorix::nb& cache = frame_.cache();
    // When the session already holds the player, the profile and the matches are drawn from the
    // cache while the screen is still fading in. Data marked for reload is not drawn;
    // onEnterTransitionDidFinish asks for it.
    if (cache.getMe() && !cache.getReload()) {
        perfil_.setupMyProfile();
        if (!cache.getPartidas().empty() && !cache.getReloadPartidas()) lista_.reloadPartidas();
    }
}

// Requests start only once the transition is over. The steps form a chain: the player first, then
// the friends, then the matches, and each early return leaves the rest to the answer of the
// request just started.
void PartidasScene::onEnterTransitionDidFinish() {
    engine::Layer::onEnterTransitionDidFinish();
    fotos_.subscribe(true);
    muestraAvisosPendientes();
    busqueda_.muestraBusqueda();
    velmorix::nb& cache = frame_.cache();
    if (!cache.getMe() || cache.getReload()) {
        perfil_.loadMe();
        return;
    }
    // Friends are fetched again on every visit: their experience and coins move with their matches.
    if (!lobby::idsAmigos(cache.getMe()).empty()) {
        amigos_.getAmigos();
        return;
    }
    // With no friends to wait for, the matches are fetched right away. The reload mark is cleared
    // because this fetch already does what it asks for.
    cache.setReloadPartidas(false);
    amigos_.reloadAmigos();
    lista_.getPartidas();
}

void PartidasScene::onExitTransitionDidStart() {
    leave();
    engine::Layer::onExitTransitionDidStart();
}

// Cuts the lobby off from what could still call it. It runs before a scene change and again from
// onExitTransitionDidStart, so each step here must bear being repeated. The leaving mark goes
// first, because answers and delayed calls that arrive later test it and return.
void PartidasScene::leave() {
    frame_.setLeaving(true);
    fotos_.subscribe(false);
    if (engine::Node* root = frame_.root())
        if (engine::AnimationManager* m = engine::AnimationManager::forNode(root)) m->setDelegate(nullptr);
    lista_.detach();
    amigos_.detach();
    perfil_.detach();
}

void PartidasScene::completedAnimationSequenceNamed(const std::string& name) {
    // The frame looks at the name first and keeps the ends of its own loading sequences. The names
    // left are the panels' opening and closing animations; others have no effect.
    if (frame_.loadingSequenceEnded(name)) return;
    if (name == "PartidaIn") {
        frame_.panelOpened(lobby::kPanelPartida);
    } else if (name == "ProfileIn") {
        // The profile reports its opening through its own part, while the match panel is reported
        // to the frame directly. Both closings are the same to the frame.
        perfil_.opened();
    } else if (name == "PartidaOut" || name == "ProfileOut") {
        frame_.panelClosed();
    }
}

// Touches

bool PartidasScene::touchBegan(engine::Touch* touch) {
    if (frame_.leaving() || frame_.blocked()) return false;
    // The lobby hears touches before an alert over it does: an open alert keeps them all.
    for (engine::Node* child : getChildren())
        if (auto* cover = dynamic_cast<CoverLayer*>(child); cover && !cover->isClosing()) return false;
    // The header photo opens the profile when nothing else is open.
    if (!nueva_.isShown() && frame_.panelFree() && perfil_.inProfilePhoto(touch->getLocation())) {
        // The press is only remembered and claimed here; the profile opens on release, in
        // touchEnded.
        tocandoPerfil_ = true;
        return true;
    }
    // The result decides who owns the touch: true keeps it and its later moves here, false lets it
    // go on to the tables and buttons.
    return nueva_.startDrag(touch);
}

void PartidasScene::touchMoved(engine::Touch* touch) {
    nueva_.moveDrag(touch);
}

void PartidasScene::touchEnded(engine::Touch* touch) {
    if (tocandoPerfil_) {
        tocandoPerfil_ = false;
        // The conditions are tested again because a panel may have opened, or the lobby may have
        // been blocked, between press and release. The flag is already cleared, so a refused tap
        // leaves nothing behind for the next touch.
        if (!frame_.leaving() && !frame_.blocked() && !nueva_.isShown() && frame_.openPanel().empty())
            perfil_.openProfile();
        return;
    }
    nueva_.dropDrag(touch);
}

// A cancelled touch ends the drag without dropping it, so no player is placed on a color.
void PartidasScene::touchCancelled(engine::Touch*) {
    tocandoPerfil_ = false;
    nueva_.endDrag();
}

// Notifications

void PartidasScene::didReceiveNotification(const NimboPushDictionary& payload) {
    if (frame_.blocked() || frame_.leaving()) return;
    // The work waits for the scheduler's next pass. The payload is copied into the callback, and
    // the weak reference gives null if the scene has gone by then.
    engine::WeakRef<PartidasScene> self(this);
    scheduleOnce(
        [self, payload](float) {
            if (PartidasScene* s = self.get()) s->processNotification(payload);
        },
        0, "PartidasScene.notificacion");
}

void PartidasScene::processNotification(const NimboPushDictionary& payload) {
    // The test is made again because the lobby can start leaving between the arrival of the
    // notification and this call.
    if (frame_.leaving()) return;
    lastNotification_ = payload;
    closeDetail();
    auto type = payload.find("type");
    // A payload without a type is kept and closes the open panel, but it does not cause a reload.
    if (type == payload.end()) return;
    // The notice on top of the screen told it and opens the match when tapped; the list shows it.
    if (type->second != "newChatMessage") frame_.reloadPartidasWhenFree();
}

bool PartidasScene::abrePartida(const std::string& gameId) {
    // The result is true also when the request is dropped because the lobby is leaving or busy.
    // Otherwise an open panel is closed before the match is asked for, as its detail needs the
    // place.
    if (frame_.leaving() || frame_.blocked()) return true;
    closeDetail();
    detalle_.getPartida(gameId);
    return true;
}

void PartidasScene::muestraAvisosPendientes() {
    const std::vector<velmorix::nb::AvisoPendiente> avisos = frame_.cache().takeAvisosPendientes();
    if (avisos.empty()) return;
    if (avisos.size() == 1) {
        // The id is copied because the notice can be tapped long after this list has been
        // destroyed. A single notice keeps its own text and opens its match; several are summed up
        // without a tap action.
        const std::string id = avisos.front().gameId;
        velmorix::Aviso::mostrar(avisos.front().texto, [id] { velmorix::avisos::abrirPartida(id); });
        return;
    }
    int turnos = 0, invitaciones = 0, finales = 0;
    for (const auto& a : avisos) {
        if (a.tipo == "newTurn") ++turnos;
        if (a.tipo == "newMatch") ++invitaciones;
        if (a.tipo == "endMatch") ++finales;
    }
    std::vector<std::string> partes;
    // Adds one phrase per kind and skips the kinds with none, so the sentence has no zeros. A
    // count of 1 takes the singular.
    auto cuenta = [&partes](int n, const char* uno, const char* varios) {
        if (n > 0) partes.push_back(std::to_string(n) + " " + (n == 1 ? uno : varios));
    };
    cuenta(turnos, "turno", "turnos");
    cuenta(invitaciones, "invitación", "invitaciones");
    cuenta(finales, "partida terminada", "partidas terminadas");
    std::string texto = "Mientras no estabas: ";
    // The last phrase is joined with " y " and the ones between with a comma. Two turns, one
    // invitation and one finished match give "2 turnos, 1 invitación y 1 partida terminada"; a
    // single phrase gets no joiner.
    for (size_t i = 0; i < partes.size(); ++i)
        texto += (i == 0 ? "" : i + 1 == partes.size() ? " y " : ", ") + partes[i];
    velmorix::Aviso::mostrar(texto);
}

// Panels and the ways out

void PartidasScene::onCloseDetailPressed(engine::Ref*) {
    // With no panel open there is nothing to close, and the button stays silent.
    if (frame_.openPanel().empty()) return;
    playButtonSound();
    closeDetail();
}

void PartidasScene::closeDetail() {
    frame_.closePanel();
}

void PartidasScene::openTablero(const rapidjson::Value& partida) {
    // The lobby is blocked before the board is built, so a second tap cannot open another one. If
    // no board comes out, the block is lifted and the lobby goes on as before.
    frame_.block();
    engine::Scene* scene = velmorix::createScreenScene("TableroScene");
    auto* tablero = scene && !scene->getChildren().empty()
                        ? dynamic_cast<TableroScene*>(scene->getChildren().front())
                        : nullptr;
    if (!tablero) {
        frame_.unblock();
        return;
    }
    quindal::Quindal::sharedInstance()->setLastScene("PartidasScene");
    // The board receives its match before the lobby lets go of its parts and before the transition
    // shows it.
    tablero->createRemoteGame(partida);
    leave();
    engine::Director::getInstance()->replaceScene(
        engine::TransitionFade::create(velmorix::kScreenFadeSeconds, scene));
}

void PartidasScene::goToMenu() {
    frame_.block();
    leave();
    // On success the lobby stays blocked and marked as leaving until the menu has replaced it.
    if (velmorix::loadScreen("MainScene", velmorix::kScreenFadeSeconds)) return;
    frame_.setLeaving(false);
    frame_.unblock();
}

void PartidasScene::keyBackClicked() {
    onBackPressed(nullptr);
}

void PartidasScene::onBackPressed(engine::Ref*) {
    if (frame_.leaving()) return;
    playButtonSound();
    goToMenu();
}

void PartidasScene::onExitPressed(engine::Ref*) {
    if (frame_.leaving()) return;
    playButtonSound();
    // There is no callback for the negative answer: refusing just closes the alert and the session
    // goes on.
    ModalAlert::ask("¿Deseas cerrar la sesión\ny salir?", this, this,
                    ENGINE_CALLFUNC(PartidasScene::onModalAlertCallbackCerrarSesionSi), nullptr);
}

void PartidasScene::onModalAlertCallbackCerrarSesionSi() {
    if (frame_.leaving()) return;
    NimboSDKFacebook* facebook = NimboSDKFacebook::sharedFacebook();
    // The Facebook session is closed only if there is a token. The game's own account is forgotten
    // later, when the logout has answered.
    if (facebook->getAccessToken()) facebook->closeSessionAndClearTokenInformation();
    frame_.runSequence(velmorix::kLoadingIn);
    NimboSDKUser::logoutUser(this, NIMBO_BOOL_HANDLER(PartidasScene::onNimboCallbackLogoutEnded));
}

// The result is not used: the stored account and the cached player are dropped whether or not the
// logout succeeded. Both go before the menu is loaded, so it opens without them.
void PartidasScene::onNimboCallbackLogoutEnded(bool) {
    if (frame_.leaving()) return;
    frame_.runSequence(velmorix::kLoadingOut);
    velmorix::forgetStoredAccount(false);
    frame_.cache().removeMe();
    goToMenu();
}

// Must run before a screen is asked for by this name. The function given is called to obtain the
// loader, so registering does not build the lobby.
void registerLobbyScreens() {
    velmorix::registerScreenLoader("PartidasScene",
                                   []() -> engine::NodeLoader* { return PartidasSceneLoader::loader(); });
}
