// The match screen's online match: building it from a match document, loading it onto the board,
// sending turns and resignations, reloading, notifications and the profile panel. Every backend
// answer checks cerrando_ first; everything runs on the main thread.
#include <algorithm>
#include <ctime>

#include "Velmorix.h"
#include "engine/actions.h"
#include "engine/director.h"
#include "engine/layer.h"
#include "engine/log.h"
#include "engine/scheduler.h"
#include "match/tablero_scene.h"
#include "nimbo_sdk_data.h"
#include "nimbo_sdk_script.h"
#include "nimbo_sdk_user.h"
#include "qjson/json.h"
#include "rules/modelo_tablero.h"
#include "rules/quindal.h"
#include "shell/aviso.h"
#include "shell/avisos.h"
#include "shell/contorno.h"
#include "shell/estadisticas.h"
#include "shell/insignia.h"
#include "shell/local_storage.h"
#include "shell/modal_alert.h"
#include "shell/nb.h"
#include "shell/profile_thumbnail.h"

namespace {

const char* const kPartidas = "Partidas";
const char* const kTurnos = "Turnos";
const char* const kTextoTuNombre = "Tú";
const char* const kTextoFinalizada = "Partida\nfinalizada";
// The two lines of a finished match's turn label, against the one line of a player's name.
constexpr float kEscalaFinalizada = 0.75f;
constexpr float kSubidaFinalizada = 8;
// The width the name of the player to move may take between the board and the exit button.
constexpr float kAnchoNombreTurno = 74;
const char* const kTextoTurnoEnviado = "¡Turno enviado!";
const char* const kTextoErrorTurno = "Se ha producido un error enviando el turno";
const char* const kTextoErrorDados = "Se ha producido un error tirando los dados";
const char* const kTextoAbandonar = "Si abandonas perderás esta partida.\n¿Quieres continuar?";
// The player's name beside each face.
constexpr float kTamanoNombreAvatar = 14;
// Each player's stake, after their name.
constexpr float kTamanoApuestaAvatar = 11;
// The avatar names fit this share of the board's width (a corner is about a third of it).
constexpr float kAnchoNombreAvatar = 0.3f;
constexpr float kEscalaAvatarOnline = 0.7f;
// Between a face and the name next to it, and around a name on its plate, in the face's units.
constexpr float kSeparacionNombre = 3;
constexpr float kMargenPlaca = 2;
// Between the name and the stake on their line.
constexpr float kHuecoApuesta = 5;
const engine::Color4B kColorPlaca{30, 20, 10, 150};
// The time left on the turn, refreshed every second.
const char* const kFuentePlazo = "Helvetica";
constexpr float kTamanoPlazo = 11;
constexpr float kAnchoPlazo = 140;
constexpr const char* kExtraBotones = "extraBotones";
constexpr float kIntervaloPlazo = 1;
const char* const kClavePlazo = "TableroScene.plazo";
// Fitting of the profile panel's labels: width and base scale.
constexpr float kAnchoPerfilNickname = 350;
constexpr float kAnchoPerfilVacio = 230;
constexpr float kAnchoPerfilCoins = 45;
constexpr float kEscalaPerfilCoins = 0.7f;
// The record spans the panel between its margins.
constexpr float kAnchoPerfilRecord = 320;

std::string keyVersion(const std::string& id) {
    return "version-" + id;
}
std::string keyDado(int i, const std::string& id) {
    return "dado" + std::to_string(i) + "-" + id;
}

bool memberBool(const rapidjson::Value& object, const char* key, bool def) {
    if (!object.IsObject()) return def;
    auto it = object.FindMember(key);
    return it != object.MemberEnd() && it->value.IsBool() ? it->value.GetBool() : def;
}

const rapidjson::Value& emptyObject() {
    static const rapidjson::Value kEmpty(rapidjson::kObjectType);
    return kEmpty;
}

// The name (and the stake after it) on one line on a dark plate, on the side of the face towards the
// board's middle: below a face in the upper corners, above one in the lower. The face stays in sight,
// the plate lets the line read on every colour, and one line keeps off the track and the pieces at
// home.
void nombresJunto(engine::Node* face, engine::Label* nombre, engine::Label* apuesta, float ancho) {
    const engine::Size fs = face->getContentSize();
    engine::Node* board = face->getParent() ? face->getParent()->getParent() : nullptr;
    const bool arriba = board && face->getParent()->getPosition().y > board->getContentSize().height / 2;
    std::vector<engine::Label*> partes{nombre};
    if (apuesta) partes.push_back(apuesta);
    float total = 0, alto = 0;
    for (engine::Label* l : partes) {
        total += l->getContentSize().width;
        alto = std::max(alto, l->getContentSize().height);
    }
    total += kHuecoApuesta * static_cast<float>(partes.size() - 1);
    const float k = total > ancho && total > 0 ? ancho / total : 1;
    const float h = alto * k;
    const float y = arriba ? -kSeparacionNombre - kMargenPlaca - h / 2
                           : fs.height + kSeparacionNombre + kMargenPlaca + h / 2;
    if (auto* placa =
            engine::LayerColor::create(kColorPlaca, total * k + 2 * kMargenPlaca, h + 2 * kMargenPlaca)) {
        placa->setPosition(fs.width / 2 - total * k / 2 - kMargenPlaca, y - h / 2 - kMargenPlaca);
        face->addChild(placa, 1);
    }
    float x = fs.width / 2 - total * k / 2;
    for (engine::Label* l : partes) {
        const float w = l->getContentSize().width * k;
        l->setScale(k);
        l->setPosition(x + w / 2, y);
        x += w + kHuecoApuesta * k;
        face->addChild(l, 2);
        velmorix::setOutlinedText(l, l->getString());
    }
}

}  // namespace

