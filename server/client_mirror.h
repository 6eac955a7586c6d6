// What one online client has been told of the world, and the messages that
// bring its mirror in line with the server's world each tick.
//
// A client is told of what comes into its area of interest (the screen
// around its hero and a margin) and keeps it until it dies: the client kills
// whatever a "Start_Units_Data" or "Start_Buildings_Data" snapshot leaves
// out, so the snapshots list everything the client was told of, while
// positions go out only for what is in the area now.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/game.h"

// The world's records by id, and what changed for everyone, gathered once a
// tick for all the clients.
struct World_Tick {
  std::unordered_map<uint32_t, VARS*> units;           // players and mobs in play
  std::unordered_map<uint32_t, VARS*> buildings;       // buildings and floors standing
  std::vector<Message> to_all;                         // clock, deposits
  std::vector<std::pair<int32_t, int32_t>> new_holes;  // cells of the holes opened this tick
  // The records by id only: what start data between two ticks needs. The
  // changes are left for the next tick to tell everyone.
  void Index(GAME& g);
  // The records by id and what changed since the last tick.
  void Gather(GAME& g);

  // What the last tick saw of the deposits, holes and clock, to tell change.
  std::unordered_map<uint32_t, float> deposit_capacity;
  std::unordered_map<uint32_t, std::pair<int32_t, int32_t>> deposit_cell;
  std::vector<std::pair<int32_t, int32_t>> hole_cells;
  int32_t hours = -1, minutes = -1;
  bool primed = false;
};

class Client_Mirror {
 public:
  explicit Client_Mirror(std::string nick) : nick_(std::move(nick)) {}

  const std::string& Nick() const { return nick_; }
  bool Loaded() const { return loaded_; }

  // The start data asked for with "L": "i" with the own hero first and then
  // what lies in the area of interest, "u" with the deposits, "Items_Data".
  void Start_Data(GAME& g, const World_Tick& w, std::vector<Message>& out);
  // Everything that changed for this client since the last call. The
  // positions of units on the move ("P") go to *unreliable when given, to
  // `out` otherwise.
  void Update(GAME& g, const World_Tick& w, std::vector<Message>& out,
              std::vector<Message>* unreliable = nullptr);
  // The answer to an "i" request: the records of units the client was sent
  // positions of but does not know.
  void Clarify(const World_Tick& w, const Message& request, std::vector<Message>& out);
  // Snapshots of every unit and building this client was told of.
  void Snapshots(const World_Tick& w, std::vector<Message>& out);

  // Half the width and height of the area of interest, in world units: the
  // camera shows about 9 by 5 units either side of the hero.
  static constexpr float interest_half_width = 16, interest_half_height = 11;
  // Beyond these (three quarters of the area) a unit is off the screen at
  // any aspect up to 2.4:1 (the camera shows 5 units above and below the
  // hero, 5 times the aspect either side).
  static constexpr float offscreen_half_width = 12, offscreen_half_height = 8.25f;
  // Records in one start-data or clarification message.
  static constexpr size_t records_per_message = 16;
  // Position triples in one exact ("R") message, and units in one packed
  // ("P") one: 260 of them fill an unreliable packet (28 bytes of header,
  // kind, tick number and origin, 5 a unit: 1,328 of its 1,372 bytes).
  static constexpr size_t positions_per_message = 80;
  static constexpr size_t packed_per_message = 260;
  // A unit on the move is told of again once it is this far from where it
  // was told to be, and wherever it comes to rest: a crowd's pushing to and
  // fro by hundredths is not worth the bytes, and a resting unit is exact.
  // On the move a position goes packed to 1/64 and unreliably; where the
  // unit comes to rest, exactly and reliably.
  static constexpr float position_step = 0.05f;

  size_t Known_Units() const { return units_.size(); }
  size_t Known_Buildings() const { return buildings_.size(); }

 private:
  struct Known_Unit {
    float x = 0, y = 0, health = 0;  // as last told
    float seen_x = 0, seen_y = 0;    // as last seen, told or not
    bool exact = true;               // x, y went exactly and reliably
    bool dead = false, gathering = false;
    int32_t level = 0;
    float experience = 0;
    uint32_t repairing = 0;  // the building its build/repair works on
    int32_t buff_timer = 0;
    bool moving = false;
    float angle = 0;
  };
  struct Known_Building {
    float health = 0, progress = 0;
  };
  struct Own_State {
    float experience = -1, taken = -1, limit = -1;
    std::unordered_map<int32_t, float> stack;     // stackable type -> amount
    std::unordered_map<uint32_t, int32_t> items;  // other items held -> slot
  };

  std::string nick_;
  bool loaded_ = false;
  uint32_t hero_id_ = 0;
  uint64_t ticks_ = 0;  // updates sent, to take the outer area's walkers in turns
  std::unordered_map<uint32_t, Known_Unit> units_;
  std::unordered_map<uint32_t, Known_Building> buildings_;
  Own_State own_;

  bool In_Area(const VARS* hero, const VARS* o) const;
  void Tell_Unit(const VARS* u, Message& batch, std::vector<Message>& out);
  void Tell_Building(const VARS* b, Message& batch, std::vector<Message>& out);
  void Own_Hero(GAME& g, VARS* hero, std::vector<Message>& out);
};

// The 47 values by which a client learns a unit, building or floor whole.
void Append_Detailed_Record(const VARS& o, Message& m);
