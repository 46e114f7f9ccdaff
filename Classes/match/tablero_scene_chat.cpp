// The match screen's chat: the message field and the panel's table, the mini chat under the board
// where the window leaves room, loading and sending messages, and the rows of the "ChatCell" scene
// file (newest message at the bottom).
#include <algorithm>
#include <cmath>

#include "Velmorix.h"
#include "engine/actions.h"
#include "engine/director.h"
#include "engine/layer.h"
#include "engine/log.h"
#include "engine/node_loader.h"
#include "engine/scale9_sprite.h"
#include "match/tablero_scene.h"
#include "nimbo_sdk_data.h"
#include "qjson/json.h"
#include "rules/quindal.h"
#include "shell/modal_alert.h"
#include "shell/panel.h"

namespace {

const char* const kChats = "Chats";
const char* const kChatCell = "ChatCell";
const char* const kFondoCampo = "textfield.png";
const char* const kPlaceholder = "Introduce tu mensaje";
const char* const kFuenteCampo = "Helvetica";
constexpr float kTamanoCampo = 12;
constexpr float kTamanoPlaceholder = 10;
// Of a row: the sender label (tag 1) and the text (tag 2), both at this base scale.
constexpr int kTagNombre = 1;
constexpr int kTagTexto = 2;
constexpr float kEscalaFila = 0.5f;
constexpr float kAnchoNombreFila = 69.5f;
// The row's content inside its cell.
constexpr int kTagContenidoFila = 100;
const engine::Color3B kColorTextoPanel{60, 40, 25};
const engine::Color3B kColorTextoMini{255, 255, 255};
// The mini chat needs room for this many rows under the board.
constexpr int kFilasMiniChat = 2;
// The quick phrases, sent as ordinary messages; the faces are in the game's font.
constexpr const char* kFrasesRapidas[] = {"¡Hola!",  "¡Suerte!", "¡Bien jugado!",
                                          "Gracias", "\u263A",   "\u2665"};
constexpr const char* kFilaFrases = "frasesRapidas";
constexpr const char* kFondoFrase = "button-blue-small.png";
// Each button as wide as its phrase; the row under the messages, above the entry field.
constexpr float kAnchoFraseBase = 16;
constexpr float kAnchoFrasePorLetra = 6;
constexpr float kHuecoFrases = 4;
constexpr float kAltoFrase = 20;
constexpr float kTamanoFrase = 10;
const engine::Vec2 kPosicionFrases{0, -58};

engine::Node* leeChatCell() {
    engine::SceneReader* reader = engine::SceneReader::create(engine::NodeLoaderLibrary::createDefault());
    return reader ? reader->readNodeGraphFromFile(kChatCell) : nullptr;
}

// The table's view and, when its rows run past it, the newest message brought into view by sliding.
void muestraUltimo(engine::TableView* table, float altoCelda) {
    if (!table) return;
    table->reloadData();
    if (table->getContainer()->getContentSize().height > table->getViewSize().height) {
        table->setContentOffset(engine::Vec2(0, -altoCelda));
        table->setContentOffset(engine::Vec2(0, 0), true);
    }
}

}  // namespace

void TableroScene::createChatElements() {
    if (elementosChatCreados_) return;
    elementosChatCreados_ = true;
    if (altoCelda_ <= 0) {
        if (engine::Node* cell = leeChatCell()) altoCelda_ = cell->getContentSize().height;
    }
    if (textfieldBg_ && textfieldBg_->getParent()) {
        campoTexto_ = engine::EditBox::create(textfieldBg_->getContentSize(),
                                              engine::Scale9Sprite::create(kFondoCampo));
        if (campoTexto_) {
            // Takes the place, and the scene name, of the background it is built over.
            campoTexto_->setName(textfieldBg_->getName());
            campoTexto_->setAnchorPoint(textfieldBg_->getAnchorPoint());
            campoTexto_->setPosition(textfieldBg_->getPosition());
            campoTexto_->setFont(kFuenteCampo, kTamanoCampo);
            campoTexto_->setFontColor(engine::Color3B{0, 0, 0});
            campoTexto_->setPlaceHolder(kPlaceholder);
            campoTexto_->setPlaceholderFont(kFuenteCampo, kTamanoPlaceholder);
            campoTexto_->setMaxLength(static_cast<int>(kMaxCaracteresMensaje));
            textfieldBg_->getParent()->addChild(campoTexto_, textfieldBg_->getZOrder());
            campoTexto_->retain();
        }
        textfieldBg_->setVisible(false);
    }
    removeChatElements();
    if (chatContainer_ && chatContainer_->getParent()) {
        tablaChat_ = engine::TableView::create(this, chatContainer_->getContentSize());
        if (tablaChat_) {
            tablaChat_->setDelegate(this);
            tablaChat_->setPosition(chatContainer_->getPosition());
            chatContainer_->getParent()->addChild(tablaChat_, chatContainer_->getZOrder());
            tablaChat_->retain();
            tablaChat_->reloadData();
        }
        chatContainer_->setVisible(false);
        creaFrasesRapidas(chatContainer_->getParent());
    }
    if (miniChat_ && miniChat_->getParent() && tablero_ && altoCelda_ > 0) creaMiniChat();
}

