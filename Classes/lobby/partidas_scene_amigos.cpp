// Friends and user search: the friends fetched by their ids, the search by nickname, adding a found
// user or a match opponent and removing a friend (each a write of the player's own "friends"), the
// rows' two sides, and the Facebook and share buttons.
#include "Velmorix.h"
#include "engine/audio.h"
#include "engine/log.h"
#include "lobby/amigos.h"
#include "lobby/lobby_ui.h"
#include "lobby/partidas_scene.h"
#include "nimbo_sdk_facebook.h"
#include "nimbo_sdk_user.h"
#include "qjson/json.h"
#include "rules/quindal.h"
#include "shell/app_delegate.h"
#include "shell/game_settings.h"
#include "shell/modal_alert.h"
#include "shell/nb.h"
#include "shell/online_session.h"

namespace {

// Friends and users are searched without a limit, sort or skip.
constexpr int kSinLimite = 0;
constexpr const char* kSinOrden = "";
// Facebook answers are told a moment later, once the platform's window has gone.
constexpr float kFacebookDelay = 0.1f;
constexpr const char* kFacebookError = "Error de Facebook.\nRevisa tus permisos e inténtalo de nuevo";
constexpr const char* kAnadidoOk = "Se ha añadido el amigo correctamente";
constexpr const char* kAnadidoError = "Se ha producido un error añadiendo el amigo";

void playButtonSound() {
    engine::AudioEngine::getInstance()->playEffect(kButtonSound);
}

// True only on Android, after a failed Facebook session has set the application's mark. Both
// delayed Facebook steps ask this before they call the SDK. Without an application object the
// answer is false.
bool facebookFailedBefore() {
    AppDelegate* app = AppDelegate::sharedApplication();
    return app && app->getErrorFb() && velmorix::IsAndroid();
}

// Each user document of an answer, flattened to a user record.
std::vector<std::unique_ptr<rapidjson::Document>> registrosDe(const rapidjson::Document& answer) {
    std::vector<std::unique_ptr<rapidjson::Document>> out;
    velmorix::nb* cache = velmorix::nb::sharedInstance();
    // GetArray requires an array, so callers check IsArray before they come here.
    for (const rapidjson::Value& user : answer.GetArray()) {
        auto record = std::make_unique<rapidjson::Document>();
        // Each record is parsed into a document of its own and so outlives the answer it came
        // from. One that does not parse to an object is left out, so the result can be shorter
        // than the answer.
        record->Parse(cache->user2data(user).c_str());
        if (record->IsObject()) out.push_back(std::move(record));
    }
    return out;
}

}  // namespace

// The pointers are borrowed, from the session cache or from resultados_. They must not be kept
// across a change of either; code that needs a record for longer copies it into amigo_.
std::vector<const rapidjson::Value*> PartidasScene::shownList() const {
    if (!modoBusqueda_) return velmorix::nb::sharedInstance()->getFriends();
    std::vector<const rapidjson::Value*> out;
    for (const auto& r : resultados_) out.push_back(r.get());
    return out;
}

unsigned PartidasScene::amigosCount() const {
    return static_cast<unsigned>(shownList().size());
}

bool PartidasScene::isFriend(const std::optional<std::string>& uid) const {
    return velmorix::nb::sharedInstance()->getFriend(uid) != nullptr;
}

// Fetching

void PartidasScene::getAmigos() {
    if (saliendo_) return;
    const rapidjson::Value* me = velmorix::nb::sharedInstance()->getMe();
    if (!me) return;
    // No query means the player has no friends to ask for. The chain then goes on at once: the
    // table is refreshed and the matches are fetched, as they would be after an answer.
    if (!lobby::amigosQuery(lobby::idsAmigos(me))) {
        reloadAmigos();
        getPartidas();
        return;
    }
    fetchAmigos(false);
}

