/*
 * One switch picks a fixed Spanish phrase for each event; `cuenta` is printed as given, and only
 * for a capture or a goal.
 */
#include "match/eventos_regla.h"

std::string textoEvento(EventoRegla evento, int cuenta) {
    switch (evento) {
        case EventoRegla::TercerSeis:
            return "¡Tercer seis! La ficha vuelve a casa";
        case EventoRegla::SinMovimiento:
            return "No puedes mover";
        case EventoRegla::Captura:
            return "¡Captura! Cuentas " + std::to_string(cuenta);
        case EventoRegla::Meta:
            return "¡A meta! Cuentas " + std::to_string(cuenta);
        case EventoRegla::TiempoTirar:
            return "¡Se acabó el tiempo! Tiramos por ti";
        case EventoRegla::TiempoMover:
            return "¡Se acabó el tiempo! Movemos por ti";
    }
    // Reached only by a value outside the enumerators, as the switch has no default.
    return "";
}
