/*
 * Pairs the process-wide accessors unasked, so each use fetches the current owner.
 */
#include "match/servicios_partida.h"

#include "shell/local_storage.h"
#include "shell/nb.h"

ServiciosPartida ServiciosPartida::delProceso() {
    return {&velmorix::nb::sharedInstance, &sys::LocalStorage::sharedInstance};
}
