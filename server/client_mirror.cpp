// The per-client sync: start data, the changes of each tick inside the area
// of interest, the own hero's inventory and stats, the snapshots.
#include "server/client_mirror.h"

#include <algorithm>
#include <cmath>

#include "net/protocol.h"

namespace {

// Sends a batch once it holds `limit` values, and starts the next.
void Flush_If_Full(Message& batch, size_t limit, std::vector<Message>& out) {
  if (batch.Count() < limit) return;
  out.push_back(std::move(batch));
  batch = Message(out.back().type);
}

// The same for a batch of positions, which starts with its update's number.
void Flush_If_Full(Message& batch, size_t limit, std::vector<Message>& out, uint32_t sequence) {
  if (batch.Count() < limit) return;
  out.push_back(std::move(batch));
  batch = Message(out.back().type, sequence);
}

void Flush(Message& batch, std::vector<Message>& out) {
  if (batch.Count() == 0) return;
  std::string type = batch.type;
  out.push_back(std::move(batch));
  batch = Message(type);
}

bool Is_Building(const VARS* o) {
  return o->object_Type == building_OT || o->object_Type == surface_OT;
}

}  // namespace

// ------------------------------------------------------------ world tick

void World_Tick::Index(GAME& g) {
  units.clear();
  buildings.clear();
  for (VARS* u : g.all_Units_DATA)
    if (u && u->physics_Object) units[u->index] = u;
  for (VARS* b : g.buildings_DATA)
    if (b && !b->dead && b->physics_Object) buildings[b->index] = b;
}

void World_Tick::Gather(GAME& g) {
  Index(g);
  to_all.clear();
  new_holes.clear();

  // The clock, to the minute.
  int32_t m = static_cast<int32_t>(g.minutes);
  if (g.hours != hours || m != minutes) {
    hours = g.hours;
    minutes = m;
    if (primed) to_all.push_back(Message("q", hours, minutes));
  }

  // Deposits: capacities that moved, deposits that are gone.
  Message capacities("cd");
  std::unordered_map<uint32_t, float> now;
  now.reserve(g.sources_DATA.size());
  for (Source* s : g.sources_DATA) {
    if (!s) continue;
    now[s->id] = s->capacity;
    auto it = deposit_capacity.find(s->id);
    if (primed && it != deposit_capacity.end() && it->second != s->capacity) {
      capacities.values.emplace_back(s->mapX);
      capacities.values.emplace_back(s->mapY);
      capacities.values.emplace_back(s->capacity);
      Flush_If_Full(capacities, 3 * 100, to_all);
    }
    deposit_cell[s->id] = {s->mapX, s->mapY};
  }
  Flush(capacities, to_all);
  if (primed)
    for (auto& [id, capacity] : deposit_capacity)
      if (!now.count(id)) {
        auto [x, y] = deposit_cell[id];
        to_all.push_back(Message("ds", x, y));
        deposit_cell.erase(id);
      }
  deposit_capacity = std::move(now);

  // Holes that opened since the last tick.
  std::vector<std::pair<int32_t, int32_t>> cells;
  cells.reserve(g.holes_DATA.size());
  for (Hole* h : g.holes_DATA) {
    if (!h || h->map_X.empty() || h->map_Y.empty()) continue;
    std::pair<int32_t, int32_t> c{h->map_X[0], h->map_Y[0]};
    cells.push_back(c);
    if (primed && std::find(hole_cells.begin(), hole_cells.end(), c) == hole_cells.end())
      new_holes.push_back(c);
  }
  hole_cells = std::move(cells);
  primed = true;
}

// --------------------------------------------------------------- records

