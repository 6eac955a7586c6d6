// The fixed step: movement input, the nine timers, the 100 ms pipeline, the
// 1 s step, movement bookkeeping, the flight of picked-up item views, the
// connection watch, the message drain and the sounds of the step.
#include <algorithm>
#include <cmath>

#include "core/game.h"

namespace {

// Counts a timer down; true (and reloaded, not accumulated) when it expired.
bool Expired(GAME::Step_Timer& timer, float reload) {
  // Zero counts as expired, and the overshoot is dropped. With 30 ms steps a 100 ms timer fires on
  // the fourth step, at 120 ms, and then starts again from the full 100 ms.
  if (timer.us > 0) return false;
  timer = reload;
  return true;
}

}  // namespace

// The timers and their handlers run only while the game is started; otherwise a lost connection
// counts down to a reconnect. The watch, the message drain and the sounds run in both cases.
void GAME::Fixed_Step(float dt) {
  if (game_is_Started) {
    if (my_VARS) hooks->Movement_Input();

    // Converted once to whole microseconds, so all nine timers lose exactly the same amount and
    // gather no float error.
    const int64_t dt_us = Step_Timer::To_Us(dt);
    for (Step_Timer* t : {&timer_100ms, &timer_200ms, &timer_500ms, &timer_1s, &timer_2s, &timer_3s,
                          &timer_5s, &timer_10s, &timer_1m})
      t->us -= dt_us;

    // All timers were counted down above before any handler runs, so when several expire in one
    // step their handlers run in this order, the 100 ms pipeline first.
    if (Expired(timer_100ms, 0.1f)) GAME_100ms();
    // Named for 200 ms, but item collection and machine proximity run every 0.1 s.
    if (Expired(timer_200ms, 0.1f) && game_is_Started) ITEMS_COLLECTING_AND_INTERACTION();
    if (Expired(timer_500ms, 0.5f)) Timer_500ms();
    if (Expired(timer_1s, 1)) Timer_1s();
    if (Expired(timer_2s, 2)) Timer_2s();
    if (Expired(timer_3s, 3)) Timer_3s();
    if (Expired(timer_5s, 5)) Timer_5s();
    if (Expired(timer_10s, 10)) Timer_10s();
    // Only a request flag is set here, and a finished mission no longer raises it.
    if (Expired(timer_1m, 60) && play_offline && !mission_over) mission_save_due = true;

    Items_Views_Flight(dt);
  } else if (connect_timeout) {
    // Connection_Watch sets the wait to one second. The attempt comes on the step after the
    // countdown reaches zero, and clearing connect_timeout lets the watch start another wait if
    // the link is still down.
    if (connect_timeout_Timer > 0) {
      connect_timeout_Timer -= dt;
    } else {
      reconnect_mode = true;
      Connect_To_Server();
      connect_timeout_Timer = 0;
      connect_timeout = false;
    }
  }
  Connection_Watch(dt);
  Drain_Messages();
  hooks->SOUND();
}

