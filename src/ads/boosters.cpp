// Boosters and the advert-provider entry points.
#include "core/game.h"

void GAME::Send_I_Finished_Watching_the_Ad() {}
