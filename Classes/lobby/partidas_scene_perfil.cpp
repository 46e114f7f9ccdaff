// The player's profile: its load with the coins script, the version update and push registration;
// the header; the profile panel with the nickname, the place, the three notification switches and
// saving them.
#include "Velmorix.h"
#include "engine/audio.h"
#include "engine/limits.h"
#include "engine/log.h"
#include "engine/main_queue.h"
#include "engine/scale9_sprite.h"
#include "lobby/amigos.h"
#include "lobby/lobby_ui.h"
#include "lobby/partidas_scene.h"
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

namespace {

constexpr const char* kCoinsScript = "coins";
// Header labels, and the panel's.
constexpr float kAnchoCabecera = 50;
constexpr float kAnchoLugar = 160;
// Scale handed to lobbyui::adaptWidth for the panel's place and figures; the header's labels use
// 1.
constexpr float kEscalaPanel = 0.5f;
constexpr float kAnchoCifras = 95;
// The record spans the panel between its margins.
constexpr float kAnchoRecord = 380;
// Stands in for the place when the profile has none or it is only blanks.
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
// Indexed like switches_ and switchPlaces_: 0 is chat, 1 is my turn, 2 is other turns. The same
// order is used when the switches are set and saved, so a change here has to be made there too.
constexpr const char* kSwitchThumbs[] = {"switch-thumb.png", "switch-thumb2.png", "switch-thumb.png"};
constexpr const char* kSwitchFuente = "Arial-BoldMT";
constexpr float kSwitchTamano = 10;

void playButtonSound() {
    engine::AudioEngine::getInstance()->playEffect(kButtonSound);
}

// Does nothing when node is null or is not a label, so callers may pass the result of a lookup
// unchecked. The text is set before the fitting, which depends on how wide it comes out.
void setFitted(engine::Node* node, const std::string& text, float width, float scale) {
    auto* label = dynamic_cast<engine::Label*>(node);
    if (!label) return;
    label->setString(text);
    lobbyui::adaptWidth(label, width, scale);
}

}  // namespace

// Loading the profile

void PartidasScene::onNimboCallbackMeEnded(bool ok, TNBUserProfile* profile) {
    if (saliendo_) return;
    velmorix::nb* cache = velmorix::nb::sharedInstance();
    if (ok && profile) {
        rapidjson::Document none(rapidjson::kObjectType);
        NimboSDKScript::run(kCoinsScript, &none, this,
                            NIMBO_DATA_HANDLER(PartidasScene::onNimboCallbackLotteryEnded));
        // From here the cached record is replaced, and the friends and games held for the old one
        // are dropped with it. getAmigos, at the end, starts filling them again.
        cache->setReload(false);
        cache->buildMe(profile->toJson());
        cache->removeAllFriends();
        cache->removeAllPartidas();
    }
    // A profile that is not a user document leaves no record to go on with.
    if (!ok || !profile || !cache->getMe()) {
        runSequence(velmorix::kLoadingOut);
        ModalAlert::tell("Se ha producido un error cargando tus datos", this, nullptr, nullptr);
        // After a failed answer the cache still holds the earlier friends and games, and the
        // tables show those. If an answer came but was no user document, they have already been
        // emptied.
        reloadAmigos();
        reloadPartidas();
        return;
    }
    // No document means there is nothing to update, and no request is sent.
    if (std::optional<rapidjson::Document> update =
            lobby::documentoVersion(cache->getMe(), velmorix::version()))
        NimboSDKUser::updateUser(&*update, false, this,
                                 NIMBO_PROFILE_HANDLER(PartidasScene::onNimboCallbackAppVersionEnded));
    setupMyProfile();
    velmorix::PushManager::sharedInstance()->registerForNotifications(kPushNotificationMask);
    getAmigos();
}

// Empty because nothing depends on the answer. It serves the version update above and also the
// reset of "avatar" to 0 after a photo is uploaded.
void PartidasScene::onNimboCallbackAppVersionEnded(bool, TNBUserProfile*) {}

// Failure or an answer without coins is passed over in silence, and the cached balance stays as it
// was.
void PartidasScene::onNimboCallbackLotteryEnded(bool ok, rapidjson::Document* answer) {
    if (saliendo_ || !ok) return;
    const std::optional<std::string> coins = lobby::monedasDeRespuesta(answer);
    if (!coins) return;
    // Kept as the script's decimal text; every reader takes it leniently.
    rapidjson::Document text;
    // Passing the allocator makes RapidJSON copy the characters, so the value does not point into
    // coins.
    text.SetString(coins->c_str(), static_cast<rapidjson::SizeType>(coins->size()), text.GetAllocator());
    velmorix::nb::sharedInstance()->setMeMember("coins", text);
    setupMyProfile();
}

