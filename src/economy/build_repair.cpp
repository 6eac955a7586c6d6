// Building up and repairing: the build-repair tool, the per-tick work step
// that raises health and progress for metal, finishing a frame into a
// working shaft, turret or repair tower, and the repair towers that choose
// their own targets around them.
#include <cmath>

#include "core/game.h"
#include "economy/base_building.h"

using namespace base_building;

namespace {

constexpr float rad_to_deg = 57.29578f;

// A record with no maximum health counts as whole. That avoids a division by zero and keeps it
// from being chosen as damaged, since 1 is not below either limit in Repair_Targets_Analyze.
float Health_Ratio(const VARS* v) { return v->health_MAX > 0 ? v->health / v->health_MAX : 1; }
// Progress is counted on the health scale, so a frame with 50 progress and a health_MAX of 200 is
// a quarter built.
float Progress_Ratio(const VARS* v) {
  return v->health_MAX > 0 ? v->build_Progress / v->health_MAX : 1;
}

}  // namespace

// ----- the tool -----

void GAME::pre_Try_to_Build_Repair(const std::string& /*userid*/, float x, float y) {
  // The tool takes two presses: the first puts up its ghost, and the second, with the ghost still
  // up, does the work and leaves build mode. The server's side uses the hero's body for the
  // position and ignores x and y; a client sends them.
  if (build_Mode && build_Ghost && build_Ghost->vars->unit_Type == build_repair) {
    if (i_am_BRUMSERVER) {
      if (my_VARS && my_VARS->physics_Object)
        Try_to_Build_Repair(my_userid, my_VARS->physics_Object->x, my_VARS->physics_Object->y);
    } else {
      Send_Try_to_Build_Repair(x, y);
    }
    Build_Mode_Off();
    return;
  }
  Load_Tool_Ghost(build_repair, "GUI/Build_Repair_Ghost");
  build_Mode = true;
  build_ghost_timer = static_cast<float>(build_ghost_timer_default);
}

void GAME::Build_Repair_Button_Press() {
  if (build_Window_opened) return;
  // With a building's ghost up the button confirms that building instead.
  if (build_Mode && build_Ghost && build_Ghost->vars->unit_Type != build_repair &&
      build_Ghost->vars->unit_Type != recycle) {
    // A selection of 0 means no building. The press then does nothing, and it does not fall
    // through to the repair tool either.
    if (int selected = hooks->Build_Window_Selected_Building(); selected != 0)
      pre_Try_to_Place_Building(selected);
    return;
  }
  if (!my_VARS) return;
  const View_Position p = My_Hero_Shown_Position();
  pre_Try_to_Build_Repair(my_userid, p.x, p.y);
}

// Prefers where the hero is drawn, then where his body is. Without a hero, or with neither view
// nor body, the result is a default View_Position.
View_Position GAME::My_Hero_Shown_Position() {
  View_Position p;
  if (!my_VARS) return p;
  if (View_Service* v = view(); v && my_VARS->view_Object) return v->Position(my_VARS->view_Object);
  if (const Physics_Object* b = my_VARS->physics_Object) {
    p.x = b->x;
    p.y = b->y;
  }
  return p;
}

void GAME::Send_Try_to_Build_Repair(float x, float y) { Send_to_Server(Message("br", x, y)); }

// The work goes to whatever stands on the cell of the given point, not to the nearest damaged
// building. With cells of 0.5, the point (3.7, 1.2) means cell (7, 2).
void GAME::Try_to_Build_Repair(const std::string& userid, float x, float y) {
  int cx = Cell_of(x, map_cell_size), cy = Cell_of(y, map_cell_size);
  if (!In_Map(cx, cy)) return;
  MapCell& cell = map(cx, cy);
  if (!cell.building && !cell.floor) return;
  VARS* player = Find_Player_by_Userid(userid);
  if (!player) return;
  // A damaged building comes before the floor under it.
  if (cell.building && cell.building->health < cell.building->health_MAX) {
    Start_Build_Repair(player, cell.building);
  } else if (cell.building) {
    // The floor's health is not checked here; if it is already full, BUILD_REPAIR finishes it and
    // releases the author on its next pass.
    if (cell.floor) Start_Build_Repair(player, cell.floor);
  } else {
    Start_Build_Repair(player, cell.floor);
  }
}

// ----- authors -----