void TableroScene::adaptWidth(engine::Label* label, float width, float baseScale) {
    if (!label) return;
    label->setScale(baseScale);
    const float w = label->getContentSize().width * baseScale;
    if (w > width && w > 0) label->setScale(baseScale * width / w);
}

// The face of a player, masked and framed; `entry` (their match entry) may name a chosen face.
void TableroScene::createProfileThumbnail(engine::Node* holder, const std::optional<std::string>& uid,
                                          const rapidjson::Value* entry) {
    velmorix::createProfileThumbnail(holder, uid.value_or(""), entry);
}

// Match document

std::string TableroScene::partidaId() const {
    return qjson::lenientText(partida_, "_id").value_or("");
}

long long TableroScene::partidaVersion() const {
    return qjson::lenientInt(partida_, "version").value_or(0);
}

std::optional<std::string> TableroScene::myUid() const {
    const rapidjson::Value* me = servicios_.cache()->getMe();
    return me ? qjson::lenientText(*me, "uid") : std::nullopt;
}

const rapidjson::Value* TableroScene::entrada(const std::string& color) const {
    if (!partida_.IsObject() || color.empty()) return nullptr;
    auto it = partida_.FindMember(color.c_str());
    return it != partida_.MemberEnd() && it->value.IsObject() ? &it->value : nullptr;
}

bool TableroScene::esMiEntrada(const std::string& color) const {
    const rapidjson::Value* e = entrada(color);
    const std::optional<std::string> mine = myUid();
    const std::optional<std::string> uid = e ? qjson::lenientText(*e, "uid") : std::nullopt;
    return mine && uid && *mine == *uid;
}

bool TableroScene::esMiTurno() const {
    return game_ && game_->getRemote() && esMiEntrada(colorTurno());
}

std::string TableroScene::getMyColor() const {
    if (!game_ || !game_->getRemote()) return "";
    for (const auto& [color, j] : game_->getJugadores()) {
        if (esMiEntrada(color)) return color;
    }
    return "";
}

void TableroScene::setVisibleNodes(std::initializer_list<engine::Node*> nodes, bool visible) {
    for (engine::Node* n : nodes) {
        if (n) n->setVisible(visible);
    }
}

void TableroScene::setVisibleUltimoTurno(bool visible) {
    setVisibleNodes({ultimoTurnoButton_, ultimoTurnoButtonLabel1_, ultimoTurnoButtonLabel2_}, visible);
}

void TableroScene::muestraXp() {
    const rapidjson::Value* me = servicios_.cache()->getMe();
    const long long xp = me ? qjson::lenientInt(*me, "xp").value_or(0) : 0;
    if (meXpLabel_) meXpLabel_->setString(std::to_string(xp + xpGanada_));
}

// The turn label as the two lines of a finished match, or back in its place for a player's name (another
// match may be loaded into the screen after a finished one).
void TableroScene::colocaFinalizada(bool finalizada) {
    if (!turnoLabel_) return;
    if (finalizada) turnoLabel_->setScale(kEscalaFinalizada);
    if (finalizada == finalizadaColocada_) return;
    finalizadaColocada_ = finalizada;
    turnoLabel_->setPositionY(turnoLabel_->getPositionY() +
                              (finalizada ? kSubidaFinalizada : -kSubidaFinalizada));
}

void TableroScene::muestraTurno() {
    const std::string color = colorTurno();
    const rapidjson::Value* e = entrada(color);
    const std::string nombre = online::nombreCorto(e ? qjson::lenientText(*e, "nickname").value_or("") : "",
                                                   kMaxNombreTurno, kCorteNombreTurno);
    colocaFinalizada(false);
    // A long nickname would run under the exit button beside it.
    for (engine::Label* l : {turnoLabel_, sombraTurnoLabel_}) {
        if (!l) continue;
        l->setString(nombre);
        adaptWidth(l, kAnchoNombreTurno, 1);
    }
    auto tint = config().coloresJugador.find(color);
    if (turnoLabel_ && tint != config().coloresJugador.end()) turnoLabel_->setColor(tint->second);
    if (turnoLabel_) velmorix::setOutlinedText(turnoLabel_, nombre);
}