// Both ways send the same query and differ in the callback. The first load goes on to the matches
// when it ends; a reload only refreshes the friends and closes the loading animation its button
// started.
void PartidasScene::fetchAmigos(bool reload) {
    const std::optional<std::string> query =
        lobby::amigosQuery(lobby::idsAmigos(velmorix::nb::sharedInstance()->getMe()));
    if (!query) return;
    // The mark is set before the table reloads, so the rows are drawn in their loading state.
    // reloadAmigos clears it when the answer has been dealt with.
    loadingAmigos_ = true;
    if (amigosTable_) amigosTable_->reloadData();
    if (reload)
        NimboSDKUser::search(*query, kSinLimite, kSinOrden, 0, this,
                             NIMBO_DATA_HANDLER(PartidasScene::onNimboCallbackReloadAmigosEnded));
    else
        NimboSDKUser::search(*query, kSinLimite, this,
                             NIMBO_DATA_HANDLER(PartidasScene::onNimboCallbackFriendsEnded));
}

// Only adds to the cache, so callers empty the friends first when the answer is to replace them.
void PartidasScene::refillAmigos(rapidjson::Document* answer) {
    for (const auto& record : registrosDe(*answer)) velmorix::nb::sharedInstance()->addFriend(*record);
}

void PartidasScene::onNimboCallbackFriendsEnded(bool ok, rapidjson::Document* answer) {
    if (saliendo_) return;
    if (ok && answer && answer->IsArray()) {
        // The answer is the whole list: what a visit before kept is replaced.
        velmorix::nb::sharedInstance()->removeAllFriends();
        refillAmigos(answer);
        // The matches are asked for once the friends are in the cache. After a failure they wait
        // for the alert: yes fetches the friends again, no goes on to the matches without them.
        getPartidas();
        getFriendProfileFotos();
    } else {
        runSequence(velmorix::kLoadingOut);
        ModalAlert::ask("Se ha producido un error cargando tus amigos. ¿Quieres reintentarlo?", this, this,
                        ENGINE_CALLFUNC(PartidasScene::onModalAlertCallbackAmigosSi),
                        ENGINE_CALLFUNC(PartidasScene::onModalAlertCallbackAmigosNo));
    }
    // Runs after success and failure alike, since it is what ends the table's loading state.
    reloadAmigos();
}

void PartidasScene::onModalAlertCallbackAmigosSi() {
    getAmigos();
}

void PartidasScene::onModalAlertCallbackAmigosNo() {
    getPartidas();
}

void PartidasScene::onReloadAmigosPressed(engine::Ref* sender) {
    if (saliendo_) return;
    // The retry from the alert comes in with a null sender, which repeats the action without the
    // button sound. The other handlers here use the same convention.
    if (sender) playButtonSound();
    // Tested before the loading animation starts: fetchAmigos would send nothing without friends,
    // and no callback would come to end the animation.
    if (!lobby::amigosQuery(lobby::idsAmigos(velmorix::nb::sharedInstance()->getMe()))) return;
    // Leaving search mode makes shownList give the friends again, which is what the answer will
    // refill.
    modoBusqueda_ = false;
    runSequence(velmorix::kLoadingIn);
    fetchAmigos(true);
}

void PartidasScene::onNimboCallbackReloadAmigosEnded(bool ok, rapidjson::Document* answer) {
    if (saliendo_) return;
    runSequence(velmorix::kLoadingOut);
    velmorix::nb::sharedInstance()->removeAllFriends();
    if (ok && answer && answer->IsArray()) {
        refillAmigos(answer);
        getFriendProfileFotos();
    } else {
        ModalAlert::ask("Se ha producido un error cargando tus amigos. ¿Quieres reintentarlo?", this, this,
                        ENGINE_CALLFUNC(PartidasScene::onModalAlertCallbackReloadAmigosSi), nullptr);
    }
    reloadAmigos();
}

void PartidasScene::onModalAlertCallbackReloadAmigosSi() {
    onReloadAmigosPressed(nullptr);
}

// Searching

void PartidasScene::onBuscarPressed(engine::Ref* sender) {
    if (saliendo_) return;
    if (sender) playButtonSound();
    engine::EditBox* box = getSearchBox();
    std::string texto = box ? box->getText() : "";
    // Trimming comes before the empty test, so a box with only blanks counts as empty and no
    // search is sent.
    velmorix::trim(texto);
    if (texto.empty()) {
        ModalAlert::tell("Introduzca el nombre o correo electrónico para buscar", this, nullptr, nullptr);
        return;
    }
    // What was typed is searched for as it is; only the ends' blanks are dropped.
    buscado_ = texto;
    buscar();
}

