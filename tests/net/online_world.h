// An online game on the recording room service: the lobby, the connect, the
// server's "c" and the scene load, then the start data as a server would
// send it. Tests play the server by delivering messages and read what the
// client sent from the recording connection.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "fixture.h"

// Messages print as their type and values in failures.
inline void PrintTo(const Message& m, std::ostream* os) {
  *os << '"' << m.type << '"';
  for (const Message_Value& v : m.values) std::visit([&](const auto& x) { *os << ' ' << x; }, v);
}

// One record of the detailed unit data ("i"), 47 values; the fields a test
// cares about are arguments, the rest are plausible defaults.
struct Detailed {
  uint32_t id = 0;
  int type = human_hero;
  std::string userid;
  float x = 140, y = 140;
  bool player = false;
  float health = 200, health_max = 200;
  float progress = 0;
  int team = humans_Team;
  uint32_t owner = 0;
};

inline Detailed Player_Record(uint32_t id, const std::string& nick, float x = 140) {
  Detailed d;
  d.id = id;
  d.userid = nick;
  d.player = true;
  d.x = x;
  return d;
}
inline Detailed Mob_Record(uint32_t id, int type, float x) {
  Detailed d;
  d.id = id;
  d.type = type;
  d.x = x;
  d.team = aliens_Team;
  return d;
}
inline Detailed Building_Record(uint32_t id, int type, float x, float y, float health_max,
                                float progress) {
  Detailed d;
  d.id = id;
  d.type = type;
  d.x = x;
  d.y = y;
  d.health = d.health_max = health_max;
  d.progress = progress;
  return d;
}

inline void Append_Detailed(Message& m, const Detailed& d) {
  auto& v = m.values;
  v.emplace_back(d.id);
  v.emplace_back(d.health);
  v.emplace_back(d.health_max);
  for (float f : {0.5f, 0.0f, 50.0f, 50.0f, 30.0f}) v.emplace_back(f);  // regen .. exp base
  v.emplace_back(int32_t{1});                                           // level
  for (float f : {0.0f, 10.0f, 0.0f, 0.0f, 5.0f}) v.emplace_back(f);    // lower limit .. vision
  v.emplace_back(d.owner);
  v.emplace_back(0.0f);
  v.emplace_back(int32_t{0});
  v.emplace_back(0.0f);
  v.emplace_back(int32_t{0});
  v.emplace_back(int32_t{0});     // 19 reload flag
  v.emplace_back(std::string());  // 20 chase target
  v.emplace_back(uint32_t{0});    // 21 attack target
  v.emplace_back(int32_t{0});     // 22 fire damage
  v.emplace_back(int32_t{0});     // 23 fire time
  v.emplace_back(d.x);            // 24 move point
  v.emplace_back(d.y);
  v.emplace_back(false);            // 26 build_repair
  v.emplace_back(20.0f);            // 27 building limit
  v.emplace_back(int32_t(d.type));  // 28
  v.emplace_back(0.1f);             // 29 speed
  v.emplace_back(false);            // 30 moving to point
  v.emplace_back(false);            // 31 gathering
  v.emplace_back(1.0f);             // 32 rate of fire buff
  v.emplace_back(int32_t{0});
  v.emplace_back(1.0f);  // 34 damage buff
  v.emplace_back(int32_t{0});
  v.emplace_back(int32_t(d.team));  // 36
  v.emplace_back(d.player);         // 37
  v.emplace_back(d.userid);         // 38
  v.emplace_back(d.x);              // 39
  v.emplace_back(d.y);
  v.emplace_back(0.25f);       // 41 radius
  v.emplace_back(100.0f);      // 42 mass
  v.emplace_back(false);       // 43 moving
  v.emplace_back(d.progress);  // 44
  v.emplace_back(100.0f);      // 45 food
  v.emplace_back(100.0f);      // 46 food max
}

inline Message Detailed_Data(const std::vector<Detailed>& records) {
  Message m("i");
  for (const Detailed& d : records) Append_Detailed(m, d);
  return m;
}

struct Online_World : Test_World {
  View input = 0, info = 0;
  Recording_Connection& link = multiplayer.connection;

  // The lobby with its nickname field and status text, after the menu start.
  void Open_Lobby(const std::string& nick) {
    game->On_Scene_Entered("Game");
    input = view.Create_Empty("InputField", 0);
    info = view.Create_Empty("Info_from_Server", 0);
    view.Set_Text(input, nick);
  }
  // Delivers a message and runs one fixed step, which drains it.
  void Server_Sends(const Message& m) {
    link.Deliver(m);
    game->Fixed_Step(0.02f);
    Apply_Scene_Requests();
  }
  // Connect, "c", the scene load and "L": the client waits for its data.
  void Join(const std::string& nick = "Nika") {
    Open_Lobby(nick);
    game->Connect_To_Server();
    Server_Sends(Message("c"));
  }
  // Joined and loaded with the own hero (id 5) in the world.
  void Enter_Online_Game(const std::string& nick = "Nika") {
    Join(nick);
    Server_Sends(Detailed_Data({Player_Record(5, nick)}));
  }
  VARS* Unit(uint32_t id) {
    return GAME::Find_By_Id(game->all_Units_DATA, game->all_Units_id_DATA, id);
  }
  VARS* Building(uint32_t id) {
    return GAME::Find_By_Id(game->buildings_DATA, game->buildings_id_DATA, id);
  }
  std::vector<Message> Sent(const std::string& type) const {
    std::vector<Message> out;
    for (const Message& m : link.sent)
      if (m.type == type) out.push_back(m);
    return out;
  }
};

class Online_Fixture : public ::testing::Test, public Online_World {};
