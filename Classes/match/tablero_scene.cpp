// The match screen: scene file, local set-up, panels and navigation. The turn flow is in
// tablero_scene_turno.cpp, selection and dragging in tablero_scene_seleccion.cpp.
#include "match/tablero_scene.h"

#include <algorithm>

#include "Velmorix.h"
#include "board/tablero_loader.h"
#include "engine/actions.h"
#include "engine/audio.h"
#include "engine/director.h"
#include "engine/log.h"
#include "engine/scheduler.h"
#include "engine/transition.h"
#include "match/seleccionar_jugadores_scene.h"
#include "rules/quindal.h"
#include "shell/insignia.h"
#include "shell/layout.h"
#include "shell/modal_alert.h"
#include "shell/nb.h"

using quindal::Quindal;

namespace {

// How long the chat panel takes to open or close, in seconds.
constexpr float kDuracionPanelChat = 1.0f / 3;
// One full turn of the loading indicator takes this long, in seconds.
constexpr float kVueltaLoading = 2;
// The child of chat_ with this tag is the one that grows and shrinks; chat_ itself is only shown
// or hidden around it.
constexpr int kTagPanelChat = 0;
// The values panelAbierto_ is set to or compared with. The closing handlers clear it, and
// closeDetail and onBackPressed choose what to do by it, so a new panel needs its name here and a
// branch in closeDetail.
const char* const kPanelProfile = "Profile";
const char* const kPanelDados = "Dados";
const char* const kPanelChat = "Chat";
const char* const kPanelInvite = "Invite";
const char* const kPanelFin = "Fin";

const char* const kTextoCompartir = "¡Conéctate con Facebook y comparte el Quindál con tus amigos!";
const char* const kTextoSalirPartida = "¿Dejas la partida?\nPodrás seguirla luego.";

}  // namespace

// A failed init deletes the screen directly, since it is not in the autorelease pool yet. A good
// one is returned autoreleased: the caller has to retain it or add it to a parent.
TableroScene* TableroScene::create() {
    auto* s = new TableroScene();
    if (!s->init()) {
        delete s;
        return nullptr;
    }
    s->autorelease();
    return s;
}

TableroScene::~TableroScene() {
    // The turn goes before the match, the same order createLocalGame and resumeLocalGame use when
    // they replace the two. The base class's destructor runs only after this body, so the children
    // are still there now.
    turno_.reset();
    // The match refers to the board, which goes with this node's children: the match goes first.
    if (game_) game_->release();
    game_ = nullptr;
}

// Until this has run, the service pointers are not set: nothing may ask servicios_ for the cache
// before init has succeeded.
bool TableroScene::init() {
    if (!Layer::init()) return false;
    // Made by its loader, by name: the process's services are the ones this screen shares.
    servicios_ = ServiciosPartida::delProceso();
    return true;
}

const quindal::Config& TableroScene::config() const {
    return Quindal::config();
}

void TableroScene::playButtonSound() {
    engine::AudioEngine::getInstance()->playEffect(kButtonSound);
}