// A row of short phrases under the messages: one tap sends one.
void TableroScene::creaFrasesRapidas(engine::Node* panel) {
    engine::Node* fila = engine::Node::create();
    fila->setName(kFilaFrases);
    float ancho = 0;
    std::vector<float> anchos;
    for (const char* frase : kFrasesRapidas) {
        anchos.push_back(kAnchoFraseBase +
                         kAnchoFrasePorLetra * static_cast<float>(online::caracteres(frase).size()));
        ancho += anchos.back();
    }
    ancho += kHuecoFrases * static_cast<float>(anchos.size() - 1);
    float x = -ancho / 2;
    for (size_t i = 0; i < anchos.size(); ++i) {
        const std::string frase = kFrasesRapidas[i];
        engine::WeakRef<TableroScene> self(this);
        engine::ControlButton* b =
            velmorix::crearBoton(frase, kFondoFrase, {anchos[i], kAltoFrase}, kTamanoFrase, [self, frase] {
                if (TableroScene* s = self.get()) s->onFraseRapidaPressed(frase);
            });
        b->setName("frase" + std::to_string(i));
        b->setPosition(x + anchos[i] / 2, 0);
        fila->addChild(b);
        x += anchos[i] + kHuecoFrases;
    }
    fila->setPosition(kPosicionFrases);
    panel->addChild(fila, chatContainer_ ? chatContainer_->getZOrder() : 0);
}

// The mini chat fills the band the window leaves beside the board's long side: below the board, or
// above it when the board stands on the window's bottom edge.
void TableroScene::creaMiniChat() {
    engine::Node* parent = miniChat_->getParent();
    const engine::Size win = engine::Director::getInstance()->getWinSize();
    const engine::Size bs = tablero_->getContentSize();
    const engine::Vec2 lo = parent->convertToNodeSpace(tablero_->convertToWorldSpace(engine::Vec2(0, 0)));
    const engine::Vec2 hi =
        parent->convertToNodeSpace(tablero_->convertToWorldSpace(engine::Vec2(bs.width, bs.height)));
    const engine::Vec2 top = parent->convertToNodeSpace(engine::Vec2(0, win.height));
    const engine::Vec2 bottom = parent->convertToNodeSpace(engine::Vec2(0, 0));
    const float below = std::min(lo.y, hi.y) - bottom.y;
    const float above = top.y - std::max(lo.y, hi.y);
    const float room = std::max(below, above);
    if (room < kFilasMiniChat * altoCelda_) return;
    const engine::Size size(std::fabs(hi.x - lo.x), room);
    miniChat_->setContentSize(size);
    miniChat_->setPosition(std::min(lo.x, hi.x), below >= above ? bottom.y : std::max(lo.y, hi.y));
    engine::LayerColor* fondo =
        engine::LayerColor::create(engine::Color4B{0, 0, 0, 0}, size.width, size.height);
    tablaMiniChat_ = engine::TableView::create(this, size);
    if (!fondo || !tablaMiniChat_) {
        tablaMiniChat_ = nullptr;
        return;
    }
    miniChat_->addChild(fondo);
    tablaMiniChat_->setDelegate(this);
    tablaMiniChat_->setPosition(miniChat_->getPosition());
    parent->addChild(tablaMiniChat_, miniChat_->getZOrder());
    tablaMiniChat_->retain();
    tablaMiniChat_->reloadData();
}

void TableroScene::removeChatElements() {
    mensajesChat_.clear();
}

// Detached when the screen leaves: the tables' data source and delegate are this screen.
void TableroScene::quitaElementosChat() {
    for (engine::TableView** t : {&tablaChat_, &tablaMiniChat_}) {
        if (!*t) continue;
        (*t)->setDataSource(nullptr);
        (*t)->setDelegate(nullptr);
        (*t)->removeFromParent();
        (*t)->release();
        *t = nullptr;
    }
    if (campoTexto_) {
        campoTexto_->closeKeyboard();
        campoTexto_->removeFromParent();
        campoTexto_->release();
        campoTexto_ = nullptr;
    }
}

void TableroScene::getChatMessages() {
    NimboSDKData::search(kChats, online::consultaChat(partidaId()), 0, "{'date':1}", 0, this,
                         NIMBO_DATA_HANDLER(TableroScene::onNimboCallbackSearchChatEnded));
}

