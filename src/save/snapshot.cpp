// The world snapshot's encoding: one list of fields per record kind and one
// for GAME, walked by three archives (a collector that numbers the records,
// a writer and a strict reader), so writing and reading can never disagree
// on what is stored or in which order.
#include "save/snapshot.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <deque>
#include <type_traits>
#include <unordered_map>

#include "core/game.h"
#include "simulation/grid_cache.h"
#include "simulation/physics_cache.h"
#include "simulation/vision_cache.h"

namespace save {
namespace {

static_assert(std::endian::native == std::endian::little, "the snapshot is stored as in memory");

// Eight characters with no closing zero, so it is compared and appended with an explicit length.
constexpr char magic[8] = {'B', 'R', 'U', 'M', 'S', 'A', 'V', 'E'};
// magic, version, map code, fixed step, days, hours, minutes, the stored
// (deflated) payload's size and its size inflated
constexpr size_t header_size = 8 + 4 + 4 + 8 + 4 + 4 + 4 + 8 + 8;
// Deflate never packs more than about 1032 bytes into one; a larger claim
// is damage, refused before anything is allocated for it.
constexpr uint64_t deflate_max_ratio = 1032;
// Caps at 2 GiB the inflated size a header may claim, whatever the ratio test would allow.
constexpr uint64_t payload_limit = uint64_t{1} << 31;
constexpr size_t trailer_size = 4;  // CRC-32 of everything before it

// The kinds of records, each numbered in its own table from 1 (0 is null).
template <class T>
struct Table {
  // The position gives the number: record n is list[n - 1]. The pointers are borrowed, not owned.
  std::vector<T*> list;
  // Needed for collecting and writing only; the reader fills just the list.
  std::unordered_map<const T*, uint32_t> number;
  size_t visited = 0;  // the collector's progress through `list`
  // A pointer keeps the number it got first. Adding a, b and then a again returns 1, 2 and 1, and
  // the list holds two entries. This is what lets records refer to each other in circles.
  uint32_t Add(T* p) {
    auto [it, fresh] = number.try_emplace(p, static_cast<uint32_t>(list.size() + 1));
    if (fresh) list.push_back(p);
    return it->second;
  }
};

struct Tables {
  Table<VARS> vars;
  Table<Physics_Object> bodies;
  Table<Item> items;
  Table<Attack_Item> attack_items;
  Table<Source> sources;
  Table<Hole> holes;
  // Picks the table at compile time. A new record kind needs a member and a branch here, a visit
  // in Collector::Drain, and a count and a field pass at the same position in both Write_Snapshot
  // and Read_Into.
  template <class T>
  Table<T>& Of() {
    if constexpr (std::is_same_v<T, VARS>) return vars;
    if constexpr (std::is_same_v<T, Physics_Object>) return bodies;
    if constexpr (std::is_same_v<T, Item>) return items;
    if constexpr (std::is_same_v<T, Attack_Item>) return attack_items;
    if constexpr (std::is_same_v<T, Source>) return sources;
    if constexpr (std::is_same_v<T, Hole>) return holes;
  }
};

// These types are stored as their raw memory bytes, so the size of a number or of an enum's
// underlying type is part of the file format.
template <class T>
constexpr bool Is_Scalar = std::is_arithmetic_v<T> || std::is_enum_v<T>;

// ---- the field lists -------------------------------------------------------

template <class A>
void Fields(A& a, Vector3& v) {
  // A small value struct like this one is stored in place by calling Fields on it, with no record
  // number of its own.
  a.F(v.x);
  a.F(v.y);
  a.F(v.z);
}

// In these lists F stores a value, R a reference as a record number, and List a vector of structs
// in place. The order of the calls is the order of the bytes, so adding, removing or moving a line
// changes the format, and snapshot_version must change with it for older files to be refused.
template <class A>
void Fields(A& a, Item& i) {
  a.F(i.id);
  a.F(i.type);
  a.F(i.damage);
  a.F(i.armor);
  a.F(i.attack_Range);
  a.F(i.rate_of_Fire);
  a.F(i.bullet_Type);
  a.F(i.amount);
  a.F(i.durability);
  a.F(i.durability_MAX);
  a.F(i.weight);
  a.F(i.x);
  a.F(i.y);
  a.F(i.map_X);
  a.F(i.map_Y);
}

// The reference makes the collector find the item even when no other list names it.
template <class A>
void Fields(A& a, Attack_Item& s) {
  a.R(s.item);
  a.F(s.reload_Timer);
}

template <class A>
void Fields(A& a, Source& s) {
  a.F(s.id);
  a.F(s.resource);
  a.F(s.capacity);
  a.F(s.mapX);
  a.F(s.mapY);
}

template <class A>
void Fields(A& a, Hole& h) {
  a.F(h.timer);
  a.F(h.x);
  a.F(h.y);
  a.F(h.map_X);
  a.F(h.map_Y);
  a.F(h.units_to_Spawn);
}

// A body names its unit and the unit names its body. The circle is harmless because the collector
// numbers each record once and the reader creates all records before it fills any of them.
template <class A>
void Fields(A& a, Physics_Object& b) {
  a.R(b.vars);
  a.F(b.x);
  a.F(b.y);
  a.F(b.x_temp);
  a.F(b.y_temp);
  a.F(b.central_cell_X);
  a.F(b.central_cell_Y);
  a.F(b.central_cell_X_temp);
  a.F(b.central_cell_Y_temp);
  a.F(b.x_after_col);
  a.F(b.y_after_col);
  a.F(b.x_velocity);
  a.F(b.y_velocity);
  a.F(b.radius);
  a.F(b.mass);
  a.F(b.rigid_body_type);
  a.F(b.rigid_body_form);
}

// Units refer to other units as owners, targets and list entries, so a reference here may name a
// record that comes later in the file. That works only because the tables are complete before the
// first field is written or read.
template <class A>
void Fields(A& a, VARS& v) {
  a.F(v.index);
  a.F(v.unit_Type);
  a.F(v.basic_Type);
  a.F(v.object_Type);
  a.F(v.team);
  a.F(v.race);
  a.F(v.userid);
  a.F(v.player_Control);
  a.F(v.unit_story_Title);
  a.R(v.owner);
  a.F(v.owner_id);
  a.R(v.physics_Object);
  a.R(v.my_buildings);
  a.F(v.object_on_Map_X);
  a.F(v.object_on_Map_Y);
  a.F(v.dead);

  a.F(v.health);
  a.F(v.health_MAX);
  a.F(v.health_Regeneration);
  a.F(v.experience);
  a.F(v.level);
  a.F(v.this_Level_Exp);
  a.F(v.next_Level_Exp);
  a.F(v.next_Level_Exp_Addition);
  a.F(v.next_Level_Exp_Addition_Base);
  a.F(v.lower_exp_limit);
  a.F(v.exp_Cost);
  a.R(v.exp_VARS_script);
  a.F(v.exp_damage);
  a.F(v.building_Limit);
  a.F(v.takes_up_Limit);

  a.F(v.speed);
  a.F(v.moving);
  a.F(v.moving_Angle);
  a.F(v.rotating_Angle);
  a.F(v.moving_to_Point);
  Fields(a, v.move_Point);
  a.F(v.move_Point_x);
  a.F(v.move_Point_y);
  a.F(v.shooting);
  a.F(v.shooting_Angle);
  a.F(v.shooting_multiplayer);
  a.F(v.moving_multiplayer);
  a.F(v.sleeping);
  a.F(v.idle_time);
  a.F(v.vision);
  a.R(v.objects_in_Vision);
  a.R(v.objects_in_Vision_temp);
  a.R(v.enemies_in_Vision);
  a.R(v.sources_in_Vision);
  a.R(v.sources_in_Vision_temp);

  a.R(v.attack_items);
  a.R(v.clothes);
  a.F(v.armor);
  a.F(v.attack_Type);
  a.F(v.attack_Duration);
  a.F(v.attack_Priority);
  a.R(v.attack_target);
  a.F(v.attack_target_id);
  a.R(v.chase_target);
  a.F(v.chase_target_userid);
  a.F(v.attack_target_userid);
  a.F(v.explosion_Radius);
  a.F(v.bullet_LifeTime);
  a.F(v.fire_Damage);
  a.F(v.fire_Damage_Time);
  a.F(v.fire_On_Me_Damage);
  a.F(v.fire_On_Me_Time);
  a.F(v.damage_Buff);
  a.F(v.damage_Buff_Timer);
  a.F(v.rate_of_fire_Buff);
  a.F(v.rate_of_fire_Buff_Timer);
  a.F(v.attack_sound);

  a.F(v.finished);
  a.F(v.build_Progress);
  a.F(v.build_Time);
  a.F(v.iron_Cost);
  a.F(v.build_Priority);
  a.F(v.repair_Priority);
  a.F(v.build_repair);
  a.F(v.build_repair_Speed);
  a.F(v.build_repair_Radius);
  a.R(v.building_repairing_object);
  a.R(v.objects_in_Build_Repair_Range);
  a.R(v.buildings_in_Build_Repair_Range);
  a.R(v.repair_towers_can_reach_me);
  a.F(v.gathering);
  a.F(v.gathering_is_avaliable);
  a.F(v.gather_target_x);
  a.F(v.food);
  a.F(v.food_MAX);
  a.F(v.energy);
  a.F(v.energy_MAX);
  a.F(v.near_food_synthesizer);
  a.F(v.near_constructor_1);
  a.R(v.inventory);

  // The view handles are the screen's; these are the logic's own.
  a.F(v.visual_radius);
  a.F(v.visual_bar_width);
  a.F(v.hole_radius);
  Fields(a, v.hand_pos);
  a.F(v.hand_angle);
  a.F(v.x_from_server);
  a.F(v.y_from_server);
  a.F(v.x_OLD);
  a.F(v.y_OLD);
  a.F(v.get_Damage_sound);
  // Left out: the query stamps and the per-step slots, which only speed up
  // the steps and count differently on a cold cache (a loaded world starts
  // them afresh, all marks and stamps at zero, as a new game does), and
  // where the repair hand was last drawn, which is the frame's.
}

template <class A>
void Fields(A& a, GAME::Step_Timer& t) {
  a.F(t.us);
}

template <class A>
void Fields(A& a, Sound_to_Play& s) {
  a.F(s.clip);
  a.F(s.timestamp);
  a.F(s.x);
  a.F(s.y);
}

template <class A>
void Fields(A& a, Sound_for_Preparation& s) {
  Fields(a, s.sound);
  a.F(s.count);
}

// The grid: only cells holding something, each with its place.
template <class A>
void Grid_Fields(A& a, GAME& g);

// Declared early because the templates below compare their archive type with it, which works on an
// incomplete type.
class Reader;

// Saving asks the view for the overlay's colour and stores its alpha, or -1 when there is no view
// or no overlay. Loading puts the number into loaded_darkness_opacity instead of touching the
// view. Both branches must move the same number of bytes, or all that follows would be read
// shifted.
template <class A>
void Overlay_Opacity(A& a, GAME& g) {
  if constexpr (std::is_same_v<A, Reader>) {
    a.F(g.loaded_darkness_opacity);
  } else {
    View_Service* v = g.view();
    float opacity = v && g.darkness ? v->Get_Color(g.darkness).a : -1;
    a.F(opacity);
  }
}

// The root of the snapshot. A record is saved only if a reference listed here leads to it,
// directly or through other records; one that is held nowhere else is absent from the file.
// Registries added here that run in parallel, or that are walked without a null test, also need a
// rule in Check_World.
template <class A>
void Fields(A& a, GAME& g) {
  a.F(g.unit_Index_Global);
  a.F(g.item_Index_Global);
  a.F(g.source_Index_Global);

  a.R(g.players_DATA);
  a.F(g.players_id_DATA);
  a.F(g.players_userid_DATA);
  a.R(g.deactivated_Players_DATA);
  a.F(g.deactivated_Players_userid_DATA);
  a.R(g.mobs_DATA);
  a.F(g.mobs_id_DATA);
  a.R(g.all_Units_DATA);
  a.F(g.all_Units_id_DATA);
  a.R(g.buildings_DATA);
  a.F(g.buildings_id_DATA);
  a.R(g.all_ground_Units_DATA);
  a.R(g.ground_Units_DATA_1);
  a.R(g.ground_Units_DATA_2);
  a.R(g.solids_DATA_1);
  a.R(g.solids_DATA_2);
  a.R(g.vision_able_objects);
  a.F(g.vision_able_objects_id);
  a.R(g.attack_able_objects);
  a.F(g.attack_able_objects_id);
  a.R(g.melee_AI);
  a.F(g.melee_AI_id);
  a.R(g.range_AI);
  a.F(g.range_AI_id);
  a.R(g.turret_Towers_DATA);
  a.R(g.shafts_DATA);
  a.R(g.repair_towers);
  a.F(g.repair_towers_id);
  a.R(g.buildings_for_repair);
  a.R(g.build_repair_authors);
  a.R(g.repair_Towers_in_Process);
  a.R(g.repair_towers_visual_activity);
  a.R(g.repair_towers_retracting_cords);
  a.F(g.delete_repair_towers_from_retracting);
  a.R(g.gathering_units);
  a.F(g.gathering_units_id);
  a.R(g.sources_DATA);
  a.R(g.holes_DATA);
  a.R(g.items_DATA);
  a.F(g.items_Type_DATA);
  a.F(g.items_id_DATA);
  a.R(g.attacking_Units);
  a.R(g.attacked_Units);
  a.R(g.reloading_Units);
  a.R(g.burning_Units);
  a.R(g.hp_changed_objects);
  a.R(g.build_Progress_Changed_Units);
  a.R(g.sources_with_Changed_Capacity);
  a.F(g.changed_units_cells_x);
  a.F(g.changed_units_cells_y);
  a.F(g.analyze_free_cells_x);
  a.F(g.analyze_free_cells_y);
  a.F(g.analyze_busy_cells_x);
  a.F(g.analyze_busy_cells_y);
  a.F(g.analyze_holes_cells_x);
  a.F(g.analyze_holes_cells_y);
  // Sounds are plain values without record numbers, so they are stored whole inside the list.
  a.List(g.sounds_for_Preparation);
  a.List(g.sounds_to_Play);
  a.F(g.units_to_Clarif);
  a.R(g.created_object);

  a.F(g.i_am_BRUMSERVER);
  a.F(g.play_offline);
  a.F(g.game_is_Started);
  a.F(g.game_is_loading);
  a.F(g.reconnect_mode);
  a.F(g.map_Code);
  a.F(g.mission_over);
  a.F(g.my_userid);
  a.F(g.my_unit_Index);
  a.R(g.my_VARS);
  a.R(g.offline_player_Physics_Object);
  a.R(g.cam_target_vars);

  a.F(g.map_Width);
  a.F(g.map_Height);
  a.F(g.map_cell_size);
  a.F(g.map_center_X);
  a.F(g.map_center_Y);
  a.F(g.map_Width_world);
  a.F(g.map_Height_world);
  a.F(g.metal_mine_map_fill_percentage);
  a.F(g.goal_amount);
  a.F(g.ring0);
  a.F(g.ring1);
  a.F(g.ring2);
  a.F(g.ring3);
  a.F(g.ring4);
  a.F(g.ring5);
  // Has to come after map_Width and map_Height: the reader compares their product with the grid
  // already built before it accepts a cell.
  Grid_Fields(a, g);

  a.F(g.hours);
  a.F(g.minutes);
  a.F(g.days);
  a.F(g.time_Flow);
  a.F(g.night_Attack);

  Fields(a, g.timer_100ms);
  Fields(a, g.timer_200ms);
  Fields(a, g.timer_500ms);
  Fields(a, g.timer_1s);
  Fields(a, g.timer_2s);
  Fields(a, g.timer_3s);
  Fields(a, g.timer_5s);
  Fields(a, g.timer_10s);
  Fields(a, g.timer_1m);
  a.F(g.build_ghost_timer);
  a.F(g.build_ghost_timer_default);

  a.F(g.physics_iterations);
  a.F(g.sqrt2);
  a.F(g.sqrt2_h);
  a.F(g.push_out_tolerance);
  a.F(g.iron_gathering_default);
  a.F(g.building_recycling_refundable_percentage);
  a.F(g.option_Control);
  a.F(g.allow_to_send_Ad_Complete);
  a.F(g.need_to_send_Ad_Complete);
  a.F(g.ad_destination);

  a.F(g.darkness_full_alpha);
  a.F(g.darkness_step);
  a.F(g.darkness_alpha);
  // The overlay's own opacity: DayLight goes on from it, and the frame
  // that copies darkness_alpha into it may not have come yet.
  Overlay_Opacity(a, g);
  a.F(g.iron_source_capacity_default);
  a.F(g.mapX);
  a.F(g.mapY);
  a.F(g.tan4_sqr);
  a.F(g.fire_range_1);
  a.F(g.fire_radius_1);
  a.F(g.fire_range_2);
  a.F(g.fire_radius_2);
  a.F(g.fire_range_3);
  a.F(g.fire_radius_3);
  a.F(g.grenade_blast_Radius);
  a.F(g.rocket_blast_Radius);
  a.R(g.hole);
  a.F(g.dist_from_map_center_sqr);
  // Build mode and its ghost: a second press of the same choice places.
  a.F(g.build_Mode);
  a.R(g.build_Ghost);
  a.F(g.taken_off_item_id);

  // What the player's controls hold down: a scripted run goes on with them.
  a.F(g.keyboard_Move_W_activated);
  a.F(g.keyboard_Move_A_activated);
  a.F(g.keyboard_Move_S_activated);
  a.F(g.keyboard_Move_D_activated);
  a.F(g.left_Stick_X_activated);
  a.F(g.left_Stick_Y_activated);
  a.F(g.left_Stick_X_value);
  a.F(g.left_Stick_Y_value);
  a.F(g.right_Stick_X_activated);
  a.F(g.right_Stick_Y_activated);
  a.F(g.right_Stick_X_value);
  a.F(g.right_Stick_Y_value);
  a.F(g.right_stick_freq_timer);
  a.F(g.move_button_press);
  a.F(g.move_stick_touch);
  a.F(g.move_stick_fingerID);
  a.F(g.my_Moving_temp);
  a.F(g.my_Moving_Angle_temp);
  Fields(a, g.touch_pos);
  Fields(a, g.stick_touch_pos);
}

// ---- the collector: numbers every record reachable from GAME ---------------

class Collector {
 public:
  // Walking GAME with this archive numbers the records it names directly; Drain then follows the
  // references inside those records.
  explicit Collector(Tables& t) : t_(t) {}
  template <class T>
  void F(T&) {}
  // Skips the elements altogether, so a struct stored through List must not contain references:
  // the writer would look up a record that was never numbered.
  template <class T>
  void List(std::vector<T>&) {}
  // Null gets no entry, as the number 0 stands for it in the file.
  template <class T>
  void R(T*& p) {
    if (p) t_.Of<T>().Add(p);
  }
  // Converted to a plain pointer first, since the table is keyed by plain pointers.
  void R(Noted_Pointer<Source>& p) {
    if (Source* s = p) t_.sources.Add(s);
  }
  template <class T>
  void R(std::vector<T*>& list) {
    for (T* p : list) R(p);
  }
  void R(Small_Pointer_List<VARS>& list) {
    for (VARS* p : static_cast<const Small_Pointer_List<VARS>&>(list)) R(p);
  }
  // Visits the records found until no new one turns up.
  void Drain() {
    // A record may name others of a kind already visited in this pass. If unit 1 names a body and
    // that body names unit 2, unit 2 may have to wait for the next pass. The loop ends after a
    // pass that visits nothing.
    bool more = true;
    while (more) {
      // The single | runs all six visits in each pass. The order in which they run is not fixed by
      // the language, but it affects only which number a record gets, and references and record
      // order both come from the same tables.
      more = Visit_New(t_.vars) | Visit_New(t_.bodies) | Visit_New(t_.items) |
             Visit_New(t_.attack_items) | Visit_New(t_.sources) | Visit_New(t_.holes);
    }
  }

