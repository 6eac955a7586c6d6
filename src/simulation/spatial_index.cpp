// The grid's per-tick unit lists and the radius queries.
#include "core/game.h"

void GAME::Clear_Units_in_Map_cells() {}
void GAME::WRITE_UNIT_POS_to_MAP_CELLS() {}
