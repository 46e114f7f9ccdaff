// Photos in the lobby: the player chooses one, it is stored and uploaded to "Avatars" as Base64; the
// photos of the player and the friends that changed since they were stored are downloaded and drawn.
#include <ctime>

#include "Velmorix.h"
#include "engine/audio.h"
#include "engine/log.h"
#include "lobby/partidas.h"
#include "lobby/partidas_scene.h"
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

namespace {

// Picker answers and decoded photos are acted on this long after they arrive.
constexpr float kEsperaFoto = 0.1f;
// Told when the picker's answer lacks one of its three pictures, and also when the player has no
// id to store them under.
constexpr const char* kTextoSoloGuardadas = "Sólo se pueden escoger imágenes guardadas en tu dispositivo";
// The chooser of built-in faces: eight a row, the gallery's button below.
constexpr float kAnchoElegir = 400;
constexpr float kAltoElegir = 300;
constexpr int kCarasPorFila = 8;
// Side a face takes on the panel: the button is made at 56 and scaled by 40 / 56, about 0.71.
constexpr float kLadoCara = 40;
constexpr float kLadoAvatar = 56;  // the picture's own side
// Two units of air between faces 40 wide, so a full row spans 7 * 42 + 40 = 334 of the panel's
// 400.
constexpr float kPasoCara = 42;
constexpr float kArribaCaras = 240;
constexpr float kAnchoGaleria = 200;
constexpr float kAltoGaleria = 30;
constexpr float kMargenGaleria = 14;
constexpr float kTamanoTitulo = 13;
constexpr const char* kTextoErrorAvatar =
    "Se ha producido un error guardando tu avatar. Inténtalo de nuevo más tarde";

// Gives an empty string when no id is found, so a caller that stores or uploads under it has to
// test for that first, as mediaPickerDidFinish does.
std::string miUid() {
    return lobby::uidDe(velmorix::nb::sharedInstance()->getMe()).value_or("");
}

// A path that is there but empty counts as no picture, the same as a missing one.
bool presente(const std::optional<std::string>& path) {
    return path && !path->empty();
}

}  // namespace

// The flag makes repeated calls harmless: the picker is told only when the state changes, so one
// subscription is matched by one removal.
void PartidasScene::subscribeFotos(bool on) {
    if (on == fotosSubscribed_) return;
    fotosSubscribed_ = on;
    if (on)
        velmorix::MediaPicker::sharedInstance()->subscribeForNotifications(this);
    else
        velmorix::MediaPicker::sharedInstance()->unsubscribeForNotifications(this);
}

// Draws the player's two thumbnails afresh and reloads both tables, whose rows may show the same
// faces. Call it after the files or the cached "avatar" have changed, not before.
void PartidasScene::redrawFotos() {
    const std::string uid = miUid();
    if (profileImage_) velmorix::createProfileThumbnail(profileImage_, uid);
    if (profileFoto_) velmorix::createProfileThumbnail(profileFoto_, uid);
    reloadPartidas();
    if (amigosTable_) amigosTable_->reloadData();
}

// Choosing the player's photo

void PartidasScene::onCambiarFotoPressed(engine::Ref*) {
    if (saliendo_) return;
    engine::AudioEngine::getInstance()->playEffect(kButtonSound);
    // The callback given to the panel empties botonesAvatar_, because the buttons listed there are
    // children of that panel and must not be used once it is gone. The buttons' own actions empty
    // it too before they close the panel.
    engine::Node* panel = velmorix::abrirPanel(this, {kAnchoElegir, kAltoElegir}, "Elige tu cara",
                                               [this] { botonesAvatar_.clear(); });
    if (!panel) return;
    botonesAvatar_.clear();
    for (int i = 0; i < velmorix::kAvatares; ++i) {
        // Faces count from 1, since an "avatar" of 0 means that the player's photo is used
        // instead.
        const int avatar = i + 1;
        engine::ControlButton* b = velmorix::crearBoton(
            "", velmorix::avatarPicture(avatar), {kLadoAvatar, kLadoAvatar}, kTamanoTitulo,
            [this, avatar] {
                botonesAvatar_.clear();
                velmorix::cerrarPanel(this);
                elegirAvatar(avatar);
            },
            velmorix::kPanelTouchPriority);
        b->setName(velmorix::avatarPicture(avatar));
        // Drawn at its own size and scaled whole: a stretched picture would bend the face.
        b->setScale(kLadoCara / kLadoAvatar);
        // Rows are centred as if full, so a short last row starts at the left. For i = 10, fila is
        // 1 and columna is 2: x = 200 + (2 - 3.5) * 42 = 137 and y = 240 - 42 = 198.
        const int fila = i / kCarasPorFila, columna = i % kCarasPorFila;
        b->setPosition({kAnchoElegir / 2 + (columna - (kCarasPorFila - 1) / 2.0f) * kPasoCara,
                        kArribaCaras - fila * kPasoCara});
        panel->addChild(b);
        botonesAvatar_.push_back(b);
    }
    engine::ControlButton* galeria = velmorix::crearBoton(
        "Una foto de tu galería", "button-orange.png", {kAnchoGaleria, kAltoGaleria}, kTamanoTitulo,
        [this] {
            botonesAvatar_.clear();
            velmorix::cerrarPanel(this);
            abrirGaleria();
        },
        velmorix::kPanelTouchPriority);
    galeria->setName("galeriaButton");
    // Half the height plus the margin: y = 15 + 14 = 29.
    galeria->setPosition({kAnchoElegir / 2, kAltoGaleria / 2 + kMargenGaleria});
    panel->addChild(galeria);
}

