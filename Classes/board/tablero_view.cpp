// The board's scene-file side: binding, the load step, the highlight, colours' decorations, chat
// bubbles, the dice and the turn timer.
#include <algorithm>
#include <cstdio>
#include <memory>

#include "board/dado.h"
#include "board/tablero.h"
#include "board/tablero_listener.h"
#include "engine/actions.h"
#include "engine/audio.h"
#include "engine/control_button.h"
#include "engine/label.h"
#include "engine/log.h"
#include "engine/scale9_sprite.h"
#include "rules/ficha.h"
#include "rules/quindal.h"
#include "rules/random.h"

using quindal::Config;
using quindal::Ficha;
using quindal::Quindal;

namespace {

// How long a chat bubble stays, in seconds.
constexpr float kDuracionChat = 5;
// Room around a bubble's text, and a bubble's distance from the board's edge, in points.
constexpr float kMargenChat = 10;
// Also the text's offset from its bubble's position, half of kMargenChat, so a change to one of
// the two calls for a look at the other.
constexpr float kBordeChat = 5;
// Opacity of the die being played and of the others.
constexpr uint8_t kOpacidadFoco = 255;
constexpr uint8_t kOpacidadSinFoco = 127;
// Where the two dice's faces stand, as fractions of the board's width.
constexpr float kPosicionDado1 = 0.47f;
constexpr float kPosicionDado2 = 0.53f;
// The timer's shade lets the avatar under it show through.
constexpr uint8_t kOpacidadTimer = 170;
// Above the pieces.
constexpr int kZOrderTurno = 10;

const char* const kSonidoDado = "dado.m4a";
const char* const kPictureTimer = "profile_black.png";
// The seconds left on the countdown.
const char* const kNombreSegundos = "segundosTimer";
const char* const kFuenteSegundos = "Helvetica-Bold";
constexpr float kTamanoSegundos = 12;
// The seconds stand beside the face, towards the board's middle, so the face stays in sight; a dark
// copy under them lets them read on every colour.
constexpr float kSeparacionSegundos = 2;
constexpr float kDesvioSombraSegundos = 1;

// Climbs from the node's parent to the nearest ancestor that implements TableroListener, or
// returns none. The interface is not a node class, so the dynamic_cast is what finds it. Callers
// test the result, and a board outside a match screen simply drops its events.
TableroListener* findListener(engine::Node* node) {
    for (engine::Node* n = node ? node->getParent() : nullptr; n; n = n->getParent()) {
        if (auto* l = dynamic_cast<TableroListener*>(n)) return l;
    }
    return nullptr;
}

// A bound button or bubble of the wrong class fails the read, like the other kinds.
template <class T>
engine::BindResult bindKind(engine::Node* node, engine::Node*& field) {
    // The field is a plain Node pointer, so the class has to be tested here before it is stored. A
    // null node also fails the cast, and the field then keeps its earlier value.
    if (!dynamic_cast<T*>(node)) return engine::BindResult::WrongKind;
    field = node;
    return engine::BindResult::Bound;
}

}  // namespace

