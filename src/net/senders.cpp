// The client's messages to the server that no other room owns: movement,
// tap-to-move, the clarification requests, chat, the ping, crafting, the
// close and try-again requests. Each sender checks its guard and decides
// whether it counts as traffic (which puts the heartbeat off).
#include <chrono>

#include "core/game.h"

namespace {

int64_t Steady_Micros() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

bool Alive(const VARS* v) { return v && !v->dead; }

}  // namespace

void GAME::Send_I_am_Connected() { Send_to_Server(Message("I_am_Connected")); }

void GAME::Send_Move() {
  if (!Alive(my_VARS)) return;
  Send_to_Server(Message("m", my_VARS->moving_Angle));
}

void GAME::Send_Stop_Moving() { Send_to_Server(Message("s")); }

void GAME::Send_Move_by_Stick() {
  if (!Alive(my_VARS)) return;
  Send_to_Server(Message("C", my_VARS->moving_multiplayer, my_VARS->shooting_multiplayer,
                         my_VARS->moving_Angle, my_VARS->shooting_Angle));
}

void GAME::Send_Tap_Move(float x, float y) {
  if (!room_connection || !my_VARS) return;
  // A dead hero asks for nothing, but the press still counts as activity.
  if (!my_VARS->dead) {
    Send_to_Server(Message("t", x, y));
    my_VARS->move_Point_x = x;
    my_VARS->move_Point_y = y;
  }
  my_VARS->idle_time = 0;
}

void GAME::Send_Shoot() {
  if (!Alive(my_VARS)) return;
  Send_to_Server(Message("Sht", my_VARS->shooting_Angle));
}

void GAME::Send_I_Want_to_Clarif_Units(const Id_List& units) {
  if (units.empty()) return;
  Message m("i");
  for (uint32_t id : units) m.values.emplace_back(id);
  Send_to_Server(m, false);
}

void GAME::Send_Unit_Data_Clarification(uint32_t index) { Send_to_Server(Message("i", index)); }

void GAME::Send_Message_to_All(const std::string& text) { Send_to_Server(Message("h", text)); }

void GAME::Send_Ping() {
  if (play_offline || !room_connection) return;
  // The number only matches the answer to the question: the view stream,
  // so a ping never moves the rules' numbers.
  int32_t r = services.view_random ? services.view_random->Range(0, 100000) : 0;
  ping_number = r;
  ping_meter = -1;
  ping_meter_start = Steady_Micros();
  Send_to_Server(Message("p", r), false);
}

void GAME::Ping_Echo(int32_t number) {
  if (ping_number < 0 || number != ping_number) return;
  ping_meter = static_cast<float>(Steady_Micros() - ping_meter_start) / 1000.0f;
  ping_number = -1;
  Log("Ping: " + std::to_string(static_cast<int>(ping_meter + 0.5f)) + " ms");
}

void GAME::Send_Craft(int item_type) { Send_to_Server(Message("f", int32_t(item_type)), false); }

void GAME::Send_Close() { Send_to_Server(Message("close"), false); }

void GAME::Send_Try_Again() { Send_to_Server(Message("y"), false); }