// Sends {"profile": {"avatar": n}} and changes nothing in the cached record yet; that waits for
// onNimboCallbackAvatarElegidoEnded, so a failed save leaves the old face in place.
void PartidasScene::elegirAvatar(int avatar) {
    if (saliendo_) return;
    // Kept for the answer's handler, which does not read the number from the profile it is handed.
    avatarPedido_ = avatar;
    rapidjson::Document doc(rapidjson::kObjectType);
    rapidjson::Value profile(rapidjson::kObjectType);
    profile.AddMember("avatar", avatar, doc.GetAllocator());
    // AddMember moves profile into doc and leaves it null, so its members have to be added before
    // this line. Both use doc's allocator, which must outlive them.
    doc.AddMember("profile", profile, doc.GetAllocator());
    runSequence("SaveIn");
    NimboSDKUser::updateUser(&doc, false, this,
                             NIMBO_PROFILE_HANDLER(PartidasScene::onNimboCallbackAvatarElegidoEnded));
}

void PartidasScene::onNimboCallbackAvatarElegidoEnded(bool ok, TNBUserProfile*) {
    if (saliendo_) return;
    // Run on success and on failure alike, to close the "SaveIn" started by elegirAvatar.
    runSequence("SaveOut");
    if (!ok) {
        ModalAlert::tell(kTextoErrorAvatar, this, nullptr, nullptr);
        return;
    }
    // Written before the two redraws so that they work from the new choice.
    velmorix::nb::sharedInstance()->setMeInt("avatar", avatarPedido_);
    setupMyProfile();
    redrawFotos();
}

void PartidasScene::abrirGaleria() {
    // The picker opens a moment later, not inside the callback of the button whose panel has just
    // been closed.
    scheduleOnce(
        [this](float) {
            const engine::Size thumbnail = velmorix::profileThumbnailPixels();
            velmorix::MediaPicker::sharedInstance()->takePhotoFromGallery(
                this, thumbnail.width, thumbnail.height, velmorix::kProfileResizedSide,
                velmorix::kProfileResizedSide, miUid());
        },
        kEsperaFoto, "PartidasScene.galeria");
}

void PartidasScene::mediaPickerDidFinish(const std::optional<std::string>& original,
                                         const std::optional<std::string>& resized,
                                         const std::optional<std::string>& thumbnail) {
    if (saliendo_) return;
    const std::string uid = miUid();
    // The three pictures go together: with one missing nothing is stored, and the photo in use
    // stays.
    if (!presente(original) || !presente(resized) || !presente(thumbnail) || uid.empty()) {
        scheduleOnce([this](float) { ModalAlert::tell(kTextoSoloGuardadas, this, nullptr, nullptr); },
                     kEsperaFoto, "PartidasScene.foto");
        return;
    }
    // Stored before the delayed step, which redraws from the stored files and then uploads the
    // resized one.
    velmorix::storeProfilePhoto(uid, original, resized, thumbnail);
    // A photo takes the place of a chosen face, here at once and on the server once it is stored.
    velmorix::nb::sharedInstance()->setMeInt("avatar", 0);
    scheduleOnce(
        [this, uid](float) {
            if (saliendo_) return;
            redrawFotos();
            // Closed by onNimboCallbackSaveAvatarEnded, where the paths below end, including those
            // that fail before anything is sent.
            runSequence(velmorix::kLoadingIn);
            const std::optional<std::string> query = velmorix::avatarOwnerQuery(uid);
            if (!query) {
                // No query does not stop the upload: the handler treats a failed search like an
                // empty one and goes on to create a new avatar.
                onNimboCallbackSearchAvatarEnded(false, nullptr);
                return;
            }
            NimboSDKData::search(velmorix::kAvatarsCollection, *query, 0, "", this,
                                 NIMBO_DATA_HANDLER(PartidasScene::onNimboCallbackSearchAvatarEnded));
        },
        kEsperaFoto, "PartidasScene.foto");
}