 private:
  Tables& t_;
  template <class T>
  bool Visit_New(Table<T>& table) {
    bool any = false;
    // The list grows while it is walked; indices stay valid.
    while (table.visited < table.list.size()) {
      // The counter moves on before the record's fields are walked, and the reference is to the
      // record itself and not to the list's slot, so the list may reallocate meanwhile.
      Fields(*this, *table.list[table.visited++]);
      any = true;
    }
    return any;
  }
};

// ---- the writer ------------------------------------------------------------

class Writer {
 public:
  // Both arguments are kept by reference. The tables must be complete by now, because a reference
  // to an unnumbered record makes the lookup in R throw.
  Writer(std::string& out, Tables& t) : out_(out), t_(t) {}
  template <class T>
  void F(T& v) {
    if constexpr (Is_Scalar<T>) {
      if constexpr (std::is_same_v<T, bool>) {
        // A flag takes exactly one byte, 0 or 1; the reader refuses other values.
        out_.push_back(v ? 1 : 0);
      } else {
        char b[sizeof(T)];
        std::memcpy(b, &v, sizeof(T));
        out_.append(b, sizeof(T));
      }
    } else if constexpr (std::is_same_v<T, std::string>) {
      // The length comes first as 32 bits, then the characters with no closing zero: "abc" takes 4
      // + 3 = 7 bytes.
      Count(v.size());
      out_.append(v);
    } else {
      Count(v.size());
      for (auto& e : v) {
        auto copy = e;  // vector<bool> hands out proxies
        // Goes back through F, so a list of strings or of lists is written with a count before
        // each inner one.
        F(copy);
      }
    }
  }
  template <class T>
  void List(std::vector<T>& list) {
    Count(list.size());
    for (T& e : list) Fields(*this, e);
  }
  template <class T>
  void R(T*& p) {
    // The third unit in its table is written as 3, and null as 0. Numbers are per kind, so the
    // same 3 in a field of another type names a different record.
    uint32_t n = p ? t_.Of<T>().number.at(p) : 0;
    F(n);
  }
  // Copied into a local because the template takes a reference to a plain pointer.
  void R(Noted_Pointer<Source>& p) {
    Source* s = p;
    R(s);
  }
  template <class T>
  void R(std::vector<T*>& list) {
    Count(list.size());
    for (T* p : list) R(p);
  }
  void R(Small_Pointer_List<VARS>& list) {
    const auto& l = static_cast<const Small_Pointer_List<VARS>&>(list);
    Count(l.size());
    for (VARS* p : l) R(p);
  }
  // Counts are 32 bits in the file whatever size_t is, so a list must stay below 2^32 elements.
  void Count(size_t n) {
    uint32_t c = static_cast<uint32_t>(n);
    F(c);
  }

