// lobby_photos.h — photos in the lobby: the player chooses a built-in face or a photo of the gallery,
// which is stored and uploaded to "Avatars" as Base64; the photos of the player and the friends that
// changed since they were stored are downloaded and drawn.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "Velmorix.h"
#include "engine/control_button.h"
#include "engine/ref.h"
#include "lobby/frame.h"

class TNBUserProfile;

namespace lobby {

class LobbyPhotos : public engine::Ref, public velmorix::MediaPickerListener {
public:
    explicit LobbyPhotos(Frame& frame) : frame_(frame) {}
    ~LobbyPhotos() override;

    // What the photos ask of the other parts, wired by the scene.
    struct Links {
        std::function<void()> setupMyProfile;
        // Every photo on the screen drawn again: the header's, the panel's and both tables'.
        std::function<void()> redrawPhotos;
    };
    Links links;

    // The picker's answers are heard while the lobby shows.
    void subscribe(bool on);

    // "Cambiar foto" offers the built-in faces and the photo picker.
    void onCambiarFotoPressed(engine::Ref* sender);
    void elegirAvatar(int avatar);
    void abrirGaleria();
    void onNimboCallbackAvatarElegidoEnded(bool ok, TNBUserProfile* profile);
    void mediaPickerDidFinish(const std::optional<std::string>& original,
                              const std::optional<std::string>& resized,
                              const std::optional<std::string>& thumbnail) override;
    void mediaPickerDidCancel() override {}
    void onNimboCallbackSearchAvatarEnded(bool ok, rapidjson::Document* answer);
    void onNimboCallbackSaveAvatarEnded(bool ok, rapidjson::Document* answer);
    void onNimboCallbackAvatarClearedEnded(bool ok, TNBUserProfile* profile);
    // Downloading changed photos
    void getFriendProfileFotos();
    void onNimboCallbackFriendFotosEnded(bool ok, rapidjson::Document* answer);
    void mediaPickerDidMadeImage(const std::optional<std::string>& uid,
                                 const std::optional<std::string>& original,
                                 const std::optional<std::string>& resized,
                                 const std::optional<std::string>& thumbnail) override;

    // The chooser's button of each built-in face, in order (empty while it is closed).
    const std::vector<engine::ControlButton*>& getBotonesAvatar() const { return botonesAvatar_; }

private:
    std::string miUid() const;
    void redraw();

    Frame& frame_;
    bool subscribed_ = false;
    std::vector<engine::ControlButton*> botonesAvatar_;
    int avatarPedido_ = 0;
};

}  // namespace lobby