// The time left on the turn, counted down each second from the match's deadline; while the history
// shows a turn the server played for a player who let the deadline pass, it says so.
void TableroScene::muestraPlazo() {
    if (!plazoLabel_) return;
    if (const std::string por = repeticion_.porOrdenador(); !por.empty()) {
        plazoLabel_->setString("El ordenador jugó por " + por);
        plazoLabel_->setVisible(true);
        adaptWidth(plazoLabel_, kAnchoPlazo, 1);
        return;
    }
    // A match won on this screen has no turn left, though its document still names the last one.
    const bool terminada = finProcesado_ || (game_ && game_->getEstado() == config().estadoTerminada);
    const std::optional<long long> plazo = terminada ? std::nullopt : online::plazoTurno(partida_);
    // The "+" menu opens over the time left: it shows again once the menu is closed.
    engine::Node* extra = botonesBlock_ ? botonesBlock_->getChildByName(kExtraBotones) : nullptr;
    plazoLabel_->setVisible(plazo.has_value() && !(cambiarDadoButton_ && cambiarDadoButton_->isVisible()) &&
                            !(extra && extra->isVisible()));
    if (!plazo) return;
    const long long quedan = *plazo - static_cast<long long>(std::time(nullptr));
    const bool mio = esMiEntrada(colorTurno());
    plazoLabel_->setString(std::string(mio ? "Te quedan " : "Le quedan ") + online::textoPlazo(quedan));
    adaptWidth(plazoLabel_, kAnchoPlazo, 1);
}

void TableroScene::quitaFichas() {
    if (tablero_) tablero_->quitarFichas();
}

// The dice of an online roll are the server's: roll k of this turn (k the rolls made so far in it),
// the same dice whenever they are asked for again, so a reopened match rolls what it rolled. A roll
// after the first is asked with the position the moves before it reached: the server deals it only
// to that position, so nobody sees the next dice before choosing the move of these.
void TableroScene::pideDados() {
    int k = 0;
    for (const quindal::_Tirada* t : game_->getTiradas()) {
        if (t && online::sonDados(t->dice)) ++k;
    }
    ModalAlert::block(this);
    NimboSDKScript::tirada(partidaId(), k, k > 0 ? game_->toString() : std::string(), this,
                           NIMBO_DATA_HANDLER(TableroScene::onNimboCallbackTiradaEnded));
}

void TableroScene::onNimboCallbackTiradaEnded(bool ok, rapidjson::Document* answer) {
    if (cerrando_) return;
    ModalAlert::unblock(this);
    std::vector<int> dice = ok && answer ? online::leeDados(*answer) : std::vector<int>();
    // A turn left after a six goes on where it stood, with the dice dealt there.
    if (std::optional<online::Reanudacion> r = ok && answer ? online::leeReanudacion(*answer) : std::nullopt;
        r && game_ && game_->getTiradas().empty() && reanudaTurno(*r)) {
        dice = r->dados;
    }
    if (!game_ || static_cast<int>(dice.size()) != game_->getPreferencias().dices) {
        // Refused (the match moved on elsewhere, or ended) or not reached: as with a turn that could
        // not be sent, back to the lobby, which opens the match as it stands.
        ModalAlert::tell(kTextoErrorDados, this, this,
                         ENGINE_CALLFUNC(TableroScene::turnoSendedCallbackError));
        return;
    }
    tablero_->tirarDado(dadosForzados(dice));
}

// The position the turn was asked from, the rolls and counts played before it and the mover's sixes
// and last moved piece; false (nothing changed) when the position is not one of this match's.
bool TableroScene::reanudaTurno(const online::Reanudacion& r) {
    quindal::Jugador* mover = game_->getTurno();
    if (!mover) return false;
    quindal::ModeloTablero modelo;
    quindal::Game* leida = new quindal::Game();
    leida->setData(r.estado);
    leida->load(&modelo);
    quindal::Posicion p = leida->posicion();
    const bool mismoTurno =
        leida->getTurno() && leida->getTurno()->datos()->getColorIndex() == mover->datos()->getColorIndex();
    leida->release();
    if (!mismoTurno) return false;
    const int estado = game_->getEstado();
    if (!game_->setPosicion(p)) return false;
    game_->setEstado(estado);
    quindal::DatosJugador* d = mover->datos();
    d->setSeises(r.seises);
    d->setUltimaFichaMovida(r.ultimaFicha > 0 ? d->ficha(r.ultimaFicha - 1) : nullptr);
    std::vector<quindal::_Tirada*> tiradas;
    const std::string posicion = game_->toPosition();
    for (const std::vector<int>& t : r.tiradas) tiradas.push_back(new quindal::_Tirada{t, posicion});
    game_->setTiradas(tiradas);
    for (auto& [color, j] : game_->getJugadores()) {
        for (int i = 0; i < quindal::kFichasPorColor; ++i) colocarSprite(j->datos()->ficha(i));
    }
    turno().reanudar(r.tirada);
    ENGINE_LOG("TableroScene: the turn resumes at roll %d", r.tirada);
    return true;
}

