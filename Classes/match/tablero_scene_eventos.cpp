// Rule events in words, briefly over the board's centre: what a third six, a roll no piece can use, a
// capture or a piece home means for the player.
#include "engine/actions.h"
#include "engine/label.h"
#include "engine/layer.h"
#include "match/tablero_scene.h"

namespace {

const char* const kFuenteEvento = "Helvetica-Bold";
constexpr float kTamanoEvento = 20;
constexpr float kSombraEvento = 1.5f;
constexpr int kTagTextoEvento = 1;
constexpr int kTagSombraEvento = 2;
constexpr int kTagFondoEvento = 3;
// A dark strip behind the words, so they read on every color of the board.
const engine::Color4B kFondoEvento{20, 20, 20, 190};
constexpr float kMargenFondo = 8;
// Above the pieces and the count.
constexpr int kZOrderEvento = kZOrderPremio + 1;
// It pops in, stays, and fades.
constexpr float kSegundosEntrada = 0.15f;
constexpr float kSegundosEvento = 1.4f;
constexpr float kSegundosSalida = 0.4f;
constexpr float kEscalaInicial = 0.6f;
// The words fit this share of the board's width.
constexpr float kAnchoEvento = 0.9f;

}  // namespace

void TableroScene::anunciaEvento(EventoRegla evento, int cuenta) {
    const std::string texto = textoEvento(evento, cuenta);
    eventosAnunciados_.push_back(texto);
    if (!tablero_) return;
    if (!eventoLabel_) {
        eventoLabel_ = engine::Node::create();
        eventoLabel_->setName("eventoRegla");
        engine::LayerColor* fondo = engine::LayerColor::create(kFondoEvento, 1, 1);
        fondo->setTag(kTagFondoEvento);
        eventoLabel_->addChild(fondo);
        for (int sombra = 1; sombra >= 0; --sombra) {
            engine::Label* l = engine::Label::create("", kFuenteEvento, kTamanoEvento);
            l->setTag(sombra ? kTagSombraEvento : kTagTextoEvento);
            l->setColor(sombra ? engine::Color3B{0, 0, 0} : engine::Color3B{255, 235, 120});
            if (sombra) l->setPosition(kSombraEvento, -kSombraEvento);
            eventoLabel_->addChild(l);
        }
        tablero_->addChild(eventoLabel_, kZOrderEvento);
    }
    float ancho = 0, alto = 0;
    for (int tag : {kTagSombraEvento, kTagTextoEvento}) {
        if (auto* l = dynamic_cast<engine::Label*>(eventoLabel_->getChildByTag(tag))) {
            l->setString(texto);
            ancho = l->getContentSize().width;
            alto = l->getContentSize().height;
        }
    }
    if (engine::Node* fondo = eventoLabel_->getChildByTag(kTagFondoEvento)) {
        fondo->setContentSize({ancho + 2 * kMargenFondo, alto + kMargenFondo});
        fondo->setPosition(-ancho / 2 - kMargenFondo, -alto / 2 - kMargenFondo / 2);
    }
    ancho += 2 * kMargenFondo;
    const engine::Size board = tablero_->getContentSize();
    const float escala =
        ancho > board.width * kAnchoEvento && ancho > 0 ? board.width * kAnchoEvento / ancho : 1;
    eventoLabel_->setPosition(board.width / 2, board.height / 2);
    eventoLabel_->stopAllActions();
    eventoLabel_->setVisible(true);
    eventoLabel_->setScale(escala * kEscalaInicial);
    engine::Node* label = eventoLabel_;
    eventoLabel_->runAction(engine::Sequence::create(
        engine::EaseBackOut::create(engine::ScaleTo::create(kSegundosEntrada, escala)),
        engine::DelayTime::create(kSegundosEvento), engine::ScaleTo::create(kSegundosSalida, escala * 1.1f),
        engine::CallFuncAction::create([label] { label->setVisible(false); })));
}