// The strings are the names used in the scene file, so a member can be renamed here but its string
// cannot without changing the scene. A node the scene lacks is never bound, which is why the rest
// of the screen tests these pointers before use. An unknown name is logged and its result still
// goes back to the reader.
engine::BindResult TableroScene::bindSceneMember(engine::Ref*, const std::string& name, engine::Node* node) {
    engine::BindResult r = engine::MemberMatch(name, node)
                               .bind("masBotonesButton", masBotonesButton_)
                               .bind("menosBotonesButton", menosBotonesButton_)
                               .bind("abandonarButton", abandonarButton_)
                               .bind("chatButton", chatButton_)
                               .bind("reloadButton", reloadButton_)
                               .bind("ultimoTurnoButton", ultimoTurnoButton_)
                               .bind("exitButton", exitButton_)
                               .bind("cambiarFichaButton", cambiarFichaButton_)
                               .bind("cambiarDadoButton", cambiarDadoButton_)
                               .bind("tirarDadoButton", tirarDadoButton_)
                               .bind("moverFichaButton", moverFichaButton_)
                               .bind("trickButton", trickButton_)
                               .bind("sendButton", sendButton_)
                               .bind("abandonarButtonLabel", abandonarButtonLabel_)
                               .bind("ultimoTurnoButtonLabel1", ultimoTurnoButtonLabel1_)
                               .bind("ultimoTurnoButtonLabel2", ultimoTurnoButtonLabel2_)
                               .bind("reloadButtonLabel", reloadButtonLabel_)
                               .bind("tieneTurnoLabel", tieneTurnoLabel_)
                               .bind("turnoLabel", turnoLabel_)
                               .bind("sombraTurnoLabel", sombraTurnoLabel_)
                               .bind("premioLabel", premioLabel_)
                               .bind("premioMonedasLabel", premioMonedasLabel_)
                               .bind("meCoinsLabel", meCoinsLabel_)
                               .bind("meXpLabel", meXpLabel_)
                               .bind("profileDetailNickname", profileDetailNickname_)
                               .bind("profileDetailLocation", profileDetailLocation_)
                               .bind("profileDetailLevel", profileDetailLevel_)
                               .bind("profileDetailStats", profileDetailStats_)
                               .bind("profileDetailWins", profileDetailWins_)
                               .bind("profileDetailCoins", profileDetailCoins_)
                               .bind("profileDetailXp", profileDetailXp_)
                               .bind("profileName", profileName_)
                               .bind("ganadorLabel", ganadorLabel_)
                               .bind("botonesBlock", botonesBlock_)
                               .bind("tablero", tablero_)
                               .bind("miniChat", miniChat_)
                               .bind("meInfo", meInfo_)
                               .bind("mePhoto", mePhoto_)
                               .bind("meCoinsIcon", meCoinsIcon_)
                               .bind("meXpIcon", meXpIcon_)
                               .bind("turnoBlock", turnoBlock_)
                               .bind("profileDetailPhoto", profileDetailPhoto_)
                               .bind("regalosContainer", regalosContainer_)
                               .bind("confirmarRegalo", confirmarRegalo_)
                               .bind("chat", chat_)
                               .bind("chatContainer", chatContainer_)
                               .bind("textfieldBg", textfieldBg_)
                               .bind("loading", loading_)
                               .bind("finPanel", finPanel_)
                               .result();
    if (r == engine::BindResult::Unknown) ENGINE_LOGW("TableroScene: unknown member %s", name.c_str());
    return r;
}

