// The readers of chat documents and of the turns read back for the replay: any bytes, parsed as the
// backend client parses an answer, give messages and turns or nothing, never a crash; every text a
// row shows is valid UTF-8 and no longer than a row takes.
#include <rapidjson/document.h>

#include <cstddef>
#include <cstdint>

#include "match/documentos_online.h"
#include "qjson/json.h"
#include "utf8_check.h"

namespace {

// A shown text: the message's characters plus "...", each character at most four bytes.
constexpr size_t kMaxBytesFila = (kMaxCaracteresMensaje + 3) * 4;

void check(const _ChatMessage& m) {
    if (!validUtf8(m.texto) || !validUtf8(m.nombre) || m.texto.size() > kMaxBytesFila) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    rapidjson::Document d;
    if (!qjson::parse(std::string_view(reinterpret_cast<const char*>(data), size), &d)) return 0;
    if (auto one = online::leeMensajeChat(d)) check(*one);
    if (auto many = online::leeMensajesChat(d)) {
        for (const _ChatMessage& m : *many) check(m);
    }
    const std::vector<int> dice = online::leeDados(d);
    if (!dice.empty() && !online::sonDados(dice)) __builtin_trap();
    if (auto r = online::leeReanudacion(d)) {
        if (r->tirada < 1 || !online::sonDados(r->dados) || r->estado.empty()) __builtin_trap();
    }
    if (auto turnos = online::leeTurnos(d)) {
        if (!d.IsArray() || turnos->size() > d.Size()) __builtin_trap();
    }
    return 0;
}
