// Vision: what each unit and finished turret sees this tick, the enemies
// among it, what lies within build-and-repair reach, and the deposits a hero
// sees; the local hero's view also decides what the screen shows.
#include <algorithm>
#include <bit>

#include "core/game.h"
#include "simulation/grid_sweep.h"

namespace {
// Bit count without relying on the POPCNT instruction (the build targets
// the baseline instruction set, where std::popcount is a library call).
inline uint32_t Bits_Set(uint64_t v) {
  v = v - ((v >> 1) & 0x5555555555555555ULL);
  v = (v & 0x3333333333333333ULL) + ((v >> 2) & 0x3333333333333333ULL);
  v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
  return static_cast<uint32_t>((v * 0x0101010101010101ULL) >> 56);
}
}  // namespace

void GAME::Vision_Take_Grid_Picture() {
  vision_pass_stamp = Next_Query_Stamp();
  vision_cells.clear();
  vision_cell_units.clear();
  vision_slots.clear();
  const int w = std::max(map_Width, 0), h = std::max(map_Height, 0);
  const size_t words = (static_cast<size_t>(h) + 63) / 64;
  vision_bits.assign(static_cast<size_t>(w) * words, 0);
  if (w == 0 || h == 0) {
    vision_slot_mark.clear();
    return;
  }
  const uint64_t pass = vision_pass_stamp;
  auto slot_of = [&](VARS* t) -> int32_t {
    if (!t) return -1;
    if (t->vision_slot_pass == pass) return t->vision_slot;
    Vision_Slot s{};
    s.vars = t;
    s.team = t->team;
    s.basic_type = t->basic_Type;
    if (const Physics_Object* b = t->physics_Object) {
      s.has_body = true;
      s.x = b->x;
      s.y = b->y;
      s.radius = b->radius;
      s.form = b->rigid_body_form;
    }
    t->vision_slot_pass = pass;
    t->vision_slot = static_cast<int32_t>(vision_slots.size());
    vision_slots.push_back(s);
    return t->vision_slot;
  };
  // The cells worth reading: those given units by this tick's rebuild, those
  // the buildings and floors stand on, and the deposits' cells. Each is read
  // whole, so what it holds is exactly what the grid holds.
  auto take = [&](int cx, int cy) {
    if (!In_Map(cx, cy)) return;
    vision_bits[static_cast<size_t>(cx) * words + (static_cast<unsigned>(cy) >> 6)] |= uint64_t{1}
                                                                                       << (cy & 63);
  };
  const size_t changed = std::min(changed_units_cells_x.size(), changed_units_cells_y.size());
  for (size_t i = 0; i < changed; ++i) take(changed_units_cells_x[i], changed_units_cells_y[i]);
  for (const VARS* b : buildings_DATA) {
    if (!b) continue;
    const size_t n = std::min(b->object_on_Map_X.size(), b->object_on_Map_Y.size());
    for (size_t k = 0; k < n; ++k) take(b->object_on_Map_X[k], b->object_on_Map_Y[k]);
  }
  for (const Source* s : sources_DATA)
    if (s) take(s->mapX, s->mapY);
  // The units' slots first, from the ground list, fetching records a few
  // bodies ahead: the cells then find their units' slots in cache.
  const size_t ground = all_ground_Units_DATA.size();
  for (size_t i = 0; i < ground; ++i) {
    if (i + 8 < ground) {
      const Physics_Object* ahead = all_ground_Units_DATA[i + 8];
      __builtin_prefetch(ahead);
      if (i + 16 < ground) __builtin_prefetch(all_ground_Units_DATA[i + 16]);
      if (ahead->vars) {
        __builtin_prefetch(&ahead->vars->vision_slot_pass, 1);
        __builtin_prefetch(&ahead->vars->team);
      }
    }
    if (const Physics_Object* b = all_ground_Units_DATA[i]) slot_of(b->vars);
  }
  // The cells' records in sweep order (column by column, bottom to top), so
  // a cell's record is found by counting the bits before it, and observers
  // read the records in the order they lie.
  vision_word_base.resize(vision_bits.size());
  uint32_t count = 0;
  for (size_t i = 0; i < vision_bits.size(); ++i) {
    vision_word_base[i] = count;
    count += Bits_Set(vision_bits[i]);
  }
  vision_cells.resize(count);
  vision_cell_index.resize(count);
  uint32_t rank = 0;
  for (size_t i = 0; i < vision_bits.size(); ++i) {
    uint64_t bits = vision_bits[i];
    const size_t cx = i / words, y0 = (i % words) * 64;
    for (; bits; bits &= bits - 1) vision_cell_index[rank++] = cx * h + y0 + std::countr_zero(bits);
  }
  for (rank = 0; rank < count; ++rank) {
    // The grid's cells are large and scattered: ask for them a little ahead.
    if (rank + 8 < count) __builtin_prefetch(&map_cells[vision_cell_index[rank + 8]]);
    if (rank + 4 < count) {
      const MapCell& ahead = map_cells[vision_cell_index[rank + 4]];
      if (!ahead.units.empty()) __builtin_prefetch(ahead.units.data());
    }
    {
      const MapCell& cell = map_cells[vision_cell_index[rank]];
      Vision_Cell& c = vision_cells[rank];
      c.units_begin = static_cast<uint32_t>(vision_cell_units.size());
      for (int k = static_cast<int>(cell.units.size()) - 1; k >= 0; --k)
        if (cell.units[k])
          vision_cell_units.push_back(static_cast<uint32_t>(slot_of(cell.units[k])));
      c.units_end = static_cast<uint32_t>(vision_cell_units.size());
      c.building = slot_of(cell.building);
      c.floor = slot_of(cell.floor);
      c.source = cell.source;
    }
  }
  // A unit's first meeting in an observer's sweep is the lowest-left cell of
  // where its cells and the sight rectangle overlap. When every unit is
  // listed on a full rectangle of cells, that is its own lowest-left cell
  // unless this lies left of or below the sight rectangle, which only the
  // rectangle's left column and bottom row can show. Inner cells then need
  // only the units they hold first, and no "already listed?" test.
  vision_cell_own.clear();
  vision_boxes.assign(vision_slots.size(),
                      Vision_Box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN, 0, -1});
  vision_own_lists = true;
  const size_t hh = static_cast<size_t>(h);
  for (rank = 0; rank < count && vision_own_lists; ++rank) {
    const Vision_Cell& c = vision_cells[rank];
    const int32_t cx = static_cast<int32_t>(vision_cell_index[rank] / hh);
    const int32_t cy = static_cast<int32_t>(vision_cell_index[rank] % hh);
    for (uint32_t k = c.units_begin; k < c.units_end; ++k) {
      Vision_Box& b = vision_boxes[vision_cell_units[k]];
      if (b.last_rank == static_cast<int32_t>(rank)) {
        vision_own_lists = false;  // listed twice in one cell
        break;
      }
      b.last_rank = static_cast<int32_t>(rank);
      b.left = std::min(b.left, cx);
      b.right = std::max(b.right, cx);
      b.bottom = std::min(b.bottom, cy);
      b.top = std::max(b.top, cy);
      ++b.cells;
    }
  }
  for (const Vision_Box& b : vision_boxes) {
    if (!vision_own_lists) break;
    if (b.cells && static_cast<int64_t>(b.right - b.left + 1) * (b.top - b.bottom + 1) != b.cells)
      vision_own_lists = false;
  }
  if (vision_own_lists) {
    for (rank = 0; rank < count; ++rank) {
      Vision_Cell& c = vision_cells[rank];
      const int32_t cx = static_cast<int32_t>(vision_cell_index[rank] / hh);
      const int32_t cy = static_cast<int32_t>(vision_cell_index[rank] % hh);
      c.own_begin = static_cast<uint32_t>(vision_cell_own.size());
      for (uint32_t k = c.units_begin; k < c.units_end; ++k) {
        const uint32_t s = vision_cell_units[k];
        if (vision_boxes[s].left == cx && vision_boxes[s].bottom == cy)
          vision_cell_own.push_back(s);
      }
      c.own_end = static_cast<uint32_t>(vision_cell_own.size());
    }
  }
  vision_slot_mark.assign(vision_slots.size(), 0);
  vision_observer_stamp = 0;
}