engine::SceneHandler TableroScene::resolveSceneHandler(engine::Ref*, const std::string& name) {
    using T = TableroScene;
    if (name.size() == 9 && name.rfind("on", 0) == 0 && name.compare(3, 6, "Pressed") == 0 &&
        name[2] >= '1' && name[2] <= '6') {
        const int value = name[2] - '0';
        engine::WeakRef<T> self(this);
        return [self, value](engine::Ref*) {
            if (T* s = self.get()) s->onDadoTrucado(value);
        };
    }
    // Only names listed here can be used by a scene file. onInvitePressed, closeDetail and the
    // onPerfil methods are not among them: a scene naming one gets the warning below and an empty
    // handler.
    engine::SceneHandler h =
        engine::HandlerMatch(name, this)
            .bind("onMasBotonesPressed", ENGINE_CALLFUNCO(T::onMasBotonesPressed))
            .bind("onMenosBotonesPressed", ENGINE_CALLFUNCO(T::onMenosBotonesPressed))
            .bind("onAbandonarPressed", ENGINE_CALLFUNCO(T::onAbandonarPressed))
            .bind("onVerMovimientosPressed", ENGINE_CALLFUNCO(T::onVerMovimientosPressed))
            .bind("onChatPressed", ENGINE_CALLFUNCO(T::onChatPressed))
            .bind("onReloadPressed", ENGINE_CALLFUNCO(T::onReloadPressed))
            .bind("onRedesSocialesPressed", ENGINE_CALLFUNCO(T::onRedesSocialesPressed))
            .bind("onBackPressed", ENGINE_CALLFUNCO(T::onBackPressed))
            .bind("onJugarOtraVezPressed", ENGINE_CALLFUNCO(T::onJugarOtraVezPressed))
            .bind("onCambiarFichaPressed", ENGINE_CALLFUNCO(T::onCambiarFichaPressed))
            .bind("onCambiarDadoPressed", ENGINE_CALLFUNCO(T::onCambiarDadoPressed))
            .bind("onTirarDadoPressed", ENGINE_CALLFUNCO(T::onTirarDadoPressed))
            .bind("onMoverFichaPressed", ENGINE_CALLFUNCO(T::onMoverFichaPressed))
            .bind("onTrickPressed", ENGINE_CALLFUNCO(T::onTrickPressed))
            .bind("onComprarUno", ENGINE_CALLFUNCO(T::onComprarUno))
            .bind("onComprarTodos", ENGINE_CALLFUNCO(T::onComprarTodos))
            .bind("onCloseChatPressed", ENGINE_CALLFUNCO(T::onCloseChatPressed))
            .bind("onSendPressed", ENGINE_CALLFUNCO(T::onSendPressed))
            .bind("onCerrarProfilePressed", ENGINE_CALLFUNCO(T::onCerrarProfilePressed))
            .bind("onCerrarDadosPressed", ENGINE_CALLFUNCO(T::onCerrarDadosPressed))
            .bind("onCerrarInvitePressed", ENGINE_CALLFUNCO(T::onCerrarInvitePressed))
            .result();
    if (!h) ENGINE_LOGW("TableroScene: unknown handler %s", name.c_str());
    return h;
}

void TableroScene::onSceneLoaded(engine::Node*, engine::NodeLoader*) {
    velmorix::fillWindowWithBackgrounds(this);
    // setQuiet, just below, names this same selector and target; the two calls have to change
    // together.
    schedule(ENGINE_SCHEDULE(TableroScene::onUpdate));
    // The dispatcher mostly finds the match waiting; it asks for a redraw when it starts a step, so a
    // match waiting for a player is not drawn again and again.
    engine::Director::getInstance()->getScheduler()->setQuiet(ENGINE_SCHEDULE(TableroScene::onUpdate), this,
                                                              true);
    setTouchEnabled(true);
    setBackKeyEnabled(true);
    // The action buttons start hidden, whatever visibility the scene file gave them.
    setVisibleTirarDadoButton(false);
    setVisibleMoverFichaButton(false);
    setVisibleCambiarDadoButton(false);
    setVisibleCambiarFichaButton(false);
    if (trickButton_) trickButton_->setVisible(false);
}

void TableroScene::onEnterTransitionDidFinish() {
    Layer::onEnterTransitionDidFinish();
    // From here until onExitTransitionDidStart the ends of sequences are reported to
    // completedAnimationSequenceNamed, which blocks and unblocks the screen around loading.
    if (engine::AnimationManager* m = engine::AnimationManager::forNode(this)) m->setDelegate(this);
    velmorix::publishEvent("LoadScene", "TableroScene", 1);
}

void TableroScene::onExitTransitionDidStart() {
    // Set before anything else: back, the back key and play again all do nothing once this is
    // true, so a press during the fade cannot start a second change of screen.
    cerrando_ = true;
    if (engine::AnimationManager* m = engine::AnimationManager::forNode(this)) {
        // Cleared only while it is still this screen, so that a delegate somebody else has put in
        // its place is kept.
        if (m->getDelegate() == this) m->setDelegate(nullptr);
    }
    chatPartida_.quita();
    Layer::onExitTransitionDidStart();
}

// Without an animation manager nothing runs and nothing is reported. Callers therefore change
// panelAbierto_ and the buttons themselves and do not wait for the sequence to end.
void TableroScene::runSequence(const std::string& name) {
    if (engine::AnimationManager* m = engine::AnimationManager::forNode(this))
        m->runAnimationsForSequenceNamed(name);
}