void TableroScene::guardaDados() const {
    const std::string id = partidaId();
    for (size_t i = 0; i < dadosDisponibles_.size(); ++i) {
        servicios_.almacen()->setItem(keyDado(static_cast<int>(i), id), std::to_string(dadosDisponibles_[i]));
    }
}

void TableroScene::borraDados() const {
    const std::string id = partidaId();
    const int dices = game_ ? game_->getPreferencias().dices : 1;
    for (int i = 0; i < dices; ++i) servicios_.almacen()->removeItem(keyDado(i, id));
}

// Building and loading

void TableroScene::createRemoteGame(const rapidjson::Value& document) {
    createChatElements();
    setVisibleTirarDadoButton(false);
    setVisibleMoverFichaButton(false);
    setVisibleCambiarDadoButton(false);
    setVisibleCambiarFichaButton(false);
    setVisibleNodes({botonesBlock_, chatButton_, turnoBlock_, reloadButton_, reloadButtonLabel_}, true);
    for (engine::Label* l : {turnoLabel_, sombraTurnoLabel_}) {
        if (l) l->setString("");
    }
    // In the action column, where the change-die button stands while a player of two dice chooses.
    engine::Node* acciones = cambiarDadoButton_ ? cambiarDadoButton_->getParent() : nullptr;
    if (!plazoLabel_ && acciones) {
        plazoLabel_ = engine::Label::create("", kFuentePlazo, kTamanoPlazo);
        if (plazoLabel_) {
            plazoLabel_->setPosition(cambiarDadoButton_->getPosition());
            acciones->addChild(plazoLabel_);
        }
    }

    partida_.SetObject();
    partida_.CopyFrom(document, partida_.GetAllocator());
    if (!partida_.IsObject()) partida_.SetObject();

    turno_.reset();
    if (game_) game_->release();
    game_ = new quindal::Game();
    game_->setRemote(true);
    game_->setData(qjson::lenientText(partida_, "data").value_or(""));
    auto prefs = partida_.FindMember("preferences");
    const rapidjson::Value& p = prefs != partida_.MemberEnd() ? prefs->value : emptyObject();
    quindal::_Preferencias preferencias;
    preferencias.unblock = memberBool(p, "unblock", true);
    preferencias.seis = memberBool(p, "seis", true);
    preferencias.dices = qjson::lenientInt(p, "dices").value_or(0) == 2 ? 2 : 1;
    game_->setPreferencias(preferencias);

    turnoMioAlCargar_ = esMiEntrada(qjson::lenientText(partida_, "turn").value_or(""));
    game_->setEstado(config().estadoCargar);
    xpGanada_ = 0;
    dadosDisponibles_.clear();
    fichasDisponibles_.clear();
    fichaSeleccionada_ = nullptr;
    repeticion_.ponTurnos({});
    setVisibleUltimoTurno(false);

    const rapidjson::Value* me = servicios_.cache()->getMe();
    muestraXp();
    if (meCoinsLabel_) meCoinsLabel_->setString(me ? qjson::lenientText(*me, "coins").value_or("0") : "0");
    if (mePhoto_) {
        mePhoto_->removeAllChildren();
        createProfileThumbnail(mePhoto_, myUid());
    }
    setVisibleNodes({premioLabel_, premioMonedasLabel_}, true);
    // What this player plays for: less than the pot when their coins do not cover the stake.
    if (premioMonedasLabel_)
        premioMonedasLabel_->setString(std::to_string(online::monedasEnJuego(
            partida_, getMyColor(),
            me ? std::max<long long>(0, qjson::lenientInt(*me, "coins").value_or(0)) : 0)));
    setVisibleNodes({meCoinsIcon_, meCoinsLabel_}, false);
    muestraPlazo();
    if (!isScheduled(kClavePlazo))
        schedule([this](float) { muestraPlazo(); }, kIntervaloPlazo, engine::kRepeatForever, 0, kClavePlazo);
}

