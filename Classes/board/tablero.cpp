/*
 * Groups the board's scene nodes by colour name, so that callers can reach or hide a player's
 * pieces, buttons and avatar without knowing the individual members. collectBoundNodes fills the
 * maps from the bound members and has to run after binding; until then lookups answer empty or
 * null and the show and hide calls do nothing. The rules model is a separate member, and emptying
 * it leaves these maps as they are.
 */
#include "board/tablero.h"

#include "engine/log.h"
#include "rules/ficha.h"
#include "rules/quindal.h"

using quindal::Casilla;
using quindal::Config;
using quindal::Quindal;

Tablero* Tablero::create() {
    auto* t = new Tablero();
    if (!t->init()) {
        delete t;
        return nullptr;
    }
    t->autorelease();
    return t;
}

bool Tablero::init() {
    if (!Node::init()) return false;
    // The model starts without pieces, whatever the scene's sprites show.
    modelo_.quitarFichas();
    return true;
}

Tablero::~Tablero() {
    ENGINE_LOGD("Tablero.dealloc");
}

// Answers a copy of the list, empty for an unknown colour. Its entries can be null where a member
// was not bound, so callers must check each one.
std::vector<engine::Sprite*> Tablero::getFichas(std::string color) const {
    auto it = fichas_.find(color);
    return it == fichas_.end() ? std::vector<engine::Sprite*>() : it->second;
}

// Entries are assigned, not appended, so a second run replaces the lists with the members' current
// values. Unbound members go in as null.
void Tablero::collectBoundNodes() {
    const Config& config = Quindal::config();
    fichas_[config.colors.red] = {red1_, red2_, red3_, red4_};
    fichas_[config.colors.green] = {green1_, green2_, green3_, green4_};
    fichas_[config.colors.yellow] = {yellow1_, yellow2_, yellow3_, yellow4_};
    fichas_[config.colors.blue] = {blue1_, blue2_, blue3_, blue4_};
    // One row per colour keeps its five nodes under the same key; a new decoration needs a field
    // here, a value in each row and a map assignment in the loop.
    const struct {
        const std::string& name;
        engine::Node* perfil;
        engine::Sprite* avatar;
        engine::Node* regalo;
        engine::Node* chat;
        engine::Label* label;
    } decorations[] = {
        {config.colors.red, perfilRedButton_, perfilRedAvatar_, regaloRedButton_, chatRed_, chatRedLabel_},
        {config.colors.green, perfilGreenButton_, perfilGreenAvatar_, regaloGreenButton_, chatGreen_,
         chatGreenLabel_},
        {config.colors.yellow, perfilYellowButton_, perfilYellowAvatar_, regaloYellowButton_, chatYellow_,
         chatYellowLabel_},
        {config.colors.blue, perfilBlueButton_, perfilBlueAvatar_, regaloBlueButton_, chatBlue_,
         chatBlueLabel_},
    };
    for (const auto& d : decorations) {
        perfilButtons_[d.name] = d.perfil;
        perfilAvatars_[d.name] = d.avatar;
        regaloButtons_[d.name] = d.regalo;
        chats_[d.name] = d.chat;
        chatLabels_[d.name] = d.label;
    }
}

// Turns the colour index into the name the maps are keyed by. Null means either an unknown name or
// a button that was not bound.
engine::Node* Tablero::perfilButton(int color) const {
    auto it = perfilButtons_.find(Quindal::config().colorName(color));
    return it == perfilButtons_.end() ? nullptr : it->second;
}

engine::Sprite* Tablero::perfilAvatar(int color) const {
    auto it = perfilAvatars_.find(Quindal::config().colorName(color));
    return it == perfilAvatars_.end() ? nullptr : it->second;
}

engine::Node* Tablero::regaloButton(int color) const {
    auto it = regaloButtons_.find(Quindal::config().colorName(color));
    return it == regaloButtons_.end() ? nullptr : it->second;
}

// The name must be a key of fichas_; otherwise the early return leaves the buttons untouched too.
void Tablero::disableColor(std::string color) {
    auto it = fichas_.find(color);
    if (it == fichas_.end()) return;
    for (engine::Sprite* s : it->second) {
        if (s) s->setVisible(false);
    }
    // The piece lists are found by name but the button getters take an index, hence the
    // conversion.
    const int c = Quindal::config().colorIndex(color);
    if (engine::Node* b = perfilButton(c)) b->setVisible(false);
    if (engine::Node* b = regaloButton(c)) b->setVisible(false);
}

void Tablero::enableColor(std::string color) {
    auto it = fichas_.find(color);
    if (it == fichas_.end()) return;
    for (engine::Sprite* s : it->second) {
        if (s) s->setVisible(true);
    }
    if (engine::Node* b = perfilButton(Quindal::config().colorIndex(color))) b->setVisible(true);
}

// Touches the avatar picture alone; the pieces and the profile button keep their visibility.
void Tablero::disableAvatar(std::string color) {
    if (engine::Sprite* a = perfilAvatar(Quindal::config().colorIndex(color))) a->setVisible(false);
}

void Tablero::enableAvatar(std::string color) {
    if (engine::Sprite* a = perfilAvatar(Quindal::config().colorIndex(color))) a->setVisible(true);
}

// Empties the model only: the sprites stay listed in fichas_ and can still be shown or hidden by
// colour.
void Tablero::quitarFichas() {
    modelo_.quitarFichas();
}

void Tablero::regalar(std::string, std::vector<std::string>, std::string) {}

void Tablero::onRegalarComplete(engine::Node*) {}