void PartidasScene::buscar() {
    velmorix::nb* cache = velmorix::nb::sharedInstance();
    // The player and the present friends are left out of the search, so that the results are
    // people who can be added. For player a with friends b and c, the excluded list is a, b, c.
    std::vector<std::string> excluidos = lobby::uidsDe(cache->getFriends());
    if (auto uid = lobby::uidDe(cache->getMe())) excluidos.insert(excluidos.begin(), *uid);
    modoBusqueda_ = true;
    if (engine::ControlButton* b = getButton("cancelSearchButton")) b->setVisible(true);
    runSequence(velmorix::kLoadingIn);
    NimboSDKUser::search(lobby::busquedaQuery(buscado_, excluidos), kSinLimite, this,
                         NIMBO_DATA_HANDLER(PartidasScene::onNimboCallbackSearchUsersEnded));
}

void PartidasScene::onNimboCallbackSearchUsersEnded(bool ok, rapidjson::Document* answer) {
    if (saliendo_) return;
    runSequence(velmorix::kLoadingOut);
    if (ok && answer && answer->IsArray()) {
        // The old records are destroyed here, and with them the pointers shownList gave out
        // before. The table is reloaded right after. A failed search keeps the earlier results.
        resultados_ = registrosDe(*answer);
    } else {
        ModalAlert::ask("Se ha producido un error en la búsqueda. ¿Quieres reintentarlo?", this, this,
                        ENGINE_CALLFUNC(PartidasScene::onModalAlertCallbackBuscarSi), nullptr);
    }
    reloadAmigos();
}

void PartidasScene::onModalAlertCallbackBuscarSi() {
    // The retry goes through the button's handler and reads the box again, so a text changed in
    // the meantime is what gets searched.
    onBuscarPressed(nullptr);
}

void PartidasScene::onCancelAddFriendPressed(engine::Ref* sender) {
    if (saliendo_) return;
    if (sender) playButtonSound();
    // Only the mode changes. The results stay in memory but are no longer what shownList gives, so
    // the table goes back to the friends.
    modoBusqueda_ = false;
    if (engine::ControlButton* b = getButton("cancelSearchButton")) b->setVisible(false);
    reloadAmigos();
}

// The table

void PartidasScene::allRowsToFront() {
    if (!amigosTable_) return;
    const unsigned n = numberOfCells(amigosTable_);
    for (unsigned i = 0; i < n; ++i) {
        engine::TableViewCell* cell = amigosTable_->cellAtIndex(i);
        // A row may have no cell at the moment, or a cell still without content; both are skipped.
        // The first child of a cell is the content that holds the two sides.
        if (!cell || cell->getChildren().empty()) continue;
        engine::Node* content = cell->getChildren().front();
        if (engine::Node* frente = amigoFrente(content)) frente->setVisible(true);
        if (engine::Node* dorso = amigoDorso(content)) dorso->setVisible(false);
    }
}

// The common end of fetching, searching, adding and removing: it ends the loading state, chooses
// the selected record and redraws the table. Change the cache or the mode before calling it,
// because it reads both.
void PartidasScene::reloadAmigos() {
    loadingAmigos_ = false;
    const std::vector<const rapidjson::Value*> lista = shownList();
    if (!modoBusqueda_)
        if (engine::ControlButton* b = getButton("cancelSearchButton")) b->setVisible(false);
    if (lista.empty()) {
        // A null record makes the add and remove handlers return at once, so they cannot act on
        // somebody who is no longer listed.
        amigo_.SetNull();
        reloadPartidas();
    } else {
        allRowsToFront();
        // Until a row is tapped, the last one counts as selected: with three rows that is index 2.
        // The record is copied because the list only lends it.
        amigo_.CopyFrom(*lista.back(), amigo_.GetAllocator());
    }
    if (amigosTable_) amigosTable_->reloadData();
}

