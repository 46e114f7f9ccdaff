/*
 * Runs the lobby's friends table and the searches and profile updates behind it. A friends fetch
 * or user search goes to NimboSDKUser; its callback drops the answer once the frame is leaving,
 * otherwise stores the records in the shared cache or in resultados_ and ends in reloadAmigos,
 * which redraws the table. modoBusqueda_ decides which of those two lists shownList gives, and
 * rows, touches and hit tests index that list. amigo_ holds a copy of the selected record, on
 * which the add and remove buttons act; they change the cache only after the server has accepted
 * the new id list.
 */
#include "lobby/amigos_panel.h"

#include "Velmorix.h"
#include "engine/audio.h"
#include "engine/control_button.h"
#include "engine/label.h"
#include "lobby/amigos.h"
#include "lobby/lobby_ui.h"
#include "lobby/partidas.h"
#include "nimbo_sdk_user.h"
#include "qjson/json.h"
#include "rules/quindal.h"
#include "shell/modal_alert.h"
#include "shell/nb.h"
#include "shell/online_session.h"
#include "shell/profile_thumbnail.h"

namespace lobby {

namespace {

constexpr const char* kAmigoCell = "AmigoCell";
// Friends and users are searched without a limit, sort or skip.
constexpr int kSinLimite = 0;
constexpr const char* kSinOrden = "";
constexpr const char* kAnadidoOk = "Se ha añadido el amigo correctamente";
constexpr const char* kAnadidoError = "Se ha producido un error añadiendo el amigo";
// A friends row's view (as a match row) holds the front (photo, nickname, location) and the back
// (remove and add buttons, experience, coins, nickname).
constexpr int kTagAmigoFrente = 1;
constexpr int kTagAmigoDorso = 2;
// Tags repeat because each is looked up under its own parent: 1 is the photo on the front and the
// remove button on the back.
constexpr int kTagFoto = 1;
constexpr int kTagNombre = 2;
constexpr int kTagLugar = 3;
constexpr int kTagQuitar = 1;
constexpr int kTagAnadir = 2;
constexpr int kTagXp = 4;
constexpr int kTagMonedasIcono = 5;
constexpr int kTagMonedas = 6;
constexpr int kTagNombreDorso = 7;
constexpr float kAnchoAmigo = 95;
constexpr float kAnchoDorso = 40;
constexpr float kAnchoNombreDorso = 100;

void playButtonSound() {
    engine::AudioEngine::getInstance()->playEffect(kButtonSound);
}

// Gives null for a missing parent, a missing child or a child that is not a label, so callers test
// only the result.
engine::Label* labelIn(engine::Node* parent, int tag) {
    return parent ? dynamic_cast<engine::Label*>(parent->getChildByTag(tag)) : nullptr;
}

// Each user document of an answer, flattened to a user record.
std::vector<std::unique_ptr<rapidjson::Document>> registrosDe(velmorix::nb& cache,
                                                              const rapidjson::Document& answer) {
    // Callers must have checked that the answer is an array, which GetArray requires. Each record
    // is held by its own unique_ptr, so its address stays the same while the vector grows or is
    // moved.
    std::vector<std::unique_ptr<rapidjson::Document>> out;
    for (const rapidjson::Value& user : answer.GetArray()) {
        auto record = std::make_unique<rapidjson::Document>();
        record->Parse(cache.user2data(user).c_str());
        // A user whose flattened text does not parse to an object is left out, so the list can be
        // shorter than the answer.
        if (record->IsObject()) out.push_back(std::move(record));
    }
    return out;
}

}  // namespace

engine::BindResult AmigosPanel::bind(const std::string& name, engine::Node* node) {
    return engine::MemberMatch(name, node)
        .bind("amigosContainer", container_)
        .bind("searchBox", searchBox_)
        .result();
}

// The row size is set before the table exists because the table asks this panel for it, and
// loading_ before the first reload so that the empty row says that friends are loading.
void AmigosPanel::build() {
    rowSize_ = lobbyui::rowSizeOf(kAmigoCell);
    table_ = lobbyui::tableIn(container_, this, this);
    loading_ = true;
    if (table_) table_->reloadData();
}

// Takes the panel out of the table, which from then on neither asks it for rows nor reports
// touches to it. With searchBox_ null, setSearchBoxEnabled does nothing.
void AmigosPanel::detach() {
    if (table_) {
        table_->setDataSource(nullptr);
        table_->setDelegate(nullptr);
    }
    searchBox_ = nullptr;
}

// The pointers are borrowed from the cache or from resultados_ and hold only until that list
// changes, so callers ask again each time instead of keeping them.
std::vector<const rapidjson::Value*> AmigosPanel::shownList() const {
    if (!modoBusqueda_) return frame_.cache().getFriends();
    std::vector<const rapidjson::Value*> out;
    for (const auto& r : resultados_) out.push_back(r.get());
    return out;
}

unsigned AmigosPanel::amigosCount() const {
    return static_cast<unsigned>(shownList().size());
}

bool AmigosPanel::isFriend(const std::optional<std::string>& uid) const {
    return frame_.cache().getFriend(uid) != nullptr;
}

// Fetching

void AmigosPanel::getAmigos() {
    if (frame_.leaving()) return;
    const rapidjson::Value* me = frame_.cache().getMe();
    if (!me) return;
    // With no usable friend id there is nothing to search for: the empty list is shown at once and
    // the match fetch, which otherwise follows the friends' answer, is started from here.
    if (!amigosQuery(idsAmigos(me))) {
        reloadAmigos();
        if (frame_.fetchPartidas) frame_.fetchPartidas();
        return;
    }
    fetchAmigos(false);
}

// Shared by the first fetch and the reload, which differ in the callback: the first one goes on to
// fetch the matches, the reload does not. The query is built again here from the current record,
// and without usable ids nothing is sent.
void AmigosPanel::fetchAmigos(bool reload) {
    const std::optional<std::string> query = amigosQuery(idsAmigos(frame_.cache().getMe()));
    if (!query) return;
    // The loading text shows only if the list is empty; friends already in the cache stay visible
    // during the fetch.
    loading_ = true;
    if (table_) table_->reloadData();
    if (reload)
        NimboSDKUser::search(*query, kSinLimite, kSinOrden, 0, this,
                             NIMBO_DATA_HANDLER(AmigosPanel::onNimboCallbackReloadAmigosEnded));
    else
        NimboSDKUser::search(*query, kSinLimite, this,
                             NIMBO_DATA_HANDLER(AmigosPanel::onNimboCallbackFriendsEnded));
}

// Only adds, so the callers empty the cache's friends first; otherwise friends dropped from the
// profile would stay. The answer must be an array.
void AmigosPanel::refillAmigos(rapidjson::Document* answer) {
    for (const auto& record : registrosDe(frame_.cache(), *answer)) frame_.cache().addFriend(*record);
}

void AmigosPanel::onNimboCallbackFriendsEnded(bool ok, rapidjson::Document* answer) {
    if (frame_.leaving()) return;
    if (ok && answer && answer->IsArray()) {
        // The answer is the whole list: what a visit before kept is replaced.
        frame_.cache().removeAllFriends();
        refillAmigos(answer);
        // Started only once the friends are in the cache. On failure it waits for the alert: a
        // retry comes back here through getAmigos, and a refusal starts the matches itself.
        if (frame_.fetchPartidas) frame_.fetchPartidas();
        if (links.getFriendProfileFotos) links.getFriendProfileFotos();
    } else {
        frame_.runSequence(velmorix::kLoadingOut);
        ModalAlert::ask("Se ha producido un error cargando tus amigos. ¿Quieres reintentarlo?",
                        &frame_.screen(), this, ENGINE_CALLFUNC(AmigosPanel::onModalAlertCallbackAmigosSi),
                        ENGINE_CALLFUNC(AmigosPanel::onModalAlertCallbackAmigosNo));
    }
    // Runs after success and failure alike, since it also ends the loading state set by
    // fetchAmigos.
    reloadAmigos();
}

void AmigosPanel::onModalAlertCallbackAmigosSi() {
    getAmigos();
}

// Refusing the retry gives up the friends only; the matches are still fetched.
void AmigosPanel::onModalAlertCallbackAmigosNo() {
    if (frame_.fetchPartidas) frame_.fetchPartidas();
}

void AmigosPanel::onReloadAmigosPressed(engine::Ref* sender) {
    if (frame_.leaving()) return;
    // The retry alert calls this with a null sender, which skips the click sound.
    if (sender) playButtonSound();
    // Tested before the loading sequence starts: without a query fetchAmigos would send nothing,
    // and no callback would come to end the sequence.
    if (!amigosQuery(idsAmigos(frame_.cache().getMe()))) return;
    // Left before the fetch so that the answer is shown as the friends list and not hidden behind
    // old search results.
    modoBusqueda_ = false;
    frame_.runSequence(velmorix::kLoadingIn);
    fetchAmigos(true);
}

void AmigosPanel::onNimboCallbackReloadAmigosEnded(bool ok, rapidjson::Document* answer) {
    if (frame_.leaving()) return;
    // Ends the sequence that onReloadAmigosPressed started, whatever the answer was.
    frame_.runSequence(velmorix::kLoadingOut);
    frame_.cache().removeAllFriends();
    if (ok && answer && answer->IsArray()) {
        refillAmigos(answer);
        if (links.getFriendProfileFotos) links.getFriendProfileFotos();
    } else {
        ModalAlert::ask("Se ha producido un error cargando tus amigos. ¿Quieres reintentarlo?",
                        &frame_.screen(), this,
                        ENGINE_CALLFUNC(AmigosPanel::onModalAlertCallbackReloadAmigosSi), nullptr);
    }
    reloadAmigos();
}

void AmigosPanel::onModalAlertCallbackReloadAmigosSi() {
    onReloadAmigosPressed(nullptr);
}

// Searching

void AmigosPanel::onBuscarPressed(engine::Ref* sender) {
    if (frame_.leaving()) return;
    if (sender) playButtonSound();
    engine::EditBox* box = getSearchBox();
    // A missing box reads as empty text and ends in the same message as a blank one.
    std::string texto = box ? box->getText() : "";
    velmorix::trim(texto);
    if (texto.empty()) {
        frame_.tell("Introduzca el nombre o correo electrónico para buscar");
        return;
    }
    // What was typed is searched for as it is; only the ends' blanks are dropped.
    buscado_ = texto;
    // Reached only with text in buscado_, since an empty pattern would match every nickname.
    buscar();
}

void AmigosPanel::buscar() {
    velmorix::nb& cache = frame_.cache();
    // The player and the current friends are excluded by the query itself, so the results hold
    // only users who can still be added.
    std::vector<std::string> excluidos = uidsDe(cache.getFriends());
    if (auto uid = uidDe(cache.getMe())) excluidos.insert(excluidos.begin(), *uid);
    modoBusqueda_ = true;
    // The button stays until the mode ends: reloadAmigos hides it whenever the panel is not
    // searching.
    frame_.setButtonVisible("cancelSearchButton", true);
    frame_.runSequence(velmorix::kLoadingIn);
    NimboSDKUser::search(busquedaQuery(buscado_, excluidos), kSinLimite, this,
                         NIMBO_DATA_HANDLER(AmigosPanel::onNimboCallbackSearchUsersEnded));
}

void AmigosPanel::onNimboCallbackSearchUsersEnded(bool ok, rapidjson::Document* answer) {
    if (frame_.leaving()) return;
    frame_.runSequence(velmorix::kLoadingOut);
    if (ok && answer && answer->IsArray()) {
        // Replaces the earlier results and frees them, so pointers taken from shownList before
        // this line are no longer valid. On failure the earlier results stay and are shown again.
        resultados_ = registrosDe(frame_.cache(), *answer);
    } else {
        ModalAlert::ask("Se ha producido un error en la búsqueda. ¿Quieres reintentarlo?", &frame_.screen(),
                        this, ENGINE_CALLFUNC(AmigosPanel::onModalAlertCallbackBuscarSi), nullptr);
    }
    reloadAmigos();
}

void AmigosPanel::onModalAlertCallbackBuscarSi() {
    // A retry reads the search box again, so text edited since the failure is what gets searched.
    onBuscarPressed(nullptr);
}

void AmigosPanel::onCancelAddFriendPressed(engine::Ref* sender) {
    if (frame_.leaving()) return;
    if (sender) playButtonSound();
    // Must come before reloadAmigos, which picks its list by this flag. The results stay in
    // resultados_, unused until the next search replaces them.
    modoBusqueda_ = false;
    frame_.setButtonVisible("cancelSearchButton", false);
    reloadAmigos();
}

// The table

unsigned AmigosPanel::numberOfCells(engine::TableView*) {
    const unsigned n = amigosCount();
    // An empty list still has one row, which carries the message that fillRow writes.
    return n ? n : 1;
}

engine::Size AmigosPanel::cellSizeForTable(engine::TableView*) {
    return rowSize_;
}

engine::TableViewCell* AmigosPanel::tableCellAtIndex(engine::TableView* table, unsigned idx) {
    // Set when the cell is newly made rather than reused. Only then are the handlers attached, as
    // a reused cell already carries them.
    bool nuevo = false;
    engine::TableViewCell* cell = lobbyui::cellFrom(table, kAmigoCell, &nuevo);
    if (cell->getChildren().empty()) return cell;
    engine::Node* content = cell->getChildren().front();
    content->setContentSize(rowSize_);
    // A new row's back starts hidden; its buttons lead here.
    if (engine::Node* dorso = nuevo ? amigoDorso(content) : nullptr) {
        dorso->setVisible(false);
        const struct {
            int tag;
            engine::CallFuncO handler;
        } botones[] = {{kTagQuitar, ENGINE_CALLFUNCO(AmigosPanel::onRemoveFriendPressed)},
                       {kTagAnadir, ENGINE_CALLFUNCO(AmigosPanel::onAddFriendPressed)}};
        for (const auto& b : botones)
            if (auto* button = dynamic_cast<engine::ControlButton*>(dorso->getChildByTag(b.tag)))
                button->addTargetWithActionForControlEvents(this, b.handler,
                                                            engine::kControlEventTouchUpInside);
    }
    // Runs for new and reused cells alike, because a reused one still shows the record and side of
    // its former row.
    fillRow(content, idx);
    return cell;
}

void AmigosPanel::cellTouched(engine::TableView*, engine::TableViewCell* cell) {
    if (frame_.leaving() || !cell) return;
    const std::vector<const rapidjson::Value*> lista = shownList();
    const unsigned idx = cell->getIdx();
    // Also stops a touch on the message row: its index is 0 and the list's size is 0.
    if (idx >= lista.size() || cell->getChildren().empty()) return;
    // All rows are turned back first, so that only the touched one shows its back.
    allRowsToFront();
    // A copy, so the selection survives when the cache or the results are replaced.
    amigo_.CopyFrom(*lista[idx], amigo_.GetAllocator());
    mostrarDorso(cell->getChildren().front(), *lista[idx]);
}

// Passes null through at every step, so callers can chain the lookups and test only the end
// result.
engine::Node* AmigosPanel::amigoFrente(engine::Node* content) {
    engine::Node* vista = content ? content->getChildByTag(lobbyui::kTagVista) : nullptr;
    return vista ? vista->getChildByTag(kTagAmigoFrente) : nullptr;
}

engine::Node* AmigosPanel::amigoDorso(engine::Node* content) {
    engine::Node* vista = content ? content->getChildByTag(lobbyui::kTagVista) : nullptr;
    return vista ? vista->getChildByTag(kTagAmigoDorso) : nullptr;
}

engine::Node* AmigosPanel::amigoFoto(engine::Node* content) {
    engine::Node* frente = amigoFrente(content);
    return frente ? frente->getChildByTag(kTagFoto) : nullptr;
}

// Finds the record whose photo lies under a world point. Rows that have no cell at the moment are
// skipped, and the pointer returned is borrowed from shownList.
const rapidjson::Value* AmigosPanel::recordAt(const engine::Vec2& world) const {
    if (!table_) return nullptr;
    const std::vector<const rapidjson::Value*> amigos = shownList();
    for (unsigned i = 0; i < amigos.size(); ++i) {
        engine::TableViewCell* cell = table_->cellAtIndex(i);
        if (!cell || cell->getChildren().empty()) continue;
        if (lobbyui::contains(amigoFoto(cell->getChildren().front()), world)) return amigos[i];
    }
    return nullptr;
}

void AmigosPanel::setSearchBoxEnabled(bool on) {
    if (auto* box = dynamic_cast<engine::Control*>(searchBox_)) box->setEnabled(on);
}

// Locks or unlocks the table, the search box and the two buttons on each row's back. The buttons
// are reached through the cells that exist now; rows without one are passed over.
void AmigosPanel::setEnabled(bool on) {
    if (table_) table_->setTouchEnabled(on);
    setSearchBoxEnabled(on);
    if (!table_) return;
    const unsigned n = numberOfCells(table_);
    for (unsigned i = 0; i < n; ++i) {
        engine::TableViewCell* cell = table_->cellAtIndex(i);
        engine::Node* dorso =
            cell && !cell->getChildren().empty() ? amigoDorso(cell->getChildren().front()) : nullptr;
        if (!dorso) continue;
        for (int tag : {kTagQuitar, kTagAnadir})
            if (auto* b = dynamic_cast<engine::ControlButton*>(dorso->getChildByTag(tag))) b->setEnabled(on);
    }
}

// Changes only which side is visible and leaves amigo_ alone, so a later fillRow turns the
// selected row to its back again.
void AmigosPanel::allRowsToFront() {
    if (!table_) return;
    const unsigned n = numberOfCells(table_);
    for (unsigned i = 0; i < n; ++i) {
        engine::TableViewCell* cell = table_->cellAtIndex(i);
        if (!cell || cell->getChildren().empty()) continue;
        engine::Node* content = cell->getChildren().front();
        if (engine::Node* frente = amigoFrente(content)) frente->setVisible(true);
        if (engine::Node* dorso = amigoDorso(content)) dorso->setVisible(false);
    }
}

// Brings the panel in line with the list now shown: ends the loading state, picks a selection and
// redraws. It overwrites amigo_, so whoever still needs the old selection must use it before
// calling this.
void AmigosPanel::reloadAmigos() {
    loading_ = false;
    const std::vector<const rapidjson::Value*> lista = shownList();
    if (!modoBusqueda_) frame_.setButtonVisible("cancelSearchButton", false);
    if (lista.empty()) {
        // Without a selection the add and remove handlers return at once, as they ask for an
        // object.
        amigo_.SetNull();
        if (links.reloadPartidas) links.reloadPartidas();
    } else {
        allRowsToFront();
        // The last record becomes the selection. With friends a, b and c, amigo_ is now c, and
        // fillRow shows row 2 with its back.
        amigo_.CopyFrom(*lista.back(), amigo_.GetAllocator());
    }
    // Comes last because filling the rows reads loading_, the list and amigo_.
    if (table_) table_->reloadData();
}

// A row: the empty text, or a record with its front and, when it is the selected record, its back.
void AmigosPanel::fillRow(engine::Node* content, unsigned idx) {
    const std::vector<const rapidjson::Value*> lista = shownList();
    engine::Node* vacio = content->getChildByTag(lobbyui::kTagVacio);
    engine::Node* vista = content->getChildByTag(lobbyui::kTagVista);
    if (vacio) vacio->setVisible(lista.empty());
    if (vista) vista->setVisible(!lista.empty());
    if (lista.empty()) {
        if (auto* label = dynamic_cast<engine::Label*>(vacio)) {
            // An empty search is reported ahead of the loading state; the loading text is for the
            // friends list only.
            label->setString(modoBusqueda_ ? "0 resultados" : loading_ ? "Cargando amigos..." : "Sin amigos");
            lobbyui::adaptSize(label, 1);
        }
        return;
    }
    engine::Node* frente = amigoFrente(content);
    engine::Node* dorso = amigoDorso(content);
    // The index is checked again because the list may be shorter than when the table counted its
    // rows.
    if (!frente || !dorso || idx >= lista.size()) return;
    const rapidjson::Value& record = *lista[idx];
    const std::optional<std::string> uid = qjson::lenientText(record, "uid");
    // The uid must be present: two records without one would otherwise compare equal, and a row
    // would be taken for the selection by mistake.
    const bool atras = amigo_.IsObject() && uid && qjson::lenientText(amigo_, "uid") == uid;
    if (atras) {
        mostrarDorso(content, record);
    } else {
        // Both sides are set explicitly, since a reused cell may have been left showing its back.
        frente->setVisible(true);
        dorso->setVisible(false);
    }
    // The front is filled even while the back shows, so allRowsToFront can uncover it without
    // filling it again.
    if (engine::Node* foto = frente->getChildByTag(kTagFoto))
        velmorix::createProfileThumbnail(foto, uid.value_or(""));
    if (engine::Label* nombre = labelIn(frente, kTagNombre)) {
        nombre->setString(qjson::lenientText(record, "nickname").value_or(""));
        lobbyui::adaptWidth(nombre, kAnchoAmigo, 1);
    }
    if (engine::Label* lugar = labelIn(frente, kTagLugar)) {
        std::string texto = qjson::lenientText(record, "location").value_or("");
        velmorix::trim(texto);
        lugar->setString(texto);
        lobbyui::adaptWidth(lugar, kAnchoAmigo, 1);
    }
}

// Turns one row to its back and fills it from the record. It does not set amigo_; the caller must
// have selected the same record, because the buttons act on amigo_ and not on the row.
void AmigosPanel::mostrarDorso(engine::Node* content, const rapidjson::Value& record) {
    engine::Node* frente = amigoFrente(content);
    engine::Node* dorso = amigoDorso(content);
    if (!frente || !dorso) return;
    frente->setVisible(false);
    dorso->setVisible(true);
    // Friendship is looked up in the cache each time, so just one of the two buttons shows: remove
    // for a friend, add for anyone else.
    const bool amigo = isFriend(qjson::lenientText(record, "uid"));
    if (engine::Node* b = dorso->getChildByTag(kTagQuitar)) b->setVisible(amigo);
    if (engine::Node* b = dorso->getChildByTag(kTagAnadir)) b->setVisible(!amigo);
    if (engine::Label* monedas = labelIn(dorso, kTagMonedas)) {
        monedas->setString(std::to_string(qjson::lenientInt(record, "coins").value_or(0)));
        lobbyui::adaptWidth(monedas, kAnchoDorso, 1);
        monedas->setVisible(false);
    }
    if (engine::Node* icono = dorso->getChildByTag(kTagMonedasIcono)) icono->setVisible(false);
    if (engine::Label* xp = labelIn(dorso, kTagXp)) {
        // A record without a readable "xp" shows 0.
        xp->setString(std::to_string(qjson::lenientInt(record, "xp").value_or(0)));
        lobbyui::adaptWidth(xp, kAnchoDorso, 1);
    }
    if (engine::Label* nombre = labelIn(dorso, kTagNombreDorso)) {
        nombre->setString(qjson::lenientText(record, "nickname").value_or(""));
        lobbyui::adaptWidth(nombre, kAnchoNombreDorso, 1);
    }
}

// Adding and removing

void AmigosPanel::actualizarAmigos(const std::vector<std::string>& ids, NimboProfileHandler handler) {
    // The server is sent the complete list of ids, not a single change, so callers must include
    // every friend who is to stay.
    rapidjson::Document doc = documentoAmigos(ids);
    NimboSDKUser::updateUser(&doc, false, this, handler);
}

void AmigosPanel::onAddFriendPressed(engine::Ref* sender) {
    if (frame_.leaving() || !amigo_.IsObject()) return;
    if (sender) playButtonSound();
    const std::optional<std::string> uid = qjson::lenientText(amigo_, "uid");
    // A friend already in the cache is not sent again, which would put the id in the list twice.
    if (!uid || isFriend(uid)) return;
    // With friends a and b, adding c sends a, b, c. The cache itself is left alone until the
    // answer comes.
    std::vector<std::string> ids = uidsDe(frame_.cache().getFriends());
    ids.push_back(*uid);
    frame_.runSequence(velmorix::kLoadingIn);
    actualizarAmigos(ids, NIMBO_PROFILE_HANDLER(AmigosPanel::onNimboCallbackAddFriendEnded));
}

void AmigosPanel::onNimboCallbackAddFriendEnded(bool ok, TNBUserProfile*) {
    if (frame_.leaving()) return;
    frame_.runSequence(velmorix::kLoadingOut);
    // The selection is tested again because a reload that ran while the request was out may have
    // cleared it.
    if (ok && amigo_.IsObject()) {
        // Must come before reloadAmigos, which replaces amigo_ with the last record of the list.
        frame_.cache().addFriend(amigo_);
        frame_.tell(kAnadidoOk);
    } else {
        frame_.tell(kAnadidoError);
    }
    // The panel goes back to the friends list after a failure as well, and the search text is
    // cleared below.
    modoBusqueda_ = false;
    reloadAmigos();
    if (engine::EditBox* box = getSearchBox()) box->setText("");
    if (links.getFriendProfileFotos) links.getFriendProfileFotos();
}

void AmigosPanel::onRemoveFriendPressed(engine::Ref* sender) {
    if (frame_.leaving() || !amigo_.IsObject()) return;
    if (sender) playButtonSound();
    const std::optional<std::string> uid = qjson::lenientText(amigo_, "uid");
    const std::vector<std::string> todos = uidsDe(frame_.cache().getFriends());
    std::vector<std::string> ids;
    for (const std::string& id : todos)
        if (id != uid) ids.push_back(id);
    // Equal sizes mean that the selection is not a friend: taking c from a and b still leaves two
    // ids, and there is nothing to send.
    if (ids.size() == todos.size()) return;
    frame_.runSequence(velmorix::kLoadingIn);
    actualizarAmigos(ids, NIMBO_PROFILE_HANDLER(AmigosPanel::onNimboCallbackRemoveFriendEnded));
}

void AmigosPanel::onNimboCallbackRemoveFriendEnded(bool ok, TNBUserProfile*) {
    if (frame_.leaving()) return;
    frame_.runSequence(velmorix::kLoadingOut);
    // On failure the cache and the selection stay as they are, so the button can be pressed again.
    if (!ok) {
        frame_.tell("Se ha producido un error eliminando el amigo");
        return;
    }
    // Uses amigo_ before reloadAmigos moves the selection to another record.
    frame_.cache().removeFriend(qjson::lenientText(amigo_, "uid"));
    reloadAmigos();
    frame_.tell("Se ha eliminado el amigo correctamente");
}

// Adds an opponent from the selected match. The pressed button's tag is the colour's index in
// kColorNames, which leads to that player's entry in the match.
void AmigosPanel::onAddFriendFromGamePressed(engine::Ref* sender) {
    const rapidjson::Value* partida = links.selectedPartida ? links.selectedPartida() : nullptr;
    if (frame_.leaving() || !partida) return;
    playButtonSound();
    auto* node = dynamic_cast<engine::Node*>(sender);
    const int color = node ? node->getTag() : -1;
    // Guards the array access below; a sender that is not a node gives -1 and stops here too.
    if (color < 0 || color >= quindal::kColorCount) return;
    const rapidjson::Value* entry = entrada(*partida, quindal::kColorNames[color]);
    const std::optional<std::string> uid = entry ? qjson::lenientText(*entry, "uid") : std::nullopt;
    if (!uid || isFriend(uid)) return;
    // The match entry becomes the selection, because the callback receives no record and takes the
    // new friend from amigo_.
    amigo_.CopyFrom(*entry, amigo_.GetAllocator());
    std::vector<std::string> ids = uidsDe(frame_.cache().getFriends());
    ids.push_back(*uid);
    // This path plays its own pair of sequences; the callback runs "SaveOut" for success and
    // failure alike.
    frame_.runSequence("SaveIn");
    actualizarAmigos(ids, NIMBO_PROFILE_HANDLER(AmigosPanel::onNimboCallbackAddFriendFromGameEnded));
}

void AmigosPanel::onNimboCallbackAddFriendFromGameEnded(bool ok, TNBUserProfile*) {
    if (frame_.leaving()) return;
    frame_.runSequence("SaveOut");
    if (ok && amigo_.IsObject()) {
        // A friend is kept as a user record: what the match entry adds ("status") stays out.
        rapidjson::Document record;
        record.CopyFrom(amigo_, record.GetAllocator());
        record.RemoveMember("status");
        frame_.cache().addFriend(record);
        // Called after the cache has the new friend, so that buttons which depend on friendship
        // can be brought up to date.
        if (links.setAddFriendButtons) links.setAddFriendButtons();
        frame_.tell(kAnadidoOk);
    } else {
        frame_.tell(kAnadidoError);
    }
    // Comes after the record was stored, as it replaces amigo_. The search mode is left as it was,
    // unlike after an add from the panel itself.
    reloadAmigos();
    if (links.getFriendProfileFotos) links.getFriendProfileFotos();
}

}  // namespace lobby
