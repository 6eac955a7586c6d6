// The world snapshot: everything the simulation needs to go on exactly as if
// it had never stopped, as one compact binary string. Records become numbers
// into per-kind tables (pointers between them are those numbers), every
// registry keeps its order; the payload is deflated (zlib, fastest level)
// and the string carries a format version and a CRC-32 over all of it.
// Reading checks the frame, the checksum, every count and every index on a
// scratch world before it touches the real one.
//
// What is left out is either presentation (view handles, corpses, tracers,
// open windows) or derived and rebuilt after a load (the physics, grid and
// vision speed-up caches).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class GAME;

namespace save {

inline constexpr uint32_t snapshot_version = 1;

// What travels beside the world: the rules' random generator (its state as
// the generator writes it) and the program's fixed-step counter.
struct Snapshot_Extra {
  std::string random_state;
  uint64_t fixed_step = 0;
};

// The few values a menu shows without reading the world.
struct Snapshot_Summary {
  uint32_t version = 0;
  int32_t map_Code = 0;
  uint64_t fixed_step = 0;
  uint32_t days = 0;
  int32_t hours = 0;
  float minutes = 0;
};

std::string Write_Snapshot(GAME& game, const Snapshot_Extra& extra);

// The frame, version and checksum only; "" when they are good, else why not.
std::string Read_Summary(std::string_view bytes, Snapshot_Summary& summary);

// Checks the whole snapshot as Read_Snapshot would, building nothing that
// lasts; "" when it would load.
std::string Check_Snapshot(std::string_view bytes);

// Replaces the world of `game` with the snapshot's. The grid of the same map
// must already be built (Build_Map_Grid) and empty. On an error nothing of
// `game` has been changed and the reason is returned.
std::string Read_Snapshot(GAME& game, std::string_view bytes, Snapshot_Extra& extra);

// The inflated payload of a good snapshot ("" when it is not one), and a
// snapshot with the header of `bytes` around another payload: for tools and
// tests that look inside or doctor one.
std::string Snapshot_Payload(std::string_view bytes);
std::string Reseal_Snapshot(std::string_view bytes, std::string_view payload);

// After Read_Snapshot on a game with a view service: the views of every
// unit, building, floor, deposit, hole and ground item, what the hero sees
// shown, the darkness at its saved opacity and the hero bound to the camera.
void Restore_Views(GAME& game);

// Empties what the per-tick steps keep between ticks only to go faster; the
// next tick rebuilds it from the world.
void Reset_Derived_Caches(GAME& game);

}  // namespace save
