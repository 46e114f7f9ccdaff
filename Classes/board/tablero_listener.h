// tablero_listener.h — what the board tells the match screen: dice that came to rest, a turn timer
// that ran out, and presses on a player's avatar or the invitation. The match screen is an ancestor of
// the board (its parent's parent in the match screen's scene file).
#pragma once

class TableroListener {
public:
    virtual ~TableroListener() = default;
    virtual void onTirarDadoComplete(int value) = 0;
    virtual void onTimerComplete(int event) = 0;
    virtual void onPerfilRedPressed() = 0;
    virtual void onPerfilGreenPressed() = 0;
    virtual void onPerfilYellowPressed() = 0;
    virtual void onPerfilBluePressed() = 0;
    virtual void onInvitePressed() = 0;
};
