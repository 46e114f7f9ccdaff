// tablero.h — the board node: the view of a board model (its 117 squares and the topology lookups,
// quindal::ModeloTablero, which the node owns and forwards to), the piece pictures and decorations.
//
// The scene-file reader builds it for the match screen and binds its named nodes; the lobby creates a
// bare one (create(), squares only) to set a match up. Every operation a bare board is asked for
// (topology, getFichas, enableColor, disableColor, quitarFichas) works without pictures and leaves the
// missing ones alone. Bound nodes are plain references: they belong to the loaded scene.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/label.h"
#include "engine/node.h"
#include "engine/progress_timer.h"
#include "engine/scene_reader.h"
#include "engine/sprite.h"
#include "engine/timeline.h"
#include "rules/casilla.h"
#include "rules/modelo_tablero.h"
#include "rules/vista_tablero.h"

class Dado;

// A virtual getX/setX pair over a plain (not retained) field.
#define TABLERO_NODE_FIELD(Type, name, Name) \
public:                                      \
    virtual Type get##Name() const {         \
        return name##_;                      \
    }                                        \
    virtual void set##Name(Type value) {     \
        name##_ = value;                     \
    }                                        \
                                             \
private:                                     \
    Type name##_ = nullptr;

class Tablero : public engine::Node,
                public engine::SceneMemberBinder,
                public engine::SceneHandlerBinder,
                public engine::SceneLoadListener,
                public engine::AnimationDelegate,
                public quindal::VistaTablero {
public:
    // A new board with its squares, autoreleased.
    static Tablero* create();
    // Empties the squares 0 to 116 (the model made them with the node).
    bool init() override;
    ~Tablero() override;

    // The model this node draws.
    quindal::ModeloTablero& getModelo() override { return modelo_; }
    const quindal::ModeloTablero& getModelo() const { return modelo_; }

    // Topology (color names as in Config), forwarded to the model
    // A copy of the list of squares, index = square number.
    std::vector<quindal::Casilla*> getCasillas() const { return modelo_.getCasillas(); }
    quindal::Casilla* primeraCasilla(std::string color) const {
        return modelo_.primeraCasilla(std::move(color));
    }
    int puntoEntrada(std::string color) const { return modelo_.puntoEntrada(std::move(color)); }
    // k = 1..7 the k-th corridor square, 8 the goal, anything else none.
    quindal::Casilla* casillaRectaFinal(int k, std::string color) const {
        return modelo_.casillaRectaFinal(k, std::move(color));
    }
    // The first home square of the color whose first slot is empty, or none.
    quindal::Casilla* casillaSalidaLibre(std::string color) const {
        return modelo_.casillaSalidaLibre(std::move(color));
    }

    // The same by color index, for the hot paths (no copies, no name comparisons).
    quindal::Casilla* getCasilla(int numero) const { return modelo_.getCasilla(numero); }
    quindal::Casilla* const* casillasData() const { return modelo_.casillasData(); }
    int casillaCount() const { return modelo_.casillaCount(); }
    quindal::Casilla* primeraCasilla(int color) const { return modelo_.primeraCasilla(color); }
    int puntoEntrada(int color) const { return modelo_.puntoEntrada(color); }
    quindal::Casilla* casillaRectaFinal(int k, int color) const {
        return modelo_.casillaRectaFinal(k, color);
    }
    quindal::Casilla* casillaSalidaLibre(int color) const { return modelo_.casillaSalidaLibre(color); }

    // Pictures and colors
    // A copy of the color's four piece pictures; empty on a board without them.
    std::vector<engine::Sprite*> getFichas(std::string color) const override;
    std::map<std::string, engine::Sprite*> getPerfilAvatars() const { return perfilAvatars_; }
    // Fills the picture lists (red1 ... blue4) and the decoration maps from the bound nodes; part of
    // the load step of a board built from its scene file.
    void collectBoundNodes();
    void disableColor(std::string color) override;
    void enableColor(std::string color) override;
    void disableAvatar(std::string color) override;
    void enableAvatar(std::string color) override;
    // The pictures of the square's pieces to their drawing points (Casilla::relocate).
    void relocateCasilla(quindal::Casilla* casilla) override;
    // The piece's picture's position (Ficha::getPosicion).
    engine::Point posicionImagen(const quindal::Ficha& ficha) const override;
    // Game::view: the pictures of the match's pieces to the positions of a position text.
    void verPosicion(const quindal::Game& game, const std::string& position, bool animated,
                     engine::CallFunc callback, engine::Node* target) override;
    // Empties the slots of squares 1 to 116; the pieces and their pictures are not touched.
    void quitarFichas();
    // Gifts are not settled: no effect.
    void regalar(std::string frameName, std::vector<std::string> recipientColors, std::string giverColor);
    void onRegalarComplete(engine::Node* sender);

    // Scene file (tablero_view.cpp). Buttons must be ControlButtons and bubbles Scale9Sprites.
    engine::BindResult bindSceneMember(engine::Ref* target, const std::string& memberName,
                                       engine::Node* node) override;
    engine::SceneHandler resolveSceneHandler(engine::Ref* target, const std::string& handlerName) override;
    // The load step: the drawn measures into the model, pieces at home, decorations collected, one die.
    void onSceneLoaded(engine::Node* node, engine::NodeLoader* loader) override;
    void completedAnimationSequenceNamed(const std::string& name) override;
    void onEnterTransitionDidFinish() override;
    void onExitTransitionDidStart() override;

    // Highlight of the piece to move, detail buttons, chat bubbles
    void enableTurno(quindal::Ficha* f);
    void disableTurno(quindal::Ficha* f);
    void enableDetailButtons();
    void disableDetailButtons();
    void hideDetailButtons();
    // A bubble with the text beside the color's avatar, hidden after kDuracionChat seconds.
    void chatMessage(std::string color, std::string text);
    void hideElement(engine::Node* node);
    void onPerfilRedPressed(engine::Ref* sender);
    void onPerfilGreenPressed(engine::Ref* sender);
    void onPerfilYellowPressed(engine::Ref* sender);
    void onPerfilBluePressed(engine::Ref* sender);
    void onInvitePressed(engine::Ref* sender);

    // Dice and turn timer
    void unDado();
    void dosDado();
    // Rolls every die in use; values[i], when present, is die i's value (1 to 6 animates, anything
    // else is reported at once), otherwise the value is drawn.
    void tirarDado(std::vector<int> values);
    void focusDice(int index);
    void focusDices();
    void unfocusDices();
    void onDadoAnimationComplete(int value);
    // A radial countdown over the color's profile button, with the whole seconds left written on it,
    // of `seconds` (duracionTimer when 0); `event` goes back to the match screen when it runs out.
    void startTimer(std::string color, int event, int seconds = 0);
    // The seconds left the running countdown shows, "" without one.
    std::string getSegundosTimer() const;
    void stopTimer();
    void onTimerComplete(engine::Node* sender);

    // Bound nodes (none on a bare board)
    TABLERO_NODE_FIELD(engine::Sprite*, boardImage, BoardImage)
    TABLERO_NODE_FIELD(engine::Sprite*, red1, Red1)
    TABLERO_NODE_FIELD(engine::Sprite*, red2, Red2)
    TABLERO_NODE_FIELD(engine::Sprite*, red3, Red3)
    TABLERO_NODE_FIELD(engine::Sprite*, red4, Red4)
    TABLERO_NODE_FIELD(engine::Sprite*, green1, Green1)
    TABLERO_NODE_FIELD(engine::Sprite*, green2, Green2)
    TABLERO_NODE_FIELD(engine::Sprite*, green3, Green3)
    TABLERO_NODE_FIELD(engine::Sprite*, green4, Green4)
    TABLERO_NODE_FIELD(engine::Sprite*, yellow1, Yellow1)
    TABLERO_NODE_FIELD(engine::Sprite*, yellow2, Yellow2)
    TABLERO_NODE_FIELD(engine::Sprite*, yellow3, Yellow3)
    TABLERO_NODE_FIELD(engine::Sprite*, yellow4, Yellow4)
    TABLERO_NODE_FIELD(engine::Sprite*, blue1, Blue1)
    TABLERO_NODE_FIELD(engine::Sprite*, blue2, Blue2)
    TABLERO_NODE_FIELD(engine::Sprite*, blue3, Blue3)
    TABLERO_NODE_FIELD(engine::Sprite*, blue4, Blue4)
    // Buttons and nine-slice bubbles are plain nodes until the screens bring their own classes.
    TABLERO_NODE_FIELD(engine::Node*, perfilRedButton, PerfilRedButton)
    TABLERO_NODE_FIELD(engine::Sprite*, perfilRedAvatar, PerfilRedAvatar)
    TABLERO_NODE_FIELD(engine::Node*, regaloRedButton, RegaloRedButton)
    TABLERO_NODE_FIELD(engine::Node*, chatRed, ChatRed)
    TABLERO_NODE_FIELD(engine::Label*, chatRedLabel, ChatRedLabel)
    TABLERO_NODE_FIELD(engine::Node*, perfilGreenButton, PerfilGreenButton)
    TABLERO_NODE_FIELD(engine::Sprite*, perfilGreenAvatar, PerfilGreenAvatar)
    TABLERO_NODE_FIELD(engine::Node*, regaloGreenButton, RegaloGreenButton)
    TABLERO_NODE_FIELD(engine::Node*, chatGreen, ChatGreen)
    TABLERO_NODE_FIELD(engine::Label*, chatGreenLabel, ChatGreenLabel)
    TABLERO_NODE_FIELD(engine::Node*, perfilYellowButton, PerfilYellowButton)
    TABLERO_NODE_FIELD(engine::Sprite*, perfilYellowAvatar, PerfilYellowAvatar)
    TABLERO_NODE_FIELD(engine::Node*, regaloYellowButton, RegaloYellowButton)
    TABLERO_NODE_FIELD(engine::Node*, chatYellow, ChatYellow)
    TABLERO_NODE_FIELD(engine::Label*, chatYellowLabel, ChatYellowLabel)
    TABLERO_NODE_FIELD(engine::Node*, perfilBlueButton, PerfilBlueButton)
    TABLERO_NODE_FIELD(engine::Sprite*, perfilBlueAvatar, PerfilBlueAvatar)
    TABLERO_NODE_FIELD(engine::Node*, regaloBlueButton, RegaloBlueButton)
    TABLERO_NODE_FIELD(engine::Node*, chatBlue, ChatBlue)
    TABLERO_NODE_FIELD(engine::Label*, chatBlueLabel, ChatBlueLabel)

public:
    // The squares are owned: the setter retains the new list and releases the old one.
    virtual void setCasillas(std::vector<quindal::Casilla*> casillas) {
        modelo_.setCasillas(std::move(casillas));
    }
    TABLERO_NODE_FIELD(engine::ProgressTimer*, currentTimer, CurrentTimer)

public:
    virtual int getCurrentTimerEvent() const { return currentTimerEvent_; }
    virtual void setCurrentTimerEvent(int e) { currentTimerEvent_ = e; }
    virtual std::vector<Dado*> getDados() const { return dados_; }
    virtual void setDados(std::vector<Dado*> d) { dados_ = std::move(d); }
    TABLERO_NODE_FIELD(Dado*, dado, Dado)
    TABLERO_NODE_FIELD(Dado*, dado2, Dado2)
    TABLERO_NODE_FIELD(engine::Sprite*, turno, Turno)
    TABLERO_NODE_FIELD(engine::Node*, turnoContainer, TurnoContainer)
    TABLERO_NODE_FIELD(engine::Node*, lupaContainer, LupaContainer)

protected:
    Tablero() { modelo_.setVista(this); }

private:
    // The color's profile button, avatar and gift button (none on a bare board).
    engine::Node* perfilButton(int color) const;
    engine::Sprite* perfilAvatar(int color) const;
    engine::Node* regaloButton(int color) const;

    quindal::ModeloTablero modelo_;
    std::map<std::string, std::vector<engine::Sprite*>> fichas_;
    std::map<std::string, engine::Node*> perfilButtons_;
    std::map<std::string, engine::Sprite*> perfilAvatars_;
    std::map<std::string, engine::Node*> regaloButtons_;
    std::map<std::string, engine::Node*> chats_;
    std::map<std::string, engine::Label*> chatLabels_;
    int currentTimerEvent_ = 0;
    std::vector<Dado*> dados_;
};

#undef TABLERO_NODE_FIELD
