// Vision: what each unit and finished turret sees this tick, the enemies
// among it, what lies within build-and-repair reach, and the deposits a hero
// sees; the local hero's view also decides what the screen shows.
#include <algorithm>

#include "core/game.h"
#include "simulation/grid_sweep.h"

namespace {
constexpr uint32_t has_units = 1, has_building = 2, has_floor = 4, has_source = 8;
}

uint32_t GAME::Next_Vision_Epoch() {
  const size_t cells = static_cast<size_t>(std::max(map_Width, 0)) * static_cast<size_t>(std::max(map_Height, 0));
  if (vision_cell_cache.size() != cells || vision_epoch >= (1u << 27)) {
    vision_cell_cache.assign(cells, 0);
    vision_epoch = 0;
  }
  return ++vision_epoch;
}

void GAME::VISION() {
  Next_Vision_Epoch();
  vision_pass_open = true;
  const int n = static_cast<int>(vision_able_objects.size());
  if (map_Width <= 0 || map_Height <= 0 || n < 64) {
    for (int i = n - 1; i >= 0; --i) Write_Objects_in_Vision(vision_able_objects[i]);
    vision_pass_open = false;
    return;
  }
  // Each observer's lists depend only on the grid and on itself, so the
  // observers may be taken in any order; taking neighbours together keeps
  // the cells they sweep in cache. Blocks of 16 x 16 cells, column-major
  // like the grid, each block's observers from the last to the first.
  const int bw = (map_Width + 15) / 16, bh = (map_Height + 15) / 16;
  vision_block_of.resize(static_cast<size_t>(n));
  vision_block_start.assign(static_cast<size_t>(bw) * bh + 1, 0);
  for (int i = 0; i < n; ++i) {
    const Physics_Object* b = vision_able_objects[i];
    int block = 0;
    if (b) {
      const int cx = Clamp_Cell(Cell_of(b->x, map_cell_size), map_Width);
      const int cy = Clamp_Cell(Cell_of(b->y, map_cell_size), map_Height);
      block = (cx / 16) * bh + cy / 16;
    }
    vision_block_of[i] = block;
    ++vision_block_start[block + 1];
  }
  for (size_t c = 1; c < vision_block_start.size(); ++c) vision_block_start[c] += vision_block_start[c - 1];
  vision_order.resize(static_cast<size_t>(n));
  for (int i = n - 1; i >= 0; --i) vision_order[vision_block_start[vision_block_of[i]]++] = i;
  for (int i : vision_order) Write_Objects_in_Vision(vision_able_objects[i]);
  vision_pass_open = false;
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
  // Called on its own, the observer cannot share another's reading.
  const uint32_t epoch = vision_pass_open ? vision_epoch : Next_Vision_Epoch();
  Cell_Rect r = Circle_Cell_Rect(x, y, v, map_cell_size, map_Width, map_Height);
  for (int cx = r.left; cx <= r.right; ++cx) {
    uint32_t* column = vision_cell_cache.data() + static_cast<size_t>(cx) * map_Height;
    for (int cy = r.bottom; cy <= r.top; ++cy) {
      uint32_t flags;
      if ((column[cy] >> 4) == epoch) {
        flags = column[cy] & 15u;
      } else {
        const MapCell& c = map(cx, cy);
        flags = (c.units.empty() ? 0 : has_units) | (c.building ? has_building : 0) |
                (c.floor ? has_floor : 0) | (c.source ? has_source : 0);
        column[cy] = epoch << 4 | flags;
      }
      if (!flags) continue;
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
