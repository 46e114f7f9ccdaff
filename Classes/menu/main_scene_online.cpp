// The main menu's online half: going online with the stored account and the version check, the
// ranking with its photos, and closing the session.
#include "engine/actions.h"
#include "engine/audio.h"
#include "engine/log.h"
#include "engine/sprite.h"
#include "menu/main_scene.h"
#include "menu/ranking.h"
#include "nimbo_sdk_data.h"
#include "nimbo_sdk_facebook.h"
#include "nimbo_sdk_user.h"
#include "qjson/json.h"
#include "rules/quindal.h"
#include "shell/local_storage.h"
#include "shell/modal_alert.h"
#include "shell/nb.h"
#include "shell/online_session.h"
#include "shell/profile_photos.h"
#include "shell/profile_thumbnail.h"

namespace {

// The pause between signing out and closing the game.
constexpr float kEsperaCierre = 0.1f;

constexpr const char* kRankingCell = "RankingCell";
// The ranking loads once its panel has opened.
constexpr float kEsperaRanking = 1.0f / 3;
// A decoded photo is drawn this long after it arrives.
constexpr float kEsperaFoto = 0.1f;

// Tags inside a ranking row: two blocks, the second with photo, nickname, location and position,
// the first with the experience.
constexpr int kBloqueXp = 1;
// The same small numbers recur because each lookup starts from a different node: 2 is the player
// block inside the row, the nickname inside that block and the experience inside the other one.
constexpr int kBloqueJugador = 2;
constexpr int kTagFoto = 1;
constexpr int kTagNickname = 2;
constexpr int kTagLocation = 3;
constexpr int kTagPosicion = 4;
constexpr int kTagXp = 2;

void playButtonSound() {
    engine::AudioEngine::getInstance()->playEffect(kButtonSound);
}

// A missing block, a missing tag or a child that is no label leaves that one text unset, so a row
// layout may lack any of them.
void setLabel(engine::Node* block, int tag, const std::string& text) {
    if (!block) return;
    if (auto* label = dynamic_cast<engine::Label*>(block->getChildByTag(tag))) label->setString(text);
}

}  // namespace

// Covers a scene destroyed without leaveOnline(), which lowers the flag itself, so the scene
// unsubscribes once whichever comes first.
MainScene::~MainScene() {
    if (fotosSubscribed_) velmorix::MediaPicker::sharedInstance()->unsubscribeForNotifications(this);
}

// Loads a row only to measure it. The table asks cellSizeForTable() for this size, so it has to be
// read before the ranking opens; when the layout cannot be read the earlier size stays.
void MainScene::readRankingRowSize() {
    auto* reader = engine::SceneReader::create(engine::NodeLoaderLibrary::createDefault());
    if (engine::Node* cell = reader->readNodeGraphFromFile(kRankingCell))
        rankingRowSize_ = cell->getContentSize();
}

// The flag keeps repeated calls down to one subscription, matched by leaveOnline() or the
// destructor.
void MainScene::enterOnline() {
    if (fotosSubscribed_) return;
    velmorix::MediaPicker::sharedInstance()->subscribeForNotifications(this);
    fotosSubscribed_ = true;
}

void MainScene::leaveOnline() {
    if (fotosSubscribed_) {
        velmorix::MediaPicker::sharedInstance()->unsubscribeForNotifications(this);
        fotosSubscribed_ = false;
    }
    // The table points back at this scene as its data source and delegate, so both are cleared
    // before it is let go. The null pointer then makes the next ranking answer build a new table.
    if (rankingTable_) {
        rankingTable_->setDataSource(nullptr);
        rankingTable_->setDelegate(nullptr);
        rankingTable_->removeFromParent();
        rankingTable_ = nullptr;
    }
}

// Input is blocked and saliendo_ raised before the load, so that server answers arriving during
// the change return early. If loadScreen() reports failure the scene stays, and both are undone to
// make the menu usable again.
void MainScene::goToScreen(const std::string& screen, float fadeSeconds) {
    ModalAlert::block(this);
    saliendo_ = true;
    if (velmorix::loadScreen(screen, fadeSeconds)) return;
    saliendo_ = false;
    ModalAlert::unblock(this);
}

void MainScene::showSessionLabel(const std::string& text) {
    if (!sessionLabel_) return;
    sessionLabel_->setString(text);
    sessionLabel_->setVisible(true);
}

// Going online

