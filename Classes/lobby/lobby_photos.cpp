/*
 * Lets the player choose a face or a gallery photo, and refreshes the photos the lobby shows. A
 * face goes straight into the user's profile. A gallery photo is first stored on the device, then
 * sent as the player's avatar document, and only after that is the face cleared on the server.
 * Separately, getFriendProfileFotos searches for the avatars of the player and the friends, and
 * mediaPickerDidMadeImage stores decoded pictures and has the screen redrawn. The picker is
 * listened to only between subscribe(true) and subscribe(false), and server answers that arrive
 * once the lobby is leaving change nothing.
 */
#include "lobby/lobby_photos.h"

#include <ctime>

#include "engine/audio.h"
#include "engine/log.h"
#include "lobby/partidas.h"
#include "nimbo_sdk_data.h"
#include "nimbo_sdk_user.h"
#include "qjson/json.h"
#include "rules/quindal.h"
#include "shell/modal_alert.h"
#include "shell/nb.h"
#include "shell/online_session.h"
#include "shell/panel.h"
#include "shell/profile_photos.h"
#include "shell/profile_thumbnail.h"

namespace lobby {

namespace {

// Picker answers and decoded photos are acted on this long after they arrive.
constexpr float kEsperaFoto = 0.1f;
constexpr const char* kTextoSoloGuardadas = "Sólo se pueden escoger imágenes guardadas en tu dispositivo";
// The chooser of built-in faces: eight a row, the gallery's button below.
constexpr float kAnchoElegir = 400;
constexpr float kAltoElegir = 300;
constexpr int kCarasPorFila = 8;
constexpr float kLadoCara = 40;
constexpr float kLadoAvatar = 56;  // the picture's own side
// Centres 42 apart with faces drawn 40 wide leave a gap of 2. A row of eight takes 7 * 42 + 40 =
// 334 of the panel's 400.
constexpr float kPasoCara = 42;
constexpr float kArribaCaras = 240;
constexpr float kAnchoGaleria = 200;
constexpr float kAltoGaleria = 30;
constexpr float kMargenGaleria = 14;
constexpr float kTamanoTitulo = 13;
constexpr const char* kTextoErrorAvatar =
    "Se ha producido un error guardando tu avatar. Inténtalo de nuevo más tarde";

// An empty path counts as missing, just like no path at all.
bool presente(const std::optional<std::string>& path) {
    return path && !path->empty();
}

// The profile update that sets the chosen face (0: none, the photo shows).
rapidjson::Document documentoAvatar(int avatar) {
    rapidjson::Document doc(rapidjson::kObjectType);
    rapidjson::Value profile(rapidjson::kObjectType);
    profile.AddMember("avatar", avatar, doc.GetAllocator());
    doc.AddMember("profile", profile, doc.GetAllocator());
    return doc;
}

}  // namespace

// Leaves the picker's list of listeners, so that it does not call an object that no longer exists.
LobbyPhotos::~LobbyPhotos() {
    subscribe(false);
}

// Gives "" when no uid is found for the cached user; mediaPickerDidFinish treats that as a failed
// pick.
std::string LobbyPhotos::miUid() const {
    return uidDe(frame_.cache().getMe()).value_or("");
}

void LobbyPhotos::redraw() {
    if (links.redrawPhotos) links.redrawPhotos();
}

// Asking for the state already held does nothing, so each subscription is matched by one removal
// and the destructor can call this whether or not the lobby had unsubscribed.
void LobbyPhotos::subscribe(bool on) {
    if (on == subscribed_) return;
    subscribed_ = on;
    if (on)
        velmorix::MediaPicker::sharedInstance()->subscribeForNotifications(this);
    else
        velmorix::MediaPicker::sharedInstance()->unsubscribeForNotifications(this);
}

// Choosing the player's photo

void LobbyPhotos::onCambiarFotoPressed(engine::Ref*) {
    if (frame_.leaving()) return;
    engine::AudioEngine::getInstance()->playEffect(kButtonSound);
    engine::Layer* screen = &frame_.screen();
    engine::Node* panel = velmorix::abrirPanel(screen, {kAnchoElegir, kAltoElegir}, "Elige tu cara",
                                               [this] { botonesAvatar_.clear(); });
    if (!panel) return;
    botonesAvatar_.clear();
    for (int i = 0; i < velmorix::kAvatares; ++i) {
        // Faces count from 1 because 0 in the profile means that none is chosen.
        const int avatar = i + 1;
        engine::ControlButton* b = velmorix::crearBoton(
            "", velmorix::avatarPicture(avatar), {kLadoAvatar, kLadoAvatar}, kTamanoTitulo,
            [this, screen, avatar] {
                // The list holds plain pointers to buttons that sit in the panel, so it is emptied
                // before the panel closes.
                botonesAvatar_.clear();
                velmorix::cerrarPanel(screen);
                elegirAvatar(avatar);
            },
            velmorix::kPanelTouchPriority);
        b->setName(velmorix::avatarPicture(avatar));
        // Drawn at its own size and scaled whole: a stretched picture would bend the face.
        b->setScale(kLadoCara / kLadoAvatar);
        // Each row is centred on the panel. For i = 10 the row is 1 and the column 2, so x = 200 +
        // (2 - 3.5) * 42 = 137 and y = 240 - 42 = 198.
        const int fila = i / kCarasPorFila, columna = i % kCarasPorFila;
        b->setPosition({kAnchoElegir / 2 + (columna - (kCarasPorFila - 1) / 2.0f) * kPasoCara,
                        kArribaCaras - fila * kPasoCara});
        panel->addChild(b);
        botonesAvatar_.push_back(b);
    }
    engine::ControlButton* galeria = velmorix::crearBoton(
        "Una foto de tu galería", "button-orange.png", {kAnchoGaleria, kAltoGaleria}, kTamanoTitulo,
        [this, screen] {
            botonesAvatar_.clear();
            velmorix::cerrarPanel(screen);
            abrirGaleria();
        },
        velmorix::kPanelTouchPriority);
    galeria->setName("galeriaButton");
    galeria->setPosition({kAnchoElegir / 2, kAltoGaleria / 2 + kMargenGaleria});
    panel->addChild(galeria);
}

void LobbyPhotos::elegirAvatar(int avatar) {
    if (frame_.leaving()) return;
    // Kept for the answer's handler, which writes it to the cached profile only if the server
    // accepted the change; after a failure the cache still has the earlier face.
    avatarPedido_ = avatar;
    rapidjson::Document doc = documentoAvatar(avatar);
    frame_.runSequence("SaveIn");
    NimboSDKUser::updateUser(&doc, false, this,
                             NIMBO_PROFILE_HANDLER(LobbyPhotos::onNimboCallbackAvatarElegidoEnded));
}

void LobbyPhotos::onNimboCallbackAvatarElegidoEnded(bool ok, TNBUserProfile*) {
    if (frame_.leaving()) return;
    frame_.runSequence("SaveOut");
    if (!ok) {
        frame_.tell(kTextoErrorAvatar);
        return;
    }
    frame_.cache().setMeInt("avatar", avatarPedido_);
    if (links.setupMyProfile) links.setupMyProfile();
    redraw();
}

// The picker is opened 0.1 s later from the screen's scheduler, not from inside the press that has
// just closed the panel.
void LobbyPhotos::abrirGaleria() {
    frame_.screen().scheduleOnce(
        [this](float) {
            const engine::Size thumbnail = velmorix::profileThumbnailPixels();
            velmorix::MediaPicker::sharedInstance()->takePhotoFromGallery(
                &frame_.screen(), thumbnail.width, thumbnail.height, velmorix::kProfileResizedSide,
                velmorix::kProfileResizedSide, miUid());
        },
        kEsperaFoto, "PartidasScene.galeria");
}

void LobbyPhotos::mediaPickerDidFinish(const std::optional<std::string>& original,
                                       const std::optional<std::string>& resized,
                                       const std::optional<std::string>& thumbnail) {
    if (frame_.leaving()) return;
    const std::string uid = miUid();
    // All three pictures and a known uid are needed. If one is missing, nothing is stored or sent
    // and the player gets the notice about saved images.
    if (!presente(original) || !presente(resized) || !presente(thumbnail) || uid.empty()) {
        frame_.screen().scheduleOnce([this](float) { frame_.tell(kTextoSoloGuardadas); }, kEsperaFoto,
                                     "PartidasScene.foto");
        return;
    }
    // Stored before the upload begins, because avatarDocument is later given the uid and not these
    // paths.
    velmorix::storeProfilePhoto(uid, original, resized, thumbnail);
    // A photo takes the place of a chosen face, here at once and on the server once it is stored.
    frame_.cache().setMeInt("avatar", 0);
    // The uid is copied into the callback, which runs after this method has returned. Leaving is
    // checked again there because the lobby may have started to go during the wait.
    frame_.screen().scheduleOnce(
        [this, uid](float) {
            if (frame_.leaving()) return;
            redraw();
            frame_.runSequence(velmorix::kLoadingIn);
            const std::optional<std::string> query = velmorix::avatarOwnerQuery(uid);
            if (!query) {
                // Without a query the flow goes on as if the search had failed, which leads to a
                // new avatar document.
                onNimboCallbackSearchAvatarEnded(false, nullptr);
                return;
            }
            NimboSDKData::search(velmorix::kAvatarsCollection, *query, 0, "", this,
                                 NIMBO_DATA_HANDLER(LobbyPhotos::onNimboCallbackSearchAvatarEnded));
        },
        kEsperaFoto, "PartidasScene.foto");
}

// Exactly one avatar of the player is overwritten; with none or several (or no answer) a new one is made.
void LobbyPhotos::onNimboCallbackSearchAvatarEnded(bool ok, rapidjson::Document* answer) {
    if (frame_.leaving()) return;
    std::optional<std::string> id;
    // The id also stays empty when the single document found has no readable "_id", and then a new
    // avatar is created instead of an update.
    if (ok && answer && answer->IsArray() && answer->Size() == 1 && (*answer)[0].IsObject())
        id = qjson::lenientText((*answer)[0], "_id");
    std::optional<rapidjson::Document> avatar =
        velmorix::avatarDocument(miUid(), static_cast<int64_t>(std::time(nullptr)), id);
    if (!avatar) {
        ENGINE_LOGW("PartidasScene: the player's resized photo cannot be read; no avatar sent");
        // Takes the same path as a failed upload, so the loading animation is closed and the
        // player is told.
        onNimboCallbackSaveAvatarEnded(false, nullptr);
        return;
    }
    if (id)
        NimboSDKData::update(velmorix::kAvatarsCollection, &*avatar, true, this,
                             NIMBO_DATA_HANDLER(LobbyPhotos::onNimboCallbackSaveAvatarEnded));
    else
        NimboSDKData::create(velmorix::kAvatarsCollection, &*avatar, this,
                             NIMBO_DATA_HANDLER(LobbyPhotos::onNimboCallbackSaveAvatarEnded));
}

void LobbyPhotos::onNimboCallbackSaveAvatarEnded(bool ok, rapidjson::Document*) {
    if (frame_.leaving()) return;
    frame_.runSequence(velmorix::kLoadingOut);
    if (!ok) {
        frame_.tell(kTextoErrorAvatar);
        return;
    }
    // Stored again now, so the record is not older than the avatar just sent: the next visit would
    // otherwise download the player's own photo back.
    rapidjson::Document sinCara = documentoAvatar(0);
    // Sent only once the photo has been accepted, so a failed upload leaves the chosen face in
    // place on the server.
    NimboSDKUser::updateUser(&sinCara, false, this,
                             NIMBO_PROFILE_HANDLER(LobbyPhotos::onNimboCallbackAvatarClearedEnded));
    const std::string uid = miUid();
    quindal::Quindal* q = quindal::Quindal::sharedInstance();
    velmorix::storeProfilePhoto(uid, q->getProfileOriginalImage(uid), q->getProfileResizedImage(uid),
                                q->getProfileThumbnailImage(uid));
}

// Nothing waits for this answer: the cached face was already set to 0 when the photo was picked.
void LobbyPhotos::onNimboCallbackAvatarClearedEnded(bool, TNBUserProfile*) {}

// Downloading changed photos

void LobbyPhotos::getFriendProfileFotos() {
    const rapidjson::Value* me = frame_.cache().getMe();
    if (!me || frame_.leaving()) return;
    // The player's own uid is in the list too, so a newer photo of the player on the server is
    // also found. Friends without a readable uid are left out.
    std::vector<std::string> uids{miUid()};
    auto friends = me->FindMember("friends");
    if (friends != me->MemberEnd() && friends->value.IsArray())
        for (const rapidjson::Value& f : friends->value.GetArray())
            if (std::optional<std::string> uid = qjson::lenientText(f)) uids.push_back(*uid);
    // Each query is a search of its own with its own answer, so one that fails costs only the
    // photos it asked for.
    for (const std::string& query : velmorix::avatarQueries(uids))
        NimboSDKData::search(velmorix::kAvatarsCollection, query, 0, "", this,
                             NIMBO_DATA_HANDLER(LobbyPhotos::onNimboCallbackFriendFotosEnded));
}

// Nothing is drawn here, and a failed search is passed over silently: the photos already on the
// screen stay as they are.
void LobbyPhotos::onNimboCallbackFriendFotosEnded(bool ok, rapidjson::Document* answer) {
    if (frame_.leaving() || !ok || !answer) return;
    velmorix::decodeAvatarPictures(*answer);
}

void LobbyPhotos::mediaPickerDidMadeImage(const std::optional<std::string>& uid,
                                          const std::optional<std::string>& original,
                                          const std::optional<std::string>& resized,
                                          const std::optional<std::string>& thumbnail) {
    if (!presente(original) || !presente(resized) || !presente(thumbnail)) return;
    // Storing comes before the check on leaving, so a picture that arrives while the lobby is
    // going is still kept and only the redraw is skipped. A false from storeProfilePhoto skips the
    // redraw as well.
    if (!velmorix::storeProfilePhoto(uid, original, resized, thumbnail) || frame_.leaving()) return;
    frame_.screen().scheduleOnce(
        [this](float) {
            // Checked once more because the lobby may have begun to leave during the 0.1 s wait.
            if (!frame_.leaving()) redraw();
        },
        kEsperaFoto, "PartidasScene.fotos");
}

}  // namespace lobby
