/*
 * Reads the settings from the local store as text, writes them back, sets the audio to them and
 * steps through the choices of the settings panel. Reading starts from an Ajustes with its member
 * defaults and replaces a field only when the store holds a known value for it. Saving stores the
 * fields and then calls aplicarAjustes, so the caller needs no second call to hear the change. No
 * settings are kept here between calls.
 */
#include "shell/ajustes.h"

#include "engine/audio.h"
#include "shell/local_storage.h"

namespace velmorix {
namespace {

const char* const kKeySonido = "sonido";
const char* const kKeyMusica = "musica";
const char* const kKeyTemporizador = "temporizador";
const char* const kKeyVelocidad = "velocidad";
const char* const kKeyPista = "pista";
const char* const kOn = "on";
const char* const kOff = "off";
// The timer's lengths in the order the settings button goes through them.
constexpr int kSegundosTurno[] = {10, 20, 30, 0};

// Seconds per square at each speed; normal is about a tenth of a second.
constexpr float kSegundosLenta = 0.16f;
constexpr float kSegundosNormal = 0.1f;
constexpr float kSegundosRapida = 0.05f;

// How loud the music plays under the effects, 0 to 1.
constexpr float kVolumenMusica = 0.35f;

// Text other than "on" or "off" counts as missing. Callers pass the field's own initial value as
// byDefault, so the defaults are written in Ajustes alone.
bool leerSiNo(sys::LocalStorage* store, const char* key, bool byDefault) {
    const std::optional<std::string> v = store->getItem(key);
    if (!v) return byDefault;
    if (*v == kOn) return true;
    if (*v == kOff) return false;
    return byDefault;
}

// "on" and "off" were the timer's values before it had a length.
int leerSegundosTurno(sys::LocalStorage* store) {
    const std::optional<std::string> v = store->getItem(kKeyTemporizador);
    if (!v || *v == kOn) return kSegundosTurnoPorDefecto;
    if (*v == kOff) return 0;
    // Only lengths of the cycle are accepted: "20" gives 20 and "0" gives no timer, while "15"
    // falls through to the default of 10.
    for (int s : kSegundosTurno)
        if (*v == std::to_string(s)) return s;
    return kSegundosTurnoPorDefecto;
}

}  // namespace

Ajustes leerAjustes() {
    sys::LocalStorage* store = sys::LocalStorage::sharedInstance();
    Ajustes a;
    a.sonido = leerSiNo(store, kKeySonido, a.sonido);
    a.musica = leerSiNo(store, kKeyMusica, a.musica);
    a.segundosTurno = leerSegundosTurno(store);
    a.pista = leerSiNo(store, kKeyPista, a.pista);
    const std::optional<std::string> v = store->getItem(kKeyVelocidad);
    // Only these two speeds need a test: "normal", a missing value and unknown text all leave
    // Velocidad::Normal in place.
    if (v && *v == "lenta") a.velocidad = Velocidad::Lenta;
    if (v && *v == "rapida") a.velocidad = Velocidad::Rapida;
    return a;
}

void guardarAjustes(const Ajustes& a) {
    sys::LocalStorage* store = sys::LocalStorage::sharedInstance();
    store->setItem(kKeySonido, a.sonido ? kOn : kOff);
    store->setItem(kKeyMusica, a.musica ? kOn : kOff);
    store->setItem(kKeyTemporizador, std::to_string(a.segundosTurno));
    store->setItem(kKeyPista, a.pista ? kOn : kOff);
    const char* speed = a.velocidad == Velocidad::Lenta    ? "lenta"
                        : a.velocidad == Velocidad::Rapida ? "rapida"
                                                           : "normal";
    store->setItem(kKeyVelocidad, speed);
    aplicarAjustes(a);
}

void aplicarAjustes(const Ajustes& a) {
    engine::AudioEngine* audio = engine::AudioEngine::getInstance();
    audio->setEffectsVolume(a.sonido ? 1.0f : 0.0f);
    audio->setBackgroundMusicVolume(kVolumenMusica);
    // The track is started only when it is not already playing, so saving some other setting does
    // not start it again from the beginning.
    if (a.musica && !audio->isBackgroundMusicPlaying()) {
        audio->playBackgroundMusic(kMusica, true);
    } else if (!a.musica) {
        audio->stopBackgroundMusic();
    }
}

float segundosPorCasilla(Velocidad v) {
    switch (v) {
        case Velocidad::Lenta:
            return kSegundosLenta;
        case Velocidad::Rapida:
            return kSegundosRapida;
        case Velocidad::Normal:
            break;
    }
    return kSegundosNormal;
}

const char* nombreVelocidad(Velocidad v) {
    switch (v) {
        case Velocidad::Lenta:
            return "Lenta";
        case Velocidad::Rapida:
            return "Rápida";
        case Velocidad::Normal:
            break;
    }
    return "Normal";
}

Velocidad siguienteVelocidad(Velocidad v) {
    switch (v) {
        case Velocidad::Lenta:
            return Velocidad::Normal;
        case Velocidad::Normal:
            return Velocidad::Rapida;
        case Velocidad::Rapida:
            break;
    }
    return Velocidad::Lenta;
}

std::string nombreSegundosTurno(int segundos) {
    return segundos > 0 ? std::to_string(segundos) + " s" : "No";
}

int siguienteSegundosTurno(int segundos) {
    const size_t n = sizeof kSegundosTurno / sizeof kSegundosTurno[0];
    // The remainder closes the cycle: 30 is at index 2 and gives 0, and 0 at index 3 goes to index
    // 0, which is 10. A length that is not in the table restarts at 10.
    for (size_t i = 0; i < n; ++i)
        if (kSegundosTurno[i] == segundos) return kSegundosTurno[(i + 1) % n];
    return kSegundosTurno[0];
}

}  // namespace velmorix