 private:
  std::string& out_;
  Tables& t_;
};

// ---- the reader ------------------------------------------------------------

// Reads with a sticky error: past the first fault every read gives zeros and
// nothing is read past the end.
class Reader {
 public:
  // Keeps a view of the bytes, so they must outlive the reader. The tables must already hold the
  // blank records before any reference is read, since R checks each number against them.
  Reader(std::string_view in, Tables& t) : in_(in), t_(t) {}
  std::string error;
  bool Ok() const { return error.empty(); }
  void Fail(std::string why) {
    if (error.empty()) error = std::move(why);
  }
  // The position never passes the end, because it moves only after a length check; the subtraction
  // therefore cannot wrap.
  size_t Left() const { return in_.size() - at_; }

  template <class T>
  void F(T& v) {
    if constexpr (Is_Scalar<T>) {
      if constexpr (std::is_same_v<T, bool>) {
        // Read as a byte and not straight into a bool, because a bool holding something other than
        // 0 or 1 is undefined behaviour.
        uint8_t b = 0;
        Bytes(&b, 1);
        if (b > 1) Fail("a flag that is neither set nor clear");
        v = b != 0;
      } else {
        T x{};
        Bytes(&x, sizeof(T));
        v = x;
      }
    } else if constexpr (std::is_same_v<T, std::string>) {
      // Count has already made sure that n characters are left, so the substr below is never
      // shortened.
      uint32_t n = Count(1);
      v.assign(Ok() ? in_.substr(at_, n) : std::string_view());
      if (Ok()) at_ += n;
    } else {
      using E = typename T::value_type;
      // Gives Count the least size an element can have: its own size for a number, one byte for a
      // flag, and 4 for a string or inner list, which starts with its 32-bit count.
      uint32_t n = Count(Is_Scalar<E> ? (std::is_same_v<E, bool> ? 1 : sizeof(E)) : 4);
      v.clear();
      v.reserve(n);
      // Stops at the first fault, so damaged data do not fill the list with zeros up to its
      // claimed length.
      for (uint32_t i = 0; i < n && Ok(); ++i) {
        E e{};
        F(e);
        v.push_back(e);
      }
    }
  }
  template <class T>
  void List(std::vector<T>& list) {
    uint32_t n = Count(1);
    list.assign(n, T{});
    for (T& e : list) Fields(*this, e);
  }
  template <class T>
  void R(T*& p) {
    uint32_t n = 0;
    F(n);
    auto& list = t_.Of<T>().list;
    // The highest valid number equals the table's size: with 5 records, 5 gives list[4] and 6 is
    // refused. The number is set to 0 so that the pointer becomes null and never points outside
    // the table.
    if (n > list.size()) {
      Fail("a reference to a record that is not there");
      n = 0;
    }
    p = n ? list[n - 1] : nullptr;
  }
  void R(Noted_Pointer<Source>& p) {
    Source* s = nullptr;
    R(s);
    // A zero assigns nothing, so an empty reference comes out right only when the pointer was
    // empty before.
    if (s) p = s;
  }
  template <class T>
  void R(std::vector<T*>& list) {
    // Each reference takes 4 bytes, its record number.
    uint32_t n = Count(4);
    list.clear();
    list.reserve(n);
    for (uint32_t i = 0; i < n && Ok(); ++i) {
      T* p = nullptr;
      R(p);
      list.push_back(p);
    }
  }
  void R(Small_Pointer_List<VARS>& list) {
    uint32_t n = Count(4);
    list.clear();
    for (uint32_t i = 0; i < n && Ok(); ++i) {
      VARS* p = nullptr;
      R(p);
      list.push_back(p);
    }
  }
  // A count of elements of at least `each` bytes: more than the bytes left
  // can hold is damage, caught before anything is allocated for it.
  uint32_t Count(size_t each) {
    uint32_t n = 0;
    F(n);
    // Multiplied in 64 bits so that a huge count cannot wrap to a small product. With 10 bytes
    // left, 3 elements of 4 bytes need 12 and are refused, while 2 pass.
    if (static_cast<uint64_t>(n) * each > Left()) {
      Fail("a count larger than the data");
      return 0;
    }
    return n;
  }