void TableroScene::onNimboCallbackSearchChatEnded(bool ok, rapidjson::Document* answer) {
    if (cerrando_ || !ok || !answer || !tablaChat_) return;
    std::optional<std::vector<_ChatMessage>> mensajes = online::leeMensajesChat(*answer);
    if (!mensajes) return;
    mensajesChat_ = std::move(*mensajes);
    recargaChat();
}

void TableroScene::recargaChat() {
    muestraUltimo(tablaChat_, altoCelda_);
    muestraUltimo(tablaMiniChat_, altoCelda_);
}

void TableroScene::muestraMensaje(const _ChatMessage& m) {
    if (tablero_) tablero_->chatMessage(m.color, m.texto);
}

void TableroScene::onSendPressed(engine::Ref* sender) {
    playButtonSound();
    std::string text = campoTexto_ ? campoTexto_->getText() : "";
    std::string trimmed = text;
    if (!game_ || !game_->getRemote() || velmorix::trim(trimmed).empty()) {
        onCerrarChatPressed(sender);
        return;
    }
    mensajeEnviado_ = text;
    campoTexto_->setText("");
    enviaChat(text);
}

void TableroScene::onFraseRapidaPressed(const std::string& frase) {
    // An ordinary message: older games show it like any other. What is being typed stays.
    if (!game_ || !game_->getRemote()) return;
    mensajeEnviado_.clear();
    enviaChat(frase);
}

void TableroScene::enviaChat(const std::string& text) {
    std::vector<online::JugadorChat> jugadores;
    for (const auto& [color, j] : game_->getJugadores()) {
        const rapidjson::Value* e = entrada(color);
        if (!e) continue;
        jugadores.push_back({color, qjson::lenientText(*e, "uid").value_or(""),
                             qjson::lenientText(*e, "nickname").value_or("")});
    }
    const rapidjson::Document doc = online::documentoChat(partidaVersion(), velmorix::version(), partidaId(),
                                                          getMyColor(), text, jugadores);
    NimboSDKData::create(kChats, &doc, this,
                         NIMBO_DATA_HANDLER(TableroScene::onNimboCallbackCreateChatEnded));
}

void TableroScene::onNimboCallbackCreateChatEnded(bool ok, rapidjson::Document* answer) {
    if (cerrando_) return;
    if (!ok || !answer) {
        // Not lost: the message goes back into the field to be sent again.
        if (campoTexto_ && campoTexto_->getText().empty() && !mensajeEnviado_.empty())
            campoTexto_->setText(mensajeEnviado_);
        return;
    }
    std::optional<_ChatMessage> m = online::leeMensajeChat(*answer);
    if (!m) return;
    mensajesChat_.push_back(*m);
    recargaChat();
    muestraMensaje(*m);
}

// Tables

unsigned TableroScene::numberOfCells(engine::TableView* table) {
    return table == tablaChat_ || table == tablaMiniChat_ ? static_cast<unsigned>(mensajesChat_.size()) : 0;
}

engine::Size TableroScene::cellSizeForTable(engine::TableView* table) {
    return engine::Size(table ? table->getViewSize().width : 0, altoCelda_);
}

engine::TableViewCell* TableroScene::tableCellAtIndex(engine::TableView* table, unsigned idx) {
    engine::TableViewCell* cell = table->dequeueCell();
    if (!cell) cell = engine::TableViewCell::create();
    engine::Node* fila = cell->getChildByTag(kTagContenidoFila);
    if (!fila) {
        fila = leeChatCell();
        if (!fila) return cell;
        fila->setTag(kTagContenidoFila);
        cell->addChild(fila);
    }
    fila->setContentSize(engine::Size(table->getViewSize().width, altoCelda_));
    if (idx >= mensajesChat_.size()) return cell;
    const _ChatMessage& m = mensajesChat_[mensajesChat_.size() - 1 - idx];
    if (auto* nombre = dynamic_cast<engine::Label*>(fila->getChildByTag(kTagNombre))) {
        nombre->setString(m.nombre + ":");
        auto tint = config().coloresJugador.find(m.color);
        if (tint != config().coloresJugador.end()) nombre->setColor(tint->second);
        adaptWidth(nombre, kAnchoNombreFila, kEscalaFila);
    }
    if (auto* texto = dynamic_cast<engine::Label*>(fila->getChildByTag(kTagTexto))) {
        texto->setString(m.texto);
        // Dark on the panel's paper, light on the green under the board.
        texto->setColor(table == tablaMiniChat_ ? kColorTextoMini : kColorTextoPanel);
        texto->setScale(kEscalaFila);
        const float room = fila->getContentSize().width - texto->getPositionX();
        adaptWidth(texto, room, kEscalaFila);
    }
    return cell;
}

void TableroScene::cellTouched(engine::TableView*, engine::TableViewCell* cell) {
    ENGINE_LOGD("TableroScene: chat row %u touched", cell ? cell->getIdx() : 0u);
}
