// The chat's nodes: the message field and the panel's table, the mini chat under the board where the
// window leaves room, and the rows of the "ChatCell" scene file (newest message at the bottom).
#include "match/chat_partida.h"

#include <algorithm>
#include <cmath>

#include "board/tablero.h"
#include "engine/director.h"
#include "engine/label.h"
#include "engine/layer.h"
#include "engine/log.h"
#include "engine/node_loader.h"
#include "engine/scale9_sprite.h"
#include "engine/scene_reader.h"
#include "match/tablero_scene.h"
#include "rules/quindal.h"
#include "shell/panel.h"

namespace {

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

ChatPartida::~ChatPartida() {
    // The tables go with the screen's children; they must not ask a part that is gone.
    for (engine::TableView* t : {tablaChat_, tablaMiniChat_}) {
        if (!t) continue;
        t->setDataSource(nullptr);
        t->setDelegate(nullptr);
        t->release();
    }
    if (campoTexto_) campoTexto_->release();
}

void ChatPartida::crea(const Nodos& nodos, AlPulsarFrase alPulsarFrase) {
    if (creado_) return;
    creado_ = true;
    tablero_ = nodos.tablero;
    alPulsarFrase_ = std::move(alPulsarFrase);
    if (altoCelda_ <= 0) {
        if (engine::Node* cell = leeChatCell()) altoCelda_ = cell->getContentSize().height;
    }
    if (engine::Node* fondo = nodos.fondoCampo; fondo && fondo->getParent()) {
        campoTexto_ =
            engine::EditBox::create(fondo->getContentSize(), engine::Scale9Sprite::create(kFondoCampo));
        if (campoTexto_) {
            // Takes the place, and the scene name, of the background it is built over.
            campoTexto_->setName(fondo->getName());
            campoTexto_->setAnchorPoint(fondo->getAnchorPoint());
            campoTexto_->setPosition(fondo->getPosition());
            campoTexto_->setFont(kFuenteCampo, kTamanoCampo);
            campoTexto_->setFontColor(engine::Color3B{0, 0, 0});
            campoTexto_->setPlaceHolder(kPlaceholder);
            campoTexto_->setPlaceholderFont(kFuenteCampo, kTamanoPlaceholder);
            campoTexto_->setMaxLength(static_cast<int>(kMaxCaracteresMensaje));
            fondo->getParent()->addChild(campoTexto_, fondo->getZOrder());
            campoTexto_->retain();
        }
        fondo->setVisible(false);
    }
    vacia();
    if (engine::Node* contenedor = nodos.contenedor; contenedor && contenedor->getParent()) {
        tablaChat_ = engine::TableView::create(this, contenedor->getContentSize());
        if (tablaChat_) {
            tablaChat_->setDelegate(this);
            tablaChat_->setPosition(contenedor->getPosition());
            contenedor->getParent()->addChild(tablaChat_, contenedor->getZOrder());
            tablaChat_->retain();
            tablaChat_->reloadData();
        }
        contenedor->setVisible(false);
        creaFrasesRapidas(contenedor->getParent(), contenedor->getZOrder());
    }
    if (nodos.miniChat && nodos.miniChat->getParent() && tablero_ && altoCelda_ > 0)
        creaMiniChat(nodos.miniChat);
}

// A row of short phrases under the messages: one tap sends one.
void ChatPartida::creaFrasesRapidas(engine::Node* panel, int zOrder) {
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
        // The button holds its own copy: it never calls into a part that is gone.
        AlPulsarFrase alPulsar = alPulsarFrase_;
        engine::ControlButton* b = velmorix::crearBoton(frase, kFondoFrase, {anchos[i], kAltoFrase},
                                                        kTamanoFrase, [alPulsar, frase] {
                                                            if (alPulsar) alPulsar(frase);
                                                        });
        b->setName("frase" + std::to_string(i));
        b->setPosition(x + anchos[i] / 2, 0);
        fila->addChild(b);
        x += anchos[i] + kHuecoFrases;
    }
    fila->setPosition(kPosicionFrases);
    panel->addChild(fila, zOrder);
}