void TableroScene::loadGameRemoto() {
    const quindal::Config& c = config();
    const std::map<std::string, engine::Sprite*> holders = tablero_->getPerfilAvatars();
    for (const auto& [color, holder] : holders) {
        if (holder) holder->removeAllChildren();
    }
    const float boardWidth = tablero_->getContentSize().width;
    const long long jugadores = std::max<long long>(1, qjson::lenientInt(partida_, "players").value_or(0));
    auto prefs = partida_.FindMember("preferences");
    const long long apuestaPorJugador =
        prefs != partida_.MemberEnd() && prefs->value.IsObject()
            ? qjson::lenientInt(prefs->value, "reward").value_or(0) / jugadores
            : 0;
    // The server writes into each entry what that player has staked so far; a document without any
    // such member shows the stake each player plays for.
    bool conApuestas = false;
    for (const char* color : quindal::kColorNames) {
        const rapidjson::Value* e = entrada(color);
        if (e && e->HasMember("stake")) conApuestas = true;
    }
    for (const auto& [color, j] : game_->getJugadores()) {
        const rapidjson::Value* e = entrada(color);
        if (e) updateFriend(*e);
        const long long apuesta = !conApuestas ? apuestaPorJugador
                                  : e          ? qjson::lenientInt(*e, "stake").value_or(0)
                                               : 0;
        auto h = holders.find(color);
        engine::Sprite* holder = h != holders.end() ? h->second : nullptr;
        if (!holder) continue;
        const std::string nombre =
            esMiEntrada(color) ? kTextoTuNombre
                               : online::textoSeguro(e ? qjson::lenientText(*e, "nickname").value_or("") : "",
                                                     kMaxCaracteresMensaje);
        const std::string font =
            abandonarButtonLabel_ ? abandonarButtonLabel_->getFontName() : "Helvetica-Bold";
        engine::Label* label = engine::Label::create(nombre, font, kTamanoNombreAvatar);
        if (!label) continue;
        auto tint = c.coloresJugador.find(color);
        const engine::Color3B color3 =
            tint != c.coloresJugador.end() ? tint->second : engine::Color3B{255, 255, 255};
        label->setColor(color3);
        createProfileThumbnail(holder, e ? qjson::lenientText(*e, "uid") : std::nullopt, e);
        holder->setScale(kEscalaAvatarOnline);
        // The widths below are the corner's, in the face's own units.
        const float aBoard = holder->getScale() * (holder->getParent() ? holder->getParent()->getScale() : 1);
        const float ancho = boardWidth * kAnchoNombreAvatar / aBoard;
        engine::Label* stake = nullptr;
        if (apuesta > 0) {
            stake = engine::Label::create(std::to_string(apuesta) + " monedas", font, kTamanoApuestaAvatar);
            if (stake) {
                stake->setColor(engine::Color3B{255, 230, 120});
                stake->setName("apuesta");
            }
        }
        nombresJunto(holder, label, stake, ancho);
    }
    for (const auto& [color, holder] : holders) {
        if (holder) holder->setScale(kEscalaAvatarOnline);
    }
    datosIniciales_ = game_->toPosition();

    if (game_->getEstado() == c.estadoTerminada) {
        game_->setEstado(c.estadoEspera);
        muestraFinalizada();
        if (finProcesado_) finPartida();
        getChatMessages();
        return;
    }
    setVisibleNodes({sombraTurnoLabel_, tieneTurnoLabel_}, true);
    muestraTurno();

    quindal::Jugador* yo = game_->jugador(c.colorIndex(getMyColor()));
    if (yo && yo->getDatosJugador()->getStatus() == c.jugadorRetirado) {
        ENGINE_LOG("Yo ya no juego!");
        setVisibleNodes({abandonarButton_, abandonarButtonLabel_}, false);
        setVisibleUltimoTurno(false);
        getChatMessages();
        return;
    }
    setVisibleNodes({abandonarButton_, abandonarButtonLabel_}, true);
    setVisibleUltimoTurno(false);
    if (esMiTurno()) game_->setEstado(c.estadoTirar);

    const std::optional<std::string> stored = servicios_.almacen()->getItem(keyVersion(partidaId()));
    const long long version = partidaVersion();
    if (stored && !stored->empty() && version > 0) {
        if (version >= std::atoll(stored->c_str())) getUltimosTurnos();
    } else {
        ENGINE_LOG("No se pediran los últimos turnos porque nunca se ha jugado");
    }
    getChatMessages();
}

void TableroScene::muestraFinalizada() {
    if (turnoLabel_) {
        turnoLabel_->setString(kTextoFinalizada);
        turnoLabel_->setColor(engine::Color3B{0, 0, 0});
        // Two lines where one stood: smaller, and up into the place of the hidden "Turno de:",
        // so they clear the pot under them.
        colocaFinalizada(true);
    }
    if (sombraTurnoLabel_) {
        sombraTurnoLabel_->setString(kTextoFinalizada);
        sombraTurnoLabel_->setVisible(false);
    }
    setVisibleNodes({abandonarButton_, abandonarButtonLabel_}, false);
    // "Turno de:" over a match that is over would sit on the two lines of the label.
    setVisibleNodes({tieneTurnoLabel_}, false);
    setVisibleUltimoTurno(false);
}

