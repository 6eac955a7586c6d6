// Creating units, buildings and floors: the record and body from the
// catalogue template, the id, the world registries, and their views with the
// floating status widget (name, health bar, build bar). Callers place the
// result; creation never writes the grid.
#include <algorithm>

#include "core/game.h"

namespace {

constexpr Color enemy_health_fill{0.9137f, 0.29f, 0.098f, 1};
constexpr Color floor_health_fill{0.2156f, 0.7607f, 0.6509f, 1};
constexpr Color my_building_tint{0.8f, 1, 0.6f, 1};

template <class T>
bool Contains(const std::vector<T*>& list, const T* x) {
  return std::find(list.begin(), list.end(), x) != list.end();
}

}  // namespace

void GAME::Create_Unit(int type, uint32_t id, bool force_use_index) {
  Physics_Object* body = Load_Unit_Template(type);
  VARS* v = body->vars;
  v->finished = true;
  // Ids come from our counter only where we are authoritative; a client (or
  // a forced id) uses the one it was given.
  v->index = i_am_BRUMSERVER && !force_use_index ? unit_Index_Global++ : id;

  if (!Contains(all_ground_Units_DATA, body)) all_ground_Units_DATA.push_back(body);
  if (!Contains(all_Units_DATA, v)) {
    all_Units_DATA.push_back(v);
    all_Units_id_DATA.push_back(v->index);
  }
  if (!Contains(vision_able_objects, body)) {
    vision_able_objects.push_back(body);
    vision_able_objects_id.push_back(v->index);
  }
  if (!Contains(attack_able_objects, body)) {
    attack_able_objects.push_back(body);
    attack_able_objects_id.push_back(v->index);
  }
  created_object = body;
}

void GAME::Create_Unit_View(Physics_Object* unit) {
  View_Service* vs = view();
  if (!vs || !unit) return;
  VARS* v = unit->vars;
  int type = v->unit_Type;

  std::string asset = type == human_hero ? std::string("Hero")
                                         : "Alien/" + (In_Catalogue(type) ? res_name[type] : "");
  // An alien's view is made switched off: every new unit is hidden until
  // some vision step shows it (below), and most of a crowd's never are; its
  // parts are then made only when it is first shown. A hero's is made
  // whole at once (his name, glow and camera target are asked for soon).
  v->view_Object = type == human_hero || v->player_Control
                       ? vs->Create(asset, units_group, unit->x, unit->y, 0)
                       : vs->Create_Hidden(asset, units_group, unit->x, unit->y, 0);
  v->sprite_Control = v->view_Object;

  // The hole opens to the size of the mob that climbs out of it.
  int cx = static_cast<int>(unit->x / map_cell_size),
      cy = static_cast<int>(unit->y / map_cell_size);
  if (Hole* hole = In_Map(cx, cy) ? Hole_At(cx, cy) : nullptr; hole && hole->view_Object) {
    float r = v->hole_radius;
    vs->Set_Scale(hole->view_Object, r, r, r);
  }

  // Whose side the bar shows is settled now, by the hero of this moment.
  v->status_enemy_fill = my_VARS && v->team != my_VARS->team;
  v->status_put_off = false;
  if (v->player_Control) {
    // A hero's widget carries his name: it is made at once.
    Make_Unit_Status(v, unit->x, unit->y);
    Status_Align_Pos_to_Unit(v);
  } else {
    // Most aliens of a crowd are never seen, and a widget is eleven nodes:
    // it is made when the unit is first shown (Make_Put_Off_Status), as it
    // would stand then. Until then it is where it would have been put now,
    // the frame step keeps its place, and the bar updates note what they
    // would have drawn, starting with what making it now would draw.
    v->status_put_off = true;
    v->status_behind = true;
    v->status_frame_x = unit->x, v->status_frame_y = unit->y;
    v->status_frame_nick_y = unit->y + v->visual_radius * 1.5f;
    v->status_bar_drawn = v->status_text_set = false;
    hooks->Buildbar_Update(v);
    hooks->Healthbar_Update(v);
    hooks->Set_Health_GUI(v);
  }

  // Every new unit is invisible until some vision step shows it.
  hooks->Disable_Animator_n_Sprite(v);
}

// The widget and its name label at (x, y), coloured for its side; the
// caller lays it out.
void GAME::Make_Unit_Status(VARS* v, float x, float y) {
  View_Service* vs = view();
  if (!vs || !v) return;
  v->status = vs->Create("Unit_Status", 0, x, y, 0);
  vs->Set_Position(v->status, x, y, 0);
  // The name label lives on the dynamic world canvas so that it draws above
  // every unit; it is found here once, before it leaves the widget.
  v->status_nick_obj = vs->Child(v->status, "nick_obj");
  if (v->status_nick_obj) vs->Set_Parent(v->status_nick_obj, world_Canvas_Dynamic);

  if (v->player_Control)
    hooks->Status_Nick_Update(v);
  else if (v->status_nick_obj)
    vs->Set_Active(v->status_nick_obj, false);
  if (v->status_enemy_fill)
    vs->Set_Color(vs->Child(v->status, "healthbar_fill"), enemy_health_fill);
}

