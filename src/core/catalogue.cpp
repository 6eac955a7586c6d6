// The object catalogue: every type's name, kind and stats, and the templates.
#include "core/game.h"

void GAME::Fill_Catalogue() {}