void PartidasScene::amigoTocado(engine::TableViewCell* cell) {
    const std::vector<const rapidjson::Value*> lista = shownList();
    const unsigned idx = cell->getIdx();
    // The cell's index is checked against the present list, which may have become shorter since
    // the cell was drawn.
    if (idx >= lista.size() || cell->getChildren().empty()) return;
    // All rows are turned to the front first, so that just the tapped one shows its back. amigo_
    // is set to the same row, and the buttons on that back act on it.
    allRowsToFront();
    amigo_.CopyFrom(*lista[idx], amigo_.GetAllocator());
    mostrarDorso(cell->getChildren().front(), *lista[idx]);
}

// Adding and removing

void PartidasScene::actualizarAmigos(const std::vector<std::string>& ids, NimboProfileHandler handler) {
    // The ids are the whole list of friends, not a change to it: adding sends the present ones
    // plus one, removing sends them without one. An id left out here stops being a friend.
    rapidjson::Document doc = lobby::documentoAmigos(ids);
    NimboSDKUser::updateUser(&doc, false, this, handler);
}

void PartidasScene::onAddFriendPressed(engine::Ref* sender) {
    if (saliendo_ || !amigo_.IsObject()) return;
    if (sender) playButtonSound();
    const std::optional<std::string> uid = qjson::lenientText(amigo_, "uid");
    // A record without a uid cannot be written, and a present friend would appear twice in the
    // list.
    if (!uid || isFriend(uid)) return;
    std::vector<std::string> ids = lobby::uidsDe(velmorix::nb::sharedInstance()->getFriends());
    // With friends a and b and the selected user c, the list sent is a, b, c. The cache still
    // holds a and b until the answer arrives.
    ids.push_back(*uid);
    runSequence(velmorix::kLoadingIn);
    actualizarAmigos(ids, NIMBO_PROFILE_HANDLER(PartidasScene::onNimboCallbackAddFriendEnded));
}

void PartidasScene::onNimboCallbackAddFriendEnded(bool ok, TNBUserProfile*) {
    if (saliendo_) return;
    runSequence(velmorix::kLoadingOut);
    if (ok && amigo_.IsObject()) {
        // The cache follows the server: the friend is added only once the write has succeeded, so
        // a failure has nothing to undo.
        velmorix::nb::sharedInstance()->addFriend(amigo_);
        ModalAlert::tell(kAnadidoOk, this, nullptr, nullptr);
    } else {
        ModalAlert::tell(kAnadidoError, this, nullptr, nullptr);
    }
    // The search ends whether or not the write worked. The mode is changed before reloadAmigos, so
    // the table shows the friends and the cancel button is hidden.
    modoBusqueda_ = false;
    reloadAmigos();
    if (engine::EditBox* box = getSearchBox()) box->setText("");
    getFriendProfileFotos();
}

void PartidasScene::onRemoveFriendPressed(engine::Ref* sender) {
    if (saliendo_ || !amigo_.IsObject()) return;
    if (sender) playButtonSound();
    const std::optional<std::string> uid = qjson::lenientText(amigo_, "uid");
    const std::vector<std::string> todos = lobby::uidsDe(velmorix::nb::sharedInstance()->getFriends());
    std::vector<std::string> ids;
    // A missing uid differs from every id, so nothing is filtered out in that case and the size
    // test below stops the write.
    for (const std::string& id : todos)
        if (id != uid) ids.push_back(id);
    // Equal sizes mean that the selected user is not among the friends. From a, b, c, removing b
    // leaves two of three and is sent; removing x leaves three and ends here.
    if (ids.size() == todos.size()) return;
    runSequence(velmorix::kLoadingIn);
    actualizarAmigos(ids, NIMBO_PROFILE_HANDLER(PartidasScene::onNimboCallbackRemoveFriendEnded));
}

void PartidasScene::onNimboCallbackRemoveFriendEnded(bool ok, TNBUserProfile*) {
    if (saliendo_) return;
    runSequence(velmorix::kLoadingOut);
    if (!ok) {
        ModalAlert::tell("Se ha producido un error eliminando el amigo", this, nullptr, nullptr);
        return;
    }
    // The uid is read before reloadAmigos, which puts another record, or null, in amigo_. The
    // cache is changed first because the reload draws from it.
    velmorix::nb::sharedInstance()->removeFriend(qjson::lenientText(amigo_, "uid"));
    reloadAmigos();
    ModalAlert::tell("Se ha eliminado el amigo correctamente", this, nullptr, nullptr);
}