// Brings the header, the switches and both photos into line with the cached record, and is called
// after each change to it in this file. It also overwrites switches the player has moved but not
// saved, which is how a failed save puts them back.
void PartidasScene::setupMyProfile() {
    const rapidjson::Value* me = velmorix::nb::sharedInstance()->getMe();
    // Without a cached record the nickname, xp and coins labels keep their text, while the
    // switches and photos below are still set.
    if (nicknameLabel_ && me) {
        nicknameLabel_->setString(qjson::lenientText(*me, "nickname").value_or(""));
        lobbyui::adaptWidth(nicknameLabel_, lobbyui::kAnchoNombreCabecera, 1);
    }
    if (me) {
        // An xp that is missing or cannot be read shows as 0.
        setFitted(xpLabel_, std::to_string(qjson::lenientInt(*me, "xp").value_or(0)), kAnchoCabecera, 1);
        setFitted(coinsLabel_, std::to_string(lobby::monedas(me)), kAnchoCabecera, 1);
    }
    // The balance is kept, not shown.
    for (engine::Node* n : {static_cast<engine::Node*>(coinsLabel_), coinsIcon_})
        if (n) n->setVisible(false);
    const lobby::Interruptores s = lobby::interruptoresDe(me);
    const bool on[] = {s.chat, s.miTurno, s.otroTurno};
    for (int i = 0; i < 3; ++i)
        if (switches_[i]) switches_[i]->setOn(on[i]);
    const std::string uid = me ? lobby::uidDe(me).value_or("") : "";
    for (engine::Sprite* foto : {profileFoto_, profileImage_})
        if (foto) velmorix::createProfileThumbnail(foto, uid);
}

// The panel

void PartidasScene::buildSwitches() {
    for (int i = 0; i < 3; ++i) {
        // Skips a switch that has no place in the layout or is already built, so calling this
        // twice does not stack a second set.
        if (!switchPlaces_[i] || switches_[i]) continue;
        engine::ControlSwitch* s =
            engine::ControlSwitch::create(engine::Sprite::createWithSpriteFrameName(kSwitchMask),
                                          engine::Sprite::createWithSpriteFrameName(kSwitchOn),
                                          engine::Sprite::createWithSpriteFrameName(kSwitchOff),
                                          engine::Sprite::createWithSpriteFrameName(kSwitchThumbs[i]),
                                          engine::Label::create("On", kSwitchFuente, kSwitchTamano),
                                          engine::Label::create("Off", kSwitchFuente, kSwitchTamano));
        // Leaves the slot unset; code that uses switches_ tests for that and takes a missing
        // switch as off when saving.
        if (!s) continue;
        // Starts disabled so that it takes no touches while the panel is closed; openProfile
        // enables it.
        s->setEnabled(false);
        switchPlaces_[i]->addChild(s);
        switches_[i] = s;
    }
}

void PartidasScene::setSwitchesEnabled(bool on) {
    for (engine::ControlSwitch* s : switches_)
        if (s) s->setEnabled(on);
}

// The touch is turned into the photo's own coordinates, so it can be compared with the unscaled
// content size whatever scale the photo or its parents have. Edges count as inside: on a photo 80
// wide, x = 80 is in and x = 81 is out. A hidden photo takes no touches.
bool PartidasScene::inProfilePhoto(engine::Touch* touch) const {
    if (!profileImage_ || !profileImage_->isVisible()) return false;
    const engine::Vec2 p = profileImage_->convertToNodeSpace(touch->getLocation());
    const engine::Size s = profileImage_->getContentSize();
    return p.x >= 0 && p.y >= 0 && p.x <= s.width && p.y <= s.height;
}

