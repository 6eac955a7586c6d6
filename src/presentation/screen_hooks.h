// The client's side of the rules' hand-over: hooks that draw, sound and
// keep the windows in step with what the rules did.
#pragma once

class GAME;

// Gives `game` the client's hooks (the presentation, windows, menus and
// boosters of this library) and the client's event sink
// (presentation/view_events.h) as its services.events. A GAME without them
// plays the same world and shows nothing, as the server does.
void Attach_Screen_Hooks(GAME& game);