// The mini chat fills the band the window leaves beside the board's long side: below the board, or
// above it when the board stands on the window's bottom edge.
void ChatPartida::creaMiniChat(engine::Node* miniChat) {
    engine::Node* parent = miniChat->getParent();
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
    miniChat->setContentSize(size);
    miniChat->setPosition(std::min(lo.x, hi.x), below >= above ? bottom.y : std::max(lo.y, hi.y));
    engine::LayerColor* fondo =
        engine::LayerColor::create(engine::Color4B{0, 0, 0, 0}, size.width, size.height);
    tablaMiniChat_ = engine::TableView::create(this, size);
    if (!fondo || !tablaMiniChat_) {
        tablaMiniChat_ = nullptr;
        return;
    }
    miniChat->addChild(fondo);
    tablaMiniChat_->setDelegate(this);
    tablaMiniChat_->setPosition(miniChat->getPosition());
    parent->addChild(tablaMiniChat_, miniChat->getZOrder());
    tablaMiniChat_->retain();
    tablaMiniChat_->reloadData();
}

void ChatPartida::quita() {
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

void ChatPartida::vacia() {
    mensajes_.clear();
}

void ChatPartida::reemplaza(std::vector<_ChatMessage> mensajes) {
    mensajes_ = std::move(mensajes);
    recarga();
}

void ChatPartida::agrega(const _ChatMessage& m) {
    mensajes_.push_back(m);
    recarga();
    muestraBocadillo(m);
}

void ChatPartida::muestraBocadillo(const _ChatMessage& m) const {
    if (tablero_) tablero_->chatMessage(m.color, m.texto);
}

void ChatPartida::recarga() {
    muestraUltimo(tablaChat_, altoCelda_);
    muestraUltimo(tablaMiniChat_, altoCelda_);
}

std::string ChatPartida::tomaTexto() {
    enviado_ = campoTexto_ ? campoTexto_->getText() : "";
    if (campoTexto_) campoTexto_->setText("");
    return enviado_;
}

void ChatPartida::devuelveEnviado() {
    if (campoTexto_ && campoTexto_->getText().empty() && !enviado_.empty()) campoTexto_->setText(enviado_);
}

void ChatPartida::muestraMini(bool visible) {
    if (tablaMiniChat_) tablaMiniChat_->setVisible(visible);
}

// Tables

unsigned ChatPartida::numberOfCells(engine::TableView* table) {
    return table == tablaChat_ || table == tablaMiniChat_ ? static_cast<unsigned>(mensajes_.size()) : 0;
}

engine::Size ChatPartida::cellSizeForTable(engine::TableView* table) {
    return engine::Size(table ? table->getViewSize().width : 0, altoCelda_);
}

engine::TableViewCell* ChatPartida::tableCellAtIndex(engine::TableView* table, unsigned idx) {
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
    if (idx >= mensajes_.size()) return cell;
    const _ChatMessage& m = mensajes_[mensajes_.size() - 1 - idx];
    if (auto* nombre = dynamic_cast<engine::Label*>(fila->getChildByTag(kTagNombre))) {
        nombre->setString(m.nombre + ":");
        const quindal::Config& config = quindal::Quindal::config();
        auto tint = config.coloresJugador.find(m.color);
        if (tint != config.coloresJugador.end()) nombre->setColor(tint->second);
        TableroScene::adaptWidth(nombre, kAnchoNombreFila, kEscalaFila);
    }
    if (auto* texto = dynamic_cast<engine::Label*>(fila->getChildByTag(kTagTexto))) {
        texto->setString(m.texto);
        // Dark on the panel's paper, light on the green under the board.
        texto->setColor(table == tablaMiniChat_ ? kColorTextoMini : kColorTextoPanel);
        texto->setScale(kEscalaFila);
        const float room = fila->getContentSize().width - texto->getPositionX();
        TableroScene::adaptWidth(texto, room, kEscalaFila);
    }
    return cell;
}

void ChatPartida::cellTouched(engine::TableView*, engine::TableViewCell* cell) {
    ENGINE_LOGD("TableroScene: chat row %u touched", cell ? cell->getIdx() : 0u);
}
