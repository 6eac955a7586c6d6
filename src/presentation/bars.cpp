// Bars and the hero display. The simulation only notes what changed (health,
// build progress, a deposit's metal); once per tick the bars of exactly those
// records are redrawn. The hero's health, food and experience bars and texts
// live on the HUD.
#include <charconv>
#include <cmath>

#include "core/game.h"

namespace {

// Draws status bars through the view service; without one, nothing is drawn. While a unit's or
// deposit's status widget is still put off, Healthbar_Update, Set_Health_GUI and
// Capacitybar_Update store the values on the record instead, and Make_Put_Off_Status later builds
// the widget and draws from them. The Draw_ methods for health and capacity therefore take their
// numbers as arguments, so both paths share them. Healthbar_Update also passes the hero's unit on
// to Set_Health_GUI, which refreshes the HUD from my_VARS.
constexpr float bar_height = 0.05f;
// Capacity at which a deposit's bar reaches its whole width, so 500 fills a quarter of it.
constexpr float full_deposit = 2000;

// Shortest text that reads back as the same number ("100", "57.2").
std::string Number_Text(double value) {
  char buf[32];
  // to_chars writes no terminating zero, so the string is cut at r.ptr. The shortest form of a
  // double fits well within 32 characters.
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}
// Floats need their own overload: 57.2f widened to double would print its extra digits,
// 57.20000076 and so on.
std::string Number_Text(float value) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

// Rounded to the nearest integer, ties to even (56.5 reads 56).
std::string Integer_Text(double value) {
  return std::to_string(static_cast<long long>(std::nearbyint(value)));
}

// Rounded to one decimal, ties to even (57.25 reads 57.2).
std::string One_Decimal_Text(float value) {
  // Widened before multiplying, because a float product can round itself onto a tie: 0.05f * 10 is
  // exactly 0.5 in float and would give 0, but slightly more in double and gives 0.1.
  double tenths = std::nearbyint(static_cast<double>(value) * 10);
  double v = tenths / 10;
  // A value such as -0.04 rounds to negative zero, which compares equal to 0 and is replaced by
  // the positive one.
  if (v == 0) v = 0;  // no "-0"
  return Number_Text(v);
}

// A part of a status widget by its name in the "Unit_Status" asset.
View Status_Part(View_Service* v, View status, std::string_view part) {
  // A null widget yields 0, so callers skip the part with a plain if.
  return status ? v->Child(status, part) : 0;
}

}  // namespace

void GAME::UPDATE_BUILDBARS_GUI() {
  for (VARS* u : build_Progress_Changed_Units) Buildbar_Update(u);
  build_Progress_Changed_Units.clear();
}

void GAME::UPDATE_HEALTHBARS_GUI() {
  for (VARS* u : hp_changed_objects) Healthbar_Update(u);
  hp_changed_objects.clear();
}

void GAME::UPDATE_CAPACITYBARS_GUI() {
  for (Source* s : sources_with_Changed_Capacity) Capacitybar_Update(s);
  sources_with_Changed_Capacity.clear();
}

// A widget not yet made (status_put_off) draws nothing: its build bar is
// drawn from the unit when made, its health bar and text from what the
// updates noted for them.
void GAME::Buildbar_Update(VARS* unit) {
  View_Service* v = view();
  // build_Progress is measured on the scale of health_MAX, which is the divisor below and so must
  // not be 0.
  if (!v || !unit || (!unit->status && !unit->status_put_off) || unit->health_MAX == 0) return;
  // Returns by itself while the widget is put off; the building's own animation below belongs to
  // the sprite and plays either way.
  Draw_Build_Bar(unit);
  if (unit->sprite_Control)
    if (View build = v->Child(unit->sprite_Control, "build_Animator"))
      v->Play(build, "Build", std::clamp(unit->build_Progress / unit->health_MAX, 0.0f, 1.0f));
}

void GAME::Draw_Build_Bar(VARS* unit) {
  View_Service* v = view();
  if (!v || !unit || !unit->status || unit->health_MAX == 0) return;
  float bar_Width = unit->visual_bar_width;
  // Progress 150 of 600 on a bar 0.8 wide gives a fill of 0.2.
  if (View fill = Status_Part(v, unit->status, "buildbar_fill"))
    v->Set_Size(fill, unit->build_Progress * bar_Width / unit->health_MAX, bar_height);
  if (View bar = Status_Part(v, unit->status, "buildbar_go")) v->Set_Active(bar, !unit->finished);
}

void GAME::Draw_Health_Bar(VARS* unit, float health, float health_MAX) {
  View_Service* v = view();
  if (!v || !unit || !unit->status || health_MAX == 0) return;
  float bar_Width = unit->visual_bar_width;
  // Negative health draws an empty bar, not a negative width.
  if (View fill = Status_Part(v, unit->status, "healthbar_fill"))
    v->Set_Size(fill, std::max(0.0f, health) * bar_Width / health_MAX, bar_height);
  // At full health the bar is hidden.
  if (View bar = Status_Part(v, unit->status, "healthbar_go"))
    v->Set_Active(bar, health < health_MAX);
}

