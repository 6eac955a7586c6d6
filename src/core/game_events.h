// The event sink: what the authoritative rules did that others must see (a
// shot, a hit, a burn, a death, a spawn, an explosion, a sound), reported
// through one interface as it happens. The client's sink
// (presentation/view_events.h) turns events into the views and sounds the
// player sees; a server's sink turns them into messages; a test's logs them.
// What only the local screen shows (windows, bars, the hero's own sight)
// still goes through the view service.
#pragma once

#include <cstdint>

struct VARS;
struct Hole;

// Unless a kind says otherwise, `id` is the index of the unit, building or
// floor the event is about, `type` its unit type and (x, y) where it stands.
enum class Game_Event_Kind : uint8_t {
  // `id` used the weapon of item type `type` (its attack animation).
  Attack,
  // A line of fire by `id` from (x, y) to (to_x, to_y), drawn at `angle`
  // degrees (0 for a line that met nothing and for launchers).
  Shot,
  // A bullet from `other_id` struck living `id` at (x, y), coming at `angle`.
  Hit,
  // A blast of Explosion_Kind `type` at (x, y), `size` across its radius;
  // `id` is the exploding alien, `other_id` the shooter of a launcher.
  Explosion,
  // `id` caught fire (set by `other_id`) / its fire went out.
  Burn_Start,
  Burn_End,
  // `id` died.
  Death,
  // Mob `id` came into the world: out of a hole, by a developer's key, or
  // from the server's start data.
  Spawn,
  // A hole opened at (x, y), the lower-left corner of its cell, for unit
  // type `type` (0: none queued yet) / the hole at (x, y) closed. No id:
  // a hole is known by its cell.
  Hole_Open,
  Hole_Close,
  // Sound clip `type` at (x, y), where `id` stands.
  Sound,
};

// What blew up, for an Explosion event.
enum Explosion_Kind : int {
  blast_Explosion = 1,  // a grenade's or rocket's blast
  acid_Explosion = 2,   // an exploding alien
};

// One event. The ids, types and positions are all a peer in another process
// needs; `unit` and `hole` are the records themselves, for a sink in this
// process, and are valid only during the call.
struct Game_Event {
  Game_Event_Kind kind = Game_Event_Kind::Sound;
  uint32_t id = 0;        // the unit, building or floor the event is about
  uint32_t other_id = 0;  // who caused it, where that is known
  int type = 0;           // a unit type, item type, Explosion_Kind or sound clip
  float x = 0, y = 0;
  float to_x = 0, to_y = 0;
  float angle = 0;
  float size = 0;
  VARS* unit = nullptr;
  Hole* hole = nullptr;
};

class Game_Event_Sink {
 public:
  virtual ~Game_Event_Sink() = default;
  // Called at the moment the rules do the thing, in the order they do it.
  virtual void On_Event(const Game_Event& event) = 0;
};

// The kind's name as a log line spells it ("Shot", "Death", ...).
inline const char* Game_Event_Name(Game_Event_Kind kind) {
  switch (kind) {
    case Game_Event_Kind::Attack:
      return "Attack";
    case Game_Event_Kind::Shot:
      return "Shot";
    case Game_Event_Kind::Hit:
      return "Hit";
    case Game_Event_Kind::Explosion:
      return "Explosion";
    case Game_Event_Kind::Burn_Start:
      return "Burn_Start";
    case Game_Event_Kind::Burn_End:
      return "Burn_End";
    case Game_Event_Kind::Death:
      return "Death";
    case Game_Event_Kind::Spawn:
      return "Spawn";
    case Game_Event_Kind::Hole_Open:
      return "Hole_Open";
    case Game_Event_Kind::Hole_Close:
      return "Hole_Close";
    case Game_Event_Kind::Sound:
      return "Sound";
  }
  return "?";
}