void MainScene::onPartidasPressed(engine::Ref*) {
    if (saliendo_) return;
    playButtonSound();
    velmorix::nb* cache = velmorix::nb::sharedInstance();
    // With the player's record already cached the login is skipped, and only the version check
    // stands before the lobby.
    if (cache->getMe()) {
        checkVersion();
        return;
    }
    sys::LocalStorage* store = sys::LocalStorage::sharedInstance();
    const std::optional<std::string> username = velmorix::storedText(velmorix::kKeyUsername);
    const std::string accountType = store->getItem(velmorix::kKeyAccountType).value_or("");
    // Without a stored name there is nothing to sign in with. This comes before the availability
    // test, so registration opens even while the service is reported unavailable.
    if (!username) {
        goToScreen("RegisterScene", 0);
        return;
    }
    if (!cache->getAvailable()) {
        ModalAlert::tell("Nimbo no está disponible en estos momentos", this, nullptr, nullptr);
        return;
    }
    // Input stays blocked and the loading sequence shown while the login is pending; the answer in
    // onNimboCallbackLoginEnded() or loginFailed() plays the closing sequence.
    ModalAlert::block(this);
    runSequence(velmorix::kLoadingIn);
    if (accountType == velmorix::kAccountNimbo) {
        showSessionLabel("Iniciando sesión como " + *username);
        const std::string password = store->getItem(velmorix::kKeyPassword).value_or("");
        // A login without a password sends nothing and would never answer.
        if (password.empty()) {
            loginFailed();
            return;
        }
        NimboSDKUser::loginUserWithEmail(*username, password, this,
                                         NIMBO_BOOL_HANDLER(MainScene::onNimboCallbackLoginEnded));
    } else if (accountType == velmorix::kAccountFacebook) {
        // Only opens the Facebook session, asking for no permissions by name; the login itself
        // goes on in onFacebookSessionOpened() once there is a token.
        NimboSDKFacebook::sharedFacebook()->openSessionWithReadPermissions(
            {}, this, NIMBO_FACEBOOK_SESSION_HANDLER(MainScene::onFacebookSessionOpened));
    } else if (accountType == velmorix::kAccountGuest) {
        showSessionLabel("Iniciando sesión como 'Invitado'");
        // A guest has neither name nor password to send, only the device identifier. Without one
        // the login counts as failed, which also forgets the stored account.
        if (velmorix::openUDID().empty()) {
            loginFailed();
            return;
        }
        NimboSDKUser::loginUserWithOpenUDID(this, NIMBO_BOOL_HANDLER(MainScene::onNimboCallbackLoginEnded));
    } else {
        // An absent or unknown account type ends here too, since a missing value was read as "".
        // Unlike loginFailed(), this leaves the stored account in place.
        goToScreen("RegisterScene", 0);
    }
}

// Second half of the Facebook login. The user name is read from storage again because the callback
// does not carry it; success, token and name are all needed, and lacking any one leads to
// registration.
void MainScene::onFacebookSessionOpened(bool success, bool, const char*) {
    if (saliendo_) return;
    const std::string token = NimboSDKFacebook::sharedFacebook()->getAccessToken().value_or("");
    const std::optional<std::string> username = velmorix::storedText(velmorix::kKeyUsername);
    if (!success || token.empty() || !username) {
        goToScreen("RegisterScene", 0);
        return;
    }
    showSessionLabel("Iniciando sesión con 'Facebook'");
    NimboSDKUser::loginUserWithFacebook(*username, token, this,
                                        NIMBO_BOOL_HANDLER(MainScene::onNimboCallbackLoginEnded));
}

// Common end of the three kinds of login: e-mail, Facebook and guest. A success goes on to the
// version check, not straight to the lobby.
void MainScene::onNimboCallbackLoginEnded(bool success) {
    if (saliendo_) return;
    if (!success) {
        loginFailed();
        return;
    }
    runSequence(velmorix::kLoadingOut);
    if (sessionLabel_) sessionLabel_->setVisible(false);
    checkVersion();
}

// The stored account no longer signs in: forget it and let the player choose again.
void MainScene::loginFailed() {
    // Takes down the loading sequence and the session text that onPartidasPressed() may have put
    // up, before the screen changes.
    runSequence(velmorix::kLoadingOut);
    if (sessionLabel_) sessionLabel_->setVisible(false);
    velmorix::forgetStoredAccount(true);
    goToScreen("RegisterScene", 0);
}

