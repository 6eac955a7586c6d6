// The physics step written the plain way, double loops and all: the
// reference the broad-phase step must match bit for bit.
#pragma once

#include "core/game.h"

namespace physics_oracle {

// One whole step (all passes) on the game's lists, as PHYSICS does it.
void PHYSICS(GAME& game);

void PHYS_Move(GAME& game);
void PHYS_Edges_Push_Out(GAME& game);
void PHYS_Solids_Collisions(GAME& game);
void PHYS_Dynamic_Collisions(GAME& game);
void PHYS_Set_New_Pos(GAME& game);

}  // namespace physics_oracle

// Hand-built scenes for the simulation tests and benchmarks: bodies made
// with New_Physics_Object and entered into the registries directly, so the
// tests do not depend on the catalogue or the creation code.
namespace sim_scene {

// An empty square grid of `cells` x `cells` cells.
void Square_Map(GAME& game, int cells);

// A unit (circle, dynamic) with a fresh id, in the unit and ground lists of
// its team and among the observers and attackers.
Physics_Object* Unit(GAME& game, float x, float y, float radius, float mass, int team);

// A finished building standing on cell (cx, cy), centred in it; a team-1
// building is a solid. `form` is square unless given.
Physics_Object* Building(GAME& game, int cx, int cy, float half_side, int team,
                         int basic_type = wall_BT, int form = square);

// A floor tile on cell (cx, cy).
Physics_Object* Floor(GAME& game, int cx, int cy, int team);

struct Random_Options {
  int units = 100;
  float area = 0;          // side of the square the units start in; 0 = whole map
  int buildings = 0;       // human walls at random cells
  bool to_points = true;   // some units walk to points
  bool directions = true;  // some walk in directions
  uint32_t seed = 1;
  // A base: walls on every cell of a square ring of this many cells from the
  // map centre (0 = none), and walkers to points heading for the centre.
  int ring_cells = 0;
  bool converge = false;
  // In how many of ten units each coordinate is snapped to a quarter, so
  // that bodies share an axis (the aligned pushes).
  int snapped_in_ten = 1;
  // The last this many units start anywhere on the map instead, far from
  // the square.
  int stragglers = 0;
};
// Same options and seed, same scene, in any GAME with the same map.
void Random_Scene(GAME& game, const Random_Options& options);

}  // namespace sim_scene