// Calls back once the configured time of a move has passed. The wait is an action of this node, so
// stopping the node's actions also drops the call.
void TableroScene::afterDelay(engine::CallFunc call) {
    runAction(
        engine::Sequence::create(engine::DelayTime::create(static_cast<float>(config().duracionMovimiento)),
                                 engine::CallFuncAction::create(this, call)));
}

// Local set-up

// Each colour of the set-up shows its avatar, at half scale, on its holder on the board.
void TableroScene::mostrarAvatares(const std::map<std::string, std::string>& avatars) {
    // Without a board the map is empty and each color is skipped below.
    const std::map<std::string, engine::Sprite*> holders =
        tablero_ ? tablero_->getPerfilAvatars() : std::map<std::string, engine::Sprite*>();
    for (const auto& [color, avatar] : avatars) {
        auto holder = holders.find(color);
        if (holder == holders.end() || !holder->second) continue;
        // The set-up keeps names without the extension: "avatars7" looks for "avatars7.png". When
        // the frame is not loaded, the holder is still shown and scaled, with the picture it
        // already had.
        engine::SpriteFrame* frame = engine::SpriteFrameCache::instance().spriteFrameByName(avatar + ".png");
        holder->second->setVisible(true);
        if (frame) holder->second->setSpriteFrame(frame);
        holder->second->setScale(0.5f);
    }
}

void TableroScene::createLocalGame(const std::map<std::string, std::string>& avatars,
                                   const std::map<std::string, quindal::ai::Nivel>& ordenadores) {
    const quindal::Config& c = config();
    // Indexed by color, with null for a color that does not play. With avatars for red and blue
    // only, the match below gets a player, null, null and a player, in the order red, green,
    // yellow, blue.
    quindal::Jugador* jugadores[quindal::kColorCount] = {};
    mostrarAvatares(avatars);
    for (int i = 0; i < quindal::kColorCount; ++i) {
        const std::string& color = c.colorName(i);
        if (avatars.count(color)) jugadores[i] = new quindal::JugadorLocal(color);
    }
    // Kept for onJugarOtraVezPressed, which hands the same avatars and computer levels to the next
    // screen.
    avatares_ = avatars;
    ordenadores_.pon(ordenadores, quindal::Quindal::sharedInstance()->getGenerador());
    // The turn is dropped before the match is released, as in the destructor; the new match must
    // not be put in place while the old turn is still there.
    turno_.reset();
    if (game_) game_->release();
    game_ = new quindal::Game(jugadores[quindal::kColorRed], jugadores[quindal::kColorGreen],
                              jugadores[quindal::kColorYellow], jugadores[quindal::kColorBlue]);
    game_->setRemote(false);
    xpGanada_ = 0;
    prepararLocal();
}

// The kept match comes back from its state text on the next frame (loadGame), its players local.
void TableroScene::resumeLocalGame(const PartidaGuardada& partida) {
    mostrarAvatares(partida.avatares);
    avatares_ = partida.avatares;
    ordenadores_.pon(partida.ordenadores, quindal::Quindal::sharedInstance()->getGenerador());
    turno_.reset();
    if (game_) game_->release();
    game_ = new quindal::Game();
    game_->setRemote(false);
    game_->setData(partida.estado);
    // This only marks the match as one to load. The text given above is read later, so code added
    // here cannot count on the match having its players yet.
    game_->setEstado(config().estadoCargar);
    xpGanada_ = 0;
    prepararLocal();
}

// The common end of createLocalGame and resumeLocalGame: takes away what only an online match
// needs and lays out the rest. Both call it after game_ is in place.
void TableroScene::prepararLocal() {
    if (botonesBlock_) botonesBlock_->setVisible(false);
    // Whose turn it is shows in local play too; the prize is an online match's.
    if (turnoBlock_) turnoBlock_->setVisible(true);
    // A label the scene did not bind is a null entry in this list, hence the test inside the loop.
    for (engine::Node* n :
         {static_cast<engine::Node*>(premioLabel_), static_cast<engine::Node*>(premioMonedasLabel_)}) {
        if (n) n->setVisible(false);
    }
    // The children are hidden one by one and meInfo_ keeps its own visibility, so a child added to
    // it later would show.
    if (meInfo_) {
        for (engine::Node* child : meInfo_->getChildren()) child->setVisible(false);
    }
    layOutLocal();
}

