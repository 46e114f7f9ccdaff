/*
 * Loads the player's profile into the frame's cache, draws it in the lobby header and in a panel,
 * and sends the nickname, place and switches back when the player saves. The cached user is the
 * shared state: the callbacks change it and then call setupMyProfile, which redraws the header and
 * the switches from it. Scene nodes arrive through bind, which has to run before build, and
 * unbound ones are mostly skipped. Opening goes from openProfile to opened, where the text box is
 * first made. Platform answers may come late, so the callbacks check frame_.leaving() before
 * touching nodes.
 */
#include "lobby/profile_panel.h"

#include "Velmorix.h"
#include "engine/audio.h"
#include "engine/limits.h"
#include "engine/main_queue.h"
#include "engine/scale9_sprite.h"
#include "lobby/amigos.h"
#include "lobby/lobby_ui.h"
#include "lobby/partidas.h"
#include "nimbo_sdk_script.h"
#include "nimbo_sdk_user.h"
#include "qjson/json.h"
#include "shell/app_delegate.h"
#include "shell/estadisticas.h"
#include "shell/modal_alert.h"
#include "shell/nb.h"
#include "shell/online_session.h"
#include "shell/profile_thumbnail.h"
#include "shell/push_manager.h"

namespace lobby {

namespace {

constexpr const char* kCoinsScript = "coins";
// Header labels, and the panel's.
constexpr float kAnchoCabecera = 50;
constexpr float kAnchoLugar = 160;
// Base scale handed to the width fitting for the panel's labels; the header's labels and the
// record use 1 instead.
constexpr float kEscalaPanel = 0.5f;
constexpr float kAnchoCifras = 95;
// The record spans the panel between its margins.
constexpr float kAnchoRecord = 380;
constexpr const char* kPulsaParaUbicar = "Pulsa para ubicar...";
// Answers of the platform are told a moment later.
constexpr float kPlatformDelay = 0.1f;
// The nickname text box.
constexpr const char* kCampoFondo = "textfield.png";
constexpr const char* kCampoFuente = "Helvetica";
constexpr float kCampoTamano = 12;
// The switches: chat, my turn, other turns.
constexpr const char* kSwitchMask = "switch-mask.png";
constexpr const char* kSwitchOn = "switch-on.png";
constexpr const char* kSwitchOff = "switch-off.png";
// Indexed like switchPlaces_ and switches_: chat, my turn, other turns. buildSwitches reads
// entries 0 to 2, so the order and the count must match those arrays.
constexpr const char* kSwitchThumbs[] = {"switch-thumb.png", "switch-thumb2.png", "switch-thumb.png"};
constexpr const char* kSwitchFuente = "Arial-BoldMT";
constexpr float kSwitchTamano = 10;
// The panel's nodes of the economy and the account, kept by name.
constexpr const char* kNodosPanel[] = {"profileCoinsLabel",   "profileCoinsIcon",  "profileXpLabel",
                                       "profileXpIcon",       "profileWinsLabel",  "profileLevelLabel",
                                       "profileAccountLabel", "profileStatsLabel", "xpIcon"};

void playButtonSound() {
    engine::AudioEngine::getInstance()->playEffect(kButtonSound);
}

// A null node, or one that is not a label, is ignored, so callers pass unbound members and failed
// lookups directly. The text is set before the fitting, which must work on the new string.
void setFitted(engine::Node* node, const std::string& text, float width, float scale) {
    auto* label = dynamic_cast<engine::Label*>(node);
    if (!label) return;
    label->setString(text);
    lobbyui::adaptWidth(label, width, scale);
}

}  // namespace

// Gives back the reference taken in buildNicknameBox, unless detach has already done so and
// cleared the pointer.
ProfilePanel::~ProfilePanel() {
    if (nicknameBox_) nicknameBox_->release();
}

engine::BindResult ProfilePanel::bind(const std::string& name, engine::Node* node) {
    // Names in the table go to the map and are later found by string; the others are matched to
    // typed members below. A panel node that is shown or filled by name must be in the table, or
    // getProfileLabel and showNode will not find it.
    for (const char* n : kNodosPanel)
        if (name == n) {
            nodes_[name] = node;
            return engine::BindResult::Bound;
        }
    return engine::MemberMatch(name, node)
        .bind("profileImage", profileImage_)
        .bind("nicknameLabel", nicknameLabel_)
        .bind("coinsLabel", coinsLabel_)
        .bind("coinsIcon", coinsIcon_)
        .bind("xpLabel", xpLabel_)
        .bind("profilePanel", panel_)
        .bind("profileFoto", profileFoto_)
        .bind("profileNicknameBg", nicknameBg_)
        .bind("profileLocationLabel", locationLabel_)
        .bind("profileLocating", locating_)
        .bind("chatSwitchPos", switchPlaces_[0])
        .bind("miTurnoSwitchPos", switchPlaces_[1])
        .bind("otroTurnoSwitchPos", switchPlaces_[2])
        .result();
}

void ProfilePanel::build() {
    if (panel_) panel_->setVisible(false);
    // Works on the places bind has filled, so it must come after the scene has been read.
    buildSwitches();
}

// Drops the panel's own reference but does not remove the box from its parent. Clearing the
// pointer keeps the destructor from releasing twice and makes a second call harmless.
void ProfilePanel::detach() {
    if (!nicknameBox_) return;
    nicknameBox_->release();
    nicknameBox_ = nullptr;
}

// Null means either that the name was not bound or that its node is not a label, as with an icon.
engine::Label* ProfilePanel::getProfileLabel(const std::string& name) const {
    auto it = nodes_.find(name);
    return it == nodes_.end() ? nullptr : dynamic_cast<engine::Label*>(it->second);
}

void ProfilePanel::showNode(const char* name, bool on) const {
    auto it = nodes_.find(name);
    if (it != nodes_.end()) it->second->setVisible(on);
}

// Loading the profile

void ProfilePanel::loadMe() {
    frame_.cache().setReload(false);
    // Only the failure branch of onNimboCallbackMeEnded runs kLoadingOut here; on success it goes
    // on to links.getAmigos without it.
    frame_.runSequence(velmorix::kLoadingIn);
    NimboSDKUser::getMe(this, NIMBO_PROFILE_HANDLER(ProfilePanel::onNimboCallbackMeEnded));
}

void ProfilePanel::onNimboCallbackMeEnded(bool ok, TNBUserProfile* profile) {
    if (frame_.leaving()) return;
    velmorix::nb& cache = frame_.cache();
    if (ok && profile) {
        rapidjson::Document none(rapidjson::kObjectType);
        // The script gets an empty object as its parameters. Its answer comes to
        // onNimboCallbackLotteryEnded, which changes only the coins of the cached user.
        NimboSDKScript::run(kCoinsScript, &none, this,
                            NIMBO_DATA_HANDLER(ProfilePanel::onNimboCallbackLotteryEnded));
        cache.setReload(false);
        cache.buildMe(profile->toJson());
        // Friends and games loaded before belong to the replaced profile, so both lists are
        // emptied together with it.
        cache.removeAllFriends();
        cache.removeAllPartidas();
    }
    // A profile that is not a user document leaves no record to go on with.
    if (!ok || !profile || !cache.getMe()) {
        // Reached by a failed request, by a missing profile, and by one that buildMe could not
        // turn into a user. In the first two cases the cached lists have not been emptied, so the
        // reloads below work on what was there before.
        frame_.runSequence(velmorix::kLoadingOut);
        frame_.tell("Se ha producido un error cargando tus datos");
        if (links.reloadAmigos) links.reloadAmigos();
        if (links.reloadPartidas) links.reloadPartidas();
        return;
    }
    // An empty result means there is nothing to send. Loading goes on without waiting for the
    // answer.
    if (std::optional<rapidjson::Document> update = documentoVersion(cache.getMe(), velmorix::version()))
        NimboSDKUser::updateUser(&*update, false, this,
                                 NIMBO_PROFILE_HANDLER(ProfilePanel::onNimboCallbackAppVersionEnded));
    setupMyProfile();
    velmorix::PushManager::sharedInstance()->registerForNotifications(kPushNotificationMask);
    if (links.getAmigos) links.getAmigos();
}

// The outcome is ignored on purpose of the flow: a failed version update neither stops the loading
// nor is told to the player.
void ProfilePanel::onNimboCallbackAppVersionEnded(bool, TNBUserProfile*) {}

void ProfilePanel::onNimboCallbackLotteryEnded(bool ok, rapidjson::Document* answer) {
    if (frame_.leaving() || !ok) return;
    // An answer without a readable balance leaves the coins that came with the profile.
    const std::optional<std::string> coins = monedasDeRespuesta(answer);
    if (!coins) return;
    // Kept as the script's decimal text; every reader takes it leniently.
    rapidjson::Document text;
    // Passing the allocator makes rapidjson copy the characters, so the value does not point into
    // the local string.
    text.SetString(coins->c_str(), static_cast<rapidjson::SizeType>(coins->size()), text.GetAllocator());
    frame_.cache().setMeMember("coins", text);
    setupMyProfile();
}

// Without a cached user the labels keep their old text, but the switches are still set, from what
// interruptoresDe gives for null. Each call puts the switches back to the cached values, so flips
// not yet saved are lost; openProfile and a failed save rely on this.
void ProfilePanel::setupMyProfile() {
    const rapidjson::Value* me = frame_.cache().getMe();
    if (nicknameLabel_ && me) {
        nicknameLabel_->setString(qjson::lenientText(*me, "nickname").value_or(""));
        lobbyui::adaptWidth(nicknameLabel_, lobbyui::kAnchoNombreCabecera, 1);
    }
    if (me) {
        setFitted(xpLabel_, std::to_string(qjson::lenientInt(*me, "xp").value_or(0)), kAnchoCabecera, 1);
        setFitted(coinsLabel_, std::to_string(monedas(me)), kAnchoCabecera, 1);
    }
    // The balance is kept, not shown.
    for (engine::Node* n : {static_cast<engine::Node*>(coinsLabel_), coinsIcon_})
        if (n) n->setVisible(false);
    const Interruptores s = interruptoresDe(me);
    // Same order as switches_, so that index i means the same notice in both arrays.
    const bool on[] = {s.chat, s.miTurno, s.otroTurno};
    for (int i = 0; i < 3; ++i)
        if (switches_[i]) switches_[i]->setOn(on[i]);
    redrawPhotos();
}

void ProfilePanel::redrawPhotos() {
    const std::string uid = uidDe(frame_.cache().getMe()).value_or("");
    for (engine::Sprite* foto : {profileFoto_, profileImage_})
        if (foto) velmorix::createProfileThumbnail(foto, uid);
}

// The panel

void ProfilePanel::buildSwitches() {
    for (int i = 0; i < 3; ++i) {
        // A place that already has its switch is skipped, so a second call adds no duplicates.
        if (!switchPlaces_[i] || switches_[i]) continue;
        engine::ControlSwitch* s =
            engine::ControlSwitch::create(engine::Sprite::createWithSpriteFrameName(kSwitchMask),
                                          engine::Sprite::createWithSpriteFrameName(kSwitchOn),
                                          engine::Sprite::createWithSpriteFrameName(kSwitchOff),
                                          engine::Sprite::createWithSpriteFrameName(kSwitchThumbs[i]),
                                          engine::Label::create("On", kSwitchFuente, kSwitchTamano),
                                          engine::Label::create("Off", kSwitchFuente, kSwitchTamano));
        if (!s) continue;
        // Stays disabled until openProfile enables it, as the panel starts hidden.
        s->setEnabled(false);
        switchPlaces_[i]->addChild(s);
        // No reference is taken here, unlike for nicknameBox_: the pointer relies on the place
        // node keeping its child.
        switches_[i] = s;
    }
}

void ProfilePanel::setSwitchesEnabled(bool on) {
    for (engine::ControlSwitch* s : switches_)
        if (s) s->setEnabled(on);
}

bool ProfilePanel::inProfilePhoto(const engine::Vec2& world) const {
    return lobbyui::contains(profileImage_, world);
}

void ProfilePanel::setupProfileDetail() {
    const rapidjson::Value* me = frame_.cache().getMe();
    // Gives nothing when there is no user or no such text, and each use below picks its own
    // fallback.
    auto text = [&](const char* key) { return me ? qjson::lenientText(*me, key) : std::nullopt; };
    // On the first opening the box does not exist yet, and buildNicknameBox fills it; this line
    // serves the later openings.
    if (nicknameBox_) nicknameBox_->setText(text("nickname").value_or("-"));
    std::string lugar = text("location").value_or("");
    // Trimmed so that a place made only of spaces counts as empty and shows the prompt. The label
    // thus has three cases: "-" without a user, the prompt without a place, or the place itself.
    velmorix::trim(lugar);
    if (locationLabel_)
        setFitted(locationLabel_,
                  !me             ? "-"
                  : lugar.empty() ? kPulsaParaUbicar
                                  : lugar,
                  kAnchoLugar, kEscalaPanel);
    const struct {
        const char* node;
        const char* key;
    } cifras[] = {{"profileCoinsLabel", "coins"}, {"profileXpLabel", "xp"}, {"profileWinsLabel", "wins"}};
    // A missing user or an unreadable number shows as 0, and a label that was not bound is passed
    // over by setFitted.
    for (const auto& c : cifras)
        setFitted(getProfileLabel(c.node),
                  me ? std::to_string(qjson::lenientInt(*me, c.key).value_or(0)) : "0", kAnchoCifras,
                  kEscalaPanel);
    if (engine::Label* nivel = getProfileLabel("profileLevelLabel")) {
        const std::optional<std::string> level = text("level");
        nivel->setString("Nivel: " + (level ? *level : std::string("-")));
    }
    if (engine::Label* record = getProfileLabel("profileStatsLabel")) {
        std::string texto;
        // The break goes before every line but the first, so two lines "A" and "B" give "A\nB"
        // with none left at the end.
        for (const std::string& linea : velmorix::lineasEstadisticas(velmorix::leerEstadisticas(me), true))
            texto += (texto.empty() ? "" : "\n") + linea;
        record->setString(texto);
        lobbyui::adaptWidth(record, kAnchoRecord, 1);
    }
    // The balance shows; the rest of the economy is kept, not shown; the account line would show only
    // for e-mail accounts.
    for (const char* n :
         {"profileXpLabel", "profileXpIcon", "profileWinsLabel", "profileLevelLabel", "profileAccountLabel"})
        showNode(n, false);
    for (const char* n : {"profileCoinsLabel", "profileCoinsIcon"}) showNode(n, true);
}

void ProfilePanel::openProfile() {
    // Refused while another panel holds the frame, so two panels are not opened over each other.
    if (frame_.leaving() || !frame_.panelFree()) return;
    playButtonSound();
    setupProfileDetail();
    // Sets the switches to the saved values before they can be touched, discarding flips left from
    // an earlier opening that was not saved.
    setupMyProfile();
    frame_.setActionButtonsEnabled(false);
    frame_.runSequence("ProfileIn");
    setSwitchesEnabled(true);
}

void ProfilePanel::opened() {
    frame_.panelOpened(kPanelProfile);
    // Comes after the opening sequence; on later openings it returns at once, since the box is
    // kept.
    buildNicknameBox();
}

void ProfilePanel::buildNicknameBox() {
    // The background gives the box its size, place and parent, so without it, or without its
    // parent, there is nothing to build on.
    if (nicknameBox_ || !nicknameBg_ || !nicknameBg_->getParent()) return;
    nicknameBox_ =
        engine::EditBox::create(nicknameBg_->getContentSize(), engine::Scale9Sprite::create(kCampoFondo));
    if (!nicknameBox_) return;
    // The panel's own reference, which keeps the pointer valid even if the parent node goes first;
    // detach or the destructor gives it back.
    nicknameBox_->retain();
    nicknameBox_->setAnchorPoint(nicknameBg_->getAnchorPoint());
    nicknameBox_->setPosition(nicknameBg_->getPosition());
    nicknameBox_->setFont(kCampoFuente, kCampoTamano);
    nicknameBox_->setFontColor(engine::Color3B(0, 0, 0));
    nicknameBox_->setMaxLength(kMaxNicknameLength);
    nicknameBg_->getParent()->addChild(nicknameBox_, nicknameBg_->getZOrder() + 1);
    const rapidjson::Value* me = frame_.cache().getMe();
    // Needed here because setupProfileDetail ran before the box existed.
    nicknameBox_->setText(me ? qjson::lenientText(*me, "nickname").value_or("") : "");
}

// Saving

void ProfilePanel::onSaveProfilePressed(engine::Ref* sender) {
    if (frame_.leaving()) return;
    // A null sender is a call that came from code, not from a button, and makes no sound.
    if (sender) playButtonSound();
    const rapidjson::Value* me = frame_.cache().getMe();
    // The box wins over the cache, which is used only when no box has been built.
    std::string apodo = nicknameBox_ ? nicknameBox_->getText()
                        : me         ? qjson::lenientText(*me, "nickname").value_or("")
                                     : "";
    std::string limpio = apodo;
    // Only the copy is trimmed, for the empty check. A nickname of three spaces is refused, while
    // " Ana " goes on to documentoPerfil just as typed.
    if (velmorix::trim(limpio).empty()) {
        frame_.tell("Introduzca un nuevo apodo");
        return;
    }
    Interruptores s;
    // A switch that was not built counts as off, here and when the cache is updated after saving.
    s.chat = switches_[0] && switches_[0]->isOn();
    s.miTurno = switches_[1] && switches_[1]->isOn();
    s.otroTurno = switches_[2] && switches_[2]->isOn();
    // lugar_ has a value only if a place was located during this visit.
    rapidjson::Document doc = documentoPerfil(apodo, lugar_, s);
    frame_.runSequence("SaveIn");
    NimboSDKUser::updateUser(&doc, false, this,
                             NIMBO_PROFILE_HANDLER(ProfilePanel::onNimboCallbackSaveProfileEnded));
}

void ProfilePanel::onNimboCallbackSaveProfileEnded(bool ok, TNBUserProfile*) {
    if (frame_.leaving()) return;
    frame_.runSequence("SaveOut");
    if (!ok) {
        frame_.tell("Se ha producido un error actualizando el perfil");
        // Puts the switches back to the cached values; the text box keeps what the player typed,
        // ready for another try.
        setupMyProfile();
        return;
    }
    // The cache changes only once the platform has accepted the save. The returned profile is not
    // used, so the new members are built from the controls and lugar_.
    velmorix::nb& cache = frame_.cache();
    rapidjson::Document v;
    auto& a = v.GetAllocator();
    const std::string apodo = nicknameBox_ ? nicknameBox_->getText() : "";
    // The allocator form copies the text into the document, so the value does not depend on the
    // local string.
    if (nicknameBox_) cache.setMeMember("nickname", rapidjson::Value(apodo.c_str(), a));
    rapidjson::Value notes(rapidjson::kObjectType);
    notes.AddMember("chat", switches_[0] && switches_[0]->isOn(), a);
    notes.AddMember("miTurno", switches_[1] && switches_[1]->isOn(), a);
    notes.AddMember("otroTurno", switches_[2] && switches_[2]->isOn(), a);
    // The three flags are replaced as one object, so all of them must be added before this call.
    cache.setMeMember("notificaciones", notes);
    if (lugar_) cache.setMeMember("location", rapidjson::Value(lugar_->c_str(), a));
    // Redrawn after the last member is written, so that the header and the switches show the
    // complete new state.
    setupMyProfile();
    if (links.reloadPartidas) links.reloadPartidas();
    // The panel stays open until the alert calls back, and that callback closes it.
    ModalAlert::tell("Se ha actualizado el perfil correctamente", &frame_.screen(), this,
                     ENGINE_CALLFUNC(ProfilePanel::onModalAlertCallbackPerfilGuardadoOk));
}

void ProfilePanel::onModalAlertCallbackPerfilGuardadoOk() {
    if (frame_.leaving()) return;
    frame_.closePanel();
}

// The place

void ProfilePanel::onLocatePressed(engine::Ref* sender) {
    if (frame_.leaving()) return;
    if (sender) playButtonSound();
    // Stays visible until didLocate or didFailToLocate hides it.
    if (locating_) locating_->setVisible(true);
    velmorix::LocationManager::sharedInstance()->findLocation();
}

void ProfilePanel::didLocate(const std::optional<std::string>& location) {
    if (!location || location->empty()) {
        // An answer without a place is handled as a failure. The text passed is not read there.
        didFailToLocate("{}");
        return;
    }
    // The platform may answer from its own thread: nodes are touched on the main loop only.
    engine::WeakRef<ProfilePanel> self(this);
    // Copied because the lambda may run after the caller's string is gone.
    const std::string texto = *location;
    engine::runOnMainThread([self, texto] {
        ProfilePanel* s = self.get();
        // The panel may have been destroyed, or the lobby may have begun to close, before the main
        // loop got here.
        if (!s || s->frame_.leaving()) return;
        // Only remembered and shown for now: it reaches the platform and the cached user when the
        // player saves.
        s->lugar_ = texto;
        if (s->locating_) s->locating_->setVisible(false);
        setFitted(s->locationLabel_, texto, kAnchoLugar, kEscalaPanel);
    });
}

// Leaves lugar_ alone, so a place found earlier in the visit is still sent with the next save.
void ProfilePanel::didFailToLocate(const std::string&) {
    engine::WeakRef<ProfilePanel> self(this);
    engine::runOnMainThread([self] {
        ProfilePanel* s = self.get();
        if (!s || s->frame_.leaving()) return;
        s->frame_.screen().scheduleOnce(
            [self](float) {
                ProfilePanel* t = self.get();
                // Checked again because the lobby can close during the delay, after the first
                // check has passed.
                if (!t || t->frame_.leaving()) return;
                if (t->locating_) t->locating_->setVisible(false);
                t->frame_.tell("No se puede obtener tu ubicación");
            },
            kPlatformDelay, "PartidasScene.sinUbicacion");
    });
}

}  // namespace lobby
