// Holes and night attacks: the 2, 3, 5 and 10 s wave timers that decide
// which aliens come for each hero, the search for a free cell near the
// target, opening holes and letting the aliens out.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/game.h"

namespace {

// The alien types one wave timer sends at a hero standing d2 (squared) from
// the centre of the open world. A band [lo, hi) holds when lo <= d2 < hi.
bool In_Band(float d2, float lo, float hi) { return lo <= d2 && d2 < hi; }

// On the missions a wave timer sends, for each hero, every alien type whose
// day has come, in the ladder's order.
struct Rung {
  // First value of days on which this type is sent; it keeps coming on later days.
  uint32_t day;
  int type;
};

// Every rung reached spawns, not just the highest. On day 6 the five-second ladder makes five
// calls: slug_1, slug_2, raptor_1, slug_3 and raptor_2.
template <size_t N, class Spawn>
void Climb(const Rung (&ladder)[N], uint32_t days, Spawn spawn) {
  for (const Rung& r : ladder)
    if (days >= r.day) spawn(r.type);
}

}  // namespace

// Serves only map codes 0 and 1, where the type depends on distance alone and not on the day. Dead
// heroes are skipped here, a test the longer timers do not make.
void GAME::Timer_2s() {
  if (!i_am_BRUMSERVER || game_is_loading || !night_Attack) return;
  if (map_Code != 0 && map_Code != 1) return;
  for (size_t i = 0; i < players_DATA.size(); ++i) {
    VARS* p = players_DATA[i];
    if (!p || p->dead || !p->physics_Object) continue;
    float x = p->physics_Object->x, y = p->physics_Object->y;
    dist_from_map_center_sqr = Dist_From_Map_Center(p);
    float d2 = dist_from_map_center_sqr;
    int type = 0;
    if (In_Band(d2, ring0, ring2))
      type = slug_1;
    else if (In_Band(d2, ring2, ring3))
      type = slug_2;
    else if (In_Band(d2, ring3, ring4))
      type = slug_3;
    else if (In_Band(d2, ring4, ring5))
      type = slug_3;  // not slug_4
    else if (d2 > ring5)
      type = slug_5;
    // Type 0 stands for no alien, here and in Spawn_Hole.
    if (type) Choose_Target_to_Spawn_Hole(x, y, type);
  }
}

void GAME::Timer_3s() {
  if (!i_am_BRUMSERVER || game_is_loading || !night_Attack) return;
  static constexpr Rung mission_ladder[] = {{2, slug_1}, {5, slug_2}, {8, slug_3}, {10, slug_4}};
  for (size_t i = 0; i < players_DATA.size(); ++i) {
    VARS* p = players_DATA[i];
    // A fallen hero draws no waves, as in the 2 s timer: the aliens that
    // killed him would otherwise pile up until he comes back.
    if (!p || p->dead || !p->physics_Object) continue;
    float x = p->physics_Object->x, y = p->physics_Object->y;
    auto spawn = [&](int type) { Choose_Target_to_Spawn_Hole(x, y, type); };
    if (map_Code == 0 || map_Code == 1) {
      dist_from_map_center_sqr = Dist_From_Map_Center(p);
      if (In_Band(dist_from_map_center_sqr, ring2, ring3))
        Choose_Target_to_Spawn_Hole(x, y, slug_3);
    } else if (map_Code >= 2 && map_Code <= 5) {
      Climb(mission_ladder, days, spawn);
    }
  }
}

void GAME::Timer_5s() {
  if (!i_am_BRUMSERVER || game_is_loading) return;
  Health_Regeneration_5s();
  if (!night_Attack) return;
  static constexpr Rung mission_ladder[] = {{0, slug_1},      {3, slug_2},      {4, raptor_1},
                                            {5, slug_3},      {6, raptor_2},    {7, slug_4},
                                            {8, raptor_3},    {9, arachnid_1},  {10, raptor_4},
                                            {12, arachnid_2}, {15, arachnid_3}, {15, corrosid_1}};
  for (size_t i = 0; i < players_DATA.size(); ++i) {
    VARS* p = players_DATA[i];
    // A fallen hero draws no waves, as in the 2 s timer: the aliens that
    // killed him would otherwise pile up until he comes back.
    if (!p || p->dead || !p->physics_Object) continue;
    float x = p->physics_Object->x, y = p->physics_Object->y;
    auto spawn = [&](int type) { Choose_Target_to_Spawn_Hole(x, y, type); };
    if (map_Code == 0 || map_Code == 1) {
      dist_from_map_center_sqr = Dist_From_Map_Center(p);
      float d2 = dist_from_map_center_sqr;
      int type = 0;
      if (In_Band(d2, ring1, ring2))
        type = raptor_1;
      else if (In_Band(d2, ring2, ring4))
        type = raptor_2;
      else if (In_Band(d2, ring4, ring5))
        type = raptor_3;
      else if (d2 > ring5)
        type = raptor_4;
      if (type) Choose_Target_to_Spawn_Hole(x, y, type);
    } else if (map_Code >= 2 && map_Code <= 5) {
      Climb(mission_ladder, days, spawn);
    }
  }
}