// Moves each picked-up item's view towards its collector's view. Finished entries are only noted
// in the first loop and erased in a second one, because erasing inside the range-for would
// invalidate it.
void GAME::Items_Views_Flight(float dt) {
  View_Service* v = view();
  bool clean = false;
  for (Item_View_Flight& f : destroying_items_visual) {
    bool alive = v && v->Exists(f.transf);
    bool has_collector = v && f.who_collected && v->Exists(f.who_collected);
    if (alive && has_collector) {
      View_Position from = v->Position(f.transf);
      View_Position to = v->Position(f.who_collected);
      // Spherical interpolation of the position vectors by dt x 7.
      float t = std::min(1.0f, dt * 7);
      // The lengths are distances from the world origin. If either is zero, dot becomes 1 and the
      // linear branch is taken, which avoids dividing by that length.
      float la = std::hypot(from.x, from.y, from.z), lb = std::hypot(to.x, to.y, to.z);
      float dot =
          la > 0 && lb > 0 ? (from.x * to.x + from.y * to.y + from.z * to.z) / (la * lb) : 1;
      // Rounding can push the quotient slightly past 1, where acos would give NaN.
      float omega = std::acos(std::clamp(dot, -1.0f, 1.0f));
      float nx, ny, nz;
      // For nearly parallel vectors sin(omega) is almost zero and the weights below would blow up,
      // so a straight line is used.
      if (omega < 1e-4f) {
        nx = from.x + (to.x - from.x) * t;
        ny = from.y + (to.y - from.y) * t;
        nz = from.z + (to.z - from.z) * t;
      } else {
        float s = std::sin(omega);
        float wa = std::sin((1 - t) * omega) / s, wb = std::sin(t * omega) / s;
        // Direction and length are blended separately. From (10, 0) to (0, 20) with t = 0.14 the
        // direction turns 12.6 of the 90 degrees and the length becomes 11.4, giving about (11.1,
        // 2.5).
        float len = la + (lb - la) * t;
        float dx = (from.x / la) * wa + (to.x / lb) * wb,
              dy = (from.y / la) * wa + (to.y / lb) * wb,
              dz = (from.z / la) * wa + (to.z / lb) * wb;
        nx = dx * len;
        ny = dy * len;
        nz = dz * len;
      }
      v->Set_Position(f.transf, nx, ny, nz);
      // Counts fixed steps, not seconds: a timer of n allows n + 1 moves before the view is
      // destroyed.
      f.timer -= 1;
      if (f.timer < 0) {
        v->Destroy(f.transf);
        clean = true;
      }
    } else {
      clean = true;
    }
  }
  if (!clean) return;
  // Walks backwards so that an erase shifts only entries already visited.
  for (int i = static_cast<int>(destroying_items_visual.size()) - 1; i >= 0; --i) {
    const Item_View_Flight& f = destroying_items_visual[i];
    bool gone = !v || !v->Exists(f.transf) || !f.who_collected || !v->Exists(f.who_collected) ||
                f.timer < 0;
    if (gone) destroying_items_visual.erase(destroying_items_visual.begin() + i);
  }
}

// Does nothing without a room connection, while connecting, or while a wait is already running.
// Otherwise it stops the game, which sends Fixed_Step into its reconnect branch.
void GAME::Connection_Watch(float) {
  if (!room_connection || room_connection->Connected() || connecting || connect_timeout) return;
  game_is_Started = false;
  connect_timeout = true;
  if (connect_timeout_Timer <= 0) {
    if (View_Service* v = view()) {
      connection_Lost_Sign = v->Create("GUI/Connection_Lost", 0, 0, 0);
      // The sign's "Canvas" is a screen canvas: our engine draws it over the
      // main camera's picture without being given the camera.
    }
    connect_timeout_Timer = 1;
  }
}