// Tries two routes in turn: buttons and bubbles through the table, which checks their class with
// bindKind, then the remaining members through MemberMatch. A new button or bubble belongs in the
// table, since its Node field would not reveal a wrong class. The highlight turno_ is absent from
// both because enableTurno creates it.
engine::BindResult Tablero::bindSceneMember(engine::Ref*, const std::string& name, engine::Node* node) {
    struct Decorated {
        const char* name;
        engine::Node** field;
        bool bubble;
    };
    // Built anew on each call because it holds the addresses of this board's own fields.
    const Decorated decorated[] = {
        {"perfilRedButton", &perfilRedButton_, false},
        {"regaloRedButton", &regaloRedButton_, false},
        {"perfilGreenButton", &perfilGreenButton_, false},
        {"regaloGreenButton", &regaloGreenButton_, false},
        {"perfilYellowButton", &perfilYellowButton_, false},
        {"regaloYellowButton", &regaloYellowButton_, false},
        {"perfilBlueButton", &perfilBlueButton_, false},
        {"regaloBlueButton", &regaloBlueButton_, false},
        {"chatRed", &chatRed_, true},
        {"chatGreen", &chatGreen_, true},
        {"chatYellow", &chatYellow_, true},
        {"chatBlue", &chatBlue_, true},
    };
    for (const Decorated& d : decorated) {
        if (name != d.name) continue;
        return d.bubble ? bindKind<engine::Scale9Sprite>(node, *d.field)
                        : bindKind<engine::ControlButton>(node, *d.field);
    }
    engine::BindResult r = engine::MemberMatch(name, node)
                               .bind("boardImage", boardImage_)
                               .bind("red1", red1_)
                               .bind("red2", red2_)
                               .bind("red3", red3_)
                               .bind("red4", red4_)
                               .bind("green1", green1_)
                               .bind("green2", green2_)
                               .bind("green3", green3_)
                               .bind("green4", green4_)
                               .bind("yellow1", yellow1_)
                               .bind("yellow2", yellow2_)
                               .bind("yellow3", yellow3_)
                               .bind("yellow4", yellow4_)
                               .bind("blue1", blue1_)
                               .bind("blue2", blue2_)
                               .bind("blue3", blue3_)
                               .bind("blue4", blue4_)
                               .bind("perfilRedAvatar", perfilRedAvatar_)
                               .bind("perfilGreenAvatar", perfilGreenAvatar_)
                               .bind("perfilYellowAvatar", perfilYellowAvatar_)
                               .bind("perfilBlueAvatar", perfilBlueAvatar_)
                               .bind("chatRedLabel", chatRedLabel_)
                               .bind("chatGreenLabel", chatGreenLabel_)
                               .bind("chatYellowLabel", chatYellowLabel_)
                               .bind("chatBlueLabel", chatBlueLabel_)
                               .bind("dado", dado_)
                               .bind("dado2", dado2_)
                               .bind("turnoContainer", turnoContainer_)
                               .bind("lupaContainer", lupaContainer_)
                               .result();
    if (r == engine::BindResult::Unknown) ENGINE_LOGW("Tablero: unknown member %s", name.c_str());
    return r;
}

engine::SceneHandler Tablero::resolveSceneHandler(engine::Ref*, const std::string& name) {
    engine::SceneHandler h =
        engine::HandlerMatch(name, this)
            .bind("onPerfilRedPressed", ENGINE_CALLFUNCO(Tablero::onPerfilRedPressed))
            .bind("onPerfilGreenPressed", ENGINE_CALLFUNCO(Tablero::onPerfilGreenPressed))
            .bind("onPerfilYellowPressed", ENGINE_CALLFUNCO(Tablero::onPerfilYellowPressed))
            .bind("onPerfilBluePressed", ENGINE_CALLFUNCO(Tablero::onPerfilBluePressed))
            .bind("onInvitePressed", ENGINE_CALLFUNCO(Tablero::onInvitePressed))
            .result();
    if (!h) ENGINE_LOGW("Tablero: unknown handler %s", name.c_str());
    return h;
}

// The order matters: collectBoundNodes fills the lists that getFichas reads, and the measures go
// into the model before the squares are asked for their locations. Each picture is then put on its
// home square, and the board ends in one-die mode.
void Tablero::onSceneLoaded(engine::Node*, engine::NodeLoader*) {
    const Config* config = &Quindal::config();
    // Works on a copy of the present measures, so a missing board image or red1 leaves the
    // corresponding values as they were.
    quindal::ModeloTablero::Geometria g = modelo_.geometria();
    if (boardImage_) {
        const engine::Size s = boardImage_->getContentSize();
        ENGINE_LOG("Tablero loaded. Size: %f %f", s.width, s.height);
        // size is the image as drawn and imagen its unscaled size: a picture 640 wide at scale 0.5
        // gives a size of 320 and an imagen of 640.
        g.size = engine::Size(s.width * boardImage_->getScaleX(), s.height * boardImage_->getScaleY());
        g.origin = boardImage_->getPosition();
        g.imagen = s;
    }
    collectBoundNodes();
    // The first red piece stands for all sixteen: its scaled size and its scale become the model's
    // piece measures.
    if (red1_) {
        g.chip = red1_->getContentSize();
        g.escalaFicha = red1_->getScale();
        g.chip.width *= g.escalaFicha;
        g.chip.height *= g.escalaFicha;
        ENGINE_LOG("Chip size: %f %f, scale: %f", g.chip.width, g.chip.height, g.escalaFicha);
    }
    modelo_.setGeometria(g);
    for (int c = 0; c < quindal::kColorCount; ++c) {
        const std::vector<engine::Sprite*> sprites = getFichas(config->colorName(c));
        for (size_t i = 0; i < sprites.size() && i < quindal::kFichasPorColor; ++i) {
            // The topology gives the number of the home square for color c and piece i. A null
            // picture or square is passed over, so a partly bound board still loads.
            quindal::Casilla* home = getCasilla(config->topology.casillaSalida[c][i]);
            if (sprites[i] && home) sprites[i]->setPosition(home->getLocation());
        }
    }
    unDado();
}

