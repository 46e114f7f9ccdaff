// amigos_panel.h — the friends table beside the match list: the friends fetched by their ids, the user
// search by nickname, adding a found user or a match opponent and removing a friend (each a write of
// the player's own "friends"), and the rows' two sides.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "engine/edit_box.h"
#include "engine/ref.h"
#include "engine/scene_reader.h"
#include "engine/table_view.h"
#include "lobby/frame.h"
#include "nimbo_callback.h"

namespace lobby {

class AmigosPanel : public engine::Ref, public engine::TableViewDataSource, public engine::TableViewDelegate {
public:
    explicit AmigosPanel(Frame& frame) : frame_(frame) {}

    // What the friends ask of the other parts, wired by the scene.
    struct Links {
        std::function<void()> reloadPartidas;
        std::function<void()> getFriendProfileFotos;
        // The match of the detail panel, whose opponents can be added; and its add-friend buttons.
        std::function<const rapidjson::Value*()> selectedPartida;
        std::function<void()> setAddFriendButtons;
    };
    Links links;

    engine::BindResult bind(const std::string& name, engine::Node* node);
    void build();
    // Drops the table's source and delegate and forgets the text box: the lobby is closing.
    void detach();

    // Fetching: the first fetch leads on to the matches.
    void getAmigos();
    void onNimboCallbackFriendsEnded(bool ok, rapidjson::Document* answer);
    void onModalAlertCallbackAmigosSi();
    void onModalAlertCallbackAmigosNo();
    void onReloadAmigosPressed(engine::Ref* sender);
    void onNimboCallbackReloadAmigosEnded(bool ok, rapidjson::Document* answer);
    void onModalAlertCallbackReloadAmigosSi();
    // Searching
    void onBuscarPressed(engine::Ref* sender);
    void onNimboCallbackSearchUsersEnded(bool ok, rapidjson::Document* answer);
    void onModalAlertCallbackBuscarSi();
    void onCancelAddFriendPressed(engine::Ref* sender);
    // Adding and removing
    void onAddFriendPressed(engine::Ref* sender);
    void onNimboCallbackAddFriendEnded(bool ok, TNBUserProfile* profile);
    void onRemoveFriendPressed(engine::Ref* sender);
    void onNimboCallbackRemoveFriendEnded(bool ok, TNBUserProfile* profile);
    void onAddFriendFromGamePressed(engine::Ref* sender);
    void onNimboCallbackAddFriendFromGameEnded(bool ok, TNBUserProfile* profile);

    // The table drawn again from the shown list, the last record selected.
    void reloadAmigos();
    bool isFriend(const std::optional<std::string>& uid) const;
    unsigned amigosCount() const;
    // The list the table shows: the search results in search mode, else the friends.
    std::vector<const rapidjson::Value*> shownList() const;
    // The record whose row photo is under a point of the window, or null.
    const rapidjson::Value* recordAt(const engine::Vec2& world) const;
    // The table's touches, the search box and the rows' buttons, with the lobby's action buttons.
    void setEnabled(bool on);
    void setSearchBoxEnabled(bool on);

    // The table
    unsigned numberOfCells(engine::TableView* table) override;
    engine::Size cellSizeForTable(engine::TableView* table) override;
    engine::TableViewCell* tableCellAtIndex(engine::TableView* table, unsigned idx) override;
    void cellTouched(engine::TableView* table, engine::TableViewCell* cell) override;

    // A row's parts: the front with the photo, nickname and location; the back with the remove and
    // add buttons and the experience.
    static engine::Node* amigoFrente(engine::Node* content);
    static engine::Node* amigoDorso(engine::Node* content);
    static engine::Node* amigoFoto(engine::Node* content);

    engine::TableView* getAmigosTable() const { return table_; }
    engine::EditBox* getSearchBox() const { return dynamic_cast<engine::EditBox*>(searchBox_); }
    // The table shows the search results.
    bool isSearchMode() const { return modoBusqueda_; }
    const rapidjson::Value* getSelectedAmigo() const { return amigo_.IsObject() ? &amigo_ : nullptr; }

private:
    void fetchAmigos(bool reload);
    void refillAmigos(rapidjson::Document* answer);
    void buscar();
    void actualizarAmigos(const std::vector<std::string>& ids, NimboProfileHandler handler);
    void allRowsToFront();
    void fillRow(engine::Node* content, unsigned idx);
    void mostrarDorso(engine::Node* content, const rapidjson::Value& record);

    Frame& frame_;
    bool loading_ = true;
    engine::Size rowSize_;
    engine::Node* container_ = nullptr;
    engine::TableView* table_ = nullptr;
    engine::Node* searchBox_ = nullptr;
    std::vector<std::unique_ptr<rapidjson::Document>> resultados_;
    bool modoBusqueda_ = false;
    // A copy of the selected record (of the shown list, or a match entry being added).
    rapidjson::Document amigo_;
    // The text of the last search, for its retry.
    std::string buscado_;
};

}  // namespace lobby