void GAME::Night_Attack_10s() {
  if (!i_am_BRUMSERVER || game_is_loading || !night_Attack) return;
  static constexpr Rung map2_ladder[] = {{2, slug_1},     {3, raptor_1}, {4, raptor_2},
                                         {5, arachnid_1}, {6, slug_3},   {7, raptor_3},
                                         {8, slug_4},     {9, slug_5},   {10, raptor_4}};
  static constexpr Rung map3to5_ladder[] = {
      {1, slug_2},      {2, raptor_1},    {3, raptor_2},   {4, slug_3},   {5, arachnid_1},
      {6, raptor_3},    {7, slug_4},      {8, slug_5},     {9, raptor_4}, {10, arachnid_2},
      {10, corrosid_1}, {12, arachnid_3}, {13, corrosid_1}};
  for (size_t i = 0; i < players_DATA.size(); ++i) {
    VARS* p = players_DATA[i];
    // A fallen hero draws no waves, as in the 2 s timer: the aliens that
    // killed him would otherwise pile up until he comes back.
    if (!p || p->dead || !p->physics_Object) continue;
    float x = p->physics_Object->x, y = p->physics_Object->y;
    auto spawn = [&](int type) { Choose_Target_to_Spawn_Hole(x, y, type); };
    if (map_Code == 0 || map_Code == 1) {
      dist_from_map_center_sqr = Dist_From_Map_Center(p);
      float d2 = dist_from_map_center_sqr;
      int type = 0;
      if (In_Band(d2, ring2, ring3))
        type = arachnid_1;
      else if (In_Band(d2, ring3, ring4))
        type = arachnid_2;
      else if (d2 >= ring5)
        type = arachnid_3;
      if (type) Choose_Target_to_Spawn_Hole(x, y, type);
    } else if (map_Code == 2) {
      Climb(map2_ladder, days, spawn);
    } else if (map_Code >= 3 && map_Code <= 5) {
      Climb(map3to5_ladder, days, spawn);
    }
  }
}

size_t GAME::Alien_Cap() const {
  // Sized to the map: a few hundred on the small missions, a thousand on the
  // open world, so a long game keeps flat memory and time.
  size_t cells = static_cast<size_t>(map_Width) * static_cast<size_t>(map_Height);
  return std::clamp<size_t>(cells / 20, 200, 1000);
}

size_t GAME::Aliens_Alive_And_Coming() const {
  size_t n = 0;
  for (const VARS* m : mobs_DATA)
    if (m && !m->dead && m->team == aliens_Team) ++n;
  for (const Hole* h : holes_DATA)
    if (h) n += h->units_to_Spawn.size();
  return n;
}

void GAME::Choose_Target_to_Spawn_Hole(float x, float y, int type) {
  // While the map holds as many aliens as it may, the wave is skipped.
  if (Aliens_Alive_And_Coming() >= Alien_Cap()) return;
  Random_Source* rnd = services.random;
  int roll = rnd ? rnd->Range(0, 101) : 0;
  if (roll >= 70) {
    VARS_List shafts;
    for (VARS* s : shafts_DATA)
      if (s && s->team != aliens_Team && s->physics_Object) shafts.push_back(s);
    if (!shafts.empty()) {
      int count = static_cast<int>(shafts.size());
      int pick = (rnd ? rnd->Range(0, 10 * count) : 0) / 10;
      pick = std::min(pick, count - 1);
      x = shafts[pick]->physics_Object->x;
      y = shafts[pick]->physics_Object->y;
    }
  }
  Locate_Spawn_Holes(x, y, type);
}

