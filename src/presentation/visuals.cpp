// Unit visuals and effects.
#include "core/game.h"

void GAME::ANIMATORS_CONTROL() {}
void GAME::VISUAL_TEMPS() {}
void GAME::Dead_Units_Visual() {}
void GAME::Corpses_Visual() {}