void GAME::Draw_Health_Text(VARS* unit, float health) {
  View_Service* v = view();
  if (!v || !unit || !unit->status) return;
  if (View text = Status_Part(v, unit->status, "health"))
    v->Set_Text(text, Integer_Text(std::max(0.0f, health)));
}

void GAME::Healthbar_Update(VARS* unit) {
  View_Service* v = view();
  if (!v || !unit) return;
  // A zero maximum skips only the bar; the damage animation and the hero's display below are still
  // handled.
  if (unit->health_MAX != 0) {
    if (unit->status) {
      Draw_Health_Bar(unit, unit->health, unit->health_MAX);
    } else if (unit->status_put_off) {
      // Later updates overwrite these, so only the latest values are drawn when the widget is
      // made.
      unit->status_bar_drawn = true;
      unit->status_bar_health = unit->health;
      unit->status_bar_health_MAX = unit->health_MAX;
    }
  }
  // A finished building below half health shows its cracks until repaired.
  if (unit->object_Type == building_OT && unit->finished && unit->sprite_Control)
    if (View damage = v->Child(unit->sprite_Control, "damage_Animator"))
      v->Play(damage, unit->health < 0.5f * unit->health_MAX ? "Damaged" : "Intact");
  if (my_VARS && unit->index == my_VARS->index) Set_Health_GUI(unit);
}

void GAME::Make_Put_Off_Status(VARS* v) {
  if (!v || !v->status_put_off) return;
  // Cleared first, so a second call returns at once and does not make another widget.
  v->status_put_off = false;
  View_Service* vs = view();
  if (!vs) return;
  // Where the frame step last put it (showing it moves it there again).
  const float x = v->status_frame_x, y = v->status_frame_y;
  // Must come before the drawing below, since the Draw_ methods return while status is null.
  Make_Unit_Status(v, x, y);
  Status_Layout(v, x, y);
  if (v->status_nick_obj) vs->Set_Position(v->status_nick_obj, x, v->status_frame_nick_y, 0);
  Draw_Build_Bar(v);
  if (v->status_bar_drawn) Draw_Health_Bar(v, v->status_bar_health, v->status_bar_health_MAX);
  if (v->status_text_set) Draw_Health_Text(v, v->status_text_health);
}

void GAME::Capacitybar_Update(Source* source) {
  View_Service* v = view();
  if (!v || !source || !source->view_Object || !v->Exists(source->view_Object)) return;
  if (!source->status && source->status_put_off) {
    source->status_bar_drawn = true;
    source->status_bar_capacity = source->capacity;
    return;
  }
  Draw_Capacity_Bar(source, source->capacity);
}

void GAME::Draw_Capacity_Bar(Source* source, float capacity) {
  View_Service* v = view();
  if (!v || !source) return;
  // Half a cell, the same width Source_Status_Layout uses for the frame and background; change
  // both together.
  float bar_Width = map_cell_size * 0.5f;
  if (View fill = Status_Part(v, source->status, "healthbar_fill"))
    v->Set_Size(fill, capacity * bar_Width / full_deposit, bar_height);
}

void GAME::Make_Put_Off_Status(Source* source) {
  if (!source || !source->status_put_off) return;
  source->status_put_off = false;
  View_Service* vs = view();
  if (!vs || !source->view_Object || !vs->Exists(source->view_Object)) return;
  const float x = map_cell_size * static_cast<float>(source->mapX),
              y = map_cell_size * static_cast<float>(source->mapY);
  source->status = vs->Create("Unit_Status", source->view_Object, x, y, 0);
  if (View nick = vs->Child(source->status, "nick_obj")) vs->Set_Parent(nick, world_Canvas_Static);
  // Uses the screen size kept on the source, while Status_Align_Pos_to_Source passes screen_Width
  // and screen_Height.
  Source_Status_Layout(source, source->status_screen_w, source->status_screen_h);
  if (source->status_bar_drawn) Draw_Capacity_Bar(source, source->status_bar_capacity);
}

void GAME::Set_Health_GUI(VARS* unit) {
  View_Service* v = view();
  if (!v || !unit) return;
  if (unit->status) {
    Draw_Health_Text(unit, unit->health);
  } else if (unit->status_put_off) {
    unit->status_text_set = true;
    unit->status_text_health = unit->health;
  }
  // From here on the numbers come from my_VARS, whichever unit was passed.
  if (healthbar_GUI && my_VARS) {
    View_Position s = v->Scale(healthbar_GUI);
    // Health 57.25 of 100 scales the bar to 0.5725 and reads "57.2/100". The zero test also avoids
    // dividing by a zero maximum.
    float x = (my_VARS->health == 0 || my_VARS->health_MAX == 0)
                  ? 0
                  : std::max(0.0f, my_VARS->health / my_VARS->health_MAX);
    v->Set_Scale(healthbar_GUI, x, s.y, 1);
    if (health_amount_GUI)
      v->Set_Text(health_amount_GUI, One_Decimal_Text(std::max(0.0f, my_VARS->health)) + "/" +
                                         Number_Text(my_VARS->health_MAX));
  }
}