 private:
  std::string_view in_;
  size_t at_ = 0;
  Tables& t_;
  // Numbers, flags, counts and references all pass through here. On a fault the target is zeroed,
  // so callers carry on with a defined value until they look at Ok().
  void Bytes(void* to, size_t n) {
    if (!Ok() || Left() < n) {
      Fail("the data end early");
      std::memset(to, 0, n);
      return;
    }
    std::memcpy(to, in_.data() + at_, n);
    at_ += n;
  }
};

// ---- the grid --------------------------------------------------------------

bool Cell_Holds_Something(const MapCell& c) {
  // Holes and items are not tested, as they live in maps beside the grid; Grid_Fields adds their
  // cells itself. The cast turns the wrapped source into a plain pointer for the test.
  return c.building || c.floor || static_cast<Source*>(c.source) || !c.units.empty();
}

// A cell's fields in the order they have always been stored, the hole and
// the items among them though they are kept beside the grid.
template <class A>
void Cell_Fields(A& a, GAME& g, uint32_t at) {
  // The index must lie inside map_cells. When reading, Grid_Fields has checked it before calling.
  MapCell& c = g.map_cells[at];
  a.R(c.building);
  a.R(c.floor);
  a.R(c.units);
  // find() and not [], so that collecting or writing a cell adds no empty entry to the map.
  auto hole_at = g.cell_holes.find(at);
  Hole* hole = hole_at == g.cell_holes.end() ? nullptr : hole_at->second;
  a.R(hole);
  a.R(c.source);
  auto items_at = g.cell_items.find(at);
  // The archive works on a copy of the list. Only the reader puts its copy back, in the block
  // below.
  Item_List items = items_at == g.cell_items.end() ? Item_List{} : items_at->second;
  a.R(items);
  if constexpr (std::is_same_v<A, Reader>) {
    // An entry is kept only for a cell that has something. Erasing otherwise also clears what the
    // game held there before the load.
    if (hole)
      g.cell_holes[at] = hole;
    else
      g.cell_holes.erase(at);
    if (!items.empty())
      g.cell_items[at] = std::move(items);
    else
      g.cell_items.erase(at);
  }
}

template <class A>
void Grid_Fields(A& a, GAME& g) {
  if constexpr (std::is_same_v<A, Reader>) {
    // Widened before multiplying so that damaged sizes cannot overflow. A mismatch also makes the
    // count below read as zero, and no cell is touched.
    if (static_cast<int64_t>(g.map_Width) * g.map_Height !=
        static_cast<int64_t>(g.map_cells.size()))
      a.Fail("a snapshot of another map");
    // 8 is only a lower bound for the allocation check: the smallest cell takes 28 bytes, for its
    // index, four references and two list counts.
    uint32_t n = a.Count(8);
    uint32_t last = 0;
    for (uint32_t i = 0; i < n && a.Ok(); ++i) {
      uint32_t at = 0;
      a.F(at);
      // Indices must rise strictly, which also rules out a cell stored twice: 5, 9, 9 fails at the
      // second 9. The first cell has no predecessor, hence the test of i.
      if (at >= g.map_cells.size() || (i > 0 && at <= last)) {
        a.Fail("a cell that is not on the map");
        break;
      }
      last = at;
      Cell_Fields(a, g, at);
    }
  } else {
    std::vector<uint32_t> held;
    for (size_t i = 0; i < g.map_cells.size(); ++i)
      if (Cell_Holds_Something(g.map_cells[i])) held.push_back(static_cast<uint32_t>(i));
    // A cell with only a hole or only items is missing from the scan above, and one with several
    // things is now listed more than once. If the grid gives 4 and 9 and the holes 9 and 2, the
    // list ends up as 2, 4, 9.
    for (const auto& [at, hole] : g.cell_holes) held.push_back(at);
    for (const auto& [at, items] : g.cell_items) held.push_back(at);
    // unique() drops only neighbouring duplicates, so it needs the sort, and the reader demands
    // the rising order.
    std::sort(held.begin(), held.end());
    held.erase(std::unique(held.begin(), held.end()), held.end());
    // The collector has no Count and needs none: it only wants the references inside the cells.
    if constexpr (std::is_same_v<A, Writer>) a.Count(held.size());
    for (uint32_t at : held) {
      a.F(at);
      Cell_Fields(a, g, at);
    }
  }
}

// ---- framing ---------------------------------------------------------------

template <class T>
void Put(std::string& out, T v) {
  char b[sizeof(T)];
  std::memcpy(b, &v, sizeof(T));
  out.append(b, sizeof(T));
}

// Copied bytewise because the fields are not all aligned: the 64-bit size at offset 36 is not on a
// multiple of 8. The caller must have checked that the bytes are there.
template <class T>
T Get(std::string_view in, size_t at) {
  T v;
  std::memcpy(&v, in.data() + at, sizeof(T));
  return v;
}

uint32_t Crc(std::string_view bytes) {
  // With a null buffer zlib returns the starting value for a new checksum.
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes lengths as uInt: feed it in pieces.
  for (size_t at = 0; at < bytes.size();) {
    // At most 1 GiB at a time. Each call continues from the last result, so 2.5 GiB takes three
    // calls and gives the same sum as one would.
    size_t n = std::min<size_t>(bytes.size() - at, 1u << 30);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data() + at), static_cast<uInt>(n));
    at += n;
  }
  return static_cast<uint32_t>(crc);
}