void TableroScene::updateFriend(const rapidjson::Value& entry) {
    const std::optional<std::string> uid = qjson::lenientText(entry, "uid");
    if (!uid) return;
    for (rapidjson::Document* f : servicios_.cache()->getMutableFriends()) {
        if (qjson::lenientText(*f, "uid") != uid) continue;
        auto& a = f->GetAllocator();
        for (const char* key : {"wins", "loses", "xp", "coins"}) {
            f->RemoveMember(key);
            f->AddMember(rapidjson::Value(key, a),
                         rapidjson::Value(static_cast<int64_t>(qjson::lenientInt(entry, key).value_or(0))),
                         a);
        }
        for (const char* key : {"location", "nickname"}) {
            const std::optional<std::string> v = qjson::lenientText(entry, key);
            if (!v) continue;
            f->RemoveMember(key);
            f->AddMember(rapidjson::Value(key, a), rapidjson::Value(v->c_str(), a), a);
        }
    }
}

// Sending

// The turn document's fields as the match stands; a resignation has no experience points.
online::Turno TableroScene::turnoActual() const {
    online::Turno t;
    t.version = partidaVersion();
    t.game = partidaId();
    t.player = getMyColor();
    t.turn = colorTurno();
    t.state = game_->getEstado();
    t.data = game_->toString();
    t.initialData = datosIniciales_;
    for (const quindal::_Tirada* tirada : game_->getTiradas()) {
        if (tirada) t.tiradas.push_back(*tirada);
    }
    return t;
}

void TableroScene::sendCallback() {
    send();
}

void TableroScene::send() {
    if (!game_ || !game_->getRemote() || cerrando_) return;
    servicios_.cache()->setReloadPartidas(true);
    const std::string id = partidaId();
    servicios_.almacen()->setItem(keyVersion(id), std::to_string(partidaVersion()));
    online::Turno t = turnoActual();
    t.xp = xpGanada_;
    const rapidjson::Document doc = online::documentoTurno(t);
    closeDetail();
    runSequence("LoadingIn");
    NimboSDKData::create(kTurnos, &doc, this,
                         NIMBO_DATA_HANDLER(TableroScene::onNimboCallbackSendTurnoEnded));
}

void TableroScene::onNimboCallbackSendTurnoEnded(bool ok, rapidjson::Document*) {
    if (cerrando_) return;
    runSequence("LoadingOut");
    if (!ok) {
        turnoMioAlCargar_ = true;
        ModalAlert::tell(kTextoErrorTurno, this, this,
                         ENGINE_CALLFUNC(TableroScene::turnoSendedCallbackError));
        return;
    }
    turnoMioAlCargar_ = false;
    velmorix::nb* cache = servicios_.cache();
    if (const rapidjson::Value* me = cache->getMe())
        cache->setMeInt("xp", qjson::lenientInt(*me, "xp").value_or(0) + xpGanada_);
    // The points are in the cached profile now; shown once, not twice.
    xpGanada_ = 0;
    borraDados();
    if (finProcesado_) {
        // The end panel tells what the server settled: the match as it stands now.
        runSequence("LoadingIn");
        NimboSDKData::get(kPartidas, partidaId(), this,
                          NIMBO_DATA_HANDLER(TableroScene::onNimboCallbackFinLeidoEnded));
        return;
    }
    velmorix::avisos::turnoEnviado(partidaId());
    // Told without a tap: the notice goes by itself.
    velmorix::Aviso::mostrar(kTextoTurnoEnviado, {}, velmorix::kSegundosAvisoBreve);
    turnoSendedCallbackOk();
}

void TableroScene::turnoSendedCallbackOk() {
    if (cerrando_) return;
    if (finProcesado_) {
        velmorix::nb* cache = servicios_.cache();
        if (const rapidjson::Value* me = cache->getMe())
            cache->setMeInt("wins", qjson::lenientInt(*me, "wins").value_or(0) + 1);
        finPartida();
        return;
    }
    setVisibleNodes({reloadButton_, reloadButtonLabel_}, true);
}

void TableroScene::turnoSendedCallbackError() {
    afterDelay(ENGINE_CALLFUNC(TableroScene::gotoPartidas));
}

void TableroScene::gotoPartidas() {
    ModalAlert::block(this);
    velmorix::loadScreen("PartidasScene", velmorix::kScreenFadeSeconds);
}

// Reload

void TableroScene::onReloadPressed(engine::Ref*) {
    playButtonSound();
    if (!game_ || !game_->getRemote()) return;
    quitarMarcador();
    if (fichaSeleccionada_ && tablero_) tablero_->disableTurno(fichaSeleccionada_);
    closeDetail();
    runSequence("LoadingIn");
    NimboSDKData::get(kPartidas, partidaId(), this,
                      NIMBO_DATA_HANDLER(TableroScene::onNimboCallbackReloadEnded));
}

// A reload is the same as a notification's fetch of this match.
void TableroScene::onNimboCallbackReloadEnded(bool ok, rapidjson::Document* answer) {
    onNimboCallbackGetPartidaEnded(ok, answer);
}

// Resignation

