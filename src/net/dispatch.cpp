// The drain of the server's messages: one check of each message before its
// handler (the protocol table, then the grid), one dispatch on the type, and the handlers of the
// state the server keeps in sync (positions, health, build progress, deaths and respawns, levels,
// movement and shots, buildings, holes, the clock, limits, chat and notices). The start data and
// snapshots are in start_data.cpp; the gathering and item messages are answered by their own rooms.
#include <algorithm>

#include "core/game.h"
#include "net/protocol.h"

namespace {

template <class T>
T At(const Message& m, size_t i) {
  return m.Get<T>(i).value_or(T{});
}

VARS* Unit(GAME& g, uint32_t id) {
  return GAME::Find_By_Id(g.all_Units_DATA, g.all_Units_id_DATA, id);
}
VARS* Building(GAME& g, uint32_t id) {
  return GAME::Find_By_Id(g.buildings_DATA, g.buildings_id_DATA, id);
}

// The messages that name grid cells: the record size (0: one record) and
// where mapX lies in a record, mapY after it. Only complete records are
// read, so only they are checked.
struct Cell_Values {
  const char* type;
  size_t size;
  size_t at;
};
constexpr Cell_Values cell_values[] = {
    {"hole_to_C", 0, 0}, {"ds", 0, 0}, {"cd", 3, 0}, {"u", 4, 0}};

}  // namespace

bool GAME::Server_Message_Fits(const Message& m, std::string* why) const {
  auto fail = [&](std::string reason) {
    if (why) *why = std::move(reason);
    return false;
  };
  // The table checks counts, wire types, string lengths and catalogue ids;
  // the grid's size is the world's, so cells are checked here.
  if (!net::Validate(m, net::Direction::To_Client, why)) return false;
  for (const Cell_Values& c : cell_values) {
    if (m.type != c.type) continue;
    size_t size = c.size ? c.size : m.Count();
    for (size_t r = 0; r + size <= m.Count() && size > 0; r += size) {
      auto x = m.Get_Int(r + c.at), y = m.Get_Int(r + c.at + 1);
      if (x && y && !In_Map(*x, *y))
        return fail("\"" + m.type + "\": cell " + std::to_string(*x) + "," + std::to_string(*y) +
                    " is off the grid");
    }
  }
  return true;
}

void GAME::Drain_Messages() {
  // A handler may queue more messages (a fake link answering at once); those
  // wait for the next step, as they would over a real link.
  std::vector<Message> batch;
  batch.swap(msgList);
  for (const Message& m : batch) {
    std::string why;
    if (!Server_Message_Fits(m, &why)) {
      Log("Dropped a server message: " + why);
      continue;
    }
    Dispatch(m);
  }
}

void GAME::Dispatch(const Message& m) {
  const std::string& t = m.type;
  if (t == "c") {
    Connected_to_Brumserv();
  } else if (t == "nb") {
    Nickname_is_busy();
  } else if (t == "f") {
    connect_timeout_Timer = static_cast<float>(At<int32_t>(m, 0));
    hooks->Got_a_Message("", "Сервер сохраняет состояние", true);
  } else if (t.empty()) {
    Unit_Positions(m);
  } else if (t == "P" || t == "R") {
    Sequenced_Positions(m, t == "R");
  } else if (t == "H") {
    Set_HP_DATA(m);
  } else if (t == "bp") {
    Set_Build_Progress_DATA(m);
  } else if (t == "d") {
    Death_by_id(At<uint32_t>(m, 0));
  } else if (t == "Respawn_to_C" || t == "Respawn_to_C_save_stats") {
    uint32_t id = At<uint32_t>(m, 0);
    Player_Respawn(id, t == "Respawn_to_C_save_stats");
    if (my_VARS && id == my_VARS->index) hooks->Defeat_Window_Close();
  } else if (t == "level_up_to_C") {
    Set_Level_Up(At<std::string>(m, 0), At<float>(m, 1), At<int32_t>(m, 2), At<float>(m, 3),
                 At<int32_t>(m, 4), At<float>(m, 5));
  } else if (t == "e") {
    if (my_VARS) my_VARS->experience = At<float>(m, 0);
    hooks->Update_Experience_GUI();
  } else if (t == "m") {
    Move_Sets(At<std::string>(m, 0), At<float>(m, 1));
  } else if (t == "Sht_to_C") {
    Shoot_Sets(At<std::string>(m, 0), At<float>(m, 1));
  } else if (t == "sb") {
    VARS* author = Unit(*this, At<uint32_t>(m, 0));
    // A target that names a unit rather than a building is not repaired.
    VARS* target = Building(*this, At<uint32_t>(m, 1));
    if (author && target) Start_Build_Repair(author, target);
  } else if (t == "Spawn_Building_to_C") {
    VARS* b =
        Spawn_Building(At<uint32_t>(m, 0), At<float>(m, 1), At<float>(m, 2), At<int32_t>(m, 3),
                       At<int32_t>(m, 4), At<float>(m, 5), At<uint32_t>(m, 6), nullptr, 0, 0);
    if (b) {
      Call_Repair_Towers(b, 1);
      if (std::find(buildings_for_repair.begin(), buildings_for_repair.end(), b) ==
          buildings_for_repair.end())
        buildings_for_repair.push_back(b);
    }
  } else if (t == "hole_to_C") {
    Spawn_Hole(At<int32_t>(m, 0), At<int32_t>(m, 1), 0);
  } else if (t == "New_Limit_Values_to_C") {
    Set_New_Limit_Values(At<float>(m, 0), At<float>(m, 1));
  } else if (t == "limit_exceeded_to_C") {
    Limit_Exceeded();
  } else if (t == "q") {
    Set_Time(At<int32_t>(m, 0), static_cast<float>(At<int32_t>(m, 1)));
  } else if (t == "rate_of_fire_Booster_to_C") {
    if (!room_connection) return;
    if (VARS* p = Find_Player_by_Userid(At<std::string>(m, 0))) {
      p->rate_of_fire_Buff = At<float>(m, 1);
      p->rate_of_fire_Buff_Timer = At<int32_t>(m, 2);
    }
  } else if (t == "h") {
    std::string nick = At<std::string>(m, 0);
    hooks->Got_a_Message(nick, At<std::string>(m, 1), false);
    if (View_Service* v = view())
      if (View info = v->Find("Info_from_Server")) v->Set_Text(info, nick);
  } else if (t == "M") {
    if (View_Service* v = view())
      if (View info = v->Find("Info_from_Server")) v->Set_Text(info, At<std::string>(m, 0));
  } else if (t == "p" && m.Count() == 1) {
    Ping_Echo(At<int32_t>(m, 0));
  } else if (t == "i") {
    Set_Units_Detailed_Data(m);
    start_Units_n_Buildings_data_Loaded = true;
    Start_Loading_Check();
  } else if (t == "u") {
    Mines_Data_Set(m);
    start_Sources_data_Loaded = true;
    Start_Loading_Check();
  } else if (t == "Items_Data") {
    Items_Data_Set(m);
    start_Items_data_Loaded = true;
    Start_Loading_Check();
  } else if (t == "Start_Units_Data") {
    Start_Units_Data(m);
  } else if (t == "Start_Buildings_Data") {
    Start_Buildings_Data(m);
  } else {
    // Each room answers for the server messages it owns; the rest ("o",
    // "Spawn_Item", "chat_s", "ad", "C", ... and unknown types) are ignored.
    Gathering_Message(m) || Items_Message(m);
  }
}