// Checks the frame, version and checksum; with `payload`, inflates it too.
std::string Check_Frame(std::string_view bytes, Snapshot_Summary& s, std::string* payload) {
  if (bytes.empty()) return "the file is empty";
  // The smallest frame is 52 + 4 = 56 bytes. This test comes first because the reads below use
  // fixed offsets without checking.
  if (bytes.size() < header_size + trailer_size || std::memcmp(bytes.data(), magic, 8) != 0)
    return "not a saved game";
  s.version = Get<uint32_t>(bytes, 8);
  // Judged before the other fields, because another format may lay them out differently.
  if (s.version != snapshot_version)
    return "saved by another version of the game (format " + std::to_string(s.version) + ")";
  // The summary is filled before the checksum is tested, so it counts only when the returned text
  // is empty.
  s.map_Code = Get<int32_t>(bytes, 12);
  s.fixed_step = Get<uint64_t>(bytes, 16);
  s.days = Get<uint32_t>(bytes, 24);
  s.hours = Get<int32_t>(bytes, 28);
  s.minutes = Get<float>(bytes, 32);
  uint64_t stored = Get<uint64_t>(bytes, 36), raw = Get<uint64_t>(bytes, 44);
  // The total must match exactly: 1000 stored bytes make a file of 52 + 1000 + 4 = 1056. The size
  // test above keeps the subtraction from wrapping.
  if (stored != bytes.size() - header_size - trailer_size)
    return "the file is cut short or too long";
  std::string_view body = bytes.substr(0, bytes.size() - trailer_size);
  // The sum covers the header too, so a changed clock or map code is noticed and not only a
  // changed payload.
  if (Crc(body) != Get<uint32_t>(bytes, bytes.size() - trailer_size))
    return "the file is damaged (checksum)";
  // Stands before the resize, which would allocate whatever the header claims. For 100 stored
  // bytes the most accepted is 100 * 1032 + 1024 = 104224. The stored size has been matched with
  // the file by now, so the product stays small enough not to overflow.
  if (raw > payload_limit || raw > stored * deflate_max_ratio + 1024)
    return "the file is damaged (its size)";
  // Without a payload to fill, the check ends here: the packed data have passed the checksum but
  // have not been unpacked.
  if (!payload) return "";
  payload->resize(raw);
  // Goes in as the room available and comes back as the bytes produced.
  uLongf out_size = static_cast<uLongf>(raw);
  int z = uncompress(reinterpret_cast<Bytef*>(payload->data()), &out_size,
                     reinterpret_cast<const Bytef*>(bytes.data() + header_size),
                     static_cast<uLong>(stored));
  // Both tests are needed: a stream that unpacks to less than the header claims still returns
  // Z_OK.
  if (z != Z_OK || out_size != raw) return "the file is damaged (its packing)";
  return "";
}

