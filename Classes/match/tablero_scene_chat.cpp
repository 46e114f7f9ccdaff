// The match screen's side of the chat: loading and sending messages through the backend, the quick
// phrases and the send button. What is shown (field, tables, rows) is the chat part's (chat_partida.h).
#include "Velmorix.h"
#include "engine/log.h"
#include "match/tablero_scene.h"
#include "nimbo_sdk_data.h"
#include "qjson/json.h"

namespace {

const char* const kChats = "Chats";

}  // namespace

void TableroScene::createChatElements() {
    engine::WeakRef<TableroScene> self(this);
    chatPartida_.crea({textfieldBg_, chatContainer_, miniChat_, tablero_}, [self](const std::string& frase) {
        if (TableroScene* s = self.get()) s->onFraseRapidaPressed(frase);
    });
}

void TableroScene::removeChatElements() {
    chatPartida_.vacia();
}

// Asks for the messages sorted by date, oldest first, because tableCellAtIndex takes the last one
// as the newest.
void TableroScene::getChatMessages() {
    NimboSDKData::search(kChats, online::consultaChat(partidaId()), 0, "{'date':1}", 0, this,
                         NIMBO_DATA_HANDLER(TableroScene::onNimboCallbackSearchChatEnded));
}

void TableroScene::onNimboCallbackSearchChatEnded(bool ok, rapidjson::Document* answer) {
    if (cerrando_ || !ok || !answer || !chatPartida_.tieneTabla()) return;
    std::optional<std::vector<_ChatMessage>> mensajes = online::leeMensajesChat(*answer);
    if (mensajes) chatPartida_.reemplaza(std::move(*mensajes));
}

void TableroScene::onSendPressed(engine::Ref* sender) {
    playButtonSound();
    engine::EditBox* campo = chatPartida_.campoTexto();
    std::string trimmed = campo ? campo->getText() : "";
    if (!game_ || !game_->getRemote() || velmorix::trim(trimmed).empty()) {
        onCerrarChatPressed(sender);
        return;
    }
    enviaChat(chatPartida_.tomaTexto());
}

void TableroScene::onFraseRapidaPressed(const std::string& frase) {
    // An ordinary message: older games show it like any other. What is being typed stays.
    if (!game_ || !game_->getRemote()) return;
    chatPartida_.olvidaEnviado();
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
        chatPartida_.devuelveEnviado();
        return;
    }
    if (std::optional<_ChatMessage> m = online::leeMensajeChat(*answer)) chatPartida_.agrega(*m);
}