void TableroScene::onAbandonarPressed(engine::Ref*) {
    playButtonSound();
    if (!game_ || !game_->getRemote()) return;
    ModalAlert::ask(kTextoAbandonar, this, this,
                    ENGINE_CALLFUNC(TableroScene::onModalAlertCallbackAbandonarSi),
                    ENGINE_CALLFUNC(TableroScene::nothing));
}

void TableroScene::nothing() {}

void TableroScene::onModalAlertCallbackAbandonarSi() {
    if (cerrando_ || !game_) return;
    const online::Turno t = turnoActual();
    const rapidjson::Document doc = online::documentoTurno(t);
    closeDetail();
    runSequence("LoadingIn");
    NimboSDKData::create(kTurnos, &doc, this,
                         NIMBO_DATA_HANDLER(TableroScene::onNimboCallbackAbandonarEnded));
}

void TableroScene::onNimboCallbackAbandonarEnded(bool ok, rapidjson::Document*) {
    if (cerrando_) return;
    servicios_.cache()->setReloadPartidas(true);
    if (ok) {
        // A resignation that ended the match is told on the end panel, as to the other players.
        NimboSDKData::get(kPartidas, partidaId(), this,
                          NIMBO_DATA_HANDLER(TableroScene::onNimboCallbackAbandonoLeidoEnded));
        return;
    }
    runSequence("LoadingOut");
    ModalAlert::block(this);
    afterDelay(ENGINE_CALLFUNC(TableroScene::gotoPartidas));
}

void TableroScene::onNimboCallbackAbandonoLeidoEnded(bool ok, rapidjson::Document* answer) {
    if (cerrando_) return;
    if (ok && answer && qjson::lenientInt(*answer, "state").value_or(0) == config().estadoTerminada) {
        onNimboCallbackGetPartidaEnded(ok, answer);
        return;
    }
    runSequence("LoadingOut");
    ModalAlert::block(this);
    afterDelay(ENGINE_CALLFUNC(TableroScene::gotoPartidas));
}

void TableroScene::onNimboCallbackFinLeidoEnded(bool ok, rapidjson::Document* answer) {
    if (cerrando_) return;
    runSequence("LoadingOut");
    if (ok && answer && answer->IsObject()) partida_.CopyFrom(*answer, partida_.GetAllocator());
    turnoSendedCallbackOk();
}

// Notifications

void TableroScene::didReceiveNotification(const NimboPushDictionary& payload) {
    const bool blocked = getChildByTag(kBlockCoverTag) != nullptr;
    if (!game_ || !game_->getRemote() || blocked || finProcesado_ || cerrando_) {
        ENGINE_LOGD("TableroScene: notification dropped");
        return;
    }
    // Taken on the next frame: the platform may hand it over in the middle of anything.
    notificacionesPendientes_.push_back(payload);
}

void TableroScene::procesaNotificacionesPendientes() {
    if (notificacionesPendientes_.empty()) return;
    std::vector<NimboPushDictionary> pending;
    pending.swap(notificacionesPendientes_);
    for (const NimboPushDictionary& p : pending) {
        if (cerrando_) return;
        processNotification(p);
    }
}

void TableroScene::processNotification(const NimboPushDictionary& payload) {
    const online::Notificacion n = online::leeNotificacion(payload);
    if (n.type.empty() || n.gameId.empty()) return;
    const bool actual = n.gameId == partidaId();
    if (n.type == "newChatMessage" && actual) {
        const rapidjson::Value* e = entrada(n.player);
        chatPartida_.muestraBocadillo(
            _ChatMessage{n.player,
                         online::nombreCorto(e ? qjson::lenientText(*e, "nickname").value_or("") : "",
                                             kMaxNombreChat, kCorteNombreChat),
                         n.mensaje});
        // The rows come from the stored messages: a message loaded a moment before its
        // notification arrives is shown once, not twice.
        getChatMessages();
        if (panelAbierto_ != "Chat") velmorix::ponInsignia(chatButton_, chatPartida_.cuentaSinLeer());
        return;
    }
    // A match that ended has no turn of this device to protect: its end always shows.
    if ((n.type == "newTurn" && actual && !esMiTurno()) || (n.type == "endMatch" && actual)) {
        closeDetail();
        servicios_.cache()->setReloadPartidas(true);
        runSequence("LoadingIn");
        NimboSDKData::get(kPartidas, partidaId(), this,
                          NIMBO_DATA_HANDLER(TableroScene::onNimboCallbackGetPartidaEnded));
        return;
    }
    // Another match: the notice on top tells it and its tap loads it here (abrePartida).
    if (!actual) servicios_.cache()->setReloadPartidas(true);
}

bool TableroScene::abrePartida(const std::string& gameId) {
    if (!game_ || isLocal()) return false;
    if (cerrando_ || getChildByTag(kBlockCoverTag)) return true;
    closeDetail();
    if (gameId == partidaId()) {
        if (!esMiTurno()) onReloadPressed(nullptr);
        return true;
    }
    otraPartida_ = gameId;
    onModalAlertCallbackCargarPartidaSi();
    return true;
}

