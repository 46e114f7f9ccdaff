// chat_partida.h — the match screen's chat, as the screen shows it: the match's messages, the entry
// field, the panel's table and the mini chat beside the board, the quick phrases and the count of
// messages told by push while the panel was closed. The screen loads and sends (the backend's answers
// come to its handlers) and opens and closes the panel; this part keeps and draws what they bring.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/edit_box.h"
#include "engine/node.h"
#include "engine/table_view.h"
#include "match/documentos_online.h"

class Tablero;

class ChatPartida : public engine::TableViewDataSource, public engine::TableViewDelegate {
public:
    // The scene's nodes the chat is built over; any may be missing.
    struct Nodos {
        engine::Node* fondoCampo = nullptr;  // the entry field takes its place ("textfieldBg")
        engine::Node* contenedor = nullptr;  // the panel's table takes its place ("chatContainer")
        engine::Node* miniChat = nullptr;    // the band beside the board ("miniChat")
        Tablero* tablero = nullptr;          // the bubbles, and where the band is
    };
    using AlPulsarFrase = std::function<void(const std::string& frase)>;

    ChatPartida() = default;
    ChatPartida(const ChatPartida&) = delete;
    ChatPartida& operator=(const ChatPartida&) = delete;
    ~ChatPartida() override;

    // Builds the field, the tables and the quick phrases, once; a tapped phrase goes to alPulsarFrase.
    void crea(const Nodos& nodos, AlPulsarFrase alPulsarFrase);
    // Takes them off the screen (it leaves): the tables no longer ask this part.
    void quita();

    // The messages: emptied for another match, replaced by a load, one more by a send; the tables
    // then show the newest. agrega also shows it in a bubble at the sender's face.
    const std::vector<_ChatMessage>& mensajes() const { return mensajes_; }
    void vacia();
    void reemplaza(std::vector<_ChatMessage> mensajes);
    void agrega(const _ChatMessage& m);
    void muestraBocadillo(const _ChatMessage& m) const;
    // A load's answer is wanted only once the panel's table exists.
    bool tieneTabla() const { return tablaChat_ != nullptr; }

    // Messages told by push while the panel was closed; the new count.
    int sinLeer() const { return sinLeer_; }
    int cuentaSinLeer() { return ++sinLeer_; }
    void leidos() { sinLeer_ = 0; }

    // The entry: its text taken to be sent (the field emptied), and put back when the send failed
    // and nothing new was typed.
    std::string tomaTexto();
    void olvidaEnviado() { enviado_.clear(); }
    void devuelveEnviado();

    // The mini chat hides under the open panel.
    void muestraMini(bool visible);

    engine::EditBox* campoTexto() const { return campoTexto_; }
    engine::TableView* tablaChat() const { return tablaChat_; }
    engine::TableView* tablaMiniChat() const { return tablaMiniChat_; }
    float altoCelda() const { return altoCelda_; }

    // Both tables show every message, newest in row 0 (at the bottom).
    unsigned numberOfCells(engine::TableView* table) override;
    engine::Size cellSizeForTable(engine::TableView* table) override;
    engine::TableViewCell* tableCellAtIndex(engine::TableView* table, unsigned idx) override;
    void cellTouched(engine::TableView* table, engine::TableViewCell* cell) override;

private:
    void recarga();
    void creaFrasesRapidas(engine::Node* panel, int zOrder);
    void creaMiniChat(engine::Node* miniChat);

    Tablero* tablero_ = nullptr;
    AlPulsarFrase alPulsarFrase_;
    std::vector<_ChatMessage> mensajes_;
    int sinLeer_ = 0;
    bool creado_ = false;
    engine::EditBox* campoTexto_ = nullptr;
    engine::TableView* tablaChat_ = nullptr;
    engine::TableView* tablaMiniChat_ = nullptr;
    float altoCelda_ = 0;
    std::string enviado_;
};