void Tablero::completedAnimationSequenceNamed(const std::string& name) {
    ENGINE_LOGD("End: %s", name.c_str());
}

void Tablero::onEnterTransitionDidFinish() {
    Node::onEnterTransitionDidFinish();
    if (engine::AnimationManager* m = engine::AnimationManager::forNode(this)) m->setDelegate(this);
}

void Tablero::onExitTransitionDidStart() {
    if (engine::AnimationManager* m = engine::AnimationManager::forNode(this)) {
        // Detaches only if this board is still the delegate, so one set by someone else in the
        // meantime stays in place.
        if (m->getDelegate() == this) m->setDelegate(nullptr);
    }
    Node::onExitTransitionDidStart();
}

// Highlight

void Tablero::enableTurno(Ficha* f) {
    if (!f) return;
    const std::vector<engine::Sprite*> sprites = getFichas(f->getColor());
    engine::Sprite* picture = nullptr;
    for (engine::Sprite* s : sprites) {
        // Accepts the piece only if its picture is among this board's own for that color. A piece
        // without a picture matches nothing, and the method returns before touching the current
        // highlight.
        if (s && s == f->getSprite()) picture = s;
    }
    if (!picture) return;
    if (turno_) {
        turno_->removeFromParent();
        turno_ = nullptr;
    }
    ENGINE_LOGD("Turno in %d", f->getNumero());
    char frame[32];
    std::snprintf(frame, sizeof frame, "ficha%s.png", f->getColorSP().c_str());
    engine::Sprite* highlight = engine::Sprite::createWithSpriteFrameName(frame);
    // Checked before the picture is hidden, so a failed highlight leaves the piece in sight.
    if (!highlight) return;
    highlight->setPosition(picture->getPosition());
    picture->setVisible(false);
    addChild(highlight, kZOrderTurno);
    turno_ = highlight;
}

// The two halves are independent: a null piece still gets the highlight removed, and a piece that
// was not highlighted is just made visible.
void Tablero::disableTurno(Ficha* f) {
    if (f && f->getSprite()) f->getSprite()->setVisible(true);
    if (turno_) {
        turno_->removeFromParent();
        turno_ = nullptr;
    }
}

// Detail buttons

namespace {

// visible has three states: negative leaves the visibility alone, 0 hides and anything greater
// shows. Nodes that are not controls, null ones included, are ignored.
void setControl(engine::Node* node, bool enabled, int visible) {
    auto* c = dynamic_cast<engine::Control*>(node);
    if (!c) return;
    c->setEnabled(enabled);
    if (visible >= 0) c->setVisible(visible != 0);
}

}  // namespace

// Enabling reaches the gift buttons too, but they are passed 0 and so stay hidden; the profile
// buttons keep whatever visibility they had.
void Tablero::enableDetailButtons() {
    for (auto& [color, b] : perfilButtons_) setControl(b, true, -1);
    for (auto& [color, b] : regaloButtons_) setControl(b, true, 0);
}

void Tablero::disableDetailButtons() {
    for (auto& [color, b] : perfilButtons_) setControl(b, false, -1);
    for (auto& [color, b] : regaloButtons_) setControl(b, false, 0);
}

void Tablero::hideDetailButtons() {
    ENGINE_LOGD("Hiding detail buttons");
    for (auto& [color, b] : perfilButtons_) setControl(b, false, -1);
    for (auto& [color, b] : regaloButtons_) {
        // Goes straight to the node instead of through setControl, so the enabled state of the
        // gift button is left as it was.
        if (b) b->setVisible(false);
    }
}

// Chat bubbles

