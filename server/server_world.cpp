// The shared open world of the server: joining and leaving, and every client
// request acted on for the sender's own hero.
#include "server/server_world.h"

#include <algorithm>
#include <cmath>

#include "ads/rewards.h"
#include "core/paired_lists.h"
#include "economy/base_building.h"

namespace {

bool Finite(float f) { return std::isfinite(f); }

// The building types a player may place: what the build window offers.
bool Placeable(const GAME& g, int type) {
  if (type < wall_1 || type > constructor_1) return false;
  int kind = g.object_type[type];
  return kind == building_OT || kind == surface_OT;
}

// The item types a constructor makes: weapons and armour with a price.
bool Craftable(const GAME& g, int type) {
  return In_Catalogue(type) && type >= pistol_I && g.cost_iron_default[type] > 0;
}

// Whether what stands at (x, y), the building before the floor under it,
// belongs to a player who is away.
bool Owned_by_Away_Player(GAME& g, float x, float y) {
  using base_building::Cell_of;
  int cx = Cell_of(x, g.map_cell_size), cy = Cell_of(y, g.map_cell_size);
  if (!g.In_Map(cx, cy)) return false;
  const MapCell& cell = g.map(cx, cy);
  const VARS* target = cell.building ? cell.building : cell.floor;
  if (!target) return false;
  for (const VARS* away : g.deactivated_Players_DATA)
    if (away && away->index == target->owner_id) return true;
  return false;
}

// Whether the hero stands by a finished constructor of his team, as the
// craft window's button requires on the player's own screen.
bool Near_Constructor(GAME& g, VARS* hero) {
  Physics_Object* body = hero->physics_Object;
  if (!body) return false;
  int cx = static_cast<int>(body->x / g.map_cell_size);
  int cy = static_cast<int>(body->y / g.map_cell_size);
  for (VARS* b : g.Get_Objects_in_Fixed_Radius_1half(cx, cy, true, false, true, hero->team))
    if (b && b->unit_Type == constructor_1 && b->finished) return true;
  return false;
}

}  // namespace

namespace {

// A world of the map with its catalogue, registries and empty grid, run as
// the server: no local hero, no view.
std::unique_ptr<GAME> Empty_World(const Game_Services& services, int32_t map_code) {
  auto g = std::make_unique<GAME>(services);
  g->map_Code = map_code;
  g->play_offline = false;
  g->i_am_BRUMSERVER = true;
  g->GameStarted();
  return g;
}

}  // namespace

Server_World::Server_World(const Server_World_Options& options, Game_Services services)
    : services_(services), options_(options) {
  game_ = Empty_World(services_, options_.map_code);
  game_->Create_Map_Sources();
}

std::string Server_World::Load_Snapshot(std::string_view bytes, save::Snapshot_Extra& extra) {
  std::unique_ptr<GAME> loaded = Empty_World(services_, options_.map_code);
  if (std::string why = save::Read_Snapshot(*loaded, bytes, extra); !why.empty()) return why;
  game_ = std::move(loaded);
  steps_ = extra.fixed_step;
  stopped_.clear();
  pending_advert_.clear();
  last_chat_step_.clear();
  // Nobody is connected yet: whoever was playing when it was saved is away.
  VARS_List playing = game_->players_DATA;
  for (VARS* hero : playing)
    if (hero) Take_Out_of_Play(hero);
  return "";
}

Server_World::~Server_World() = default;

VARS* Server_World::Hero(const std::string& nick) const {
  return game_->Find_Player_by_Userid(nick);
}

VARS* Server_World::Away_Hero(const std::string& nick) const {
  const GAME& g = *game_;
  for (size_t i = 0; i < g.deactivated_Players_userid_DATA.size(); ++i)
    if (g.deactivated_Players_userid_DATA[i] == nick && i < g.deactivated_Players_DATA.size())
      return g.deactivated_Players_DATA[i];
  return nullptr;
}

