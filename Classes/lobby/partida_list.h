// partida_list.h — the lobby's match list: the player's matches fetched into the session cache
// (awaiting the player first), counted for the badge, and drawn one table row per match with its four
// color slots, its status badge and the time left on the player's turn. The list itself lives in the
// cache; this part keeps only its table and whether a fetch is under way.
#pragma once

#include <functional>
#include <string>

#include <rapidjson/document.h>

#include "engine/ref.h"
#include "engine/scene_reader.h"
#include "engine/table_view.h"
#include "lobby/frame.h"

namespace lobby {

class PartidaList : public engine::Ref, public engine::TableViewDataSource, public engine::TableViewDelegate {
public:
    explicit PartidaList(Frame& frame) : frame_(frame) {}

    // What the list asks of the other parts, wired by the scene.
    struct Links {
        std::function<void()> closeNuevaPartida;  // a fetch starts on the closed new-match panel
        std::function<void()> checkSearch;        // a search that found its match ends with the list
        std::function<void(const std::string&)> getPartida;         // a match a notice's tap asked for
        std::function<void(const rapidjson::Value&)> jugarOtraVez;  // a rematch asked for elsewhere
        std::function<void(const rapidjson::Value&)> rowTouched;
    };
    Links links;

    engine::BindResult bind(const std::string& name, engine::Node* node);
    // Builds the table in its container, showing the loading text.
    void build();
    // Drops the table's source and delegate: the lobby is closing.
    void detach();

    // Fetching
    void onReloadPartidasPressed(engine::Ref* sender);
    void getPartidas();
    void onNimboCallbackSearchPartidasEnded(bool ok, rapidjson::Document* answer);
    void onModalAlertCallbackPartidasSi();
    // The fetch is over: the rows drawn again from the cache.
    void reloadPartidas();
    unsigned partidasCount() const;
    // The count of matches awaiting the player, beside the list's title.
    void muestraInsignia();
    // The table and its titles, hidden while the new-match panel shows.
    void setShown(bool on);

    // The table
    unsigned numberOfCells(engine::TableView* table) override;
    engine::Size cellSizeForTable(engine::TableView* table) override;
    engine::TableViewCell* tableCellAtIndex(engine::TableView* table, unsigned idx) override;
    void cellTouched(engine::TableView* table, engine::TableViewCell* cell) override;

    engine::TableView* getPartidasTable() const { return table_; }
    engine::Node* getPartidasTitle() const { return title_; }

private:
    void fillRow(engine::Node* content, unsigned idx);

    Frame& frame_;
    bool loading_ = true;
    engine::Size rowSize_;
    engine::Node* container_ = nullptr;
    engine::TableView* table_ = nullptr;
    engine::Node* title_ = nullptr;
    engine::Node* subtitle_ = nullptr;
};

}  // namespace lobby