// The framed file around a payload: the header's summary, the deflated
// payload and the checksum.
std::string Frame(const Snapshot_Summary& s, std::string_view payload) {
  std::string out;
  out.append(magic, 8);
  Put<uint32_t>(out, s.version);
  Put<int32_t>(out, s.map_Code);
  Put<uint64_t>(out, s.fixed_step);
  Put<uint32_t>(out, s.days);
  Put<int32_t>(out, s.hours);
  Put<float>(out, s.minutes);
  // The worst-case packed size, so the buffer is large enough before the real size is known.
  uLongf stored = compressBound(static_cast<uLong>(payload.size()));
  // Holds the place of the stored size at offset 36, which is known only after packing.
  Put<uint64_t>(out, 0);
  Put<uint64_t>(out, payload.size());
  out.resize(header_size + stored);
  // The fastest level: a save has to fit between two ticks.
  compress2(reinterpret_cast<Bytef*>(out.data() + header_size), &stored,
            reinterpret_cast<const Bytef*>(payload.data()), static_cast<uLong>(payload.size()),
            Z_BEST_SPEED);
  // Cuts off the unused part of the worst case: if the bound was 1013 and 400 bytes came out, 452
  // remain before the checksum.
  out.resize(header_size + stored);
  uint64_t stored_size = stored;
  // Offset 36 is 8 + 4 + 4 + 8 + 4 + 4 + 4, the fields put before it. It must be filled in before
  // the checksum is taken, which covers the header.
  std::memcpy(out.data() + 36, &stored_size, sizeof stored_size);
  // The sum is computed before Put appends, so it does not include itself.
  Put<uint32_t>(out, Crc(out));
  return out;
}

// Creates blank records in number order, so that list[n - 1] is record n before any field is read.
// That is what lets a reference point forward or in a circle. The records come from the world's
// own pool, and the table only borrows them.
template <class T>
void Allocate(Reader& r, Table<T>& table, Record_Pool<T>& pool, uint32_t n) {
  table.list.reserve(n);
  for (uint32_t i = 0; i < n; ++i) table.list.push_back(pool.New());
  (void)r;
}

// The upper end is exclusive: catalogue_Size itself is refused, as is a negative number.
template <class T>
bool In_Catalogue_Range(T type) {
  return type >= 0 && type < static_cast<T>(catalogue_Size);
}