void GAME::GAME_100ms() {
  if (game_is_loading) return;
  // Each step reads what the earlier ones left in the same tick.
  auto step = [this](const char* name, void (GAME::*fn)()) {
    // The name is recorded before the step runs, so the trace shows the order of the calls,
    // including the view steps.
    if (step_trace) step_trace->push_back(name);
    (this->*fn)();
  };
  // The client's view steps keep their places between the rules' steps.
  auto show = [this](const char* name, void (Client_Hooks::*fn)()) {
    if (step_trace) step_trace->push_back(name);
    (hooks.get()->*fn)();
  };
  // Has to come before PHYSICS, so the stored previous positions are those from before this tick's
  // physics.
  step("Temps", &GAME::Temps);
  if (i_am_BRUMSERVER) step("PHYSICS", &GAME::PHYSICS);
  step("TIME", &GAME::TIME);
  step("Rebuild_Unit_Grid", &GAME::Rebuild_Unit_Grid);
  step("VISION", &GAME::VISION);
  show("ANIMATORS_CONTROL", &Client_Hooks::ANIMATORS_CONTROL);
  step("DayLight", &GAME::DayLight);
  step("BUILD_REPAIR", &GAME::BUILD_REPAIR);
  step("Melee_AI_Chasing_Target", &GAME::Melee_AI_Chasing_Target);
  step("SEARCH_Attack_Target", &GAME::SEARCH_Attack_Target);
  step("ATTACK", &GAME::ATTACK);
  step("BURN", &GAME::BURN);
  if (i_am_BRUMSERVER) step("DEATH", &GAME::DEATH);
  // Entries in the two combat lists last through ATTACK, BURN and DEATH and are gone before
  // REPAIR_TOWERS.
  step("Clear_Combat_Lists", &GAME::Clear_Combat_Lists);
  step("REPAIR_TOWERS", &GAME::REPAIR_TOWERS);
  step("RELOAD", &GAME::RELOAD);
  show("VISUAL_TEMPS", &Client_Hooks::VISUAL_TEMPS);
  show("Dead_Units_Visual", &Client_Hooks::Dead_Units_Visual);
  show("Corpses_Visual", &Client_Hooks::Corpses_Visual);
  show("UPDATE_BUILDBARS_GUI", &Client_Hooks::UPDATE_BUILDBARS_GUI);
  show("UPDATE_HEALTHBARS_GUI", &Client_Hooks::UPDATE_HEALTHBARS_GUI);
  show("UPDATE_CAPACITYBARS_GUI", &Client_Hooks::UPDATE_CAPACITYBARS_GUI);
}

void GAME::Clear_Combat_Lists() {
  attacking_Units.clear();
  attacked_Units.clear();
}

void GAME::Temps() {
  for (VARS* u : all_Units_DATA) {
    Physics_Object* p = u->physics_Object;
    // A body that has not moved keeps its last heading; atan2(0, 0) would turn it to 0 degrees.
    if (!p || (p->x == p->x_temp && p->y == p->y_temp)) continue;
    // The heading needs the old position, so it is computed before x_temp and y_temp are
    // overwritten. A move straight along +y gives 1.5708 x 57.29578 = 90 degrees.
    u->rotating_Angle = std::atan2(p->y - p->y_temp, p->x - p->x_temp) * 57.29578f;
    p->x_temp = p->x;
    p->y_temp = p->y;
    p->central_cell_X_temp = p->central_cell_X;
    p->central_cell_Y_temp = p->central_cell_Y;
  }
}

