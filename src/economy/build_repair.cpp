// Build and repair, repair towers.
#include "core/game.h"

void GAME::BUILD_REPAIR() {}
void GAME::REPAIR_TOWERS() {}