void GAME::Start_Build_Repair(VARS* author, VARS* build_rep_target) {
  if (!author || !build_rep_target) return;
  // A unit either gathers or builds. Stop_Gather has to come first because it plays "Idle", which
  // would otherwise replace the "Build_Repair" animation started below.
  Stop_Gather(author);
  author->building_repairing_object = build_rep_target;
  // BUILD_REPAIR drops an author, other than a repair tower, whose target is missing from this
  // list, so the target is entered at the start.
  Add_Once(author->objects_in_Build_Repair_Range, build_rep_target);
  author->build_repair = true;
  Add_Once(build_repair_authors, author);
  if (View_Service* v = view(); v && Animator_of(author))
    v->Play_All(Animator_of(author), "Build_Repair");
}

void GAME::Stop_Build_repair(VARS* unit) {
  if (!unit) return;
  unit->build_repair = false;
  unit->building_repairing_object = nullptr;
  Remove(build_repair_authors, unit);
  if (View_Service* v = view(); v && Animator_of(unit)) v->Play_All(Animator_of(unit), "Idle");
}

void GAME::Write_Build_Progress_Changed_Unit(VARS* unit) {
  if (unit) Add_Once(build_Progress_Changed_Units, unit);
}

void GAME::Write_HP_Changed_Object(VARS* unit) {
  if (unit) Add_Once(hp_changed_objects, unit);
}

void GAME::BUILD_REPAIR() {
  // Counted down because Stop_Build_repair removes the current author: the entries that shift have
  // already been handled. The bounds check covers a pass that shortens the list by more than one.
  for (int i = static_cast<int>(build_repair_authors.size()) - 1; i >= 0; --i) {
    if (i >= static_cast<int>(build_repair_authors.size())) continue;
    VARS* author = build_repair_authors[i];
    VARS* target = author->building_repairing_object;
    // A target that has died is gone from the world: work on it must end,
    // or a tower would keep raising a record nobody sees.
    if (!target || target->dead) {
      Stop_Build_repair(author);
      continue;
    }
    if (author->dead) continue;
    // Repair towers are exempt from the range list: they choose targets by their own search in
    // Repair_Targets_Analyze, and Repair_Tower_Start_Build_Repair does not fill the list.
    if (author->basic_Type != repairing_BT &&
        !Contains(author->objects_in_Build_Repair_Range, target)) {
      Stop_Build_repair(author);
      continue;
    }
    // Full health finishes even a frame whose progress lags behind. For a building that was
    // finished before, Finish_Building can run again, as its list entries are guarded against
    // doubles.
    if (target->health >= target->health_MAX) {
      Finish_Building(target);
      Write_Build_Progress_Changed_Unit(target);
      Write_HP_Changed_Object(target);
      Stop_Build_repair(author);
      continue;
    }
    float d = 0, c = 0;
    if (i_am_BRUMSERVER) {
      // A zero build time would divide by zero; such a frame is built in one tick.
      float build_time = target->build_Time > 0 ? static_cast<float>(target->build_Time) : 1;
      // With health_MAX 200, speed 1, a build time of 100 and a cost of 50, a tick adds 2 health
      // and costs 0.5 metal. At speed 2 it adds 4 for the same 0.5, since speed does not enter the
      // cost. On a client both stay 0.
      d = target->health_MAX * author->build_repair_Speed / build_time;
      c = target->iron_Cost / build_time;
    }
    // The owner must hold more than the tick costs: 0.5 metal does not pay for 0.5. A missing
    // owner counts as -1 and fails even at a cost of 0, so the charge at the end of the loop has
    // an owner to go to.
    float metal = author->owner ? Get_Inventory_Value(author->owner, iron_R) : -1;
    if (!(metal > c)) {
      Stop_Build_repair(author);
      continue;
    }
    author->build_repair = true;
    if (View_Service* v = view()) {
      View anim = Animator_of(author);
      // Started only when another state is playing; otherwise the animation would begin again on
      // every tick.
      if (anim && v->Current_State(anim) != "Build_Repair") v->Play_All(anim, "Build_Repair");
    }
    if (author->physics_Object && target->physics_Object)
      author->rotating_Angle = std::atan2(target->physics_Object->y - author->physics_Object->y,
                                          target->physics_Object->x - author->physics_Object->x) *
                               rad_to_deg;
    if (i_am_BRUMSERVER) {
      target->health += d;
      if (!target->finished) {
        if (target->build_Progress < target->health_MAX) {
          // Progress grows by the same amount as health but is a separate count, so a frame can be
          // finished here while its health is still below the maximum.
          target->build_Progress += d;
          Write_Build_Progress_Changed_Unit(target);
          Write_HP_Changed_Object(target);
          if (target->build_Progress >= target->health_MAX) {
            Finish_Building(target);
            Write_Build_Progress_Changed_Unit(target);
            Write_HP_Changed_Object(target);
            Stop_Build_repair(author);
          }
        } else {
          Finish_Building(target);
          Write_Build_Progress_Changed_Unit(target);
          Write_HP_Changed_Object(target);
          Stop_Build_repair(author);
        }
      }
      // Work on a finished building (repair, or the frame's last tick) costs a quarter.
      if (target->finished) c *= building_recycling_refundable_percentage;
      // Charged after the work because Finish_Building may have set finished in this same tick,
      // which lowers the price.
      Add_Inventory_Value(author->owner, iron_R, -c);
    }
    Write_HP_Changed_Object(target);
  }
}

