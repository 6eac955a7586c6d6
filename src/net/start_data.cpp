// The start data and snapshots of the online world: the detailed unit and
// building records ("i"), the deposits ("u"), the ground items
// ("Items_Data"), the two snapshots that bring the mirror into line with
// the server, and the loading check that ends the loading phase.
#include <algorithm>

#include "core/game.h"

namespace {

// Brings the client's mirror of units, buildings and deposits into line with the server's
// messages. A message is a flat list of values cut into records of fixed size, and a field is read
// at its offset from the record's start. Units and buildings are looked up by id and spawned when
// unknown; the two snapshots also remove what they do not list. Start_Loading_Check then ends the
// loading phase and makes the owner links that the order of arrival left open.
template <class T>
T At(const Message& m, size_t i) {
  // A value that cannot be had as T becomes zero, false or empty, so a reader here never stops
  // halfway through a record.
  return m.Get<T>(i).value_or(T{});
}

// These sizes must agree with the offsets used below (0 to 46, 0 to 15, 0 to 6); a new field
// changes both.
constexpr size_t detailed_record = 47;
constexpr size_t units_record = 16;
constexpr size_t buildings_record = 7;

// Complete records of a message with `trailing` values after them.
size_t Records(const Message& m, size_t size, size_t leading = 0, size_t trailing = 0) {
  // Without this test the unsigned subtraction would wrap round to a huge record count.
  if (m.Count() < leading + trailing) return 0;
  // The division drops an incomplete last record: 40 values with 1 trailing give 39 / 16 = 2
  // records.
  return (m.Count() - leading - trailing) / size;
}

bool Has(const std::vector<uint32_t>& ids, uint32_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

// Points every "own hero" reference at the same unit. A hero without a body changes nothing, so
// the references never end up half set.
void GAME::Take_Own_Hero(VARS* hero) {
  if (!hero || !hero->physics_Object) return;
  my_VARS = hero;
  my_unit_Index = hero->index;
  my_Player_go = hero->view_Object;
  created_object = hero->physics_Object;
  My_Hero_GO_Set_Up(hero->view_Object);
}

void GAME::Set_Units_Detailed_Data(const Message& m) {
  if (!room_connection) return;
  size_t n = Records(m, detailed_record);
  for (size_t r = 0; r < n; ++r) {
    // For the second record b is 47, so f(39) reads value 86 of the message.
    size_t b = r * detailed_record;
    auto f = [&](size_t i) { return At<float>(m, b + i); };
    auto in = [&](size_t i) { return At<int32_t>(m, b + i); };
    auto un = [&](size_t i) { return At<uint32_t>(m, b + i); };
    auto bo = [&](size_t i) { return At<bool>(m, b + i); };
    uint32_t id = un(0);
    int type = in(28);
    // The type comes from the message, so it is checked before it indexes the table.
    int kind = In_Catalogue(type) ? object_type[type] : 0;
    bool is_building = kind == building_OT || kind == surface_OT;
    std::string userid = At<std::string>(m, b + 38);
    float x = f(39), y = f(40);

    VARS* v = Find_By_Id(all_Units_DATA, all_Units_id_DATA, id);
    if (!v) {
      if (kind == unit_OT) {
        if (bo(37))
          Spawn_Player(userid, type, id, x, y, true);
        else
          Spawn_MOB(type, id, x, y, true);
        // Unit spawns leave their result in created_object, while the floor and building spawns
        // return it.
        v = created_object ? created_object->vars : nullptr;
      } else if (In_Catalogue(type) && basic_type_default[type] == floor_BT) {
        // Floors are tested before buildings, so a floor type that also counts as building_OT is
        // still made by Spawn_Floor.
        v = Spawn_Floor(id, x, y, type, in(36), f(1), un(14), nullptr, 0, 1);
      } else if (kind == building_OT) {
        v = Spawn_Building(id, x, y, type, in(36), f(1), un(14), nullptr, 0, 1);
      }
    }
    // Nothing known and nothing spawned: only this record is skipped, as the next one's start
    // depends on r alone.
    if (!v) continue;
    Physics_Object* body = v->physics_Object;

    v->health = f(1);
    v->health_MAX = f(2);
    v->health_Regeneration = f(3);
    v->experience = f(4);
    v->next_Level_Exp = f(5);
    v->next_Level_Exp_Addition = f(6);
    v->next_Level_Exp_Addition_Base = f(7);
    v->level = in(8);
    v->lower_exp_limit = f(9);
    v->exp_Cost = f(10);
    if (body) {
      body->x_velocity = f(11);
      body->y_velocity = f(12);
    }
    v->vision = f(13);
    v->owner_id = un(14);
    v->chase_target_userid = At<std::string>(m, b + 20);
    v->attack_target_id = un(21);
    v->fire_On_Me_Damage = static_cast<float>(in(22));
    v->fire_On_Me_Time = in(23);
    v->move_Point_x = f(24);
    v->move_Point_y = f(25);
    v->build_repair = bo(26);
    v->building_Limit = f(27);
    v->speed = f(29);
    v->moving_to_Point = bo(30);
    v->gathering = bo(31);
    v->rate_of_fire_Buff = f(32);
    v->rate_of_fire_Buff_Timer = in(33);
    v->damage_Buff = f(34);
    v->damage_Buff_Timer = in(35);
    v->team = in(36);
    v->player_Control = bo(37);
    v->userid = userid;
    if (body) {
      body->x = x;
      body->y = y;
      body->radius = f(41);
      body->mass = f(42);
    }
    v->moving = bo(43);
    v->build_Progress = f(44);
    v->food = f(45);
    // Zero means no maximum was given, and the unit keeps the one it has.
    if (f(46) != 0) v->food_MAX = f(46);
    // health_MAX was set from this record above, and progress is measured against it: 80 of 100 is
    // unfinished, 100 of 100 is finished.
    v->finished = f(44) >= v->health_MAX;

    // The search keeps a repeated message from entering the same body twice.
    if (in(19) > 0 && body &&
        std::find(reloading_Units.begin(), reloading_Units.end(), body) == reloading_Units.end())
      reloading_Units.push_back(body);

    if (is_building) {
      if (f(44) >= f(2))
        Finish_Building(v);
      else
        v->build_Progress = f(44);
      Write_Build_Progress_Changed_Unit(v);
      Write_HP_Changed_Object(v);
    }

    // The empty test keeps a nameless unit from passing for the own hero while my_userid is empty.
    if (!userid.empty() && userid == my_userid) {
      Take_Own_Hero(v);
      if (View_Service* view_service = view(); view_service && v->view_Object)
        if (View glow = view_service->Child(v->view_Object, "glow"))
          view_service->Set_Active(glow, true);
      Update_Limit_Values_GUI();
      hooks->Update_Experience_GUI();
    }
    if (v->object_Type == unit_OT && v->player_Control) hooks->Status_Nick_Update(v);
  }
  // Done once after the last record, when the whole message has been applied, and not again for
  // each record.
  for (Physics_Object* tower : repair_towers)
    if (tower && tower->vars) Repair_Targets_Analyze(tower->vars);
}

void GAME::Mines_Data_Set(const Message& m) {
  size_t n = Records(m, 4);
  for (size_t r = 0; r < n; ++r) {
    size_t b = r * 4;
    Create_Source(At<int32_t>(m, b), At<int32_t>(m, b + 1), 0, At<float>(m, b + 2),
                  At<uint32_t>(m, b + 3));
  }
}

// Ground items are not made from this message: the server's world shows
// them through the item messages. It only marks the start data as come.
void GAME::Items_Data_Set(const Message&) {}

void GAME::Start_Units_Data(const Message& m) {
  size_t n = Records(m, units_record, 0, 1);
  std::vector<uint32_t> listed;
  // The full list of ids is needed by the removal pass at the end, so known and new units both go
  // in.
  for (size_t r = 0; r < n; ++r) listed.push_back(At<uint32_t>(m, r * units_record));
  for (size_t r = 0; r < n; ++r) {
    size_t b = r * units_record;
    uint32_t id = listed[r];
    std::string nick = At<std::string>(m, b + 1);
    float x = At<float>(m, b + 2), y = At<float>(m, b + 3);
    int type = At<int32_t>(m, b + 5);
    VARS* v = Find_By_Id(all_Units_DATA, all_Units_id_DATA, id);
    if (!v) {
      if (nick.empty()) {
        // The server's id, whoever counts them on this side.
        Spawn_MOB(type, id, x, y, true);
      } else {
        Spawn_Player(nick, type, id, x, y, true);
        if (nick == my_userid && created_object) Take_Own_Hero(created_object->vars);
      }
      // A new unit takes only its id, name, type and position from this record; the fields below
      // are written to units already known.
      continue;
    }
    v->userid = nick;
    if (v->physics_Object) {
      v->physics_Object->x = x;
      v->physics_Object->y = y;
    }
    v->race = At<int32_t>(m, b + 4);
    v->unit_Type = type;
    v->team = At<int32_t>(m, b + 6);
    v->health = At<float>(m, b + 7);
    v->health_MAX = At<float>(m, b + 8);
    v->owner_id = At<uint32_t>(m, b + 9);
    v->build_repair = At<bool>(m, b + 10);
    v->gathering = At<bool>(m, b + 11);
    v->shield_Buff = At<float>(m, b + 12);
    v->acid_On_Me_Time = At<int32_t>(m, b + 13);
    v->stun_On_Me_Time = At<int32_t>(m, b + 14);
    v->fire_On_Me_Time = At<int32_t>(m, b + 15);
  }
  // What the server no longer has dies here too, except the own hero.
  for (int i = static_cast<int>(all_Units_id_DATA.size()) - 1; i >= 0; --i) {
    // One death may shorten the list by more than one entry. If 5 ids become 3 at i = 4, then i =
    // 3 is past the end and is skipped.
    if (i >= static_cast<int>(all_Units_id_DATA.size())) continue;
    uint32_t id = all_Units_id_DATA[i];
    if (Has(listed, id) || (my_VARS && id == my_VARS->index)) continue;
    Death_by_id(id);
  }
}

void GAME::Start_Buildings_Data(const Message& m) {
  size_t n = Records(m, buildings_record, 0, 1);
  std::vector<uint32_t> listed;
  for (size_t r = 0; r < n; ++r) {
    size_t b = r * buildings_record;
    uint32_t id = At<uint32_t>(m, b);
    // Listed before the known ones are skipped; otherwise the pass below would remove every
    // building that was already there.
    listed.push_back(id);
    if (Has(buildings_id_DATA, id)) continue;
    Spawn_Building(id, At<float>(m, b + 1), At<float>(m, b + 2), At<int32_t>(m, b + 3),
                   At<int32_t>(m, b + 4), At<float>(m, b + 5), At<uint32_t>(m, b + 6), nullptr, 0,
                   1);
  }
  for (int i = static_cast<int>(buildings_id_DATA.size()) - 1; i >= 0; --i) {
    if (i >= static_cast<int>(buildings_id_DATA.size())) continue;
    if (!Has(listed, buildings_id_DATA[i])) Death_by_id(buildings_id_DATA[i]);
  }
}

void GAME::Start_Loading_Check() {
  // The flag is cleared further down, so repeated calls do nothing until the next snapshot sets it
  // again.
  if (!start_Units_n_Buildings_data_Loaded) return;
  View_Service* v = view();
  if (v && loading_Sign) v->Destroy(loading_Sign);
  // Cleared even without a view, so that a later call cannot destroy a stale handle.
  loading_Sign = 0;
  if (services.prefs && services.prefs->Has_Key("ad")) {
    need_to_send_Ad_Complete = true;
    allow_to_send_Ad_Complete = true;
    ad_destination = services.prefs->Get_Int("ad");
  }
  start_Units_n_Buildings_data_Loaded = false;
  start_Sources_data_Loaded = false;
  start_Items_data_Loaded = false;
  game_is_Started = true;
  game_is_loading = false;
  // A building that came before its owner's record has no owner yet: link
  // it now, once, so that the owner's limit counts it.
  for (VARS* b : buildings_DATA) {
    // Owner id 0 stands for no owner, and a building already linked is left alone.
    if (!b || b->owner || b->owner_id == 0) continue;
    VARS* owner = Find_By_Id(players_DATA, players_id_DATA, b->owner_id);
    if (!owner) continue;
    b->owner = owner;
    // A building entered twice would count twice towards the owner's limit.
    if (std::find(owner->my_buildings.begin(), owner->my_buildings.end(), b) ==
        owner->my_buildings.end())
      owner->my_buildings.push_back(b);
    if (owner == my_VARS) Color_My_Animation(b);
  }
  // A separate pass, so that the towers are analyzed only after the owner links are made.
  for (VARS* b : buildings_DATA)
    if (b && b->basic_Type == repairing_BT) Repair_Targets_Analyze(b);
  if (my_VARS) Update_Iventory_Value_GUI(my_VARS, iron_R);
  Update_Limit_Values_GUI();
  hooks->Update_Experience_GUI();
}