void PartidasScene::onAddFriendFromGamePressed(engine::Ref* sender) {
    if (saliendo_ || !selected_.IsObject()) return;
    playButtonSound();
    auto* node = dynamic_cast<engine::Node*>(sender);
    // The button's tag is the color's index in the match. A sender that is not a node gives -1,
    // and the range is checked before the tag indexes the table of color names.
    const int color = node ? node->getTag() : -1;
    if (color < 0 || color >= quindal::kColorCount) return;
    const rapidjson::Value* entry = lobby::entrada(selected_, quindal::kColorNames[color]);
    // A color without an entry leaves the uid empty, and the handler ends there just as for
    // someone who is already a friend.
    const std::optional<std::string> uid = entry ? qjson::lenientText(*entry, "uid") : std::nullopt;
    if (!uid || isFriend(uid)) return;
    // The entry belongs to the selected match, so it is copied to be still there when the answer
    // comes.
    amigo_.CopyFrom(*entry, amigo_.GetAllocator());
    std::vector<std::string> ids = lobby::uidsDe(velmorix::nb::sharedInstance()->getFriends());
    ids.push_back(*uid);
    // This path uses the save animation, and its callback must end it with "SaveOut" instead of
    // the loading sequence used by the friends table.
    runSequence("SaveIn");
    actualizarAmigos(ids, NIMBO_PROFILE_HANDLER(PartidasScene::onNimboCallbackAddFriendFromGameEnded));
}

void PartidasScene::onNimboCallbackAddFriendFromGameEnded(bool ok, TNBUserProfile*) {
    if (saliendo_) return;
    runSequence("SaveOut");
    if (ok && amigo_.IsObject()) {
        // A friend is kept as a user record: what the match entry adds ("status") stays out.
        rapidjson::Document record;
        // The member is removed from a copy, so amigo_ keeps the entry as the match gave it.
        record.CopyFrom(amigo_, record.GetAllocator());
        record.RemoveMember("status");
        velmorix::nb::sharedInstance()->addFriend(record);
        // The buttons are set again after the friend is in the cache.
        setAddFriendButtons();
        ModalAlert::tell(kAnadidoOk, this, nullptr, nullptr);
    } else {
        ModalAlert::tell(kAnadidoError, this, nullptr, nullptr);
    }
    reloadAmigos();
    getFriendProfileFotos();
}

// Facebook and sharing

void PartidasScene::showFacebookError() {
    // The scene may be gone, or on its way out, when the delay ends. The weak reference covers the
    // first case and the leaving mark the second; the other delayed calls here do the same.
    engine::WeakRef<PartidasScene> self(this);
    scheduleOnce(
        [self](float) {
            if (PartidasScene* s = self.get(); s && !s->saliendo_)
                ModalAlert::tell(kFacebookError, s, nullptr, nullptr);
        },
        kFacebookDelay, "PartidasScene.facebookError");
}

void PartidasScene::onFbPressed(engine::Ref* sender) {
    if (saliendo_) return;
    if (sender) playButtonSound();
    ModalAlert::ask("¿Quieres conectar con Facebook?", this, this,
                    ENGINE_CALLFUNC(PartidasScene::onModalAlertCallbackFacebookSi), nullptr);
}

void PartidasScene::onModalAlertCallbackFacebookSi() {
    engine::WeakRef<PartidasScene> self(this);
    scheduleOnce(
        [self](float) {
            PartidasScene* s = self.get();
            if (!s || s->saliendo_) return;
            // Tested inside the delayed call, so the error alert also waits until the question's
            // own alert has had time to close.
            if (facebookFailedBefore()) {
                ModalAlert::tell(kFacebookError, s, nullptr, nullptr);
                return;
            }
            NimboSDKFacebook::sharedFacebook()->openSessionWithReadPermissions(
                {}, s, NIMBO_FACEBOOK_SESSION_HANDLER(PartidasScene::onFacebookSessionOpened));
        },
        kFacebookDelay, "PartidasScene.facebook");
}