void Tablero::chatMessage(std::string color, std::string text) {
    auto bubbleIt = chats_.find(color);
    auto labelIt = chatLabels_.find(color);
    if (bubbleIt == chats_.end() || labelIt == chatLabels_.end()) return;
    engine::Node* bubble = bubbleIt->second;
    engine::Label* label = labelIt->second;
    if (!bubble || !label) return;
    label->setString(text.empty() ? "???" : text);
    const float bw = boardImage_ ? boardImage_->getContentSize().width : getContentSize().width;
    const float lw = label->getContentSize().width * label->getScale();
    // Shrinks text wider than the board to the board's width: 600 points at scale 1 on a board of
    // 300 become scale 0.5. The test for a positive width avoids dividing by zero when both widths
    // are 0.
    if (lw >= bw && lw > 0) label->setScale(label->getScale() * bw / lw);
    const float textWidth = label->getContentSize().width * label->getScale();
    bubble->setContentSize(engine::Size(textWidth + kMargenChat, bubble->getContentSize().height));
    const Config& config = Quindal::config();
    const bool right = color == config.colors.red || color == config.colors.green;
    if (right && lupaContainer_) {
        // Lines the bubble's far side up with the container's right edge, less the border. With
        // the container at 160 and 320 wide, a bubble of 110 goes to 160 + 160 - 110 - 5 = 205,
        // and its text to 210.
        bubble->setPositionX(lupaContainer_->getPositionX() + lupaContainer_->getContentSize().width / 2 -
                             bubble->getContentSize().width - kBordeChat);
    } else {
        bubble->setPositionX(kBordeChat);
    }
    label->setPosition(bubble->getPositionX() + kBordeChat,
                       bubble->getPositionY() + bubble->getContentSize().height / 2 + kBordeChat);
    // Bubble and label are shown and hidden separately, so each runs its own delay. The action
    // hands hideElement the node it runs on, which lets one handler serve both.
    for (engine::Node* n : {bubble, static_cast<engine::Node*>(label)}) {
        n->setVisible(true);
        n->runAction(engine::Sequence::create(
            engine::DelayTime::create(kDuracionChat),
            engine::CallFuncNAction::create(this, ENGINE_CALLFUNCN(Tablero::hideElement))));
    }
}

void Tablero::hideElement(engine::Node* node) {
    if (node) node->setVisible(false);
}

void Tablero::onPerfilRedPressed(engine::Ref*) {
    if (TableroListener* l = findListener(this)) l->onPerfilRedPressed();
}
void Tablero::onPerfilGreenPressed(engine::Ref*) {
    if (TableroListener* l = findListener(this)) l->onPerfilGreenPressed();
}
void Tablero::onPerfilYellowPressed(engine::Ref*) {
    if (TableroListener* l = findListener(this)) l->onPerfilYellowPressed();
}
void Tablero::onPerfilBluePressed(engine::Ref*) {
    if (TableroListener* l = findListener(this)) l->onPerfilBluePressed();
}
void Tablero::onInvitePressed(engine::Ref*) {
    if (TableroListener* l = findListener(this)) l->onInvitePressed();
}

// Dice

namespace {

void showFace(Dado* d, bool visible) {
    if (!d || !d->getFace()) return;
    // Full opacity is restored even when hiding, so a face dimmed by focusDice or unfocusDices
    // does not come back dimmed after a change of mode.
    d->getFace()->setOpacity(kOpacidadFoco);
    d->getFace()->setVisible(visible);
}

void setFaceOpacity(Dado* d, uint8_t opacity) {
    if (d && d->getFace()) d->getFace()->setOpacity(opacity);
}

}  // namespace

// dados_ lists the dice in use, and tirarDado and the focus methods work from it alone. Here it is
// rebuilt with the first die, or left empty on a board without one; the second die only has its
// face hidden.
void Tablero::unDado() {
    dados_.clear();
    if (dado_) {
        dados_.push_back(dado_);
        showFace(dado_, true);
        dado_->setPosition(getContentSize().width / 2, getContentSize().height / 2);
        // Back from two-dice mode: the face returns to the die's own point.
        if (dado_->getFace()) dado_->getFace()->setPosition(engine::Point(0, 0));
    }
    showFace(dado2_, false);
}