VARS* Server_World::Join(const std::string& nick) {
  GAME& g = *game_;
  if (VARS* hero = Hero(nick)) return hero;
  if (VARS* hero = Away_Hero(nick)) {
    Put_Back_in_Play(hero);
    // A hero who fell while his player was away rises again with what he had.
    if (hero->dead) g.Player_Respawn(hero->index, true);
    return hero;
  }
  g.Spawn_Player(nick, human_hero, 0, g.map_center_X, g.map_center_Y, false);
  Physics_Object* body = g.created_object;
  if (!body || !body->vars) return nullptr;
  body->x_temp = body->x;
  body->y_temp = body->y;
  return body->vars;
}

void Server_World::Leave(const std::string& nick) {
  if (VARS* hero = Hero(nick)) {
    Take_Out_of_Play(hero);
    stopped_.erase(hero);
  }
  pending_advert_.erase(nick);
}

void Server_World::Take_Out_of_Play(VARS* hero) {
  GAME& g = *game_;
  Physics_Object* body = hero->physics_Object;
  g.Stop_Build_repair(hero);
  g.Leave_Gathering_Lists(hero);
  hero->gathering = false;
  hero->moving = hero->moving_to_Point = hero->shooting = false;
  if (body) body->x_velocity = body->y_velocity = 0;

  for (size_t i = 0; i < g.players_DATA.size(); ++i) {
    if (g.players_DATA[i] != hero) continue;
    g.players_DATA.erase(g.players_DATA.begin() + static_cast<std::ptrdiff_t>(i));
    if (i < g.players_id_DATA.size())
      g.players_id_DATA.erase(g.players_id_DATA.begin() + static_cast<std::ptrdiff_t>(i));
    if (i < g.players_userid_DATA.size())
      g.players_userid_DATA.erase(g.players_userid_DATA.begin() + static_cast<std::ptrdiff_t>(i));
    break;
  }
  g.deactivated_Players_DATA.push_back(hero);
  g.deactivated_Players_userid_DATA.push_back(hero->userid);

  Remove_Paired(g.all_Units_DATA, g.all_Units_id_DATA, hero);
  std::erase(g.burning_Units, hero);
  std::erase(g.hp_changed_objects, hero);
  if (body) {
    if (std::find(g.reloading_Units.begin(), g.reloading_Units.end(), body) !=
        g.reloading_Units.end()) {
      for (Attack_Item* w : hero->attack_items)
        if (w) w->reload_Timer = 0;
      std::erase(g.reloading_Units, body);
    }
    std::erase(g.all_ground_Units_DATA, body);
    std::erase(g.ground_Units_DATA_1, body);
    std::erase(g.ground_Units_DATA_2, body);
    std::erase(g.attacking_Units, body);
    std::erase(g.attacked_Units, body);
    Remove_Paired(g.vision_able_objects, g.vision_able_objects_id, body);
    Remove_Paired(g.attack_able_objects, g.attack_able_objects_id, body);
  }
  // Nothing may go on hunting, shooting at or looking at a hero who is no
  // longer in the world.
  auto forget = [hero](VARS* u) {
    if (!u) return;
    if (u->chase_target == hero) u->chase_target = nullptr;
    if (u->attack_target == hero) {
      u->attack_target = nullptr;
      u->attack_target_id = 0;
    }
    std::erase(u->objects_in_Vision, hero);
    std::erase(u->objects_in_Vision_temp, hero);
    std::erase(u->enemies_in_Vision, hero);
  };
  for (VARS* u : g.all_Units_DATA) forget(u);
  for (VARS* b : g.buildings_DATA) forget(b);
}