// Reached straight from the button when the player is cached, and after a login whose loading
// sequence has just been closed. It therefore blocks input and starts the loading sequence itself
// in both cases.
void MainScene::checkVersion() {
    ModalAlert::block(this);
    runSequence(velmorix::kLoadingIn);
    velmorix::runVersionCheck(this, NIMBO_DATA_HANDLER(MainScene::onNimboCallbackVersionEnded));
}

void MainScene::onNimboCallbackVersionEnded(bool success, rapidjson::Document* result) {
    if (saliendo_) return;
    runSequence(velmorix::kLoadingOut);
    // A failed answer is handed over as well: versionLetsThrough() judges success and content
    // together, and only a true from it opens the lobby.
    if (velmorix::versionLetsThrough(this, success, result))
        goToScreen(velmorix::kLobbyScreen, velmorix::kScreenFadeSeconds);
}

// Ranking

void MainScene::onGameCenterPressed(engine::Ref*) {
    if (saliendo_) return;
    // The ranking also shows the player's own position, which is worked out from the cached
    // record, so it is offered only when there is one.
    if (!velmorix::nb::sharedInstance()->getMe()) {
        ModalAlert::tell("¡Inicia sesión y comprueba los mejores jugadores!", this, nullptr, nullptr);
        return;
    }
    velmorix::publishEvent("Ranking", "Open", 1);
    playButtonSound();
    setActionButtonsEnabled(false);
    // Stands in until onNimboCallbackPosicionEnded() writes the position.
    if (posicionLabel_) posicionLabel_->setString("Espera...");
    runSequence("RankingIn");
    scheduleOnce([this](float) { loadRanking(); }, kEsperaRanking, "MainScene.ranking");
}

// Checks saliendo_ again because the scene may have begun to leave during the wait. The two
// requests are independent and may answer in either order; the position needs its own count
// because the player may be outside the rows fetched.
void MainScene::loadRanking() {
    if (saliendo_) return;
    NimboSDKUser::search(kRankingQuery, kJugadoresRanking, kRankingSort, this,
                         NIMBO_DATA_HANDLER(MainScene::onNimboCallbackRankingEnded));
    NimboSDKUser::count(positionCountQuery(velmorix::nb::sharedInstance()->getMe()), this,
                        NIMBO_LONG_HANDLER(MainScene::onNimboCallbackPosicionEnded));
}

void MainScene::onNimboCallbackPosicionEnded(bool, long count) {
    if (saliendo_ || !posicionLabel_) return;
    // The query counts players with strictly more experience, so 41 of them give position 42, and
    // players with equal experience share a position.
    posicionLabel_->setString("Tu posición:" + std::to_string(count + 1));
}

void MainScene::onNimboCallbackRankingEnded(bool success, rapidjson::Document* users) {
    if (saliendo_) return;
    // The result can be ignored: an answer that is no array leaves the rows untouched, just as a
    // failed request does, and the table then shows what it had before.
    if (success && users) readFilasRanking(*users, &filasRanking_);
    // The table is built on the first answer and reused afterwards. It takes its size from the
    // container, so without a container there is no table, and reloadRanking() does nothing.
    if (!rankingTable_ && tablaContainer_) {
        rankingTable_ = engine::TableView::create(this, tablaContainer_->getContentSize());
        rankingTable_->setDirection(engine::ScrollViewDirection::Vertical);
        rankingTable_->setVerticalFillOrder(engine::TableViewFillOrder::TopDown);
        rankingTable_->setDelegate(this);
        tablaContainer_->addChild(rankingTable_);
    }
    reloadRanking();
    // Comes after the rows are read, since their uids decide which photos to ask for.
    getRankingFotos();
}

void MainScene::reloadRanking() {
    if (rankingTable_) rankingTable_->reloadData();
}

unsigned MainScene::numberOfCells(engine::TableView*) {
    return static_cast<unsigned>(filasRanking_.size());
}

engine::Size MainScene::cellSizeForTable(engine::TableView*) {
    return rankingRowSize_;
}