// What the records must satisfy beyond their encoding: paired registries
// aligned, types inside the catalogue, cells inside the grid, stamps the
// world has reached. Each broken rule would send a step out of bounds.
std::string Check_World(const GAME& g, const Tables& t) {
  auto in_map = [&](int x, int y) { return g.In_Map(x, y); };
  for (const VARS* v : t.vars.list) {
    // The build mode's tools are ghosts with types of their own.
    bool tool = v->unit_Type == build_repair || v->unit_Type == recycle;
    if (!In_Catalogue_Range(v->unit_Type) && !tool) return "a unit of an unknown type";
    // Compared before the loop, which uses the length of the X list to index both.
    if (v->object_on_Map_X.size() != v->object_on_Map_Y.size()) return "a record's cells differ";
    for (size_t i = 0; i < v->object_on_Map_X.size(); ++i)
      if (!in_map(v->object_on_Map_X[i], v->object_on_Map_Y[i])) return "a record off the map";
  }
  // Bodies are checked through their table and not through a registry, so one that is reachable
  // only from a unit is covered as well.
  for (const Physics_Object* b : t.bodies.list)
    if (!b->vars) return "a body without its record";
  for (const Item* i : t.items.list)
    if (!In_Catalogue_Range(i->type)) return "an item of an unknown type";
  for (const Source* s : t.sources.list)
    if (!in_map(s->mapX, s->mapY)) return "a deposit off the map";
  for (const Hole* h : t.holes.list) {
    if (h->map_X.size() != h->map_Y.size()) return "a hole's cells differ";
    for (size_t i = 0; i < h->map_X.size(); ++i)
      if (!in_map(h->map_X[i], h->map_Y[i])) return "a hole off the map";
    for (int type : h->units_to_Spawn)
      if (!In_Catalogue_Range(type)) return "a hole releasing an unknown type";
  }
  // Covers null entries of items_DATA too, which is why that list is missing from the null test
  // further down.
  for (const Item* i : g.items_DATA)
    if (!i || !in_map(i->map_X, i->map_Y)) return "an item on the ground off the map";
  // Only the lengths are compared; whether entry i of one list really belongs to entry i of the
  // other is not tested.
  auto paired = [](size_t a, size_t b) { return a == b; };
  if (!paired(g.players_DATA.size(), g.players_id_DATA.size()) ||
      !paired(g.players_DATA.size(), g.players_userid_DATA.size()) ||
      !paired(g.deactivated_Players_DATA.size(), g.deactivated_Players_userid_DATA.size()) ||
      !paired(g.mobs_DATA.size(), g.mobs_id_DATA.size()) ||
      !paired(g.all_Units_DATA.size(), g.all_Units_id_DATA.size()) ||
      !paired(g.buildings_DATA.size(), g.buildings_id_DATA.size()) ||
      !paired(g.vision_able_objects.size(), g.vision_able_objects_id.size()) ||
      !paired(g.attack_able_objects.size(), g.attack_able_objects_id.size()) ||
      !paired(g.melee_AI.size(), g.melee_AI_id.size()) ||
      !paired(g.range_AI.size(), g.range_AI_id.size()) ||
      !paired(g.repair_towers.size(), g.repair_towers_id.size()) ||
      !paired(g.gathering_units.size(), g.gathering_units_id.size()) ||
      !paired(g.items_DATA.size(), g.items_Type_DATA.size()) ||
      !paired(g.items_DATA.size(), g.items_id_DATA.size()) ||
      !paired(g.changed_units_cells_x.size(), g.changed_units_cells_y.size()))
    return "paired lists of different lengths";
  // Safe to index both lists, since their lengths were found equal just above.
  for (size_t i = 0; i < g.changed_units_cells_x.size(); ++i)
    if (!in_map(g.changed_units_cells_x[i], g.changed_units_cells_y[i]))
      return "a changed cell off the map";
  // The registries walk their records without checking for null.
  auto no_null = [](const auto& list) {
    return std::none_of(list.begin(), list.end(), [](const auto* p) { return p == nullptr; });
  };
  if (!no_null(g.players_DATA) || !no_null(g.mobs_DATA) || !no_null(g.all_Units_DATA) ||
      !no_null(g.buildings_DATA) || !no_null(g.all_ground_Units_DATA) ||
      !no_null(g.ground_Units_DATA_1) || !no_null(g.ground_Units_DATA_2) ||
      !no_null(g.solids_DATA_1) || !no_null(g.solids_DATA_2) || !no_null(g.vision_able_objects) ||
      !no_null(g.attack_able_objects) || !no_null(g.melee_AI) || !no_null(g.range_AI) ||
      !no_null(g.turret_Towers_DATA) || !no_null(g.shafts_DATA) || !no_null(g.repair_towers) ||
      !no_null(g.sources_DATA) || !no_null(g.holes_DATA) || !no_null(g.burning_Units) ||
      !no_null(g.gathering_units) || !no_null(g.deactivated_Players_DATA))
    return "an empty entry in a list";
  // An offline world needs its player's unit; without offline play my_VARS may be null.
  if (g.play_offline && !g.my_VARS) return "no hero";
  return "";
}