namespace {

// Places a node so that the centre of its content lands on (x, y) of its parent.
void centreAt(engine::Node* n, float x, float y) {
    // A position places the anchor, not the centre, so the distance between them is added. For a
    // width of 100 at scale 1, an anchor of 0 gives x - 50, 0.5 gives x and 1 gives x + 50. The
    // scale counts because the content size is the unscaled one.
    const engine::Size cs = n->getContentSize();
    const engine::Point ap = n->getAnchorPoint();
    n->setPosition(x + (ap.x - 0.5f) * cs.width * n->getScaleX(),
                   y + (ap.y - 0.5f) * cs.height * n->getScaleY());
}

}  // namespace

// The board 5 points from the left edge, centred up and down; right of it one column: whose turn it
// is above the action buttons, centred in the room below the back button.
void TableroScene::layOutLocal() {
    const engine::Size win = engine::Director::getInstance()->getWinSize();
    if (!tablero_) return;
    const float h = tablero_->getContentSize().height * tablero_->getScaleY();
    const float w = tablero_->getContentSize().width * tablero_->getScaleX();
    const engine::Point anchor = tablero_->getAnchorPointInPoints();
    // The left and bottom edges are worked out first and the scaled anchor is added to them, since
    // setPosition moves the anchor. In a window 320 high a board 300 high has its bottom edge at
    // 10.
    tablero_->setPosition(kMargenTableroLocal + anchor.x * tablero_->getScaleX(),
                          (win.height - h) / 2 + anchor.y * tablero_->getScaleY());
    // The buttons are moved together through the node that holds the throw button.
    engine::Node* acciones = tirarDadoButton_ ? tirarDadoButton_->getParent() : nullptr;
    // If the button hangs directly from this screen, moving its parent would move the whole
    // screen, board included. The turn block then stays where the scene file put it too.
    if (!acciones || acciones == this) return;
    const float right = kMargenTableroLocal + w;
    // The middle of what is left beside the board: with a window 480 wide, a margin of 5 and a
    // board 300 wide, right is 305 and cx is 392.5.
    const float cx = right + (win.width - right) / 2;
    const float accionesH = acciones->getContentSize().height * acciones->getScaleY();
    const float turnoH = turnoBlock_ ? turnoBlock_->getContentSize().height * turnoBlock_->getScaleY() : 0;
    const float room = win.height - kAlturaBotonAtras;
    // The two blocks are centred as one stack. With a room of 260, actions 100 high and a turn
    // block of 40, bottom is 60, so the centres fall at 110 and 180. A stack taller than the room
    // starts at 0 and runs up into the strip of the back button rather than below the window.
    const float bottom = std::max(0.0f, (room - accionesH - turnoH) / 2);
    centreAt(acciones, cx, bottom + accionesH / 2);
    if (turnoBlock_) centreAt(turnoBlock_, cx, bottom + accionesH + turnoH / 2);
}

// In a local match there is nobody's record to show in the panel.
void TableroScene::onPerfilRedPressed() {
    abrePerfil(config().colors.red);
}
void TableroScene::onPerfilGreenPressed() {
    abrePerfil(config().colors.green);
}
void TableroScene::onPerfilYellowPressed() {
    abrePerfil(config().colors.yellow);
}
void TableroScene::onPerfilBluePressed() {
    abrePerfil(config().colors.blue);
}

// Undoes what opening a panel did: clears its name, gives back the board's and the action buttons,
// and plays the closing sequence. The buttons work at once, while the panel is still going out.
void TableroScene::onCerrarProfilePressed(engine::Ref*) {
    panelAbierto_.clear();
    if (tablero_) tablero_->enableDetailButtons();
    enableActionButtons();
    runSequence("ProfileOut");
}