void PartidasScene::onFacebookSessionOpened(bool ok, bool, const char* error) {
    if (saliendo_) return;
    AppDelegate* app = AppDelegate::sharedApplication();
    if (ok) {
        if (app) app->setErrorFb(false);
        // Once connected, the connect button gives its place to the share button.
        if (engine::ControlButton* b = getButton("facebookButton")) b->setVisible(false);
        if (engine::ControlButton* b = getButton("redesButton")) b->setVisible(true);
        return;
    }
    ENGINE_LOG("PartidasScene: Facebook session failed: %s", error ? error : "");
    if (app) app->setErrorFb(true);
    showFacebookError();
}

void PartidasScene::onRedesPressed(engine::Ref* sender) {
    if (saliendo_) return;
    if (sender) playButtonSound();
    // The system's share sheet is preferred where it exists. The Facebook question is only reached
    // on iOS before version 6.
    if (velmorix::IsAndroid() || velmorix::IsIOS6orGreater()) {
        velmorix::nativeShare();
        return;
    }
    ModalAlert::ask("¿Quieres compartir el Quindál en Facebook con tus amigos?", this, this,
                    ENGINE_CALLFUNC(PartidasScene::onModalAlertCallbackCompartirSi), nullptr);
}

void PartidasScene::onModalAlertCallbackCompartirSi() {
    engine::WeakRef<PartidasScene> self(this);
    scheduleOnce(
        [self](float) {
            PartidasScene* s = self.get();
            if (!s || s->saliendo_) return;
            if (facebookFailedBefore()) {
                ModalAlert::tell(kFacebookError, s, nullptr, nullptr);
                return;
            }
            // Posting needs a permission of its own, so it is requested first; the share dialog
            // opens from onFacebookPublishGranted.
            NimboSDKFacebook::sharedFacebook()->reauthorizeSessionWithPublishPermissions(
                {"publish_actions"}, s,
                NIMBO_FACEBOOK_SESSION_HANDLER(PartidasScene::onFacebookPublishGranted));
        },
        kFacebookDelay, "PartidasScene.compartir");
}

void PartidasScene::onFacebookPublishGranted(bool ok, bool, const char*) {
    if (saliendo_) return;
    if (!ok) {
        showFacebookError();
        return;
    }
    AppDelegate* app = AppDelegate::sharedApplication();
    // Without an application object the default settings are used, so the parameters can still be
    // put together. A player without a nickname likewise gives an empty name.
    const velmorix::GameSettings settings = app ? app->getSettings() : velmorix::GameSettings{};
    const rapidjson::Value* me = velmorix::nb::sharedInstance()->getMe();
    const std::string nick = me ? qjson::lenientText(*me, "nickname").value_or("") : "";
    rapidjson::Document params(rapidjson::kObjectType);
    auto& a = params.GetAllocator();
    // Key and value are copied into the document's allocator. That matters for values such as the
    // description, a temporary string that is gone as soon as the call returns.
    auto put = [&](const char* key, const std::string& value) {
        params.AddMember(rapidjson::Value(key, a), rapidjson::Value(value.c_str(), a), a);
    };
    put("app_id", settings.facebookAppId);
    put("description", nick + " está jugando al Quindál. ¡Descubre cómo!");
    put("link", settings.webPageUrl);
    // Here the platform's own share sheet is not available.
    put("picture", settings.sharePictureUrl);
    NimboSDKFacebook::sharedFacebook()->dialog(
        "feed", &params, this, NIMBO_FACEBOOK_GRAPH_HANDLER(PartidasScene::onFacebookFeedEnded));
}

void PartidasScene::onFacebookFeedEnded(rapidjson::Document* answer) {
    if (saliendo_) return;
    if (answer && answer->IsObject())
        for (const char* key : {"cancel", "cancelled", "error"})
            if (answer->HasMember(key)) return;
    // The thanks wait for the same short delay as the errors, so the alert does not come up under
    // the closing dialog.
    engine::WeakRef<PartidasScene> self(this);
    scheduleOnce(
        [self](float) {
            if (PartidasScene* s = self.get(); s && !s->saliendo_)
                ModalAlert::tell("¡Gracias!.\nHas compartido el Quindál en Facebook", s, nullptr, nullptr);
        },
        kFacebookDelay, "PartidasScene.gracias");
}