void Append_Detailed_Record(const VARS& o, Message& m) {
  const Physics_Object* b = o.physics_Object;
  auto& v = m.values;
  v.emplace_back(o.index);
  v.emplace_back(o.health);
  v.emplace_back(o.health_MAX);
  v.emplace_back(o.health_Regeneration);
  v.emplace_back(o.experience);
  v.emplace_back(o.next_Level_Exp);
  v.emplace_back(o.next_Level_Exp_Addition);
  v.emplace_back(o.next_Level_Exp_Addition_Base);
  v.emplace_back(o.level);
  v.emplace_back(o.lower_exp_limit);
  v.emplace_back(o.exp_Cost);
  v.emplace_back(b ? b->x_velocity : 0.0f);
  v.emplace_back(b ? b->y_velocity : 0.0f);
  v.emplace_back(o.vision);
  v.emplace_back(o.owner_id);
  v.emplace_back(0.0f);  // 15 to 18 are not read
  v.emplace_back(int32_t{0});
  v.emplace_back(0.0f);
  v.emplace_back(int32_t{0});
  v.emplace_back(int32_t{0});  // the reload flag: the client counts its own
  v.emplace_back(o.chase_target ? o.chase_target->userid : std::string());
  v.emplace_back(o.attack_target ? o.attack_target->index : 0u);
  v.emplace_back(static_cast<int32_t>(o.fire_On_Me_Damage));
  v.emplace_back(o.fire_On_Me_Time);
  v.emplace_back(o.move_Point_x);
  v.emplace_back(o.move_Point_y);
  v.emplace_back(o.build_repair);
  v.emplace_back(o.building_Limit);
  v.emplace_back(o.unit_Type);
  v.emplace_back(o.speed);
  v.emplace_back(o.moving_to_Point);
  v.emplace_back(o.gathering);
  v.emplace_back(o.rate_of_fire_Buff);
  v.emplace_back(o.rate_of_fire_Buff_Timer);
  v.emplace_back(o.damage_Buff);
  v.emplace_back(o.damage_Buff_Timer);
  v.emplace_back(o.team);
  v.emplace_back(o.player_Control);
  v.emplace_back(o.player_Control ? o.userid : std::string());
  v.emplace_back(b ? b->x : 0.0f);
  v.emplace_back(b ? b->y : 0.0f);
  v.emplace_back(b ? b->radius : 0.0f);
  v.emplace_back(b ? b->mass : 0.0f);
  v.emplace_back(o.moving);
  v.emplace_back(Is_Building(&o) ? (o.finished ? o.health_MAX : o.build_Progress) : o.health_MAX);
  v.emplace_back(o.food);
  v.emplace_back(o.food_MAX);
}

// ---------------------------------------------------------------- mirror

bool Client_Mirror::In_Area(const VARS* hero, const VARS* o) const {
  const Physics_Object* h = hero ? hero->physics_Object : nullptr;
  const Physics_Object* b = o->physics_Object;
  if (!h || !b) return false;
  return std::fabs(b->x - h->x) <= interest_half_width &&
         std::fabs(b->y - h->y) <= interest_half_height;
}

void Client_Mirror::Tell_Unit(const VARS* u, Message& batch, std::vector<Message>& out) {
  Known_Unit& k = units_[u->index];
  k.x = k.seen_x = u->physics_Object->x;
  k.y = k.seen_y = u->physics_Object->y;
  k.exact = true;
  k.health = u->health;
  k.dead = u->dead;
  k.gathering = u->gathering;
  k.level = u->level;
  k.experience = u->experience;
  k.repairing = u->building_repairing_object ? u->building_repairing_object->index : 0;
  k.buff_timer = u->damage_Buff_Timer;
  k.moving = u->moving;
  k.angle = u->moving_Angle;
  Append_Detailed_Record(*u, batch);
  Flush_If_Full(batch, 47 * records_per_message, out);
}

void Client_Mirror::Tell_Building(const VARS* b, Message& batch, std::vector<Message>& out) {
  Known_Building& k = buildings_[b->index];
  k.health = b->health;
  k.progress = b->finished ? b->health_MAX : b->build_Progress;
  Append_Detailed_Record(*b, batch);
  Flush_If_Full(batch, 47 * records_per_message, out);
}

