// A developer's crowd of aliens for measuring the program.
#include "app/crowd.h"

#include <cmath>
#include <random>

#include "core/game.h"

bool Spawn_Crowd(GAME& game, Crowd_Shape shape, int count) {
  if (!game.game_is_Started || !game.my_VARS || !game.my_VARS->physics_Object) return false;
  static constexpr int kinds[] = {slug_1, slug_2, slug_3, raptor_1, raptor_2, arachnid_1};
  std::mt19937 rng(20240611);
  auto uni = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
  const Physics_Object* hero = game.my_VARS->physics_Object;
  // A cell's width in from the edge, where the map's border walls stand.
  const float margin = 2 * game.map_cell_size;
  const float w = game.map_Width * game.map_cell_size, h = game.map_Height * game.map_cell_size;
  for (int i = 0; i < count; ++i) {
    const int kind = kinds[std::uniform_int_distribution<int>(0, 5)(rng)];
    float x, y;
    if (shape == Crowd_Shape::spread) {
      x = uni(margin, w - margin);
      y = uni(margin, h - margin);
    } else {
      // Even over the disc: the square root spreads the radii.
      float a = uni(0, 6.2831853f), d = crowd_pile_radius * std::sqrt(uni(0, 1));
      x = std::fmin(std::fmax(hero->x + d * std::cos(a), margin), w - margin);
      y = std::fmin(std::fmax(hero->y + d * std::sin(a), margin), h - margin);
    }
    game.Spawn_MOB(kind, 0, x, y, false);
  }
  return true;
}
