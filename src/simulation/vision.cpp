// Vision: what each unit and finished turret sees this tick, the enemies
// among it, what lies within build-and-repair reach, and the deposits a hero
// sees; the local hero's view also decides what the screen shows.
#include <algorithm>

#include "core/game.h"
#include "simulation/grid_sweep.h"

void GAME::VISION() {
  for (int i = static_cast<int>(vision_able_objects.size()) - 1; i >= 0; --i)
    Write_Objects_in_Vision(vision_able_objects[i]);
}

void GAME::Write_Objects_in_Vision(Physics_Object* unit) {
  if (!unit || !unit->vars) return;
  VARS& o = *unit->vars;
  o.objects_in_Vision.clear();
  o.enemies_in_Vision.clear();
  o.objects_in_Build_Repair_Range.clear();
  o.sources_in_Vision.clear();

  const float x = unit->x, y = unit->y, v = o.vision;
  const bool exploding = !o.attack_items.empty() && o.attack_items[0] && o.attack_items[0]->item &&
                         o.attack_items[0]->item->type == kamikaze_I;

  // Marks stand for "already in objects_in_Vision" (vision_mark) and "left
  // sight in the range test" (vision_out_mark) for this pass only.
  const uint64_t stamp = Next_Query_Stamp();
  auto list_static = [&](VARS* b) {
    if (!b || b->vision_mark == stamp) return;
    b->vision_mark = stamp;
    o.objects_in_Vision.push_back(b);
    if (b->team != o.team) o.enemies_in_Vision.push_back(b);
  };
  Cell_Rect r = Circle_Cell_Rect(x, y, v, map_cell_size, map_Width, map_Height);
  for (int cx = r.left; cx <= r.right; ++cx) {
    for (int cy = r.bottom; cy <= r.top; ++cy) {
      MapCell& cell = map(cx, cy);
      for (int i = static_cast<int>(cell.units.size()) - 1; i >= 0; --i) {
        VARS* u = cell.units[i];
        if (!u || u->vision_mark == stamp) continue;
        u->vision_mark = stamp;
        o.objects_in_Vision.push_back(u);
      }
      // An exploding alien ignores walls and floors: it runs at what it can
      // blow up.
      if (cell.building && !(exploding && cell.building->basic_Type == wall_BT)) list_static(cell.building);
      if (!exploding) list_static(cell.floor);
      if (o.player_Control && cell.source) {
        Source* s = cell.source;
        // A deposit is met once, in its own cell; only a deposit filed under
        // another cell needs the scan.
        bool listed = (s->mapX != cx || s->mapY != cy) &&
                      std::find(o.sources_in_Vision.begin(), o.sources_in_Vision.end(), s) !=
                          o.sources_in_Vision.end();
        if (!listed) o.sources_in_Vision.push_back(s);
      }
    }
  }

  // Range test, from the last listed to the first. What leaves sight is
  // taken out of objects_in_Vision and its one entry from the sweep out of
  // enemies_in_Vision; both lists are compacted afterwards, which keeps the
  // survivors in the order the removals would leave.
  const float br = o.build_repair_Radius;
  bool any_out = false;
  for (int i = static_cast<int>(o.objects_in_Vision.size()) - 1; i >= 0; --i) {
    VARS* t = o.objects_in_Vision[i];
    const Physics_Object* tb = t->physics_Object;
    if (!tb) continue;
    const float tx = tb->x, ty = tb->y, tr = tb->radius;
    if (tb->rigid_body_form == circle) {
      const float dx = x - tx, dy = y - ty;
      const float d_sqr = dx * dx + dy * dy;
      if (d_sqr <= (v + tr) * (v + tr)) {
        if (t->team != o.team) o.enemies_in_Vision.push_back(t);
        if (d_sqr <= (br + tr) * (br + tr)) o.objects_in_Build_Repair_Range.push_back(t);
      } else {
        t->vision_out_mark = stamp;
        any_out = true;
      }
    } else if (tb->rigid_body_form == square) {
      const float dx = x - tx, dy = y - ty;
      const float corners[4][2] = {{dx - tr, dy - tr}, {dx + tr, dy + tr}, {dx - tr, dy + tr}, {dx + tr, dy - tr}};
      auto any_within = [&](float reach) {
        const float reach_sqr = reach * reach;
        for (const auto& c : corners)
          if (c[0] * c[0] + c[1] * c[1] <= reach_sqr) return true;
        return false;
      };
      if (any_within(v)) {
        if (t->team == o.team) {
          if (any_within(br)) o.objects_in_Build_Repair_Range.push_back(t);
        } else {
          o.enemies_in_Vision.push_back(t);
        }
      } else {
        t->vision_out_mark = stamp;
        any_out = true;
      }
    }
  }
  if (any_out) {
    auto gone = [stamp](VARS* t) { return t->vision_out_mark == stamp; };
    std::erase_if(o.objects_in_Vision, gone);
    // Entries added during the range test are all in sight, so only the
    // sweep's entries can go.
    std::erase_if(o.enemies_in_Vision, gone);
  }

  if (!my_VARS || o.index != my_VARS->index) return;
  const uint64_t seen = Next_Query_Stamp();
  for (VARS* t : o.objects_in_Vision_temp)
    if (t) t->vision_seen_mark = seen;
  for (VARS* t : o.objects_in_Vision)
    if (t->vision_seen_mark != seen) Enable_Animator_n_Sprite(t);
  std::vector<Source*> before(o.sources_in_Vision_temp);
  std::sort(before.begin(), before.end());
  for (Source* s : o.sources_in_Vision)
    if (!std::binary_search(before.begin(), before.end(), s)) Enable_Animator_n_Sprite(s);
}