// Fills the panel from the cached record. With no record the nickname, place and level show "-"
// and the figures 0. It also replaces what is in the nickname box, so calling it while the player
// is typing would lose the text.
void PartidasScene::setupProfileDetail() {
    const rapidjson::Value* me = velmorix::nb::sharedInstance()->getMe();
    auto text = [&](const char* key) { return me ? qjson::lenientText(*me, key) : std::nullopt; };
    const std::string numero = "0";
    if (profileNickname_) profileNickname_->setText(text("nickname").value_or("-"));
    std::string lugar = text("location").value_or("");
    // A place made only of blanks becomes empty here and gets the invitation to locate instead.
    velmorix::trim(lugar);
    if (profileLocationLabel_)
        setFitted(profileLocationLabel_,
                  !me             ? "-"
                  : lugar.empty() ? kPulsaParaUbicar
                                  : lugar,
                  kAnchoLugar, kEscalaPanel);
    const struct {
        const char* node;
        const char* key;
    } cifras[] = {{"profileCoinsLabel", "coins"}, {"profileXpLabel", "xp"}, {"profileWinsLabel", "wins"}};
    for (const auto& c : cifras)
        setFitted(getProfileLabel(c.node),
                  me ? std::to_string(qjson::lenientInt(*me, c.key).value_or(0)) : numero, kAnchoCifras,
                  kEscalaPanel);
    if (engine::Label* nivel = getProfileLabel("profileLevelLabel")) {
        const std::optional<std::string> level = text("level");
        nivel->setString("Nivel: " + (level ? *level : std::string("-")));
    }
    if (engine::Label* record = getProfileLabel("profileStatsLabel")) {
        std::string texto;
        // The newline goes before each line but the first, so two lines give "a\nb" with no empty
        // line at the end.
        for (const std::string& linea : velmorix::lineasEstadisticas(velmorix::leerEstadisticas(me), true))
            texto += (texto.empty() ? "" : "\n") + linea;
        record->setString(texto);
        lobbyui::adaptWidth(record, kAnchoRecord, 1);
    }
    // The balance shows; the rest of the economy is kept, not shown; the account line would show only
    // for e-mail accounts.
    for (const char* n : {"profileXpLabel", "profileXpIcon", "profileWinsLabel", "profileLevelLabel",
                          "profileAccountLabel"}) {
        // A node that the layout lacks is skipped. The hidden labels were still filled above, so
        // one can be shown again by taking it off this list.
        auto it = profileNodes_.find(n);
        if (it != profileNodes_.end()) it->second->setVisible(false);
    }
    for (const char* n : {"profileCoinsLabel", "profileCoinsIcon"}) {
        auto it = profileNodes_.find(n);
        if (it != profileNodes_.end()) it->second->setVisible(true);
    }
}

void PartidasScene::openProfile() {
    // Refuses to open over another panel or while one is still closing.
    if (saliendo_ || !openPanel_.empty() || cerrandoPanel_) return;
    playButtonSound();
    // Texts, switches and photos are set before "ProfileIn" runs, so the panel does not appear
    // with old contents.
    setupProfileDetail();
    setupMyProfile();
    setActionButtonsEnabled(false);
    runSequence("ProfileIn");
    setSwitchesEnabled(true);
}

// Lays a real text box over the background node that marks its place in the layout, copying its
// size, anchor and position.
void PartidasScene::buildProfileNicknameBox() {
    // Builds at most one box, and needs the background to be in the tree already, since the box is
    // added to the same parent.
    if (profileNickname_ || !profileNicknameBg_ || !profileNicknameBg_->getParent()) return;
    profileNickname_ = engine::EditBox::create(profileNicknameBg_->getContentSize(),
                                               engine::Scale9Sprite::create(kCampoFondo));
    if (!profileNickname_) return;
    // The scene's own reference, besides the one the parent takes in addChild; it has to be
    // matched by a release.
    profileNickname_->retain();
    profileNickname_->setAnchorPoint(profileNicknameBg_->getAnchorPoint());
    profileNickname_->setPosition(profileNicknameBg_->getPosition());
    profileNickname_->setFont(kCampoFuente, kCampoTamano);
    profileNickname_->setFontColor(engine::Color3B(0, 0, 0));
    profileNickname_->setMaxLength(kMaxNicknameLength);
    // One level above the background, so that the box is not drawn beneath it.
    profileNicknameBg_->getParent()->addChild(profileNickname_, profileNicknameBg_->getZOrder() + 1);
    const rapidjson::Value* me = velmorix::nb::sharedInstance()->getMe();
    profileNickname_->setText(me ? qjson::lenientText(*me, "nickname").value_or("") : "");
}

// Saving

void PartidasScene::onSaveProfilePressed(engine::Ref* sender) {
    if (saliendo_) return;
    // A null sender means the call came from code and not from a button, so no click is heard.
    if (sender) playButtonSound();
    const rapidjson::Value* me = velmorix::nb::sharedInstance()->getMe();
    std::string apodo = profileNickname_ ? profileNickname_->getText()
                        : me             ? qjson::lenientText(*me, "nickname").value_or("")
                                         : "";
    // trim works in place, so the test is made on a copy. Blanks alone are refused, but " sol "
    // goes on with its spaces as typed.
    std::string limpio = apodo;
    if (velmorix::trim(limpio).empty()) {
        ModalAlert::tell("Introduzca un nuevo apodo", this, nullptr, nullptr);
        return;
    }
    lobby::Interruptores s;
    s.chat = switches_[0] && switches_[0]->isOn();
    s.miTurno = switches_[1] && switches_[1]->isOn();
    s.otroTurno = switches_[2] && switches_[2]->isOn();
    // lugar_ is passed as an optional: it has a value once didLocate has found a place.
    rapidjson::Document doc = lobby::documentoPerfil(apodo, lugar_, s);
    runSequence("SaveIn");
    NimboSDKUser::updateUser(&doc, false, this,
                             NIMBO_PROFILE_HANDLER(PartidasScene::onNimboCallbackSaveProfileEnded));
}