void GAME::VISION() {
  Vision_Take_Grid_Picture();
  vision_pass_open = true;
  for (int i = static_cast<int>(vision_able_objects.size()) - 1; i >= 0; --i)
    Write_Objects_in_Vision(vision_able_objects[i]);
  vision_pass_open = false;
}

void GAME::Write_Objects_in_Vision(Physics_Object* unit) {
  if (!unit || !unit->vars) return;
  // Called on its own, the observer needs a picture of the grid as it is.
  if (!vision_pass_open) Vision_Take_Grid_Picture();
  VARS& o = *unit->vars;
  o.objects_in_Vision.clear();
  o.enemies_in_Vision.clear();
  o.objects_in_Build_Repair_Range.clear();
  o.sources_in_Vision.clear();

  const float x = unit->x, y = unit->y, v = o.vision;
  const bool exploding = !o.attack_items.empty() && o.attack_items[0] && o.attack_items[0]->item &&
                         o.attack_items[0]->item->type == kamikaze_I;

  // A slot marked `listed` is in objects_in_Vision; `gone` left sight in the
  // range test.
  vision_observer_stamp += 2;
  const uint32_t listed = vision_observer_stamp, gone = listed + 1;
  uint32_t* mark = vision_slot_mark.data();
  const Vision_Slot* slots = vision_slots.data();
  std::vector<uint32_t>& seen = vision_listed;         // objects_in_Vision, as slots
  std::vector<uint32_t>& sweep_enemies = vision_gone;  // the sweep's enemies, as slots
  size_t n_seen = 0;
  // Room for `extra` more entries; the list is written through raw indices
  // so the "already listed?" test needs no branch.
  auto room = [&](size_t extra) {
    if (seen.size() < n_seen + extra) seen.resize((n_seen + extra) * 2 + 64);
  };
  sweep_enemies.clear();
  auto list_static = [&](int32_t s) {
    if (mark[s] == listed) return;
    mark[s] = listed;
    room(1);
    seen[n_seen++] = static_cast<uint32_t>(s);
    if (slots[s].team != o.team) sweep_enemies.push_back(static_cast<uint32_t>(s));
  };
  const Cell_Rect r = Circle_Cell_Rect(x, y, v, map_cell_size, map_Width, map_Height);
  const size_t words = (static_cast<size_t>(std::max(map_Height, 0)) + 63) / 64;
  for (int cx = r.left; cx <= r.right; ++cx) {
    const uint64_t* column = vision_bits.data() + static_cast<size_t>(cx) * words;
    const int w0 = r.bottom >> 6, w1 = r.top >> 6;
    const uint32_t* column_base = vision_word_base.data() + static_cast<size_t>(cx) * words;
    for (int wi = w0; wi <= w1; ++wi) {
      const uint64_t all = column[wi];
      uint64_t bits = all;
      if (wi == w0) bits &= ~uint64_t{0} << (r.bottom & 63);
      if (wi == w1) bits &= ~uint64_t{0} >> (63 - (r.top & 63));
      if (!bits) continue;
      // The cells kept are consecutive among the word's cells.
      uint32_t rank = column_base[wi] + Bits_Set(all & (bits ^ (bits - 1)) >> 1);
      for (; bits; bits &= bits - 1, ++rank) {
        const int cy = wi * 64 + std::countr_zero(bits);
        const Vision_Cell& cell = vision_cells[rank];
        if (vision_own_lists && cx != r.left && cy != r.bottom) {
          room(cell.own_end - cell.own_begin);
          uint32_t* out = seen.data();
          for (uint32_t k = cell.own_begin; k < cell.own_end; ++k) {
            const uint32_t s = vision_cell_own[k];
            out[n_seen++] = s;
            mark[s] = listed;
          }
        } else {
          room(cell.units_end - cell.units_begin);
          uint32_t* out = seen.data();
          for (uint32_t k = cell.units_begin; k < cell.units_end; ++k) {
            const uint32_t s = vision_cell_units[k];
            out[n_seen] = s;
            n_seen += mark[s] != listed;
            mark[s] = listed;
          }
        }
        // An exploding alien ignores walls and floors: it runs at what it
        // can blow up.
        if (cell.building >= 0 && !(exploding && slots[cell.building].basic_type == wall_BT))
          list_static(cell.building);
        if (!exploding && cell.floor >= 0) list_static(cell.floor);
        if (o.player_Control && cell.source) {
          Source* s = cell.source;
          // A deposit is met once, in its own cell; only a deposit filed
          // under another cell needs the scan.
          bool already = (s->mapX != cx || s->mapY != cy) &&
                         std::find(o.sources_in_Vision.begin(), o.sources_in_Vision.end(), s) !=
                             o.sources_in_Vision.end();
          if (!already) o.sources_in_Vision.push_back(s);
        }
      }
    }
  }
  for (uint32_t s : sweep_enemies) o.enemies_in_Vision.push_back(slots[s].vars);

  // Range test, from the last listed to the first. What leaves sight goes
  // from objects_in_Vision and its one entry from the sweep out of
  // enemies_in_Vision; both are compacted afterwards, which keeps the
  // survivors in the order the removals would leave.
  const float br = o.build_repair_Radius;
  bool any_out = false;
  for (int i = static_cast<int>(n_seen) - 1; i >= 0; --i) {
    const uint32_t s = seen[i];
    const Vision_Slot& t = slots[s];
    if (!t.has_body) continue;
    const float tx = t.x, ty = t.y, tr = t.radius;
    if (t.form == circle) {
      const float dx = x - tx, dy = y - ty;
      const float d_sqr = dx * dx + dy * dy;
      if (d_sqr <= (v + tr) * (v + tr)) {
        if (t.team != o.team) o.enemies_in_Vision.push_back(t.vars);
        if (d_sqr <= (br + tr) * (br + tr)) o.objects_in_Build_Repair_Range.push_back(t.vars);
      } else {
        mark[s] = gone;
        any_out = true;
      }
    } else if (t.form == square) {
      const float dx = x - tx, dy = y - ty;
      const float corners[4][2] = {
          {dx - tr, dy - tr}, {dx + tr, dy + tr}, {dx - tr, dy + tr}, {dx + tr, dy - tr}};
      auto any_within = [&](float reach) {
        const float reach_sqr = reach * reach;
        for (const auto& c : corners)
          if (c[0] * c[0] + c[1] * c[1] <= reach_sqr) return true;
        return false;
      };
      if (any_within(v)) {
        if (t.team == o.team) {
          if (any_within(br)) o.objects_in_Build_Repair_Range.push_back(t.vars);
        } else {
          o.enemies_in_Vision.push_back(t.vars);
        }
      } else {
        mark[s] = gone;
        any_out = true;
      }
    }
  }
  o.objects_in_Vision.reserve(n_seen);
  if (any_out) {
    for (size_t k = 0; k < n_seen; ++k)
      if (mark[seen[k]] != gone) o.objects_in_Vision.push_back(slots[seen[k]].vars);
  } else {
    for (size_t k = 0; k < n_seen; ++k) o.objects_in_Vision.push_back(slots[seen[k]].vars);
  }
  if (any_out) {
    // Entries added during the range test are all in sight, so only the
    // sweep's entries can go.
    size_t kept = 0;
    for (size_t k = 0; k < sweep_enemies.size(); ++k)
      if (mark[sweep_enemies[k]] != gone) o.enemies_in_Vision[kept++] = o.enemies_in_Vision[k];
    o.enemies_in_Vision.erase(
        o.enemies_in_Vision.begin() + static_cast<std::ptrdiff_t>(kept),
        o.enemies_in_Vision.begin() + static_cast<std::ptrdiff_t>(sweep_enemies.size()));
  }

  if (!my_VARS || o.index != my_VARS->index) return;
  const uint64_t before_stamp = Next_Query_Stamp();
  for (VARS* t : o.objects_in_Vision_temp)
    if (t) t->vision_seen_mark = before_stamp;
  for (VARS* t : o.objects_in_Vision)
    if (t->vision_seen_mark != before_stamp) Enable_Animator_n_Sprite(t);
  std::vector<Source*> before(o.sources_in_Vision_temp);
  std::sort(before.begin(), before.end());
  for (Source* s : o.sources_in_Vision)
    if (!std::binary_search(before.begin(), before.end(), s)) Enable_Animator_n_Sprite(s);
}
