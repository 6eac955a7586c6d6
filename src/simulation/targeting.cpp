// Targeting and the melee chase.
#include "core/game.h"

void GAME::Melee_AI_Chasing_Target() {}
void GAME::SEARCH_Attack_Target() {}
void GAME::Melee_AI_Search_Chasing_Target(Physics_Object*) {}
