// Translations.
#include "core/game.h"

void GAME::Load_XML_Translation() {}