void TableroScene::onTrickPressed(engine::Ref*) {
    playButtonSound();
    // The name goes in before the sequence starts, so closeDetail can already close the panel
    // while it is coming in.
    panelAbierto_ = kPanelDados;
    if (tablero_) tablero_->disableDetailButtons();
    disableActionButtons();
    runSequence("DadosIn");
}

void TableroScene::onDadoTrucado(int value) {
    // Closing comes first because it enables the action buttons again; done after the throw, it
    // would override any change the throw makes to them.
    onCerrarDadosPressed(nullptr);
    // Replaces the whole list, so the dice left from before are gone and this value is the only
    // one.
    dadosDisponibles_ = {value};
    tirar(false);
}

void TableroScene::onCerrarDadosPressed(engine::Ref*) {
    panelAbierto_.clear();
    if (tablero_) tablero_->enableDetailButtons();
    enableActionButtons();
    runSequence("DadosOut");
}

void TableroScene::onInvitePressed() {
    panelAbierto_ = kPanelInvite;
    // The confirmation starts hidden each time the panel opens; closeDetail is what shows it, and
    // closing the panel hides it again.
    if (confirmarRegalo_) confirmarRegalo_->setVisible(false);
    if (tablero_) tablero_->disableDetailButtons();
    disableActionButtons();
    runSequence("InviteIn");
}

void TableroScene::onCerrarInvitePressed(engine::Ref*) {
    panelAbierto_.clear();
    if (confirmarRegalo_) confirmarRegalo_->setVisible(false);
    if (tablero_) tablero_->enableDetailButtons();
    enableActionButtons();
    runSequence("InviteOut");
}

void TableroScene::onComprarUno(engine::Ref*) {
    // The panel is closed before the gift is given, so the board's buttons are enabled and
    // panelAbierto_ is empty by the time regalar runs.
    onCerrarInvitePressed(nullptr);
    const quindal::Config& c = config();
    if (tablero_) tablero_->regalar("303.png", {c.colors.red}, c.colors.red);
}

void TableroScene::onComprarTodos(engine::Ref*) {
    onCerrarInvitePressed(nullptr);
    const quindal::Config& c = config();
    // The list is fixed by the configuration: all four colors are in it, whether or not each of
    // them plays in this match.
    if (tablero_)
        tablero_->regalar("303.png", {c.colors.red, c.colors.green, c.colors.yellow, c.colors.blue},
                          c.colors.red);
}

// Acts on whichever panel is open. The invite panel is not closed: its confirmation appears and
// panelAbierto_ stays as it is. With no panel open, or with the end panel, nothing happens.
void TableroScene::closeDetail() {
    if (panelAbierto_ == kPanelInvite) {
        if (confirmarRegalo_) confirmarRegalo_->setVisible(true);
    } else if (panelAbierto_ == kPanelProfile) {
        onCerrarProfilePressed(nullptr);
    } else if (panelAbierto_ == kPanelDados) {
        onCerrarDadosPressed(nullptr);
    } else if (panelAbierto_ == kPanelChat) {
        // The silent variant, as no button was pressed here; onCloseChatPressed adds the sound.
        onCerrarChatPressed(nullptr);
    }
}

void TableroScene::onMasBotonesPressed(engine::Ref*) {
    playButtonSound();
    runSequence("MasBotones");
    // The menu's buttons take the place of the time left until it closes.
    if (plazoLabel_) plazoLabel_->setVisible(false);
}

void TableroScene::onMenosBotonesPressed(engine::Ref*) {
    playButtonSound();
    runSequence("MenosBotones");
}