// Exactly one avatar of the player is overwritten; with none or several (or no answer) a new one is made.
void PartidasScene::onNimboCallbackSearchAvatarEnded(bool ok, rapidjson::Document* answer) {
    if (saliendo_) return;
    std::optional<std::string> id;
    // A single document whose "_id" cannot be read also leaves id unset and leads to a create.
    // With two documents found, neither is touched and a third is made.
    if (ok && answer && answer->IsArray() && answer->Size() == 1 && (*answer)[0].IsObject())
        id = qjson::lenientText((*answer)[0], "_id");
    std::optional<rapidjson::Document> avatar =
        velmorix::avatarDocument(miUid(), static_cast<int64_t>(std::time(nullptr)), id);
    if (!avatar) {
        ENGINE_LOGW("PartidasScene: the player's resized photo cannot be read; no avatar sent");
        // Calls the save handler directly, so that the loading sequence is closed and the error
        // told in one place.
        onNimboCallbackSaveAvatarEnded(false, nullptr);
        return;
    }
    if (id)
        NimboSDKData::update(velmorix::kAvatarsCollection, &*avatar, true, this,
                             NIMBO_DATA_HANDLER(PartidasScene::onNimboCallbackSaveAvatarEnded));
    else
        NimboSDKData::create(velmorix::kAvatarsCollection, &*avatar, this,
                             NIMBO_DATA_HANDLER(PartidasScene::onNimboCallbackSaveAvatarEnded));
}

void PartidasScene::onNimboCallbackSaveAvatarEnded(bool ok, rapidjson::Document*) {
    if (saliendo_) return;
    runSequence(velmorix::kLoadingOut);
    // A failed upload does not undo the local change: the new photo stays stored and drawn on this
    // device.
    if (!ok) {
        ModalAlert::tell(kTextoErrorAvatar, this, nullptr, nullptr);
        return;
    }
    // Stored again now, so the record is not older than the avatar just sent: the next visit would
    // otherwise download the player's own photo back.
    rapidjson::Document sinCara(rapidjson::kObjectType);
    rapidjson::Value profile(rapidjson::kObjectType);
    profile.AddMember("avatar", 0, sinCara.GetAllocator());
    sinCara.AddMember("profile", profile, sinCara.GetAllocator());
    // The answer goes to a handler that does nothing, so a failure here is not told to the player.
    NimboSDKUser::updateUser(&sinCara, false, this,
                             NIMBO_PROFILE_HANDLER(PartidasScene::onNimboCallbackAppVersionEnded));
    const std::string uid = miUid();
    quindal::Quindal* q = quindal::Quindal::sharedInstance();
    // The paths on record are handed back unchanged; the call is made for the sake of the record's
    // time.
    velmorix::storeProfilePhoto(uid, q->getProfileOriginalImage(uid), q->getProfileResizedImage(uid),
                                q->getProfileThumbnailImage(uid));
}

// Downloading changed photos

void PartidasScene::getFriendProfileFotos() {
    const rapidjson::Value* me = velmorix::nb::sharedInstance()->getMe();
    if (!me || saliendo_) return;
    // The player's own id goes in with the friends', so a newer photo of their own is fetched as
    // well.
    std::vector<std::string> uids{miUid()};
    auto friends = me->FindMember("friends");
    // With no usable "friends" array the search still runs for the player alone.
    if (friends != me->MemberEnd() && friends->value.IsArray())
        for (const rapidjson::Value& f : friends->value.GetArray())
            if (std::optional<std::string> uid = qjson::lenientText(f)) uids.push_back(*uid);
    // The ids may be spread over several queries. Their answers come separately to the same
    // handler, so nothing may depend on their order.
    for (const std::string& query : velmorix::avatarQueries(uids))
        NimboSDKData::search(velmorix::kAvatarsCollection, query, 0, "", this,
                             NIMBO_DATA_HANDLER(PartidasScene::onNimboCallbackFriendFotosEnded));
}

void PartidasScene::onNimboCallbackFriendFotosEnded(bool ok, rapidjson::Document* answer) {
    // Failure is silent here: the photos already stored go on being shown.
    if (saliendo_ || !ok || !answer) return;
    velmorix::decodeAvatarPictures(*answer);
}

void PartidasScene::mediaPickerDidMadeImage(const std::optional<std::string>& uid,
                                            const std::optional<std::string>& original,
                                            const std::optional<std::string>& resized,
                                            const std::optional<std::string>& thumbnail) {
    if (!presente(original) || !presente(resized) || !presente(thumbnail)) return;
    // The order of the two tests matters: storing comes first, so a photo that arrives while the
    // scene is being left is still kept and only the redraw is dropped.
    if (!velmorix::storeProfilePhoto(uid, original, resized, thumbnail) || saliendo_) return;
    scheduleOnce(
        [this](float) {
            // Tested again because the scene may have begun to leave during the delay.
            if (!saliendo_) redrawFotos();
        },
        kEsperaFoto, "PartidasScene.fotos");
}