// The cached record is changed only after the server accepts, so a failure needs no undoing there.
// On failure setupMyProfile resets the switches, but the nickname typed stays in the box for
// another try.
void PartidasScene::onNimboCallbackSaveProfileEnded(bool ok, TNBUserProfile*) {
    if (saliendo_) return;
    runSequence("SaveOut");
    if (!ok) {
        ModalAlert::tell("Se ha producido un error actualizando el perfil", this, nullptr, nullptr);
        setupMyProfile();
        return;
    }
    velmorix::nb* cache = velmorix::nb::sharedInstance();
    // Used only for its allocator, which owns the strings and members built below until the method
    // returns.
    rapidjson::Document v;
    auto& a = v.GetAllocator();
    const std::string apodo = profileNickname_ ? profileNickname_->getText() : "";
    // Without a text box the cached nickname is left alone, not overwritten with an empty one.
    if (profileNickname_) cache->setMeMember("nickname", rapidjson::Value(apodo.c_str(), a));
    rapidjson::Value notes(rapidjson::kObjectType);
    notes.AddMember("chat", switches_[0] && switches_[0]->isOn(), a);
    notes.AddMember("miTurno", switches_[1] && switches_[1]->isOn(), a);
    notes.AddMember("otroTurno", switches_[2] && switches_[2]->isOn(), a);
    cache->setMeMember("notificaciones", notes);
    // Without a newly found place the cached "location" stays.
    if (lugar_) cache->setMeMember("location", rapidjson::Value(lugar_->c_str(), a));
    setupMyProfile();
    reloadPartidas();
    // The panel stays open behind the message and is closed by the callback, once the player
    // accepts it.
    ModalAlert::tell("Se ha actualizado el perfil correctamente", this, this,
                     ENGINE_CALLFUNC(PartidasScene::onModalAlertCallbackPerfilGuardadoOk));
}

void PartidasScene::onModalAlertCallbackPerfilGuardadoOk() {
    if (saliendo_) return;
    closeDetail();
}

// The place

void PartidasScene::onLocatePressed(engine::Ref* sender) {
    if (saliendo_) return;
    if (sender) playButtonSound();
    // Stays visible until didLocate or didFailToLocate hides it.
    if (profileLocating_) profileLocating_->setVisible(true);
    velmorix::LocationManager::sharedInstance()->findLocation();
}

void PartidasScene::didLocate(const std::optional<std::string>& location) {
    // An empty place is handled as a failure, so the player gets the message and not a blank
    // label.
    if (!location || location->empty()) {
        didFailToLocate("{}");
        return;
    }
    // The platform may answer from its own thread: nodes are touched on the main loop only.
    engine::WeakRef<PartidasScene> self(this);
    // Copied because the reference is good only during this call, while the lambda runs later.
    const std::string texto = *location;
    engine::runOnMainThread([self, texto] {
        PartidasScene* s = self.get();
        // The scene may have been destroyed or be leaving by the time the main loop gets here; the
        // weak reference then gives null and the answer is dropped.
        if (!s || s->saliendo_) return;
        // Only kept and shown here. It reaches the server and the cached record with the next
        // save, so closing the panel without saving leaves the profile's place as it was.
        s->lugar_ = texto;
        if (s->profileLocating_) s->profileLocating_->setVisible(false);
        setFitted(s->profileLocationLabel_, texto, kAnchoLugar, kEscalaPanel);
    });
}

// Two steps, first to the main loop and then a short wait, because scheduleOnce is itself to be
// called there. The reason given by the platform is ignored, and a place found earlier stays in
// lugar_.
void PartidasScene::didFailToLocate(const std::string&) {
    engine::WeakRef<PartidasScene> self(this);
    engine::runOnMainThread([self] {
        PartidasScene* s = self.get();
        if (!s || s->saliendo_) return;
        s->scheduleOnce(
            [self](float) {
                PartidasScene* t = self.get();
                // Checked a second time, as the scene may have gone during the wait.
                if (!t || t->saliendo_) return;
                if (t->profileLocating_) t->profileLocating_->setVisible(false);
                ModalAlert::tell("No se puede obtener tu ubicación", t, nullptr, nullptr);
            },
            kPlatformDelay, "PartidasScene.sinUbicacion");
    });
}