// Searches square rings outward from the target's cell. Check_Map_Cell sorts the cells into the
// analyze lists, which are shared members and so must be emptied first; the hole goes to a random
// one of the free cells.
void GAME::Locate_Spawn_Holes(float x, float y, int type) {
  analyze_free_cells_x.clear();
  analyze_free_cells_y.clear();
  analyze_busy_cells_x.clear();
  analyze_busy_cells_y.clear();
  analyze_holes_cells_x.clear();
  analyze_holes_cells_y.clear();
  float fx = x / map_cell_size, fy = y / map_cell_size;
  // Written as a negated test so that NaN is refused too; the bound keeps the casts to int below
  // within range.
  if (!(std::fabs(fx) < 1e6f && std::fabs(fy) < 1e6f)) return;  // no cell near such a point
  int cx = static_cast<int>(fx), cy = static_cast<int>(fy);
  // The far edges of the field, in cells.
  float top_limit = 2 * map_center_Y / map_cell_size;
  float right_limit = 2 * map_center_X / map_cell_size;

  bool stopped = false;
  int rings_after_found = -1;
  for (int r = 0; r < 200; ++r) {
    if (r == 0) {
      Check_Map_Cell(cx, cy);
    } else {
      // Each cell of a ring is visited once. Around (10, 10) with r = 1, the rows y = 11 and y = 9
      // take three cells each and the columns one each, eight in all. A side beyond the field is
      // skipped whole, but rows are not cut at their ends, so Check_Map_Cell can be handed a
      // column off the map.
      int top = cy + r, bottom = cy - r, left = cx - r, right = cx + r;
      // Rows hold the ring's corners; the columns hold the cells between.
      if (static_cast<float>(top) > top_limit) {
        Log("выход за пределы игрового поля! " + std::to_string(top));
      } else {
        for (int ix = left; ix <= right; ++ix) Check_Map_Cell(ix, top);
      }
      if (static_cast<float>(right) <= right_limit)
        for (int iy = bottom + 1; iy <= top - 1; ++iy) Check_Map_Cell(right, iy);
      if (bottom >= 0)
        for (int ix = left; ix <= right; ++ix) Check_Map_Cell(ix, bottom);
      if (left >= 0)
        for (int iy = bottom + 1; iy <= top - 1; ++iy) Check_Map_Cell(left, iy);
    }
    // Two more rings are searched after the first with a free cell, to widen the choice. If ring 3
    // has the first, the counter is 0 there, 1 after ring 4 and 2 after ring 5, where the search
    // stops.
    if (rings_after_found >= 0) {
      ++rings_after_found;
    } else if (!analyze_free_cells_x.empty()) {
      rings_after_found = 0;
    }
    if (rings_after_found == 2) {
      stopped = true;
      break;
    }
  }
  // Running out of rings opens no hole, even if a free cell turned up in the last two.
  if (!stopped || analyze_free_cells_x.empty()) return;
  int count = static_cast<int>(analyze_free_cells_x.size());
  int pick = services.random ? services.random->Range(0, count) : 0;
  pick = std::clamp(pick, 0, count - 1);
  Spawn_Hole(analyze_free_cells_x[pick], analyze_free_cells_y[pick], type);
}

void GAME::Spawn_Hole(int x, int y, int type) {
  if (!In_Map(x, y)) return;
  if (Hole* open = Hole_At(x, y)) {
    if (type != 0) open->units_to_Spawn.push_back(type);
    return;
  }
  Hole* h = New_Hole();
  h->timer = 0;
  h->x = map_cell_size * static_cast<float>(x);
  h->y = map_cell_size * static_cast<float>(y);
  h->map_X = {x};
  h->map_Y = {y};
  Set_Hole_At(x, y, h);
  holes_DATA.push_back(h);
  Game_Event e{Game_Event_Kind::Hole_Open};
  e.type = type;
  e.x = h->x;
  e.y = h->y;
  e.hole = h;
  Report(e);
  if (type != 0) h->units_to_Spawn.push_back(type);
}

void GAME::Remove_Hole(int index) {
  if (index < 0 || index >= static_cast<int>(holes_DATA.size())) return;
  Hole* h = holes_DATA[index];
  if (h && !h->map_X.empty() && !h->map_Y.empty() && In_Map(h->map_X[0], h->map_Y[0]))
    Set_Hole_At(h->map_X[0], h->map_Y[0], nullptr);
  holes_DATA.erase(holes_DATA.begin() + index);
}

void GAME::Report_Hole_Close(Hole* hole) {
  if (!hole) return;
  Game_Event e{Game_Event_Kind::Hole_Close};
  e.x = hole->x;
  e.y = hole->y;
  e.hole = hole;
  Report(e);
}

void GAME::Spawn_MOB(int type, uint32_t id, float x, float y, bool force_use_index) {
  Create_Unit(type, id, force_use_index);
  Physics_Object* body = created_object;
  if (!body || !body->vars) return;
  VARS* mob = body->vars;
  body->x = x;
  body->y = y;
  // It climbs out here: there is no earlier position to draw it coming from.
  body->x_temp = x;
  body->y_temp = y;
  mobs_DATA.push_back(mob);
  mobs_id_DATA.push_back(mob->index);
  if (mob->team == humans_Team) ground_Units_DATA_1.push_back(body);
  if (mob->team == aliens_Team) ground_Units_DATA_2.push_back(body);
  if (mob->attack_Type == melee_AT) {
    melee_AI.push_back(body);
    melee_AI_id.push_back(mob->index);
  } else if (mob->attack_Type == range_AT) {
    range_AI.push_back(body);
    range_AI_id.push_back(mob->index);
  }
  Melee_AI_Search_Chasing_Target(body);
  Report(Event_About(Game_Event_Kind::Spawn, mob));
  created_object = body;
}