// Like unDado, but with both dice in use and only their faces moved. A die that is not bound is
// skipped, so the indexes in dados_ then no longer match those of both.
void Tablero::dosDado() {
    dados_.clear();
    const engine::Size size = getContentSize();
    const float fx[2] = {kPosicionDado1, kPosicionDado2};
    Dado* both[2] = {dado_, dado2_};
    for (int i = 0; i < 2; ++i) {
        Dado* d = both[i];
        if (!d) continue;
        dados_.push_back(d);
        showFace(d, true);
        // The faces stand at their fractions of the board, whatever point their die node has.
        const engine::Point onBoard(fx[i] * size.width, size.height / 2);
        // A face's position is relative to its die, so the die's own position is taken off. On a
        // board 300 wide the faces belong at 141 and 159; with both dice at 150 the offsets are -9
        // and 9.
        if (d->getFace()) d->getFace()->setPosition(onBoard - d->getPosition());
    }
}

// Starts each die in use with its given value or a drawn one. With two dice, {3} rolls a 3 on the
// first and draws the second, while {0, 4} reports 0 for the first at once and animates a 4 on the
// second. An animated die's value reaches the listener later, through onDadoAnimationComplete.
void Tablero::tirarDado(std::vector<int> values) {
    // Copied: a die reporting at once may start the next roll, which changes dados_.
    const std::vector<Dado*> dice = dados_;
    for (size_t i = 0; i < dice.size(); ++i) {
        Dado* d = dice[i];
        d->setVisible(true);
        engine::AudioEngine::getInstance()->playEffect(kSonidoDado);
        const float r = quindal::RandomFloat(1, quindal::kCarasDado);
        int v = 0;
        if (i < values.size()) {
            v = values[i];
            if (v < 1 || v > quindal::kCarasDado) {
                // No timeline runs for such a value, so nothing would report it later. The call
                // goes out from inside the loop, before the remaining dice have started.
                if (TableroListener* l = findListener(this)) l->onTirarDadoComplete(v);
                continue;
            }
        } else {
            // Fair: every face 1/6, from the same seeded generator.
            v = quindal::RandomDado();
            ENGINE_LOGD("Random number %f dice:%d", r, v);
        }
        d->roll(v);
    }
}

// Dims every die in use, then restores the chosen one. An index outside the list is accepted and
// leaves them all dimmed.
void Tablero::focusDice(int index) {
    for (Dado* d : dados_) setFaceOpacity(d, kOpacidadSinFoco);
    if (index >= 0 && index < static_cast<int>(dados_.size())) setFaceOpacity(dados_[index], kOpacidadFoco);
}

void Tablero::focusDices() {
    for (Dado* d : dados_) setFaceOpacity(d, kOpacidadFoco);
}

void Tablero::unfocusDices() {
    for (Dado* d : dados_) setFaceOpacity(d, kOpacidadSinFoco);
}

// Reports one die's value, so a roll of two dice reaches the listener as two separate calls.
void Tablero::onDadoAnimationComplete(int value) {
    if (TableroListener* l = findListener(this)) l->onTirarDadoComplete(value);
}

// Turn timer