void GAME::Set_Food_GUI(VARS*) {
  View_Service* v = view();
  if (!v || !food_bar_GUI || !my_VARS) return;
  // Read so that the bar's height scale is kept; only x changes.
  View_Position s = v->Scale(food_bar_GUI);
  float x = (my_VARS->food == 0 || my_VARS->food_MAX == 0)
                ? 0
                : std::max(0.0f, my_VARS->food / my_VARS->food_MAX);
  v->Set_Scale(food_bar_GUI, x, s.y, 1);
  if (food_amount_GUI)
    v->Set_Text(food_amount_GUI,
                One_Decimal_Text(my_VARS->food) + "/" + Number_Text(my_VARS->food_MAX));
}

void GAME::Update_Experience_GUI() {
  View_Service* v = view();
  if (!v || !my_VARS) return;
  const VARS* me = my_VARS;
  if (next_level_exp_GUI)
    v->Set_Text(next_level_exp_GUI,
                Integer_Text(me->experience) + " / " + Integer_Text(me->next_Level_Exp));
  if (level_amount_GUI) v->Set_Text(level_amount_GUI, level_txt + " " + std::to_string(me->level));
  if (exp_bar_GUI) {
    View_Position s = v->Scale(exp_bar_GUI);
    // The bar covers the current level only: with levels at 100 and 300, experience 150 gives 50 /
    // 200 = 0.25, while the text shows "150 / 300".
    float span = me->next_Level_Exp - me->this_Level_Exp;
    float x = span == 0 ? 0 : std::max(0.0f, (me->experience - me->this_Level_Exp) / span);
    v->Set_Scale(exp_bar_GUI, x, s.y, 1);
  }
}

void GAME::Status_Nick_Update(VARS* unit) {
  View_Service* v = view();
  if (!v || !unit || !unit->status) return;
  View label = unit->status_nick_obj ? v->Child(unit->status_nick_obj, "nick")
                                     : Status_Part(v, unit->status, "nick");
  // With no "nick" child, the nick object itself takes the text.
  if (!label && unit->status_nick_obj) label = unit->status_nick_obj;
  if (label) v->Set_Text(label, unit->userid);
}

void GAME::Status_Align_Pos_to_Source(Source* source) {
  if (!view() || !source || !source->status) return;
  Source_Status_Layout(source, screen_Width, screen_Height);
  // The layout does not size the fill, so the capacity is drawn again.
  Capacitybar_Update(source);
}

// The widget laid out for a screen of w x h.
void GAME::Source_Status_Layout(Source* source, float w, float h) {
  View_Service* v = view();
  if (!v || !source || !source->status) return;
  const View s = source->status;
  const float c = map_cell_size;
  View nick_obj = Status_Part(v, s, "nick_obj");
  if (nick_obj) v->Set_Active(nick_obj, false);
  if (View b = Status_Part(v, s, "buildbar_go")) v->Set_Active(b, false);
  if (View rect = Status_Part(v, s, "rectTransform")) {
    v->Set_Local_Position(rect, w / 2, h / 2, 0);
    v->Set_Size(rect, w, h);
  }
  const float y_offset = -0.16f;
  // The half-screen shift is opposite to that of rectTransform. For h = 10, nick_obj gets y =
  // -5.16 and health_obj -4.84.
  if (nick_obj) v->Set_Local_Position(nick_obj, -w / 2, y_offset - h / 2, 0);
  if (View health_obj = Status_Part(v, s, "health_obj"))
    v->Set_Local_Position(health_obj, -w / 2, -h / 2 - y_offset, 0);
  v->Set_Position(s, c * static_cast<float>(source->mapX), c * static_cast<float>(source->mapY), 0);
  const float bar_Width = c * 0.5f;
  if (View bar = Status_Part(v, s, "healthbar_go"))
    v->Set_Local_Position(bar, -bar_Width / 2 - 0.02f, -y_offset, 0);
  // Wider than the full bar by 0.02 and taller than bar_height, which leaves a rim around the
  // fill.
  if (View bg = Status_Part(v, s, "healthbar_bg")) v->Set_Size(bg, bar_Width + 0.02f, 0.08f);
  if (View fill = Status_Part(v, s, "healthbar_fill"))
    v->Set_Color(fill, Color{0.8f, 0.9f, 0.09f, 1});
  // Works out at y = 0.09, which is 0.07 below the health bar's 0.16.
  if (View bar = Status_Part(v, s, "buildbar_go"))
    v->Set_Local_Position(bar, -bar_Width / 2 - 0.02f, -0.05f - y_offset - 0.02f, 0);
  if (View bg = Status_Part(v, s, "buildbar_bg")) v->Set_Size(bg, bar_Width + 0.02f, 0.08f);
}