// Fills a recycled cell, or a new one whose layout is read from file. All texts are written each
// time, because a recycled cell still holds those of another player.
engine::TableViewCell* MainScene::tableCellAtIndex(engine::TableView* table, unsigned idx) {
    engine::TableViewCell* cell = table->dequeueCell();
    if (!cell) {
        cell = engine::TableViewCell::create();
        auto* reader = engine::SceneReader::create(engine::NodeLoaderLibrary::createDefault());
        if (engine::Node* content = reader->readNodeGraphFromFile(kRankingCell)) cell->addChild(content);
    }
    // The index may lie past the rows, and a cell whose layout failed to load has no child;
    // front() on an empty list would be undefined, so such a cell goes back as it is.
    if (idx >= filasRanking_.size() || cell->getChildren().empty()) return cell;
    const FilaRanking& fila = filasRanking_[idx];
    engine::Node* content = cell->getChildren().front();
    engine::Node* jugador = content->getChildByTag(kBloqueJugador);
    // Made anew on each fill, which is how a photo stored since the last reload gets onto the
    // screen.
    if (jugador) velmorix::createProfileThumbnail(jugador->getChildByTag(kTagFoto), fila.uid);
    setLabel(jugador, kTagNickname, fila.nickname);
    setLabel(jugador, kTagLocation, fila.location);
    // The rows arrive sorted by falling experience, so the index gives the place: row 0 shows
    // "1.".
    setLabel(jugador, kTagPosicion, std::to_string(idx + 1) + ".");
    setLabel(content->getChildByTag(kBloqueXp), kTagXp, fila.xp);
    return cell;
}

// Photos of the ranked players (and the player's own) changed since they were last stored.
void MainScene::getRankingFotos() {
    // The player's own uid goes first, then those of the rows; a ranked player is therefore listed
    // twice.
    std::vector<std::string> uids;
    if (const rapidjson::Value* me = velmorix::nb::sharedInstance()->getMe())
        uids.push_back(qjson::lenientText(*me, "uid").value_or(""));
    for (const FilaRanking& fila : filasRanking_) uids.push_back(fila.uid);
    // The uids may be spread over several queries. Each is a search of its own, and all of them
    // answer to the same callback.
    for (const std::string& query : velmorix::avatarQueries(uids))
        NimboSDKData::search(velmorix::kAvatarsCollection, query, 0, "", this,
                             NIMBO_DATA_HANDLER(MainScene::onNimboCallbackRankingFotosEnded));
}

void MainScene::onNimboCallbackRankingFotosEnded(bool success, rapidjson::Document* avatars) {
    if (saliendo_ || !success || !avatars) return;
    velmorix::decodeAvatarPictures(*avatars);
}

void MainScene::mediaPickerDidMadeImage(const std::optional<std::string>& uid,
                                        const std::optional<std::string>& original,
                                        const std::optional<std::string>& resized,
                                        const std::optional<std::string>& thumbnail) {
    // Nothing is redrawn unless the photo was stored. The redraw reloads the whole table, since no
    // map leads from a uid to its row.
    if (!velmorix::storeProfilePhoto(uid, original, resized, thumbnail)) return;
    scheduleOnce([this](float) { reloadRanking(); }, kEsperaFoto, "MainScene.fotos");
}

// Closing the session

void MainScene::onExitPressed(engine::Ref*) {
    if (saliendo_) return;
    playButtonSound();
    // Only the yes has a callback; the other answer gets null, so the session goes on unchanged.
    ModalAlert::ask("¿Deseas cerrar la sesión\ny salir?", this, this,
                    static_cast<engine::CallFunc>(&MainScene::onModalAlertCallbackCerrarSesionSi), nullptr);
}

void MainScene::onModalAlertCallbackCerrarSesionSi() {
    NimboSDKFacebook* facebook = NimboSDKFacebook::sharedFacebook();
    // The Facebook session is closed only if a token shows there is one, and before the logout,
    // whose answer leads on to closing the game.
    if (facebook->getAccessToken()) facebook->closeSessionAndClearTokenInformation();
    ModalAlert::block(this);
    runSequence(velmorix::kLoadingIn);
    // Without a session the logout sends nothing and never answers: there is nothing to close.
    if (NimboSDKUser::getSessionToken().empty()) {
        finishLogout();
        return;
    }
    NimboSDKUser::logoutUser(this, NIMBO_BOOL_HANDLER(MainScene::onNimboCallbackLogoutEnded));
}

// The outcome is not looked at: the local account is forgotten and the game closes even when the
// server refuses the logout.
void MainScene::onNimboCallbackLogoutEnded(bool) {
    if (saliendo_) return;
    finishLogout();
}

void MainScene::finishLogout() {
    runSequence(velmorix::kLoadingOut);
    // Both traces of the player go, the stored account and the cached record, because
    // onPartidasPressed() would sign in again from the one or skip the login because of the other.
    velmorix::forgetStoredAccount(false);
    velmorix::nb::sharedInstance()->removeMe();
    // "…cerrar la sesión y salir": the game closes too, once the loading sequence has ended.
    later(kEsperaCierre, &MainScene::exitApp);
}