void Tablero::startTimer(std::string color, int event, int segundos) {
    currentTimerEvent_ = event;
    auto it = perfilButtons_.find(color);
    // Without a bound button for the color, the board itself carries the countdown, so the time
    // still runs out and is reported.
    engine::Node* holder = it != perfilButtons_.end() && it->second ? it->second : this;
    engine::Sprite* shade = engine::Sprite::createWithSpriteFrameName(kPictureTimer);
    engine::ProgressTimer* timer = engine::ProgressTimer::create(shade);
    timer->setType(engine::ProgressTimerType::Radial);
    timer->setAnchorPoint(engine::Point(0, 0));
    timer->setOpacity(kOpacidadTimer);
    // Full from the first frame; the countdown starts on the next one.
    timer->setPercentage(engine::kProgressMax);
    holder->addChild(timer);
    currentTimer_ = timer;
    // Zero or a negative number of seconds falls back to the configured duration.
    const int total = segundos > 0 ? segundos : Quindal::config().duracionTimer;
    const float seconds = static_cast<float>(total);
    timer->runAction(engine::Sequence::create(
        engine::ProgressFromTo::create(seconds, engine::kProgressMax, engine::kProgressMin),
        engine::CallFuncNAction::create(this, ENGINE_CALLFUNCN(Tablero::onTimerComplete))));
    // The seconds left, counted down on the player's frame.
    engine::Label* left = engine::Label::create(std::to_string(total), kFuenteSegundos, kTamanoSegundos);
    // Without the label the countdown still runs and reports its end; only the digits are missing,
    // and getSegundosTimer returns an empty text.
    if (!left) return;
    // getSegundosTimer finds the label by this name.
    left->setName(kNombreSegundos);
    left->setColor(engine::Color3B::white());
    const engine::Size hs = holder->getContentSize();
    // Held by the side next to the face, so a shorter number does not move away from it.
    const bool aLaIzquierda = holder != this && holder->getPosition().x > getContentSize().width / 2;
    // On a button 60 wide, digits to the left have their right edge at -2 and digits to the right
    // their left edge at 62. Going from 10 to 9 then changes only the outer edge.
    left->setAnchorPoint(engine::Point(aLaIzquierda ? 1 : 0, 0.5f));
    left->setPosition(aLaIzquierda ? -kSeparacionSegundos : hs.width + kSeparacionSegundos, hs.height / 2);
    if (engine::Label* sombra =
            engine::Label::create(std::to_string(total), kFuenteSegundos, kTamanoSegundos)) {
        sombra->setColor(engine::Color3B::black());
        // Anchored at its corner and shifted one point right and down, the copy follows the
        // label's own text; the negative order draws it beneath.
        sombra->setAnchorPoint(engine::Point(0, 0));
        sombra->setPosition(kDesvioSombraSegundos, -kDesvioSombraSegundos);
        left->addChild(sombra, -1);
    }
    timer->addChild(left);
    // Shared and captured by value because the callback runs long after this method has returned,
    // and each run must count down the same number.
    auto quedan = std::make_shared<int>(total);
    // Repeats once per second of the total: a countdown of 3 shows 3 at first, then 2, 1 and 0
    // after one, two and three seconds.
    left->runAction(engine::Repeat::create(
        engine::Sequence::create(engine::DelayTime::create(1),
                                 engine::CallFuncNAction::create([quedan](engine::Node* n) {
                                     auto* l = dynamic_cast<engine::Label*>(n);
                                     if (!l) return;
                                     const std::string text = std::to_string(std::max(0, --*quedan));
                                     l->setString(text);
                                     // The dark copy is a label of its own, so it needs the new
                                     // text too, or the old digits would show under the new ones.
                                     for (engine::Node* c : l->getChildren())
                                         if (auto* sombra = dynamic_cast<engine::Label*>(c))
                                             sombra->setString(text);
                                 })),
        static_cast<unsigned>(total)));
}

std::string Tablero::getSegundosTimer() const {
    auto* l = currentTimer_ ? dynamic_cast<engine::Label*>(currentTimer_->getChildByName(kNombreSegundos))
                            : nullptr;
    return l ? l->getString() : "";
}

// Ends the countdown without telling the listener: the actions are stopped first, so
// onTimerComplete does not run. With no countdown it does nothing, which makes a second call
// harmless.
void Tablero::stopTimer() {
    if (!currentTimer_) {
        ENGINE_LOGD("Nothing to stop!");
        return;
    }
    ENGINE_LOGD("Stopping timer: %p", static_cast<void*>(currentTimer_));
    currentTimer_->stopAllActions();
    currentTimer_->removeFromParent();
    currentTimer_ = nullptr;
    currentTimerEvent_ = 0;
}

void Tablero::onTimerComplete(engine::Node* sender) {
    ENGINE_LOGD("Timer complete sender: %p", static_cast<void*>(sender));
    // Kept alive to the end of the call: removing it ends the action that called us.
    engine::RefPtr<engine::Node> keep(sender);
    if (sender) sender->removeFromParent();
    // Clears the reference only if it is this countdown's, so that of another one started
    // meanwhile survives.
    if (currentTimer_ == sender) currentTimer_ = nullptr;
    // Told last, once the finished timer is gone, so the listener can start the next countdown
    // from inside this call without its reference being cleared afterwards.
    if (TableroListener* l = findListener(this)) l->onTimerComplete(currentTimerEvent_);
}