void TableroScene::onChatPressed(engine::Ref*) {
    playButtonSound();
    engine::Node* inner = chat_ ? chat_->getChildByTag(kTagPanelChat) : nullptr;
    if (inner) {
        // Shrunk to nothing before chat_ is made visible, so the panel never flashes at full size,
        // and each opening grows from zero. The easing goes slightly past full size before it
        // settles.
        inner->setScale(0);
        inner->runAction(engine::EaseBackOut::create(engine::ScaleTo::create(kDuracionPanelChat, 1)));
    }
    if (chat_) chat_->setVisible(true);
    // The small chat gives way while the large one is open and comes back in onCerrarChatPressed.
    // Only the action buttons are disabled; unlike the other panels, the chat leaves the board's
    // detail buttons alone.
    chatPartida_.muestraMini(false);
    disableActionButtons();
    panelAbierto_ = kPanelChat;
    // Read now.
    chatPartida_.leidos();
    velmorix::ponInsignia(chatButton_, 0);
}

void TableroScene::onCloseChatPressed(engine::Ref* sender) {
    playButtonSound();
    onCerrarChatPressed(sender);
}

void TableroScene::onCerrarChatPressed(engine::Ref*) {
    engine::Node* inner = chat_ ? chat_->getChildByTag(kTagPanelChat) : nullptr;
    if (inner) inner->runAction(engine::EaseBackIn::create(engine::ScaleTo::create(kDuracionPanelChat, 0)));
    if (chat_) {
        // Hides chat_ only after the time its child takes to shrink; hiding it at once would cut
        // the animation off. The toggle flips whatever state it finds, so this counts on chat_
        // being visible when it is called.
        chat_->runAction(engine::Sequence::create(engine::DelayTime::create(kDuracionPanelChat),
                                                  engine::ToggleVisibility::create()));
    }
    chatPartida_.muestraMini(true);
    panelAbierto_.clear();
    enableActionButtons();
}

void TableroScene::onRedesSocialesPressed(engine::Ref*) {
    playButtonSound();
    // Where the system has a share sheet it is used and the method ends; elsewhere a message is
    // shown, with no callback to follow it.
    if (velmorix::IsAndroid() || velmorix::IsIOS6orGreater()) {
        velmorix::nativeShare();
        return;
    }
    ModalAlert::tell(kTextoCompartir, this, nullptr, nullptr);
}

void TableroScene::onBackPressed(engine::Ref* sender) {
    // keyBackClicked passes null because it has already played the sound.
    if (sender) playButtonSound();
    // A second press while the question is up would ask again and write over the timer event kept
    // for the answer.
    if (cerrando_ || preguntandoSalir_) return;
    // A local match in play is not left without asking; it is kept, and the menu offers it again.
    if (isLocal() && panelAbierto_ != kPanelFin) {
        preguntandoSalir_ = true;
        // Zero stands for no timer running; onModalAlertCallbackSalirNo starts one again only for
        // another value.
        eventoTimerPausado_ = 0;
        if (tablero_ && tablero_->getCurrentTimer()) {
            // The event is read while the timer still exists, and only then is the timer stopped;
            // it is what startTimerTurno needs to resume.
            eventoTimerPausado_ = tablero_->getCurrentTimerEvent();
            tablero_->stopTimer();
        }
        ModalAlert::ask(kTextoSalirPartida, this, this,
                        ENGINE_CALLFUNC(TableroScene::onModalAlertCallbackSalirSi),
                        ENGINE_CALLFUNC(TableroScene::onModalAlertCallbackSalirNo));
        return;
    }
    salir();
}

void TableroScene::salir() {
    // Blocks input during the fade. Local matches, and a screen that never got a match, go back to
    // the main menu; online ones go to the list of matches.
    ModalAlert::block(this);
    velmorix::loadScreen(isLocal() || !game_ ? "MainScene" : "PartidasScene", velmorix::kScreenFadeSeconds);
}

void TableroScene::onModalAlertCallbackSalirSi() {
    preguntandoSalir_ = false;
    salir();
}

// The player stays: the turn's timer starts again where the question stopped it.
void TableroScene::onModalAlertCallbackSalirNo() {
    preguntandoSalir_ = false;
    if (eventoTimerPausado_ != 0) startTimerTurno(eventoTimerPausado_);
    // Cleared once used, so an old event cannot start a timer after a later question.
    eventoTimerPausado_ = 0;
}