void GAME::Unit_Positions(const Message& m) {
  if (game_is_loading) return;
  Id_List unknown;
  for (size_t i = 0; i + 2 < m.Count(); i += 3) {
    uint32_t id = At<uint32_t>(m, i);
    VARS* u = Unit(*this, id);
    if (!u) {
      unknown.push_back(id);
      continue;
    }
    if (u->dead || !u->physics_Object) continue;
    u->physics_Object->x = At<float>(m, i + 1);
    u->physics_Object->y = At<float>(m, i + 2);
  }
  Send_I_Want_to_Clarif_Units(unknown);
}

void GAME::Sequenced_Positions(const Message& m, bool exact) {
  if (game_is_loading) return;
  uint32_t seq = At<uint32_t>(m, 0);
  Id_List unknown;
  auto apply = [&](uint32_t id, float x, float y) {
    VARS* u = Unit(*this, id);
    if (!u) {
      unknown.push_back(id);
      return;
    }
    if (u->dead || !u->physics_Object) return;
    // A unit on the move is told in packets that may come late: one older
    // than what was applied says nothing new. An exact position comes
    // reliably but on the other channel, so a newer move may have passed
    // it; it stands unless one did.
    if (u->position_sequence != 0 && (exact ? net::Sequence_After(u->position_sequence, seq)
                                            : !net::Sequence_After(seq, u->position_sequence)))
      return;
    u->position_sequence = seq;
    u->physics_Object->x = x;
    u->physics_Object->y = y;
  };
  if (exact) {
    for (size_t i = 1; i + 2 < m.Count(); i += 3)
      apply(At<uint32_t>(m, i), At<float>(m, i + 1), At<float>(m, i + 2));
  } else {
    for (const net::Unit_Position& p : net::Unpack_Positions(m)) apply(p.id, p.x, p.y);
  }
  Send_I_Want_to_Clarif_Units(unknown);
}

void GAME::Set_HP_DATA(const Message& m) {
  for (size_t i = 0; i + 1 < m.Count(); i += 2) {
    uint32_t id = At<uint32_t>(m, i);
    float health = At<float>(m, i + 1);
    if (VARS* u = Unit(*this, id)) {
      u->health = health;
      Write_HP_Changed_Object(u);
      if (health <= 0 && !u->dead && u->physics_Object)
        Death(u->physics_Object);
      else if (health > 0 && u->dead)
        Player_Respawn(id, true);
    }
    if (VARS* b = Building(*this, id)) {
      b->health = health;
      Write_HP_Changed_Object(b);
      if (health <= 0 && !b->dead && b->physics_Object) Death(b->physics_Object);
    }
  }
}

void GAME::Set_Build_Progress_DATA(const Message& m) {
  for (size_t i = 0; i + 1 < m.Count(); i += 2) {
    uint32_t id = At<uint32_t>(m, i);
    float progress = At<float>(m, i + 1);
    for (VARS* r : {Unit(*this, id), Building(*this, id)}) {
      if (!r) continue;
      r->build_Progress = progress;
      Write_Build_Progress_Changed_Unit(r);
      if (r->build_Progress >= r->health_MAX) Finish_Building(r);
    }
  }
}

void GAME::Move_Sets(const std::string& userid, float angle) {
  if (!room_connection || game_is_loading) return;
  if (VARS* p = Find_Player_by_Userid(userid)) {
    p->moving = true;
    p->moving_Angle = angle;
  }
}

void GAME::Shoot_Sets(const std::string& userid, float angle) {
  if (!room_connection) return;
  if (VARS* p = Find_Player_by_Userid(userid)) {
    p->shooting = true;
    p->shooting_Angle = angle;
  }
}