void Server_World::Put_Back_in_Play(VARS* hero) {
  GAME& g = *game_;
  for (size_t i = 0; i < g.deactivated_Players_DATA.size(); ++i) {
    if (g.deactivated_Players_DATA[i] != hero) continue;
    g.deactivated_Players_DATA.erase(g.deactivated_Players_DATA.begin() +
                                     static_cast<std::ptrdiff_t>(i));
    if (i < g.deactivated_Players_userid_DATA.size())
      g.deactivated_Players_userid_DATA.erase(g.deactivated_Players_userid_DATA.begin() +
                                              static_cast<std::ptrdiff_t>(i));
    break;
  }
  g.players_DATA.push_back(hero);
  g.players_id_DATA.push_back(hero->index);
  g.players_userid_DATA.push_back(hero->userid);
  Add_Unique_Paired(g.all_Units_DATA, g.all_Units_id_DATA, hero, hero->index);
  if (Physics_Object* body = hero->physics_Object; body && !hero->dead) {
    Add_Unique(g.all_ground_Units_DATA, body);
    Add_Unique_Paired(g.attack_able_objects, g.attack_able_objects_id, body, hero->index);
    Add_Unique_Paired(g.vision_able_objects, g.vision_able_objects_id, body, hero->index);
    if (hero->team == humans_Team) Add_Unique(g.ground_Units_DATA_1, body);
    if (hero->team == aliens_Team) Add_Unique(g.ground_Units_DATA_2, body);
  }
}

bool Server_World::Fixed_Step() {
  // Each walking hero is steered as the local hero is offline, step by step:
  // his speed along his direction, or standing once he stops.
  for (VARS* hero : game_->players_DATA) {
    Physics_Object* body = hero ? hero->physics_Object : nullptr;
    if (!body || hero->dead || hero->moving_to_Point || hero->gathering) continue;
    if (hero->moving) {
      float theta = hero->moving_Angle * 0.017453292f;
      body->x_velocity = hero->speed * std::cos(theta);
      body->y_velocity = hero->speed * std::sin(theta);
    } else if (hero->player_Control && stopped_.count(hero)) {
      body->x_velocity = body->y_velocity = 0;
      stopped_.erase(hero);
    }
  }
  game_->Fixed_Step(0.02f);
  ++steps_;
  // The pipeline's timer is reloaded in the step it runs.
  return game_->timer_100ms.us == GAME::Step_Timer::To_Us(0.1f);
}

