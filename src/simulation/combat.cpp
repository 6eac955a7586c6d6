// Attacks, bullets, flames and damage.
#include "core/game.h"

void GAME::ATTACK() {}
void GAME::BURN() {}
void GAME::RELOAD() {}