// Reads into `g`, whose grid must already be the snapshot's map.
std::string Read_Into(GAME& g, std::string_view payload, Snapshot_Extra& extra) {
  Tables t;
  Reader r(payload, t);
  // One count for each kind, in the order Write_Snapshot puts them: units, bodies, items, attack
  // items, sources, holes.
  uint32_t counts[6] = {};
  // Bounds each count by the data left before Allocate uses it: with 800 bytes left, at most 100
  // records are accepted.
  for (uint32_t& c : counts) c = r.Count(8);
  if (!r.Ok()) return r.error;
  // All six kinds are created before the first field is read, because a unit's fields already name
  // bodies, items and other units.
  Allocate(r, t.vars, g.vars_pool, counts[0]);
  Allocate(r, t.bodies, g.body_pool, counts[1]);
  Allocate(r, t.items, g.item_pool, counts[2]);
  Allocate(r, t.attack_items, g.attack_item_pool, counts[3]);
  Allocate(r, t.sources, g.source_pool, counts[4]);
  Allocate(r, t.holes, g.hole_pool, counts[5]);
  // The passes must follow the writer's order exactly, as the payload carries no marks between
  // records.
  for (VARS* v : t.vars.list) Fields(r, *v);
  for (Physics_Object* b : t.bodies.list) Fields(r, *b);
  for (Item* i : t.items.list) Fields(r, *i);
  for (Attack_Item* a : t.attack_items.list) Fields(r, *a);
  for (Source* s : t.sources.list) Fields(r, *s);
  for (Hole* h : t.holes.list) Fields(r, *h);
  // Remembered because reading GAME overwrites them, while the grid was built for these values.
  int32_t width = g.map_Width, height = g.map_Height, code = g.map_Code;
  Fields(r, g);
  if (r.Ok() && (g.map_Width != width || g.map_Height != height || g.map_Code != code))
    r.Fail("a snapshot of another map");
  r.F(extra.random_state);
  r.F(extra.fixed_step);
  // Left-over bytes mean that the field lists and the data did not match, even if each read
  // succeeded.
  if (r.Ok() && r.Left() != 0) r.Fail("data after the end of the world");
  if (!r.Ok()) return r.error;
  // Run only after a faultless read, since it relies on complete lists. A failure here or above
  // leaves `g` partly overwritten, so a caller that cares must try the bytes on another world
  // first.
  return Check_World(g, t);
}

}  // namespace

// Walks the world twice, first to number the records and then to write them, so the world must not
// change in between. The payload is the six counts, the records of each kind, GAME's own fields
// and last the two extras.
std::string Write_Snapshot(GAME& game, const Snapshot_Extra& extra) {
  Tables t;
  Collector c(t);
  Fields(c, game);
  // Must finish before the counts are written, because it still adds records to the tables.
  c.Drain();

  std::string out;
  Writer w(out, t);
  // The counts lead the payload so that the reader can create all records before it meets a
  // reference.
  w.Count(t.vars.list.size());
  w.Count(t.bodies.list.size());
  w.Count(t.items.list.size());
  w.Count(t.attack_items.list.size());
  w.Count(t.sources.list.size());
  w.Count(t.holes.list.size());
  // Written in list order, which is number order, so the records need no number of their own in
  // the file.
  for (VARS* v : t.vars.list) Fields(w, *v);
  for (Physics_Object* b : t.bodies.list) Fields(w, *b);
  for (Item* i : t.items.list) Fields(w, *i);
  for (Attack_Item* a : t.attack_items.list) Fields(w, *a);
  for (Source* s : t.sources.list) Fields(w, *s);
  for (Hole* h : t.holes.list) Fields(w, *h);
  Fields(w, game);
  // Copied because the archive's F takes its argument by non-const reference, which `extra` cannot
  // give.
  std::string random_state = extra.random_state;
  uint64_t fixed_step = extra.fixed_step;
  w.F(random_state);
  w.F(fixed_step);

  // Repeats the map code and the clock outside the packed payload, so Read_Summary can get them
  // without unpacking.
  Snapshot_Summary summary{snapshot_version, game.map_Code, extra.fixed_step,
                           game.days,        game.hours,    game.minutes};
  return Frame(summary, out);
}

// Proves the frame and its checksum but not the world inside; Check_Snapshot does that.
std::string Read_Summary(std::string_view bytes, Snapshot_Summary& summary) {
  return Check_Frame(bytes, summary, nullptr);
}

namespace {

// Reads the payload into a scratch world of its map, thrown away after.
std::string Check_Payload(int32_t map_code, std::string_view payload) {
  // The map code has to be set before the grid is built, and Read_Into then compares both with the
  // snapshot.
  GAME scratch{Game_Services{}};
  scratch.map_Code = map_code;
  scratch.Build_Map_Grid();
  if (scratch.map_cells.empty()) return "a snapshot of a map this game does not have";
  Snapshot_Extra extra;
  return Read_Into(scratch, payload, extra);
}

}  // namespace

// Unpacks the payload and builds a whole second world, so it costs about as much as a load and is
// not for calling in every step.
std::string Check_Snapshot(std::string_view bytes) {
  Snapshot_Summary s;
  std::string payload;
  if (std::string e = Check_Frame(bytes, s, &payload); !e.empty()) return e;
  return Check_Payload(s.map_Code, payload);
}

// The game must already have the snapshot's map code and grid. The payload is unpacked once and
// read twice: first into a scratch world, so damaged data are refused while `game` is still
// untouched, and then into `game` itself. `extra` is filled only by the second read. Held keys and
// sticks come back as saved, and Mission_Saves::Continue clears them afterwards.
std::string Read_Snapshot(GAME& game, std::string_view bytes, Snapshot_Extra& extra) {
  Snapshot_Summary s;
  std::string payload;
  if (std::string e = Check_Frame(bytes, s, &payload); !e.empty()) return e;
  if (s.map_Code != game.map_Code) return "a snapshot of another map";
  if (std::string e = Check_Payload(s.map_Code, payload); !e.empty()) return e;
  std::string e = Read_Into(game, payload, extra);
  // Done whatever the second read returned, as the caches were built for the world that has just
  // been overwritten.
  Reset_Derived_Caches(game);
  return e;
}

// Gives the unpacked payload without checking the world in it; a file whose frame fails gives an
// empty string.
std::string Snapshot_Payload(std::string_view bytes) {
  Snapshot_Summary s;
  std::string payload;
  return Check_Frame(bytes, s, &payload).empty() ? payload : std::string();
}

// Puts another payload behind the header values of `bytes`, with fresh sizes and checksum. The map
// code and clock in the header stay as they were, even if the new payload says otherwise.
std::string Reseal_Snapshot(std::string_view bytes, std::string_view payload) {
  Snapshot_Summary s;
  Check_Frame(bytes, s, nullptr);
  return Frame(s, payload);
}

// Replaces the caches instead of emptying them, so nothing worked out for an earlier world is
// left. Call it whenever the records or the grid have been replaced as a whole.
void Reset_Derived_Caches(GAME& g) {
  g.grid_cache = std::make_unique<Grid_Cache>();
  g.physics_cache = std::make_unique<Physics_Cache>();
  g.vision_cache = std::make_unique<Vision_Cache>();
  // Fresh records carry zero marks; the stamps start over with them.
  g.query_Stamp = 0;
}

}  // namespace save