void TableroScene::onJugarOtraVezPressed(engine::Ref* sender) {
    if (sender) playButtonSound();
    if (cerrando_) return;
    if (game_ && game_->getRemote()) {
        // The lobby makes the rematch: the same players and stake, the others invited.
        servicios_.cache()->setRevancha(partida_);
        gotoPartidas();
        return;
    }
    // Without a local set-up there is nothing to repeat; the press is ignored.
    if (avatares_.empty()) return;
    engine::Scene* scene = velmorix::createScreenScene("TableroScene");
    // The screen is taken to be the scene's first child, and the cast confirms its type before it
    // is used.
    auto* next = scene && !scene->getChildren().empty()
                     ? dynamic_cast<TableroScene*>(scene->getChildren().front())
                     : nullptr;
    if (!next) return;
    // Blocked only once the new screen is known to exist: blocking earlier and then returning
    // would leave this one unable to take input.
    ModalAlert::block(this);
    // The new screen gets its match before the fade begins, so the board is already set up as it
    // appears. This screen keeps its own match until it is destroyed.
    next->createLocalGame(avatares_, ordenadores_.niveles());
    engine::Director::getInstance()->replaceScene(
        engine::TransitionFade::create(velmorix::kScreenFadeSeconds, scene));
}

void TableroScene::keyBackClicked() {
    // Tested before the sound as well, so the key is silent while the screen is leaving.
    if (cerrando_) return;
    playButtonSound();
    onBackPressed(nullptr);
}

// The node that turns is the first child of loading_'s first child, so this depends on how the
// scene file nests them. Both levels are tested because front() on an empty list is undefined;
// null means there is nothing to turn.
engine::Node* TableroScene::spinner() const {
    if (loading_ && !loading_->getChildren().empty() &&
        !loading_->getChildren().front()->getChildren().empty())
        return loading_->getChildren().front()->getChildren().front();
    return nullptr;
}

void TableroScene::paraLoading() {
    if (loading_) loading_->setVisible(false);
    if (engine::Node* s = spinner()) {
        // The turning repeats forever and has to be stopped by hand. The angle goes back to 0 so
        // that the next turn starts upright.
        s->stopAllActions();
        s->setRotation(0);
    }
}

void TableroScene::completedAnimationSequenceNamed(const std::string& name) {
    if (name == "LoadingIn") {
        // The screen is blocked when the indicator has finished coming in, and unblocked when
        // LoadingOut ends; the two calls have to stay paired. Sequences with other names are
        // ignored.
        ModalAlert::block(this);
        // A full turn every two seconds, which is 180 degrees a second, until LoadingOut or
        // paraLoading stops it.
        if (engine::Node* s = spinner())
            s->runAction(engine::RepeatForever::create(engine::RotateBy::create(kVueltaLoading, 360)));
    } else if (name == "LoadingOut") {
        ModalAlert::unblock(this);
        if (engine::Node* s = spinner()) {
            s->stopAllActions();
            s->setRotation(0);
        }
    }
}

// Has to run before a screen is asked for by name, as onJugarOtraVezPressed does with
// "TableroScene". What is registered is a function, so a loader is obtained only when its screen
// is needed.
void registerMatchScreens() {
    velmorix::registerScreenLoader("TableroScene",
                                   []() -> engine::NodeLoader* { return TableroSceneLoader::loader(); });
    velmorix::registerScreenLoader("SeleccionarJugadoresScene", []() -> engine::NodeLoader* {
        return SeleccionarJugadoresSceneLoader::loader();
    });
    // These two are not screens but node classes, found by name when a scene file contains one.
    velmorix::registerNodeClassLoader("Tablero",
                                      []() -> engine::NodeLoader* { return TableroLoader::loader(); });
    velmorix::registerNodeClassLoader("Dado", []() -> engine::NodeLoader* { return DadoLoader::loader(); });
}