void Client_Mirror::Start_Data(GAME& g, const World_Tick& w, std::vector<Message>& out) {
  units_.clear();
  buildings_.clear();
  own_ = {};
  VARS* hero = g.Find_Player_by_Userid(nick_);
  if (!hero || !hero->physics_Object) return;
  hero_id_ = hero->index;

  // Buildings first: a build or repair named in a unit's record must find
  // its target, and the own hero must come first of the units.
  Message batch("i");
  Tell_Unit(hero, batch, out);
  for (auto& [id, b] : w.buildings)
    if (In_Area(hero, b)) Tell_Building(b, batch, out);
  for (auto& [id, u] : w.units)
    if (u != hero && !u->dead && In_Area(hero, u)) Tell_Unit(u, batch, out);
  Flush(batch, out);

  Message deposits("u");
  for (Source* s : g.sources_DATA) {
    if (!s) continue;
    deposits.values.emplace_back(s->mapX);
    deposits.values.emplace_back(s->mapY);
    deposits.values.emplace_back(s->capacity);
    deposits.values.emplace_back(s->id);
    Flush_If_Full(deposits, 4 * 500, out);
  }
  // An empty world still answers, so the client's loading check runs.
  if (deposits.Count() > 0 || out.empty() || out.back().type != "u") out.push_back(deposits);

  // The client makes nothing of ground items; the message ends its loading.
  Message items("Items_Data", static_cast<uint32_t>(g.items_DATA.size()));
  out.push_back(items);
  out.push_back(Message("q", g.hours, static_cast<int32_t>(g.minutes)));

  // The hero's holes in the ground, and what he carries.
  for (const auto& [x, y] : w.hole_cells)
    if (std::fabs(x * g.map_cell_size - hero->physics_Object->x) <= 2 * interest_half_width &&
        std::fabs(y * g.map_cell_size - hero->physics_Object->y) <= 2 * interest_half_height)
      out.push_back(Message("hole_to_C", x, y));
  // The client's own hero comes with the 600 metal and the weapons every
  // hero starts with.
  own_.stack[iron_R] = 600;
  for (size_t i = 0; i < hero->attack_items.size(); ++i)
    if (hero->attack_items[i] && hero->attack_items[i]->item)
      own_.items[hero->attack_items[i]->item->id] = static_cast<int32_t>(i) + 1;
  Own_Hero(g, hero, out);
  loaded_ = true;
}

void Client_Mirror::Own_Hero(GAME& g, VARS* hero, std::vector<Message>& out) {
  if (hero->experience != own_.experience) {
    own_.experience = hero->experience;
    out.push_back(Message("e", hero->experience));
  }
  g.Calculate_Takes_Up_Building_Limit(hero);
  if (hero->takes_up_Limit != own_.taken || hero->building_Limit != own_.limit) {
    own_.taken = hero->takes_up_Limit;
    own_.limit = hero->building_Limit;
    out.push_back(Message("New_Limit_Values_to_C", hero->takes_up_Limit, hero->building_Limit));
  }

  // What he carries: a stack by its type, anything else by its id and slot.
  auto held = [&](const Item* it, int32_t slot) {
    if (!it) return;
    if (In_Catalogue(it->type) && g.stackable[it->type]) {
      auto found = own_.stack.find(it->type);
      if (found == own_.stack.end()) {
        out.push_back(Message("k", it->type, it->id));
        own_.stack[it->type] = -1;
        found = own_.stack.find(it->type);
      }
      if (found->second != it->amount) {
        found->second = it->amount;
        out.push_back(Message("New_Iventory_Value_to_C", it->type, it->amount));
      }
      return;
    }
    auto found = own_.items.find(it->id);
    if (found == own_.items.end()) {
      out.push_back(Message("k", it->type, it->id));
      found = own_.items.emplace(it->id, 0).first;
    }
    // The client moves an item by its id from its inventory only.
    if (found->second != slot) {
      if (found->second == 0) out.push_back(Message("p", slot, int32_t{0}, it->id));
      found->second = slot;
    }
  };
  for (const Item* it : hero->inventory) held(it, 0);
  for (size_t i = 0; i < hero->attack_items.size(); ++i)
    if (hero->attack_items[i]) held(hero->attack_items[i]->item, static_cast<int32_t>(i) + 1);
}