void GAME::Timer_1s() {
  if (game_is_loading) return;

  if (i_am_BRUMSERVER) {
    for (VARS* s : shafts_DATA) {
      // The empty check protects the reads of element 0 below.
      if (!s->owner || s->owner->dead || s->object_on_Map_X.empty()) continue;
      int cx = s->object_on_Map_X[0], cy = s->object_on_Map_Y[0];
      if (!In_Map(cx, cy) || !map(cx, cy).source) continue;
      Add_Inventory_Value(s->owner, iron_R, iron_gathering_default);
      Substract_Recource_from_Source(s->owner, s, map(cx, cy).source, iron_gathering_default);
    }
    for (VARS* u : gathering_units)
      if (Get_Item_Cell_index(u, iron_R, 0) >= 0)
        Add_Inventory_Value(u, iron_R, iron_gathering_default);
    for (int i = static_cast<int>(melee_AI.size()) - 1; i >= 0; --i)
      Melee_AI_Search_Chasing_Target(melee_AI[i]);
    for (VARS* p : players_DATA) {
      // A timer of 3 runs 3, 2, 1, 0, and the pass after that puts the multiplier back to the
      // neutral 1.
      if (p->damage_Buff_Timer >= 1)
        p->damage_Buff_Timer -= 1;
      else
        p->damage_Buff = 1;
    }
  }

  if (!play_offline && my_VARS) {
    my_VARS->idle_time += 1;
    // Without a connection the count keeps growing, so the signal goes out on the first pass that
    // has one.
    if (my_VARS->idle_time >= 3 && room_connection) {
      Send_Signal();
      my_VARS->idle_time = 0;
    }
  }

  // Once the timer is at 0, Build_Mode_Off is called on every pass, so it has to stay harmless
  // when repeated.
  if (build_ghost_timer > 0)
    build_ghost_timer -= 1;
  else
    Build_Mode_Off();

  for (int i = static_cast<int>(holes_DATA.size()) - 1; i >= 0; --i) {
    // Calls made for one hole may shorten the list by more than one entry, so the index is checked
    // again.
    if (i >= static_cast<int>(holes_DATA.size())) continue;
    Hole* hole = holes_DATA[i];
    // The grid decides whether a hole still exists: an entry whose first cell no longer holds a
    // hole is dropped.
    if (hole->map_X.empty() || !In_Map(hole->map_X[0], hole->map_Y[0]) ||
        !Hole_At(hole->map_X[0], hole->map_Y[0])) {
      holes_DATA.erase(holes_DATA.begin() + i);
      continue;
    }
    // One unit leaves per pass. A new hole at timer 0 first counts to 1, then spawns on the next
    // pass; the reset to 0 and the increment below make it ready again a second later. After the
    // last unit it counts up to 30 before closing.
    if (hole->timer > 0 && i_am_BRUMSERVER && !hole->units_to_Spawn.empty()) {
      int type = hole->units_to_Spawn.front();
      hole->timer = 0;
      hole->units_to_Spawn.erase(hole->units_to_Spawn.begin());
      Spawn_MOB(type, 0, hole->x, hole->y, false);
    }
    if (hole->timer < 30) {
      hole->timer += 1;
    } else {
      Report_Hole_Close(hole);
      Remove_Hole(i);
      hole->timer += 1;
    }
  }

  // The flag stays set until all conditions hold, so the report is tried again each second.
  if (need_to_send_Ad_Complete && room_connection && my_VARS &&
      Find_Id(all_Units_id_DATA, my_VARS->index) >= 0 && allow_to_send_Ad_Complete) {
    hooks->Send_I_Finished_Watching_the_Ad();
    if (services.prefs && services.prefs->Has_Key("ad")) services.prefs->Delete_Key("ad");
    need_to_send_Ad_Complete = false;
  }

  Check_Victory_by_Days();
}

void GAME::Check_Victory_by_Days() {
  // Online the server's world has no victory day: the open world goes on.
  if (!play_offline) return;
  struct Goal {
    int map_code;
    uint32_t at_once, alien_free;
  };
  // On map code 2, day 6 wins outright, while day 5 wins only if no unit of the alien team is
  // listed. Map codes without a row have no victory by days.
  static constexpr Goal goals[] = {{2, 6, 5}, {3, 11, 10}, {4, 16, 15}};
  for (const Goal& g : goals) {
    if (g.map_code != map_Code) continue;
    bool alien_free = std::none_of(all_Units_DATA.begin(), all_Units_DATA.end(),
                                   [](const VARS* u) { return u->team == aliens_Team; });
    if (days >= g.at_once || (alien_free && days >= g.alien_free)) {
      // The days were survived even if the hero lies dead at the end of
      // them: the victory stands, and the defeat window (and any booster
      // window) goes so that only one screen asks for the player's choice.
      hooks->Defeat_Window_Close();
      hooks->Booster_Window_Close();
      Mission_Over();
      hooks->Visctory_Screen_Create();
      if (services.engine) services.engine->Set_Time_Scale(0);
    }
  }
}

// Clearing mission_save_due drops a save that was requested but not yet made, so the finished
// mission is not stored again after its save is removed.
void GAME::Mission_Over() {
  if (!play_offline) return;
  mission_over = true;
  mission_save_due = false;
  if (remove_mission_save) remove_mission_save();
}
