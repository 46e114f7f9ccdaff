// tablero_scene.h — the match screen: one match of the rules core on one board, driven by a per-frame
// dispatcher (onUpdate) over the match state. The turn itself (rolls, moves, bonus counts, repeats,
// passing) is the rules core's quindal::Turno; this screen asks it and shows and animates its steps.
//
// Where things are:
//   tablero_scene.cpp           scene file binding, local set-up, panels, navigation, the dispatcher
//   tablero_scene_turno.cpp     the roll, the move with its effects, bonus counts, the turn timer
//   tablero_scene_seleccion.cpp the die and piece on offer, the move buttons, dragging a piece, the
//                               hint's choice selected (pista.h keeps it and its glows)
//   tablero_scene_ordenador.cpp computer players' steps (ordenadores.h: who plays, at what level)
//   tablero_scene_remote.cpp    the online match: load, dice from the server, send, reload, resign,
//                               notifications
//   tablero_scene_historial.cpp the replay of the turns played since this player's last, on the
//                               board (repeticion.h keeps its steps and finds the pieces' ways)
//   tablero_scene_chat.cpp      loading and sending chat messages; chat_partida.h shows them
//   tablero_scene_fin.cpp, tablero_scene_eventos.cpp  the end panel; rule events in words
//   servicios_partida.h         the session cache and store the screen is given and hands on
//
// An online roll, from the server to the screen:
//   onTirarDadoPressed (roll button) -> pideDados: the "tirada" script asks the server for roll k of
//   this turn -> onNimboCallbackTiradaEnded: the dealt dice (or a turn to resume, reanudaTurno) ->
//   Tablero::tirarDado animates them -> onTirarDadoComplete once per die; with every die at rest the
//   values are kept on the device (guardaDados) -> tirar: Turno::tirar -> procesarTirada: the moves
//   on offer (seleccionaFichas), state estadoMover -> the dispatcher's moverFicha offers them ->
//   confirmarTirada: Turno::jugar, the piece walks -> alLlegar: captures, counts, the next step ->
//   siguienteTurno; with another player to move, tirarDado (state estadoTirar) calls send() a frame
//   later (sendCallback): the turn document goes to "Turnos", and its answer
//   (onNimboCallbackSendTurnoEnded) forgets the kept dice.
#pragma once

#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ai/ordenador.h"

#include <rapidjson/document.h>
#include "board/tablero.h"

#include "board/tablero_listener.h"
#include "engine/control_button.h"
#include "engine/edit_box.h"
#include "engine/label.h"
#include "engine/layer.h"
#include "engine/particle_system.h"
#include "engine/scene_reader.h"
#include "engine/table_view.h"
#include "engine/timeline.h"
#include "match/chat_partida.h"
#include "match/documentos_online.h"
#include "match/eventos_regla.h"
#include "match/movimiento_ficha.h"
#include "match/ordenadores.h"
#include "match/partida_guardada.h"
#include "match/pista.h"
#include "match/repeticion.h"
#include "match/servicios_partida.h"
#include "rules/game.h"
#include "rules/turno.h"
#include "shell/push_delegate.h"
#include "shell/screens.h"

// The background opacity of an action button that is on, and of one that is off.
constexpr uint8_t kOpacidadBotonOn = 255;
constexpr uint8_t kOpacidadBotonOff = 100;
// The board's distance from the window's left edge in a local match, in points.
constexpr float kMargenTableroLocal = 5;
// The room the back button takes at the window's top, in points.
constexpr float kAlturaBotonAtras = 44;
// How long capture and experience effects stay, in seconds.
constexpr float kDuracionEfecto = 2;
// Above the pieces: the floating bonus and the count over the die.
constexpr int kZOrderPremio = 30;

class TNBUserProfile;