void Client_Mirror::Update(GAME& g, const World_Tick& w, std::vector<Message>& out,
                           std::vector<Message>* unreliable) {
  if (!loaded_) return;
  ++ticks_;
  VARS* hero = g.Find_Player_by_Userid(nick_);
  if (!hero) return;

  // Both kinds of position say which update they belong to, so the client
  // can tell a late one from a newer.
  const uint32_t sequence = static_cast<uint32_t>(ticks_);
  Message positions("R", sequence);
  std::vector<net::Unit_Position> walkers;
  std::vector<Message>& moving = unreliable ? *unreliable : out;
  auto tell_exactly = [&](uint32_t id, float x, float y) {
    positions.values.emplace_back(id);
    positions.values.emplace_back(x);
    positions.values.emplace_back(y);
    Flush_If_Full(positions, 1 + 3 * positions_per_message, out, sequence);
  };
  Message health("H");
  Message progress("bp");
  Message fresh("i");

  // Buildings: new ones in the area, changes of those known, the fallen.
  for (auto& [id, b] : w.buildings) {
    auto k = buildings_.find(id);
    if (k == buildings_.end()) {
      if (In_Area(hero, b)) Tell_Building(b, fresh, out);
      continue;
    }
    if (k->second.health != b->health) {
      k->second.health = b->health;
      health.values.emplace_back(id);
      health.values.emplace_back(b->health);
      Flush_If_Full(health, 2 * 100, out);
    }
    float p = b->finished ? b->health_MAX : b->build_Progress;
    if (k->second.progress != p) {
      k->second.progress = p;
      progress.values.emplace_back(id);
      progress.values.emplace_back(p);
      Flush_If_Full(progress, 2 * 100, out);
    }
  }
  for (auto k = buildings_.begin(); k != buildings_.end();) {
    if (w.buildings.count(k->first)) {
      ++k;
      continue;
    }
    out.push_back(Message("d", k->first));
    k = buildings_.erase(k);
  }

  // Units: new ones in the area; positions, health and the looks of those
  // known; deaths and respawns.
  for (auto& [id, u] : w.units) {
    auto k = units_.find(id);
    if (k == units_.end()) {
      if (!u->dead && In_Area(hero, u)) Tell_Unit(u, fresh, out);
      continue;
    }
    Known_Unit& known = k->second;
    // Health first: a hero's last blow reaches his mirror before his death.
    if (known.health != u->health) {
      known.health = u->health;
      health.values.emplace_back(id);
      health.values.emplace_back(u->health);
      Flush_If_Full(health, 2 * 100, out);
    }
    if (u->dead != known.dead) {
      known.dead = u->dead;
      if (u->dead) {
        out.push_back(Message("d", id));
      } else {
        bool reset = u->level < known.level || u->experience < known.experience;
        out.push_back(Message(reset ? "Respawn_to_C" : "Respawn_to_C_save_stats", id));
        known.level = u->level;
        known.experience = u->experience;
        known.x = known.y = NAN;  // the respawn place goes out below
      }
    }
    if (u->dead) continue;
    bool near = u == hero || In_Area(hero, u);
    const Physics_Object* body = u->physics_Object;
    bool resting = body->x == known.seen_x && body->y == known.seen_y;
    known.seen_x = body->x;
    known.seen_y = body->y;
    bool moved = body->x != known.x || body->y != known.y;
    bool far = std::fabs(body->x - known.x) >= position_step ||
               std::fabs(body->y - known.y) >= position_step;
    // The outer half of the area hears of a walker every other tick, in
    // turns by id, and its last quarter, off the screen, every fourth; the
    // hero's own and the near half every tick.
    float dx = std::fabs(body->x - hero->physics_Object->x);
    float dy = std::fabs(body->y - hero->physics_Object->y);
    bool outer = dx > interest_half_width / 2 || dy > interest_half_height / 2;
    bool off_screen = dx > offscreen_half_width || dy > offscreen_half_height;
    uint64_t turn = id + ticks_;
    bool due = !outer || resting || (off_screen ? (turn & 3) == 0 : (turn & 1) == 0);
    // At rest a unit is told exactly, also where the last word on it was a
    // packed position (which may have been lost, and is 1/128 off at most).
    if (near && resting && (moved || !known.exact)) {
      known.x = body->x;
      known.y = body->y;
      known.exact = true;
      tell_exactly(id, body->x, body->y);
    } else if (near && moved && due && (far || u == hero)) {
      known.x = body->x;
      known.y = body->y;
      known.exact = false;
      walkers.push_back({id, body->x, body->y});
    }
    if (u->player_Control) {
      if (u->level != known.level) {
        known.level = u->level;
        out.push_back(Message("level_up_to_C", u->userid, u->health_MAX, u->level, u->speed,
                              int32_t{0}, u->next_Level_Exp));
      }
      known.experience = u->experience;
      if (u->damage_Buff_Timer > known.buff_timer)
        out.push_back(
            Message("rate_of_fire_Booster_to_C", u->userid, u->damage_Buff, u->damage_Buff_Timer));
      known.buff_timer = u->damage_Buff_Timer;
      if (u != hero && u->moving && (!known.moving || u->moving_Angle != known.angle))
        out.push_back(Message("m", u->userid, u->moving_Angle));
      known.moving = u->moving;
      known.angle = u->moving_Angle;
    }
    if (u->gathering != known.gathering) {
      known.gathering = u->gathering;
      if (u->gathering)
        out.push_back(Message("G", id, body->x, body->y));
      else
        out.push_back(Message("g", id));
    }
    uint32_t repairing =
        u->build_repair && u->building_repairing_object ? u->building_repairing_object->index : 0;
    if (repairing != known.repairing) {
      known.repairing = repairing;
      if (repairing && buildings_.count(repairing)) out.push_back(Message("sb", id, repairing));
    }
  }
  // Mobs that are gone for good; a hero who left the world is let go too.
  for (auto k = units_.begin(); k != units_.end();) {
    if (w.units.count(k->first)) {
      ++k;
      continue;
    }
    if (!k->second.dead) out.push_back(Message("d", k->first));
    k = units_.erase(k);
  }

  // The holes that opened near enough to be seen soon.
  if (const Physics_Object* h = hero->physics_Object)
    for (const auto& [x, y] : w.new_holes)
      if (std::fabs(x * g.map_cell_size - h->x) <= 2 * interest_half_width &&
          std::fabs(y * g.map_cell_size - h->y) <= 2 * interest_half_height)
        out.push_back(Message("hole_to_C", x, y));

  // The walkers packed around the hero; the few that packing cannot hold
  // go exactly.
  std::vector<net::Unit_Position> unpacked;
  net::Pack_Positions(sequence, hero->physics_Object->x, hero->physics_Object->y,
                      std::move(walkers), packed_per_message, &moving, &unpacked);
  for (const net::Unit_Position& p : unpacked) {
    units_[p.id].exact = true;
    tell_exactly(p.id, p.x, p.y);
  }
  Flush(fresh, out);
  if (positions.Count() > 1) out.push_back(std::move(positions));
  Flush(health, out);
  Flush(progress, out);
  Own_Hero(g, hero, out);
}