void GAME::Create_Building(int type, uint32_t id, bool force_use_index) {
  Physics_Object* body = Load_Building_Template(type);
  VARS* v = body->vars;
  v->index = i_am_BRUMSERVER && !force_use_index ? unit_Index_Global++ : id;
  Create_Building_View(body);
  buildings_DATA.push_back(v);
  buildings_id_DATA.push_back(v->index);
  if (v->team == humans_Team) solids_DATA_1.push_back(body);
  if (v->team == aliens_Team) solids_DATA_2.push_back(body);
  created_object = body;
}

void GAME::Create_Floor(int type, uint32_t id, bool force_use_index) {
  Physics_Object* body = Load_Building_Template(type);
  VARS* v = body->vars;
  v->index = i_am_BRUMSERVER && !force_use_index ? unit_Index_Global++ : id;
  Create_Building_View(body);
  // Floors are walked over: never a solid.
  buildings_DATA.push_back(v);
  buildings_id_DATA.push_back(v->index);
  created_object = body;
}

void GAME::Create_Building_View(Physics_Object* building) {
  if (!building) return;
  VARS* v = building->vars;
  // The turret list drives the turning tops; it is kept even without a screen
  // so that a turret is registered the same way everywhere.
  if (v->basic_Type == turret_BT) turret_Towers_DATA.push_back(v);

  View_Service* vs = view();
  if (!vs) return;
  int type = v->unit_Type;
  std::string asset = "Building/" + Race_in_Res(v->race) + "/" +
                      (In_Catalogue(type) ? res_name[type] : std::string());
  v->view_Object = vs->Create(asset, buildings_group, building->x, building->y, 0);
  v->sprite_Control = v->view_Object;
  if (v->basic_Type == turret_BT) v->turret_tower = vs->Child(v->view_Object, "turret_tower");

  v->status = vs->Create("Unit_Status", 0, building->x, building->y, 0);
  v->status_nick_obj = vs->Child(v->status, "nick_obj");
  Status_Align_Pos_to_Unit(v);

  hooks->Disable_Animator_n_Sprite(v);
}

void GAME::Status_Align_Pos_to_Unit(VARS* unit) {
  if (!view() || !unit || !unit->status) return;
  Physics_Object* body = unit->physics_Object;
  unit->status_behind = false;
  Status_Layout(unit, body ? body->x : 0, body ? body->y : 0);
  hooks->Buildbar_Update(unit);
  hooks->Healthbar_Update(unit);
  hooks->Set_Health_GUI(unit);
}

void GAME::Status_Layout(VARS* unit, float x, float y) {
  View_Service* vs = view();
  if (!vs || !unit || !unit->status) return;
  View s = unit->status;
  // The widget sits on the body; the name floats above it by 1.5 view radii
  // and the bars hang the same distance below.
  float y_offset = unit->visual_radius * 1.5f;
  vs->Set_Position(s, x, y, 0);
  if (unit->status_nick_obj) {
    vs->Set_Position(unit->status_nick_obj, x, y + y_offset, 0);
    if (unit->object_Type == building_OT || unit->object_Type == surface_OT)
      vs->Set_Active(unit->status_nick_obj, false);
  }
  if (View health = vs->Child(s, "health_obj")) vs->Set_Local_Position(health, 0, 0, 0);

  float bar_Width = unit->visual_bar_width;
  if (View bar = vs->Child(s, "healthbar_go"))
    vs->Set_Local_Position(bar, -bar_Width / 2 - 0.02f, -y_offset, 0);
  if (View bg = vs->Child(s, "healthbar_bg")) vs->Set_Size(bg, bar_Width + 0.02f, 0.08f);
  if (View bar = vs->Child(s, "buildbar_go"))
    vs->Set_Local_Position(bar, -bar_Width / 2 - 0.02f, -0.05f - y_offset - 0.02f, 0);
  if (View bg = vs->Child(s, "buildbar_bg")) vs->Set_Size(bg, bar_Width + 0.02f, 0.08f);

  if (unit->object_Type == surface_OT)
    vs->Set_Color(vs->Child(s, "healthbar_fill"), floor_health_fill);
}

void GAME::Color_My_Animation(VARS* unit) {
  if (!view() || !unit || !unit->sprite_Control) return;
  view()->Set_Color_All(unit->sprite_Control, my_building_tint);
}