class TableroScene : public engine::Layer,
                     public engine::SceneMemberBinder,
                     public engine::SceneHandlerBinder,
                     public engine::SceneLoadListener,
                     public engine::AnimationDelegate,
                     public TableroListener,
                     public PushDelegate {
public:
    static TableroScene* create();
    ~TableroScene() override;
    bool init() override;

    // Scene file
    engine::BindResult bindSceneMember(engine::Ref* target, const std::string& memberName,
                                       engine::Node* node) override;
    engine::SceneHandler resolveSceneHandler(engine::Ref* target, const std::string& handlerName) override;
    void onSceneLoaded(engine::Node* node, engine::NodeLoader* loader) override;
    void onEnterTransitionDidFinish() override;
    void onExitTransitionDidStart() override;

    // Local set-up: colour name -> avatar name ("avatars17"); 2 to 4 entries. The colours in
    // ordenadores are played by the computer at that level, the others by people.
    void createLocalGame(const std::map<std::string, std::string>& avatars,
                         const std::map<std::string, quindal::ai::Nivel>& ordenadores = {});
    // A kept local match, resumed where its turn began.
    void resumeLocalGame(const PartidaGuardada& partida);

    // Turn flow
    void onUpdate(float dt);
    void initGame();
    void loadGame();
    void tirarDado();
    void onTirarDadoPressed(engine::Ref* sender);
    void onTirarDadoComplete(int value) override;
    void procesarTirada();
    void confirmarTirada();
    void fichaMuerta(quindal::Ficha* ficha);
    void postProcesaTirada(int code, int xp);
    void repiteTurno(int count);
    void siguienteTurno();
    void addXP(int points);
    void finPartida();
    // A rule event in words over the board (tablero_scene_eventos.cpp).
    void anunciaEvento(EventoRegla evento, int cuenta = 0);
    // Every text anunciaEvento showed, in order.
    const std::vector<std::string>& getEventosAnunciados() const { return eventosAnunciados_; }
    // The end panel of an online match: who won, how it ended, what this player won or lost, and the
    // rematch (tablero_scene_fin.cpp).
    void muestraFinOnline();
    void onNimboCallbackFinLeidoEnded(bool ok, rapidjson::Document* answer);
    void onNimboCallbackAbandonoLeidoEnded(bool ok, rapidjson::Document* answer);
    void onTimerComplete(int event) override;
    void onMoveFichaComplete(engine::Node* node);
    void onMatarAnimationComplete(engine::Node* node);
    void onRemoveFromParentComplete(engine::Node* node);
    // A piece is walking, flying home or settling: the pictures may stand between squares.
    bool isAnimando() const { return animaciones_ > 0; }

    // Selection
    bool dobles() const;
    bool puedoMoverConUnDado(int index) const;
    bool puedoMoverConDosDados() const;
    bool puedoCambiarDado() const;
    void seleccionaFichas();
    void seleccionaFicha(quindal::Ficha* ficha);
    void seleccionaSiguienteFicha();
    void moverFicha();
    void consumeDado();
    void onCambiarFichaPressed(engine::Ref* sender);
    void onCambiarDadoPressed(engine::Ref* sender);
    void onMoverFichaPressed(engine::Ref* sender);
    void onRestoredLocationEnded();
    void setVisibleTirarDadoButton(bool on);
    void setVisibleMoverFichaButton(bool on);
    void setVisibleCambiarDadoButton(bool on);
    void setVisibleCambiarFichaButton(bool on);
    void enableActionButtons();
    void disableActionButtons();

    // Touches: dragging the selected piece
    void touchesBegan(const std::vector<engine::Touch*>& touches) override;
    void touchesMoved(const std::vector<engine::Touch*>& touches) override;
    void touchesEnded(const std::vector<engine::Touch*>& touches) override;
    void touchesCancelled(const std::vector<engine::Touch*>& touches) override;

    // Panels and navigation
    void didReceiveNotification(const NimboPushDictionary& payload) override;
    bool abrePartida(const std::string& gameId) override;
    void onPerfilRedPressed() override;
    void onPerfilGreenPressed() override;
    void onPerfilYellowPressed() override;
    void onPerfilBluePressed() override;
    void onInvitePressed() override;
    void onCerrarProfilePressed(engine::Ref* sender);
    void onTrickPressed(engine::Ref* sender);
    void onDadoTrucado(int value);
    void onCerrarDadosPressed(engine::Ref* sender);
    void onCerrarInvitePressed(engine::Ref* sender);
    void onComprarUno(engine::Ref* sender);
    void onComprarTodos(engine::Ref* sender);
    void closeDetail();
    void onMasBotonesPressed(engine::Ref* sender);
    void onMenosBotonesPressed(engine::Ref* sender);
    void onChatPressed(engine::Ref* sender);
    void onCloseChatPressed(engine::Ref* sender);
    void onCerrarChatPressed(engine::Ref* sender);
    void onSendPressed(engine::Ref* sender);
    // A quick phrase of the chat panel, sent at once as an ordinary message.
    void onFraseRapidaPressed(const std::string& frase);
    void onReloadPressed(engine::Ref* sender);
    void onAbandonarPressed(engine::Ref* sender);
    void onVerMovimientosPressed(engine::Ref* sender);
    void onRedesSocialesPressed(engine::Ref* sender);
    void onBackPressed(engine::Ref* sender);
    void onModalAlertCallbackSalirSi();
    void onModalAlertCallbackSalirNo();
    // The same players, a new match.
    void onJugarOtraVezPressed(engine::Ref* sender);
    void keyBackClicked() override;
    void completedAnimationSequenceNamed(const std::string& name) override;

    // Online match (tablero_scene_remote.cpp)
    // Builds the match from a match document; the next frame loads it.
    void createRemoteGame(const rapidjson::Value& document);
    // This device's colour, "" in a local match or when no entry is this device's player's.
    std::string getMyColor() const;
    void updateFriend(const rapidjson::Value& entry);
    void send();
    void sendCallback();
    void onNimboCallbackSendTurnoEnded(bool ok, rapidjson::Document* answer);
    void onNimboCallbackTiradaEnded(bool ok, rapidjson::Document* answer);
    void turnoSendedCallbackOk();
    void turnoSendedCallbackError();
    void gotoPartidas();
    void onNimboCallbackReloadEnded(bool ok, rapidjson::Document* answer);
    void onModalAlertCallbackAbandonarSi();
    void nothing();
    void onNimboCallbackAbandonarEnded(bool ok, rapidjson::Document* answer);
    void onNimboCallbackGetPartidaEnded(bool ok, rapidjson::Document* answer);
    void onModalAlertCallbackCargarPartidaSi();
    void onNimboCallbackGetOtraPartidaEnded(bool ok, rapidjson::Document* answer);
    void processNotification(const NimboPushDictionary& payload);
    void setupProfileDetail(const rapidjson::Value& entry);
    // The shown player's record, read from their profile once the panel is open.
    void onNimboCallbackPerfilRecordEnded(bool ok, TNBUserProfile* profile);
    // Shrinks a label at baseScale further when it is wider than width.
    static void adaptWidth(engine::Label* label, float width, float baseScale);
    // A player's photo drawn into holder, masked and framed.
    static void createProfileThumbnail(engine::Node* holder, const std::optional<std::string>& uid,
                                       const rapidjson::Value* entry = nullptr);

    // Move history replay (tablero_scene_historial.cpp)
    void getUltimosTurnos();
    void onNimboCallbackSearchTurnosEnded(bool ok, rapidjson::Document* answer);
    void onModalAlertCallbackGetTurnos();
    void animateStep();

    // Chat (tablero_scene_chat.cpp)
    void createChatElements();
    void removeChatElements();
    void getChatMessages();
    void onNimboCallbackSearchChatEnded(bool ok, rapidjson::Document* answer);
    void onNimboCallbackCreateChatEnded(bool ok, rapidjson::Document* answer);
    const ChatPartida& getChatPartida() const { return chatPartida_; }

    // State, for the screens that open a match and for tests
    quindal::Game* getGame() const { return game_; }
    Tablero* getTablero() const { return tablero_; }
    const std::vector<int>& getDadosDisponibles() const { return dadosDisponibles_; }
    int getDadoSeleccionado() const { return dadoSeleccionado_; }
    int getValorTirada() const { return valorTirada_; }
    int getTipoTirada() const;
    bool getRepiteTirada() const { return turno_ && turno_->repite(); }
    const std::vector<quindal::Ficha*>& getFichasDisponibles() const { return fichasDisponibles_; }
    quindal::Ficha* getFichaSeleccionada() const { return fichaSeleccionada_; }
    engine::ParticleSystem* getMarcadorDestino() const { return marcadorDestino_; }
    engine::Node* getMarcaDestino() const { return marcaDestino_; }
    const std::vector<engine::Node*>& getMarcasMovibles() const { return marcasMovibles_; }
    bool isArrastrando() const { return arrastrando_; }
    const std::string& getPanelAbierto() const { return panelAbierto_; }
    int getXpGanada() const { return xpGanada_; }
    bool isCerrando() const { return cerrando_; }
    engine::ControlButton* getTirarDadoButton() const { return tirarDadoButton_; }
    engine::ControlButton* getMoverFichaButton() const { return moverFichaButton_; }
    engine::ControlButton* getCambiarFichaButton() const { return cambiarFichaButton_; }
    engine::ControlButton* getCambiarDadoButton() const { return cambiarDadoButton_; }
    engine::ControlButton* getExitButton() const { return exitButton_; }
    engine::ControlButton* getTrickButton() const { return trickButton_; }
    engine::Node* getBotonesBlock() const { return botonesBlock_; }
    engine::Node* getTurnoBlock() const { return turnoBlock_; }
    engine::Node* getMeInfo() const { return meInfo_; }
    engine::Label* getProfileDetailStats() const { return profileDetailStats_; }
    engine::Node* getFinPanel() const { return finPanel_; }
    const rapidjson::Value& getPartida() const { return partida_; }
    bool getTurnoMioAlCargar() const { return turnoMioAlCargar_; }
    // The turns read back for the replay, and the replay while it runs.
    const Repeticion& getRepeticion() const { return repeticion_; }
    engine::ControlButton* getAbandonarButton() const { return abandonarButton_; }
    engine::ControlButton* getMasBotonesButton() const { return masBotonesButton_; }
    engine::ControlButton* getChatButton() const { return chatButton_; }
    engine::ControlButton* getReloadButton() const { return reloadButton_; }
    engine::ControlButton* getUltimoTurnoButton() const { return ultimoTurnoButton_; }
    engine::ControlButton* getSendButton() const { return sendButton_; }
    engine::Node* getLoading() const { return loading_; }
    engine::Label* getTurnoLabel() const { return turnoLabel_; }
    // Online: the time left on the current turn, or, while a turn the server played is replayed, that.
    engine::Label* getPlazoLabel() const { return plazoLabel_; }
    engine::Node* getEsquinaTurno() const { return esquinaTurno_; }
    const std::map<std::string, std::string>& getAvatares() const { return avatares_; }

    // Computer players (tablero_scene_ordenador.cpp)
    const std::map<std::string, quindal::ai::Nivel>& getOrdenadores() const { return ordenadores_.niveles(); }
    // The player to move is played by the computer.
    bool turnoOrdenador() const;
    void onOrdenadorTira();
    void onOrdenadorElige();
    void onOrdenadorMueve();

    // The hint, with "Pista" on in the settings.
    const Pista& getPista() const { return pista_; }

protected:
    TableroScene() = default;

private:
    // What happens when a walking piece arrives: who makes room, who was captured, what follows.
    struct Llegada {
        quindal::Ficha* ficha = nullptr;
        quindal::Casilla* destino = nullptr;
        quindal::Ficha* companera = nullptr;
        quindal::Ficha* muerta = nullptr;
        int code = 0;
        int xp = 0;  // what the move earned, shown when the walk ends
    };
    void alLlegar(const Llegada& llegada);
    void mostrarCuenta(int count);
    void layOutLocal();
    void mostrarAvatares(const std::map<std::string, std::string>& avatars);
    void prepararLocal();
    void salir();
    // "Turno de" the colour to move, in its tint, and its corner of the board lit.
    void mostrarTurno();
    void mostrarPuestos();
    // The winner named by a finished online match's result ("" otherwise), and a player's name on the
    // end panel: their nickname online, `local` (the colour's name) on this device.
    std::string ganadorFin() const;
    std::string nombrePuesto(const std::string& color, const std::string& local) const;
    // "Partida\nfinalizada" in place of the player to move.
    void muestraFinalizada();
    const quindal::Config& config() const;
    bool isLocal() const { return game_ && !game_->getRemote(); }
    quindal::DatosJugador* datosTurno() const;
    std::string colorTurno() const;
    quindal::Ficha* fichaTurno(int i) const;
    quindal::Casilla* destino(quindal::Ficha* f) const;
    bool hayJugada(int dado) const;
    // Chooses the die to play first once every die has come to rest.
    void eligeDado();
    void quitarMarcador();
    void marcarMovibles();
    void quitarMarcasMovibles();
    int claveOpcion(quindal::Ficha* f) const;
    int opcionesDistintas() const;
    bool tocarTablero(const engine::Vec2& world);
    // Puts a piece's picture on its place on its square.
    void colocarSprite(quindal::Ficha* f);
    // The same for every piece on a square (one left alone takes the middle).
    void colocarFichas(quindal::Casilla* casilla);
    void moverSprite(engine::Sprite* sprite, const engine::Point& to);
    // The move timer ran out (or a drop came) while the chosen value moves no piece.
    void moverSinFicha();
    void startTimerTurno(int event);
    void runSequence(const std::string& name);
    engine::Node* spinner() const;
    // Ends the loading indicator at once: its node hidden, the spinner still.
    void paraLoading();
    void afterDelay(engine::CallFunc call);
    void setButtonLook(engine::ControlButton* button, bool on);
    // The turn being played, over the match (made again when the match is).
    quindal::Turno& turno();
    // Plays the dice that came to rest (dadosDisponibles_) and shows what the roll did; the
    // dice-choice panel's value is played as chosen, without the forced five.
    void tirar(bool forzar = true);
    // After a move, what the rules offer next: the other die, another roll or the next player.
    void seguirTurno();
    void procesarCuenta();
    void playButtonSound();

    // Online match
    std::string partidaId() const;
    long long partidaVersion() const;
    // This device's player's "uid", none without a me record.
    std::optional<std::string> myUid() const;
    // The entry of a colour in the match document, or null.
    const rapidjson::Value* entrada(const std::string& color) const;
    bool esMiEntrada(const std::string& color) const;
    bool esMiTurno() const;
    // The turn label and its shadow: the nickname of the player to move, in the colour's tint.
    void muestraTurno();
    void colocaFinalizada(bool finalizada);
    void muestraPlazo();
    // Asks the server for this roll's dice; the answer rolls them.
    void pideDados();
    std::vector<int> dadosForzados(std::vector<int> values);
    void guardaDados() const;
    bool reanudaTurno(const online::Reanudacion& r);
    void borraDados() const;
    void quitaFichas();
    void setVisibleUltimoTurno(bool visible);
    void setVisibleNodes(std::initializer_list<engine::Node*> nodes, bool visible);
    void muestraXp();
    void loadGameRemoto();
    online::Turno turnoActual() const;
    void procesaNotificacionesPendientes();
    void abrePerfil(const std::string& color);
    void muestraPaso();
    void onDadoReplayComplete();
    void verPaso(const std::string& position);
    void enviaChat(const std::string& text);

    // The way to the session cache and the store, given when the screen is made.
    ServiciosPartida servicios_;
    quindal::Game* game_ = nullptr;
    std::unique_ptr<quindal::Turno> turno_;
    int xpGanada_ = 0;
    // The finished match's turn label was scaled and moved once.
    bool finalizadaColocada_ = false;
    bool finProcesado_ = false;
    bool turnoMioAlCargar_ = false;
    bool cerrando_ = false;
    int animaciones_ = 0;
    engine::Node* cuentaLabel_ = nullptr;
    engine::Node* eventoLabel_ = nullptr;
    std::vector<std::string> eventosAnunciados_;
    engine::Node* esquinaTurno_ = nullptr;
    // The local set-up this match was made from: colour -> avatar name.
    std::map<std::string, std::string> avatares_;
    bool preguntandoSalir_ = false;

    // Computer players. Hooks of the turn flow: true when the computer takes the step (rolling,
    // choosing a piece); it waits a pause before each.
    bool ordenadorTira();
    bool ordenadorMueve();
    void esperarOrdenador(Ordenadores::Paso paso, float segundos, engine::CallFunc call);
    Ordenadores ordenadores_;
    int eventoTimerPausado_ = 0;
    // The moves on offer (the pieces that can move the value being played), for a computer player.
    int jugadasOfrecidas(quindal::ai::Jugada* out) const;

    // The hint
    void mostrarPista();
    Pista pista_;

    // Online match
    rapidjson::Document partida_;
    std::optional<std::string> datosIniciales_;
    std::optional<std::string> otraPartida_;
    // Notifications wait for the next frame.
    std::vector<NimboPushDictionary> notificacionesPendientes_;
    Repeticion repeticion_;
    ChatPartida chatPartida_;

    // Selection
    std::vector<int> dadosDisponibles_;
    int dadoSeleccionado_ = 0;
    int valorTirada_ = 0;
    std::vector<quindal::Ficha*> fichasDisponibles_;
    quindal::Ficha* fichaSeleccionada_ = nullptr;
    engine::ParticleSystem* marcadorDestino_ = nullptr;
    engine::Node* marcaDestino_ = nullptr;
    std::vector<engine::Node*> marcasMovibles_;
    engine::Vec2 inicioToque_;
    bool arrastrando_ = false;
    // A move is on offer to the player: the time when a drag may start.
    bool movimientoOfrecido_ = false;
    std::string panelAbierto_;

    // Bound nodes
    engine::ControlButton* masBotonesButton_ = nullptr;
    engine::ControlButton* menosBotonesButton_ = nullptr;
    engine::ControlButton* abandonarButton_ = nullptr;
    engine::ControlButton* chatButton_ = nullptr;
    engine::ControlButton* reloadButton_ = nullptr;
    engine::ControlButton* ultimoTurnoButton_ = nullptr;
    engine::ControlButton* exitButton_ = nullptr;
    engine::ControlButton* cambiarFichaButton_ = nullptr;
    engine::ControlButton* cambiarDadoButton_ = nullptr;
    engine::ControlButton* tirarDadoButton_ = nullptr;
    engine::ControlButton* moverFichaButton_ = nullptr;
    engine::ControlButton* trickButton_ = nullptr;
    engine::ControlButton* sendButton_ = nullptr;
    engine::Label* abandonarButtonLabel_ = nullptr;
    engine::Label* ultimoTurnoButtonLabel1_ = nullptr;
    engine::Label* ultimoTurnoButtonLabel2_ = nullptr;
    engine::Label* reloadButtonLabel_ = nullptr;
    engine::Label* tieneTurnoLabel_ = nullptr;
    engine::Label* turnoLabel_ = nullptr;
    engine::Label* plazoLabel_ = nullptr;
    engine::Label* sombraTurnoLabel_ = nullptr;
    engine::Label* premioLabel_ = nullptr;
    engine::Label* premioMonedasLabel_ = nullptr;
    engine::Label* meCoinsLabel_ = nullptr;
    engine::Label* meXpLabel_ = nullptr;
    engine::Label* profileDetailNickname_ = nullptr;
    engine::Label* profileDetailLocation_ = nullptr;
    engine::Label* profileDetailLevel_ = nullptr;
    engine::Label* profileDetailStats_ = nullptr;
    // The uid whose record the profile panel waits for.
    std::string perfilPedido_;
    engine::Label* profileDetailWins_ = nullptr;
    engine::Label* profileDetailCoins_ = nullptr;
    engine::Label* profileDetailXp_ = nullptr;
    engine::Label* profileName_ = nullptr;
    engine::Label* ganadorLabel_ = nullptr;
    engine::Node* botonesBlock_ = nullptr;
    Tablero* tablero_ = nullptr;
    engine::Node* miniChat_ = nullptr;
    engine::Node* meInfo_ = nullptr;
    engine::Node* mePhoto_ = nullptr;
    engine::Node* meCoinsIcon_ = nullptr;
    engine::Node* meXpIcon_ = nullptr;
    engine::Node* turnoBlock_ = nullptr;
    engine::Node* profileDetailPhoto_ = nullptr;
    engine::Node* regalosContainer_ = nullptr;
    engine::Node* confirmarRegalo_ = nullptr;
    engine::Node* chat_ = nullptr;
    engine::Node* chatContainer_ = nullptr;
    engine::Node* textfieldBg_ = nullptr;
    engine::Node* loading_ = nullptr;
    engine::Node* finPanel_ = nullptr;
};

class TableroSceneLoader : public velmorix::ScreenLoader<TableroSceneLoader, TableroScene> {};

// Registers the match screens and the board's node classes with the screen loader (at start-up).
void registerMatchScreens();