void Client_Mirror::Clarify(const World_Tick& w, const Message& request,
                            std::vector<Message>& out) {
  Message batch("i");
  for (size_t i = 0; i < request.Count(); ++i) {
    std::optional<uint32_t> id = request.Get_UInt(i);
    if (!id || units_.count(*id)) continue;
    auto it = w.units.find(*id);
    if (it == w.units.end() || it->second->dead) continue;
    Tell_Unit(it->second, batch, out);
  }
  Flush(batch, out);
}

void Client_Mirror::Snapshots(const World_Tick& w, std::vector<Message>& out) {
  if (!loaded_) return;
  Message units("Start_Units_Data");
  for (auto& [id, k] : units_) {
    auto it = w.units.find(id);
    if (it == w.units.end() || it->second->dead) continue;
    const VARS& u = *it->second;
    auto& v = units.values;
    v.emplace_back(id);
    v.emplace_back(u.player_Control ? u.userid : std::string());
    v.emplace_back(u.physics_Object->x);
    v.emplace_back(u.physics_Object->y);
    v.emplace_back(u.race);
    v.emplace_back(u.unit_Type);
    v.emplace_back(u.team);
    v.emplace_back(u.health);
    v.emplace_back(u.health_MAX);
    v.emplace_back(u.owner_id);
    v.emplace_back(u.build_repair);
    v.emplace_back(u.gathering);
    v.emplace_back(0.0f);        // shield
    v.emplace_back(int32_t{0});  // acid
    v.emplace_back(int32_t{0});  // stun
    v.emplace_back(u.fire_On_Me_Time);
  }
  units.values.emplace_back(static_cast<uint32_t>(units.Count() / 16));
  out.push_back(std::move(units));

  Message buildings("Start_Buildings_Data");
  for (auto& [id, k] : buildings_) {
    auto it = w.buildings.find(id);
    if (it == w.buildings.end()) continue;
    const VARS& b = *it->second;
    auto& v = buildings.values;
    v.emplace_back(id);
    v.emplace_back(b.physics_Object->x);
    v.emplace_back(b.physics_Object->y);
    v.emplace_back(b.unit_Type);
    v.emplace_back(b.team);
    v.emplace_back(b.health);
    v.emplace_back(b.owner_id);
  }
  buildings.values.emplace_back(static_cast<uint32_t>(buildings.Count() / 7));
  out.push_back(std::move(buildings));
}
