/*
 * Plays the match screen by tapping its own controls and running the caller's frame function
 * between looks at the screen's state. The turn loop in juegaTurno stops at an open dialog found
 * by alerta, taps the die or move button when nothing covers the screen, and uses ociosa to tell
 * when everything has come to rest. Waits are counted in frames, so a stuck screen ends in a false
 * result.
 */
#include "turno_en_pantalla.h"

#include <gtest/gtest.h>

#include "engine/director.h"
#include "engine/label.h"
#include "engine/menu.h"
#include "rules/game.h"
#include "rules/jugador.h"
#include "rules/quindal.h"
#include "shell/aviso.h"

namespace pantalla {

namespace {

// Half the content size is the middle in the node's own coordinates: 100 x 40 gives (50, 20),
// which is then converted to world space for the tap.
engine::Vec2 centro(engine::Node* n) {
    const engine::Size s = n->getContentSize();
    return n->convertToWorldSpace(engine::Vec2(s.width / 2, s.height / 2));
}

void toca(engine::Node* n) {
    engine::Director::getInstance()->getTouchDispatcher()->tap(centro(n));
}

}  // namespace

bool espera(const Frame& frame, const std::function<bool()>& pred, int maxFrames) {
    for (int i = 0; i < maxFrames; ++i) {
        if (pred()) return true;
        frame();
    }
    // The last frame may have made pred true, so it is asked once more. With maxFrames 0 it is
    // still asked once, and no frame runs.
    return pred();
}

CoverLayer* alerta(engine::Node* screen) {
    if (!screen) return nullptr;
    for (engine::Node* c : screen->getChildren()) {
        auto* cover = dynamic_cast<CoverLayer*>(c);
        if (cover && cover->getChildByTag(kDialogBoxTag) && !cover->isClosing()) return cover;
    }
    return nullptr;
}

std::string textoAlerta(CoverLayer* alert) {
    engine::Node* box = alert ? alert->getChildByTag(kDialogBoxTag) : nullptr;
    if (!box) return "";
    for (engine::Node* c : box->getChildren()) {
        if (auto* l = dynamic_cast<engine::Label*>(c)) return l->getString();
    }
    return "";
}

bool pulsaAlerta(const Frame& frame, CoverLayer* alert, size_t index) {
    engine::Node* box = alert ? alert->getChildByTag(kDialogBoxTag) : nullptr;
    if (!box) {
        ADD_FAILURE() << "no alert to answer";
        return false;
    }
    // Buttons of all menus in the box share one numbering from 0, in child order: with menus of
    // two and one, index 2 is the second menu's button.
    std::vector<engine::MenuItem*> items;
    for (engine::Node* c : box->getChildren()) {
        if (auto* menu = dynamic_cast<engine::Menu*>(c)) {
            for (engine::Node* item : menu->getChildren())
                items.push_back(dynamic_cast<engine::MenuItem*>(item));
        }
    }
    if (index >= items.size()) {
        ADD_FAILURE() << "the alert has no button " << index;
        return false;
    }
    // The box grows into place; its buttons are where they are drawn once it has.
    if (!espera(frame,
                [&] { return box->numberOfRunningActions() == 0 && alert->numberOfRunningActions() == 0; })) {
        ADD_FAILURE() << "the alert never finished opening";
        return false;
    }
    toca(items[index]);
    return true;
}

bool ociosa(TableroScene* m) {
    if (!m || m->getChildByTag(kBlockCoverTag) || alerta(m)) return false;
    // Any cover counts here, even a closing one or one without a dialog box, which alerta passes
    // over.
    for (engine::Node* c : m->getChildren()) {
        if (dynamic_cast<CoverLayer*>(c)) return false;
    }
    const quindal::Game* g = m->getGame();
    if (!g || g->getEstado() == quindal::Quindal::config().estadoCargar || m->getRepeticion().animando() ||
        m->getLoading()->isVisible())
        return false;
    // A piece still sliding into its slot (after another left its square) is not where it rests yet;
    // how many frames the turn's answer takes to come back decides whether it has arrived.
    for (auto& [color, j] : g->getJugadores()) {
        quindal::DatosJugador* d = j->getDatosJugador();
        for (quindal::Ficha* f : {d->getFicha1(), d->getFicha2(), d->getFicha3(), d->getFicha4()}) {
            if (f->getSprite() && f->getSprite()->numberOfRunningActions() > 0) return false;
        }
    }
    return true;
}

bool juegaTurno(const Frame& frame, TableroScene* m, const std::function<void(TableroScene*)>& antesDeMover) {
    // Remembers the notice once seen, because it may be gone before the screen settles.
    bool enviado = false;
    for (int f = 0; f < kMaxFramesTurno; ++f) {
        frame();
        // The end panel is looked for before alerts and needs no sent notice.
        if (m->getPanelAbierto() == "Fin") return true;
        // The turn's acknowledgement is a notice that goes by itself, never a message to tap away.
        if (CoverLayer* a = alerta(m)) {
            ADD_FAILURE() << "the screen says: " << textoAlerta(a);
            return false;
        }
        if (velmorix::Aviso* aviso = velmorix::Aviso::actual();
            aviso && aviso->getTexto() == "¡Turno enviado!")
            enviado = true;
        // Comes after the notice check, so a notice shown while the screen is covered or loading
        // still counts; only the taps wait.
        if (m->getChildByTag(kBlockCoverTag) || m->getLoading()->isVisible()) continue;
        if (enviado) return ociosa(m) || espera(frame, [&] { return ociosa(m); });
        // At most one button is tapped per pass, and the next frame lets the screen react. With
        // neither enabled, the loop just runs on.
        if (m->getTirarDadoButton()->isEnabled()) {
            toca(m->getTirarDadoButton());
        } else if (m->getMoverFichaButton()->isEnabled()) {
            if (antesDeMover) antesDeMover(m);
            toca(m->getMoverFichaButton());
        }
    }
    ADD_FAILURE() << "the turn did not end";
    return false;
}

}  // namespace pantalla
