// The world as JSON, for tests and tools outside the program: the clock, the
// players, mobs, buildings (floors included), ground items, deposits and
// holes, each with the records' own field names. The format only grows.
#pragma once

#include <string>

class GAME;

std::string Dump_World_Json(GAME& game);
// Writes the dump; false (and nothing half-written left behind) on failure.
bool Write_World_Dump(GAME& game, const std::string& path);