Request_Outcome Server_World::Handle(const std::string& nick, const Message& m) {
  GAME& g = *game_;
  Request_Outcome out;
  VARS* hero = Hero(nick);
  if (!hero) {
    out.refusal = "no hero in play";
    return out;
  }
  Physics_Object* body = hero->physics_Object;
  const std::string& t = m.type;
  hero->idle_time = 0;

  auto refuse = [&out](const char* why) {
    out.refusal = why;
    return out;
  };

  if (t.empty() || t == "I_am_Connected" || t == "L" || t == "Sht" || t == "a") {
    // The heartbeat, and notices the world has nothing to do with (the start
    // data of "L" is the room's business).
  } else if (t == "m") {
    float angle = m.Get_Float(0).value_or(0);
    if (!Finite(angle)) return refuse("direction not a number");
    if (hero->dead) return refuse("hero is dead");
    hero->moving = true;
    hero->moving_to_Point = false;
    hero->moving_Angle = angle;
    // The others hear of the walk from their mirrors, if they know him.
  } else if (t == "s") {
    hero->moving = false;
    stopped_.insert(hero);
  } else if (t == "C") {
    float angle = m.Get_Float(2).value_or(0);
    if (!Finite(angle)) return refuse("direction not a number");
    if (hero->dead) return refuse("hero is dead");
    hero->moving = m.Get_Bool(0).value_or(false);
    if (hero->moving) hero->moving_to_Point = false;
    if (!hero->moving) stopped_.insert(hero);
    hero->moving_Angle = angle;
  } else if (t == "t") {
    float x = m.Get_Float(0).value_or(NAN), y = m.Get_Float(1).value_or(NAN);
    if (!Finite(x) || !Finite(y)) return refuse("point not a number");
    if (hero->dead) return refuse("hero is dead");
    // A point off the map is walked towards its nearest edge.
    x = std::clamp(x, 0.0f, g.map_Width_world);
    y = std::clamp(y, 0.0f, g.map_Height_world);
    hero->move_Point = {x, y, 0};
    hero->move_Point_x = x;
    hero->move_Point_y = y;
    hero->moving_to_Point = true;
    hero->moving = false;
  } else if (t == "G") {
    g.Set_Player_Gather(nick);
  } else if (t == "b") {
    int type = m.Get_Int(4).value_or(-1);
    if (!Placeable(g, type)) return refuse("not a building one can place");
    if (!body || hero->dead) return refuse("hero is dead");
    // The place and the team are the hero's own; the user id the message
    // carries is not looked at.
    g.Calculate_Takes_Up_Building_Limit(hero);
    if (g.takes_Up_Limit_default[type] + hero->takes_up_Limit > hero->building_Limit) {
      out.to_sender.push_back(Message("limit_exceeded_to_C"));
      return refuse("building limit reached");
    }
    g.Try_to_place_Building(nick, body->x, body->y, type, hero->team);
  } else if (t == "br") {
    if (!body || hero->dead) return refuse("hero is dead");
    g.Try_to_Build_Repair(nick, body->x, body->y);
  } else if (t == "r") {
    if (!body || hero->dead) return refuse("hero is dead");
    // Offline, what a player left behind is anybody's to clear; here a
    // player who is away keeps his base for his return.
    if (Owned_by_Away_Player(g, body->x, body->y))
      return refuse("the base of a player who is away");
    g.Try_to_Recycle_Building(nick, body->x, body->y);
  } else if (t == "p" && m.Count() == 3) {
    int target = m.Get_Int(0).value_or(-1), chosen = m.Get_Int(1).value_or(-1);
    uint32_t id = m.Get_UInt(2).value_or(0);
    if (target < 0 || target > 6 || chosen < 0 || chosen > 6) return refuse("no such slot");
    Item* item = nullptr;
    for (Item* it : hero->inventory)
      if (it && it->id == id) item = it;
    if (!item) return refuse("item not in the hero's inventory");
    // The client hears of the move from its mirror's next update.
    g.Put_Item_in_Slot(item, chosen, hero, target, 0, 0, 1);
  } else if (t == "p") {
    // The ping meter: the client times the answer.
    out.to_sender.push_back(Message("o", static_cast<uint32_t>(m.Get_Int(0).value_or(0))));
  } else if (t == "f") {
    int type = m.Get_Int(0).value_or(-1);
    if (!Craftable(g, type)) return refuse("not an item one can craft");
    if (hero->dead) return refuse("hero is dead");
    if (!Near_Constructor(g, hero)) return refuse("no constructor at hand");
    g.Craft_Item(type, hero);
  } else if (t == "i") {
    // Answered by the room, which knows what this client was told.
  } else if (t == "h") {
    std::string text = m.Get_String(0).value_or("");
    if (text.empty()) return refuse("empty chat line");
    // Characters, not bytes: a line of Cyrillic is as long as one of Latin.
    size_t chars = 0;
    for (unsigned char c : text) chars += (c & 0xC0) != 0x80;
    if (chars > chat_limit) return refuse("chat line too long");
    // About one line a second: 50 fixed steps.
    auto last = last_chat_step_.find(nick);
    if (last != last_chat_step_.end() && steps_ < last->second + 50) return refuse("chat too fast");
    last_chat_step_[nick] = steps_;
    out.to_room.push_back(Message("h", nick, text));
  } else if (t == "y") {
    if (!hero->dead) return refuse("hero is alive");
    g.Player_Respawn(hero->index, false);
  } else if (t == "close") {
    out.close_sender = true;
  } else if (t == "ad") {
    int dest = m.Get_Int(0).value_or(0);
    if (dest < 1 || dest > 3) return refuse("unknown booster");
    pending_advert_[nick] = dest;
  } else if (t == "A" || t == "w") {
    if (m.Get_Long(0).value_or(0) != options_.ad_token) return refuse("wrong advert token");
    auto it = pending_advert_.find(nick);
    if (it == pending_advert_.end()) return refuse("no advert was asked for");
    int32_t dest = it->second;
    pending_advert_.erase(it);
    Grant_Reward(g, hero, dest);
  } else {
    return refuse("not a request the server takes");
  }
  return out;
}