// Marks the building finished and enters it in the lists for its type. It may be called repeatedly
// for one building, so each addition is checked first. The body and index lists grow together to
// keep their positions matched.
void GAME::Finish_Building(VARS* building) {
  if (!building) return;
  building->finished = true;
  Physics_Object* body = building->physics_Object;
  switch (building->basic_Type) {
    case gathering_BT:
      Shaft_Finished(building);
      break;
    case turret_BT:
      if (body && !Contains(vision_able_objects, body)) {
        vision_able_objects.push_back(body);
        vision_able_objects_id.push_back(building->index);
      }
      if (body && !Contains(attack_able_objects, body)) {
        attack_able_objects.push_back(body);
        attack_able_objects_id.push_back(building->index);
      }
      break;
    case repairing_BT:
      if (body && !Contains(repair_towers, body)) {
        repair_towers.push_back(body);
        repair_towers_id.push_back(building->index);
      }
      Activate_Repair_Tower(building, 0);
      break;
    default:
      break;
  }
  if (building->object_Type == building_OT || building->object_Type == surface_OT)
    Call_Repair_Towers(building, 1);
}

// ----- repair towers -----

void GAME::Call_Repair_Towers(VARS* building, int force_analyze) {
  // The search is centred on the building's first cell, however many cells it covers; a record
  // without cells calls nobody.
  if (!building || building->object_on_Map_X.empty()) return;
  VARS_List around =
      Get_Objects_in_Fixed_Radius_3half(building->object_on_Map_X[0], building->object_on_Map_Y[0],
                                        true, false, true, building->team);
  for (VARS* v : around)
    if (v->basic_Type == repairing_BT) Activate_Repair_Tower(v, force_analyze);
}

void GAME::Call_Repair_Towers_in_Area(int x, int y, int force_analyze) {
  VARS_List around = Get_Objects_in_Fixed_Radius_3half(x, y, true, false, false, 0);
  for (VARS* v : around)
    if (v->basic_Type == repairing_BT) Activate_Repair_Tower(v, force_analyze);
}

void GAME::Activate_Repair_Tower(VARS* tower, int force_analyze) {
  if (!tower || !tower->finished || tower->dead) return;
  if (!Contains(repair_Towers_in_Process, tower)) {
    // Listed before the analysis, because the analysis may turn the tower off and remove it from
    // this list. In the reverse order a tower with nothing to do would stay listed.
    repair_Towers_in_Process.push_back(tower);
    if (!tower->attack_items.empty())
      tower->attack_items[0]->reload_Timer = rate_of_fire_default[repair_Tower];
    Repair_Targets_Analyze(tower);
  } else if (force_analyze != 0) {
    Repair_Targets_Analyze(tower);
  }
}

void GAME::REPAIR_TOWERS() {
  // Analysis may turn a tower off, which takes it out of this list.
  for (size_t i = 0; i < repair_Towers_in_Process.size();) {
    VARS* tower = repair_Towers_in_Process[i];
    if (!tower->attack_items.empty()) {
      // The tower's first attack item lends its reload timer to the search. With a rate of 50, the
      // timer falls by one a tick and the targets are weighed again on the fiftieth.
      int32_t& countdown = tower->attack_items[0]->reload_Timer;
      if (countdown > 0) countdown -= 1;
      if (countdown <= 0) {
        Repair_Targets_Analyze(tower);
        countdown = rate_of_fire_default[repair_Tower];
      }
    }
    // If the tower was removed, the next one has moved into this slot, so the index stays;
    // advancing would skip that tower for this tick.
    if (i < repair_Towers_in_Process.size() && repair_Towers_in_Process[i] == tower) ++i;
  }
}