void TableroScene::onNimboCallbackGetPartidaEnded(bool ok, rapidjson::Document* answer) {
    if (cerrando_) return;
    runSequence("LoadingOut");
    if (!ok || !answer || !answer->IsObject()) return;
    quitaFichas();
    finProcesado_ = qjson::lenientInt(*answer, "state").value_or(0) == config().estadoTerminada;
    createRemoteGame(*answer);
}

void TableroScene::onModalAlertCallbackCargarPartidaSi() {
    if (cerrando_ || !otraPartida_) return;
    runSequence("LoadingIn");
    NimboSDKData::get(kPartidas, *otraPartida_, this,
                      NIMBO_DATA_HANDLER(TableroScene::onNimboCallbackGetOtraPartidaEnded));
}

void TableroScene::onNimboCallbackGetOtraPartidaEnded(bool ok, rapidjson::Document* answer) {
    if (cerrando_) return;
    runSequence("LoadingOut");
    if (!ok || !answer || !answer->IsObject()) return;
    quitaFichas();
    chatPartida_.reemplaza({});
    otraPartida_.reset();
    createRemoteGame(*answer);
}

// Profile panel

void TableroScene::setupProfileDetail(const rapidjson::Value& entry) {
    const bool vacia = !entry.IsObject() || entry.MemberCount() == 0;
    perfilPedido_.clear();
    if (profileDetailStats_) profileDetailStats_->setVisible(false);
    const auto set = [](engine::Label* l, const std::string& text) {
        if (l) l->setString(text);
    };
    if (vacia) {
        set(profileDetailNickname_, "-");
        adaptWidth(profileDetailNickname_, kAnchoPerfilVacio, 1);
        set(profileDetailLocation_, "-");
        set(profileDetailCoins_, "0");
        adaptWidth(profileDetailCoins_, kAnchoPerfilCoins, kEscalaPerfilCoins);
        set(profileDetailXp_, "0");
        set(profileDetailWins_, "0");
        set(profileDetailLevel_, "Nivel: 0");
        return;
    }
    set(profileDetailNickname_,
        online::textoSeguro(qjson::lenientText(entry, "nickname").value_or(""), kMaxCaracteresMensaje));
    adaptWidth(profileDetailNickname_, kAnchoPerfilNickname, 1);
    set(profileDetailLocation_,
        online::textoSeguro(qjson::lenientText(entry, "location").value_or(""), kMaxCaracteresMensaje));
    set(profileDetailCoins_, qjson::lenientText(entry, "coins").value_or(""));
    adaptWidth(profileDetailCoins_, kAnchoPerfilCoins, kEscalaPerfilCoins);
    set(profileDetailXp_, qjson::lenientText(entry, "xp").value_or(""));
    set(profileDetailWins_, qjson::lenientText(entry, "wins").value_or(""));
    set(profileDetailLevel_, qjson::lenientText(entry, "level").value_or(""));
    if (profileDetailPhoto_) {
        profileDetailPhoto_->removeAllChildren();
        createProfileThumbnail(profileDetailPhoto_, qjson::lenientText(entry, "uid"), &entry);
    }
    perfilPedido_ = qjson::lenientText(entry, "uid").value_or("");
    if (!perfilPedido_.empty())
        NimboSDKUser::getUser(perfilPedido_, this,
                              NIMBO_PROFILE_HANDLER(TableroScene::onNimboCallbackPerfilRecordEnded));
}

void TableroScene::onNimboCallbackPerfilRecordEnded(bool ok, TNBUserProfile* profile) {
    if (cerrando_ || !ok || !profile || panelAbierto_ != "Profile" || !profileDetailStats_) return;
    if (profile->get_Id() != perfilPedido_) return;
    rapidjson::Document record;
    qjson::parse(servicios_.cache()->user2data(profile->getDocument()), &record);
    const std::optional<std::string> yo = myUid();
    const bool propio = yo && *yo == perfilPedido_;
    std::string texto;
    for (const std::string& linea : velmorix::lineasEstadisticas(velmorix::leerEstadisticas(&record), propio))
        texto += (texto.empty() ? "" : "\n") + linea;
    profileDetailStats_->setString(texto);
    adaptWidth(profileDetailStats_, kAnchoPerfilRecord, 1);
    profileDetailStats_->setVisible(true);
}

void TableroScene::abrePerfil(const std::string& color) {
    playButtonSound();
    panelAbierto_ = "Profile";
    if (game_ && game_->getRemote()) {
        const rapidjson::Value* e = entrada(color);
        setupProfileDetail(e ? *e : emptyObject());
    }
    if (tablero_) tablero_->disableDetailButtons();
    disableActionButtons();
    runSequence("ProfileIn");
}
