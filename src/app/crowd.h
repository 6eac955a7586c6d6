// A developer's load for measuring the program: a crowd of aliens put into
// a started game at once, scattered over the whole map or packed about the
// hero. Positions and kinds come from their own seeded stream, so a crowd
// is the same in every run and draws nothing from the game's random numbers.
#pragma once

class GAME;

enum class Crowd_Shape { spread, pile };

// The radius of a pile about the hero, in world units.
inline constexpr float crowd_pile_radius = 5;

// Spawns `count` aliens (false when there is no hero yet to place them by).
bool Spawn_Crowd(GAME& game, Crowd_Shape shape, int count);
