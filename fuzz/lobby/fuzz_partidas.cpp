// The match documents the lobby reads from the server's answers, and the player's own record: any
// bytes, read as a match, as the player or as a player dropped on a color, give a badge, a stake and
// a match document, never a crash or a hang.
#include <cstddef>
#include <cstdint>

#include <rapidjson/document.h>

#include "lobby/partidas.h"
#include "qjson/json.h"
#include "rules/quindal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    rapidjson::Document doc;
    qjson::parse(std::string_view(reinterpret_cast<const char*>(data), size), &doc);  // null when refused
    const rapidjson::Value* me = doc.IsObject() && doc.HasMember("me") ? &doc["me"] : &doc;

    const lobby::Insignia ins = lobby::insignia(doc, me);
    if (ins.visible && ins.texto.empty() && ins.fondo) __builtin_trap();
    (void)lobby::esperaMiTurno(doc, lobby::uidDe(me));
    if (const rapidjson::Value* e = lobby::entradaTurno(doc)) (void)lobby::nombreEnFila(*e, me);

    const int cap = quindal::Quindal::config().apuestaMaxima;
    const int revancha = lobby::apuestaDeRevancha(doc);
    if (revancha < 0 || revancha > cap) __builtin_trap();
    for (float v : {0.0f, 0.5f, 1.0f}) {
        const int stake = lobby::apuestaDeSlider(v, me);
        if (stake < 0 || stake > cap || stake > lobby::monedas(me)) __builtin_trap();
    }

    lobby::Huecos huecos{me, nullptr, &doc, nullptr};
    rapidjson::Document partida = lobby::documentoPartida(huecos, me, 1, lobby::apuestaDeSlider(1, me), "");
    if (!partida.IsObject() || partida["players"].GetInt() != 2) __builtin_trap();
    (void)lobby::peticionAleatoria(me, "", 0);
    return 0;
}