// Chooses in three passes: badly damaged finished buildings, then frames, then other damaged
// buildings. A later pass runs only if the earlier ones took nothing, and with no choice at all
// the tower turns off.
void GAME::Repair_Targets_Analyze(VARS* tower) {
  if (!tower || tower->object_on_Map_X.empty()) return;
  VARS_List candidates = Get_Objects_in_Fixed_Radius_3half(
      tower->object_on_Map_X[0], tower->object_on_Map_Y[0], true, false, true, tower->team);
  if (candidates.empty()) return;

  VARS* current = tower->building_repairing_object;
  if (current && (current->dead || current->health >= current->health_MAX ||
                  current->build_Progress >= current->health_MAX))
    current = nullptr;
  // The current target sets the bar for frames: if its priority is 2, a frame of priority 1 is
  // passed over. Without a usable current target the bar is 0.
  int bar = current ? current->build_Priority : 0;

  VARS* taken = nullptr;
  // Anything finished and badly damaged comes first.
  float lowest = 0.35f;
  // Of buildings at 30% and 20% health the one at 20% is taken. One at exactly 35% does not
  // qualify here and waits for the last pass.
  for (VARS* c : candidates) {
    if (!c->finished) continue;
    float r = Health_Ratio(c);
    if (r < lowest) {
      lowest = r;
      taken = c;
    }
  }
  // Then frames, by priority and, among equals, by how far along they are.
  if (!taken) {
    float best = 0;
    for (VARS* c : candidates) {
      if (c->finished) continue;
      if (c->build_Priority > bar) {
        taken = c;
        bar = c->build_Priority;
      } else if (c->build_Priority == bar && Progress_Ratio(c) > best) {
        taken = c;
        best = Progress_Ratio(c);
      }
    }
  }
  // Then anything else that is damaged.
  if (!taken) {
    // Starting from 1 with a strict comparison leaves out buildings at full health.
    float lowest_any = 1;
    for (VARS* c : candidates) {
      if (!c->finished) continue;
      float r = Health_Ratio(c);
      if (r < lowest_any) {
        lowest_any = r;
        taken = c;
      }
    }
  }

  if (taken) {
    // Set before the call, since Repair_Tower_Activation_Visual reads the target from the tower to
    // place the hand.
    tower->building_repairing_object = taken;
    Repair_Tower_Start_Build_Repair(tower);
  } else {
    Repair_Tower_Turn_OFF(tower);
  }
}

void GAME::Repair_Tower_Start_Build_Repair(VARS* tower) {
  tower->build_repair = true;
  Add_Once(build_repair_authors, tower);
  Repair_Tower_Activation_Visual(tower);
}

// The tower stays among the build_repair_authors for the moment; with its target cleared,
// BUILD_REPAIR removes it on the next pass. Activate_Repair_Tower can list it again later.
void GAME::Repair_Tower_Turn_OFF(VARS* tower) {
  if (!tower) return;
  tower->build_repair = false;
  tower->building_repairing_object = nullptr;
  Remove(repair_Towers_in_Process, tower);
  Add_Once(repair_towers_retracting_cords, tower);
}

void GAME::Repair_Tower_Activation_Visual(VARS* tower) {
  Add_Once(repair_towers_visual_activity, tower);
  VARS* target = tower->building_repairing_object;
  Physics_Object* tb = tower->physics_Object;
  if (!target || !target->physics_Object || !tb) return;
  float tx = target->physics_Object->x, ty = target->physics_Object->y;
  // The hand stops half a cell short of the target, on the tower's side.
  float half = 0.5f * map_cell_size;
  // With cells of 0.5 and a target at x = 5, a tower at x = 1 puts the hand at 4.75 and one at x =
  // 9 at 5.25. On equal x there is no shift, and y is handled the same way.
  float gx = tb->x < tx ? tx - half : tb->x > tx ? tx + half : tx;
  float gy = tb->y < ty ? ty - half : tb->y > ty ? ty + half : ty;
  tower->hand_pos = {gx, gy, 0};
  // The angle points at the target itself, not at the shifted hand: 0 degrees for a target to the
  // right, 90 for one towards greater y.
  tower->hand_angle = std::atan2(ty - tb->y, tx - tb->x) * rad_to_deg;
  if (View_Service* v = view(); v && Animator_of(tower)) {
    if (View cord = v->Child(Animator_of(tower), "cord")) v->Set_Active(cord, true);
    if (View hand = v->Child(Animator_of(tower), "hand")) v->Set_Active(hand, true);
  }
}
