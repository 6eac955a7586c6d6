// Items, inventory and equipment: making items, stacking metal and meat,
// the HUD counters, ground items and their pick-up, the two weapon slots and
// five armour slots, taking off and recycling, and the worn equipment drawn
// on the hero.
#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/game.h"
#include "economy/item_text.h"

namespace {

// clothes[] position of an armour slot (3..7); boots and gloves cross over.
int Clothes_Index(int slot) {
  // The result is an index into unit->clothes. Every other slot, 0 included, gives -1, so callers
  // test c >= 0 before they index.
  switch (slot) {
    case helmet_slot:
      return 0;
    case body_Armor_slot:
      return 1;
    case legs_Armor_slot:
      return 2;
    case gloves_slot:
      return 3;
    case boots_slot:
      return 4;
    default:
      return -1;
  }
}

// Only ever grows the list: pieces already worn stay put and the new places are null.
// Put_Item_in_Slot needs this before it writes clothes[c]; the reading methods check the size
// instead.
void Ensure_Clothes(VARS* unit) {
  if (unit->clothes.size() < 5) unit->clothes.resize(5, nullptr);
}

// Callers that pass this test take metal_amount_GUI for iron_R and meat_amount_GUI for anything
// else, so a third type added here would be written into the meat counter.
bool Is_Counter_Type(int type) { return type == iron_R || type == meat_R; }

}  // namespace

// Scales by ten, rounds to a whole number and scales back: 12.25 becomes 122.5, the tie goes to
// the even 122, and the text is "12.2"; 12.75 goes to 128 and gives "12.8".
std::string Counter_Text(float amount) {
  // One decimal, ties to even, shortest invariant form: 600, 12.5, 0.2.
  double rounded = std::nearbyint(static_cast<double>(amount) * 10.0) / 10.0;
  // An amount of -0.04 rounds to negative zero, which compares equal to 0 and is replaced by the
  // plain one.
  if (rounded == 0) rounded = 0;  // no "-0"
  // The largest float has 39 digits in fixed form, so 64 characters leave room for the sign and
  // the decimal.
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, rounded, std::chars_format::fixed);
  // to_chars writes no terminating null, so the end pointer it returns sets the length.
  return std::string(buf, res.ptr);
}

// ---------------------------------------------------------------- creation

Item* GAME::Create_Item(int type, uint32_t id) {
  // Only makes the record; the caller decides whether it goes to an inventory or onto the ground.
  Item* item = New_Item();
  item->type = type;
  // The type indexes the default tables directly, hence the check. A type outside the catalogue
  // keeps the values New_Item gave it.
  if (In_Catalogue(type)) {
    item->damage = damage_default[type];
    item->rate_of_Fire = rate_of_fire_default[type];
    item->attack_Range = attack_range_default[type];
    item->bullet_Type = bullet_type_default[type];
    item->armor = armor_default[type];
    item->durability = durablity_default[type];
  }
  // A given id is kept, so a client can use the number it was sent. Only the server draws fresh
  // numbers from the shared counter; a client passing 0 leaves the id as New_Item set it.
  if (id != 0)
    item->id = id;
  else if (i_am_BRUMSERVER)
    item->id = item_Index_Global++;
  return item;
}

// --------------------------------------------------------------- inventory

int GAME::Get_Item_Cell_index(VARS* unit, int item_type, uint32_t item_id) {
  // Searches by type, by id or by both, where 0 switches that search off. Returns -1 when nothing
  // matches.
  if (!unit) return -1;
  int found = -1;
  const Item_List& inv = unit->inventory;
  if (item_type != 0) {
    for (size_t i = 0; i < inv.size(); ++i)
      if (inv[i] && inv[i]->type == item_type) {
        found = static_cast<int>(i);
        break;
      }
  }
  // A match by id wins over one by type. With both given and the id absent, the first cell of the
  // type found above is still returned.
  if (item_id != 0) {
    for (size_t i = 0; i < inv.size(); ++i)
      if (inv[i] && inv[i]->id == item_id) return static_cast<int>(i);
  }
  return found;
}

// Returns 1 when the item was taken and 0 when it was refused. A dead unit takes nothing unless
// ignore_dead is nonzero.
int GAME::Take_Item(Item* new_item, VARS* unit, int /*send*/, int ignore_dead) {
  if (!new_item) return 0;
  if (ignore_dead == 0 && (!unit || unit->dead)) return 0;
  if (!unit) return 0;
  const int type = new_item->type;
  const bool stacks = In_Catalogue(type) && stackable[type];
  // A stackable type is merged into the first cell of its type: only the amount is carried over
  // and new_item itself does not enter the inventory. With 30 held and 12 taken, the cell reads
  // 42. Other types are stored as records of their own.
  int cell = stacks ? Get_Item_Cell_index(unit, type, 0) : -1;
  if (cell >= 0)
    unit->inventory[cell]->amount += new_item->amount;
  else
    unit->inventory.push_back(new_item);

  if (i_am_BRUMSERVER && Is_Counter_Type(type)) {
    View counter = type == iron_R ? metal_amount_GUI : meat_amount_GUI;
    // Looked up again because cell is still -1 when the item has just opened a new cell.
    int now = Get_Item_Cell_index(unit, type, 0);
    if (counter && view() && now >= 0)
      view()->Set_Text(counter, Counter_Text(unit->inventory[now]->amount));
  }
  if (unit == my_VARS) hooks->Inventory_Window_Rebuild(false);
  return 1;
}

// -1 means no unit or no cell of this type, which keeps "has none" apart from a cell whose amount
// is 0.
float GAME::Get_Inventory_Value(VARS* unit, int res) {
  if (!unit) return -1;
  int cell = Get_Item_Cell_index(unit, res, 0);
  return cell >= 0 ? unit->inventory[cell]->amount : -1;
}

namespace {
// Unlike Create_Item, this copies no catalogue stats and draws no number from item_Index_Global;
// the cell only carries an amount.
Item* Bare_Cell(GAME& g, int res, float amount) {
  Item* cell = g.New_Item();
  cell->type = res;
  cell->amount = amount;
  return cell;
}
}  // namespace

// Adds to the first cell of the type, or opens a new one holding just this amount, even when the
// amount is 0.
void GAME::Add_Inventory_Value(VARS* unit, int res, float amount) {
  if (!unit) return;
  int cell = Get_Item_Cell_index(unit, res, 0);
  if (cell >= 0) {
    unit->inventory[cell]->amount += amount;
    if (unit == my_VARS) Update_Iventory_Value_GUI(unit, iron_R);
  } else {
    unit->inventory.push_back(Bare_Cell(*this, res, amount));
  }
}

void GAME::Set_Inventory_Value(VARS* unit, int res, float amount) {
  // A player is his own owner; buildings keep nothing of their own.
  if (!unit || !unit->owner) return;
  int cell = Get_Item_Cell_index(unit, res, 0);
  if (cell >= 0) {
    unit->inventory[cell]->amount = amount;
    if (unit == my_VARS) Update_Iventory_Value_GUI(unit, res);
  } else {
    unit->inventory.push_back(Bare_Cell(*this, res, amount));
  }
}

// An id that belongs to no known unit is ignored.
void GAME::Set_Inventory_Value_by_id(uint32_t id, int res, float amount) {
  if (VARS* unit = Find_By_Id(all_Units_DATA, all_Units_id_DATA, id))
    Set_Inventory_Value(unit, res, amount);
}

// Replaces the hero's total with new_amount rather than adding to it. The counter is written from
// the same value, so it is right whether the cell existed or was just opened.
void GAME::New_Iventory_Value(int item_type, float new_amount) {
  // Applies only once the hero's own userid is among the players and his record is set.
  if (std::find(players_userid_DATA.begin(), players_userid_DATA.end(), my_userid) ==
          players_userid_DATA.end() ||
      !my_VARS)
    return;
  int cell = Get_Item_Cell_index(my_VARS, item_type, 0);
  if (cell >= 0)
    my_VARS->inventory[cell]->amount = new_amount;
  else
    my_VARS->inventory.push_back(Bare_Cell(*this, item_type, new_amount));
  if (Is_Counter_Type(item_type)) {
    View counter = item_type == iron_R ? metal_amount_GUI : meat_amount_GUI;
    if (counter && view()) view()->Set_Text(counter, Counter_Text(new_amount));
  }
}

// Does nothing for types without a counter. When the unit holds no cell of the type, the counter
// keeps its last text instead of going to 0.
void GAME::Update_Iventory_Value_GUI(VARS* unit, int item_type) {
  if (!unit || !Is_Counter_Type(item_type) || !view()) return;
  int cell = Get_Item_Cell_index(unit, item_type, 0);
  if (cell < 0) return;
  View counter = item_type == iron_R ? metal_amount_GUI : meat_amount_GUI;
  if (counter) view()->Set_Text(counter, Counter_Text(unit->inventory[cell]->amount));
}

// Does for the hero's meat what Update_Iventory_Value_GUI does for a given unit and type.
void GAME::Update_Meat_Amount_GUI() {
  if (!my_VARS || !meat_amount_GUI || !view()) return;
  int cell = Get_Item_Cell_index(my_VARS, meat_R, 0);
  if (cell >= 0) view()->Set_Text(meat_amount_GUI, Counter_Text(my_VARS->inventory[cell]->amount));
}

// ------------------------------------------------------------ ground items

void GAME::Spawn_Item(int type, float x, float y, float amount, uint32_t id, float /*damage*/,
                      float /*armor*/, int /*rate_of_Fire*/, float /*weight*/, float durability) {
  // The unnamed parameters are ignored: damage, armour and rate of fire come from the catalogue
  // through Create_Item. Only amount and durability are taken from the caller.
  Item* item = Create_Item(type, id);
  item->amount = amount;
  item->durability = durability;
  item->x = x;
  item->y = y;
  item->map_X = static_cast<int>(x / map_cell_size);
  item->map_Y = static_cast<int>(y / map_cell_size);
  // An item dropped off the grid has no cell to lie in and could never be
  // picked up; it is not placed at all.
  if (!In_Map(item->map_X, item->map_Y)) return;
  // The item now lies in its grid cell and at the same index in three parallel lists. Destroy_Item
  // relies on that shared index, so the three must grow and shrink together.
  Add_Item_At(item->map_X, item->map_Y, item);
  items_DATA.push_back(item);
  items_Type_DATA.push_back(item->type);
  items_id_DATA.push_back(item->id);
  // res_name is indexed by type, so only catalogue items get a view. The random angle is for looks
  // only and is 0 without a view random source.
  if (View_Service* v = view(); v && In_Catalogue(type)) {
    item->view_Object = v->Create("Items/" + res_name[type], items_group, x, y, 0);
    float angle = services.view_random ? services.view_random->Range_Float(0, 360) : 0;
    if (item->view_Object) v->Set_Rotation(item->view_Object, angle);
  }
}

// Gathers the items of the cells around (x, y) given by the baked offsets, skipping those off the
// map. The result is a separate list, so a caller may remove items from the cells while it walks
// through it.
Item_List GAME::Get_Items_in_Fixed_Radius_2half(int x, int y) {
  Item_List found;
  for (size_t i = 0; i < baked_2half_x.size(); ++i) {
    int cx = x + baked_2half_x[i], cy = y + baked_2half_y[i];
    if (!In_Map(cx, cy)) continue;
    for (Item* it : Items_At(cx, cy)) found.push_back(it);
  }
  return found;
}

// The unit must be alive, as the item leaves the ground whatever Take_Item returns;
// ITEMS_COLLECTING_AND_INTERACTION skips dead players first. pickup_collector has to be set before
// Destroy_Item, which copies it into the flight, and is cleared afterwards so that later removals
// name no collector.
void GAME::Take_Item_from_Ground(Item* item, VARS* unit) {
  if (!item || !unit) return;
  pickup_collector = unit->view_Object;
  Take_Item(item, unit, 0, 0);
  Destroy_Item(item->id);
  pickup_collector = 0;
}

// Takes the item off the ground but does not free the record, since after a pick-up the inventory
// may hold that same pointer. An unknown id is ignored.
void GAME::Destroy_Item(uint32_t id) {
  int i = Find_Id(items_id_DATA, id);
  if (i < 0) return;
  Item* item = items_DATA[i];
  if (In_Map(item->map_X, item->map_Y)) Remove_Item_At(item->map_X, item->map_Y, item);
  // The view is not destroyed here but queued in destroying_items_visual. who_collected is 0 when
  // the item was removed without a pick-up.
  if (item->view_Object) {
    Item_View_Flight flight;
    flight.transf = item->view_Object;
    flight.who_collected = pickup_collector;
    destroying_items_visual.push_back(flight);
  }
  // All three lists lose the same index, which keeps them aligned.
  items_DATA.erase(items_DATA.begin() + i);
  items_Type_DATA.erase(items_Type_DATA.begin() + i);
  items_id_DATA.erase(items_id_DATA.begin() + i);
}

void GAME::ITEMS_COLLECTING_AND_INTERACTION() {
  // A gatherer that died this tick stops earning at once (its view keeps
  // the death look, so no idle look here).
  for (int i = static_cast<int>(gathering_units.size()) - 1; i >= 0; --i)
    if (VARS* u = gathering_units[i]; u->dead) {
      // The loop runs from the end so that units can leave gathering_units without shifting the
      // entries still to be visited.
      u->gathering = false;
      Leave_Gathering_Lists(u);
    }

  for (VARS* player : VARS_List(players_DATA)) {
    if (!player || player->dead || !player->physics_Object) continue;
    Physics_Object* body = player->physics_Object;
    int cx = static_cast<int>(body->x / map_cell_size);
    int cy = static_cast<int>(body->y / map_cell_size);
    for (Item* item : Get_Items_in_Fixed_Radius_2half(cx, cy)) {
      float dx = item->x - body->x, dy = item->y - body->y;
      // The squared distance is held against twice the radius, not the radius squared, so the
      // reach is the square root of 2 * radius: a radius of 0.5 picks up within 1, a radius of 2
      // within 2.
      if (dx * dx + dy * dy <= 2 * body->radius) Take_Item_from_Ground(item, player);
    }
    Machines_Proximity(player);
  }
}

// --------------------------------------------------------------- equipment

void GAME::Send_Put_Item_in_Slot_to_SS(int /*item_type*/, int target_slot, int chosen_slot,
                                       uint32_t item_id) {
  // Items_Message reads the "p" fields in this same order: target, chosen, id. The item type is
  // not sent.
  Send_to_Server(Message("p", int32_t(target_slot), int32_t(chosen_slot), item_id), false);
}

void GAME::Put_Item_in_Slot(int target_slot, int chosen_slot, uint32_t item_id) {
  if (!my_VARS) return;
  // An id the hero does not hold (say, a swap between hands, whose item is
  // not in the inventory) changes nothing.
  Item* item = nullptr;
  for (Item* it : my_VARS->inventory)
    if (it && it->id == item_id) {
      item = it;
      break;
    }
  if (!item) return;
  // client_execute is 1 so that a client carries out the move itself instead of stopping at the
  // request branch.
  Put_Item_in_Slot(item, chosen_slot, my_VARS, target_slot, 0, 0, 1);
}

void GAME::Put_Item_in_Slot(Item* new_item, int chosen_slot, VARS* unit, int target_slot, int send,
                            int ignore_dead, int client_execute) {
  if (!unit || !new_item) return;
  if (unit->dead && ignore_dead == 0) return;
  // A client does not change its own state here; it asks the server if send is set and returns.
  // The move below runs on the server, or on a client called with client_execute. target_slot is
  // where the item goes, chosen_slot where it comes from, 0 being the inventory.
  if (client_execute == 0 && !i_am_BRUMSERVER) {
    if (send) Send_Put_Item_in_Slot_to_SS(0, target_slot, chosen_slot, new_item->id);
    return;
  }
  if (target_slot == 0) return;

  // Removes only the pointer; the record lives on in the slot it moves to.
  auto leave_inventory = [&](Item* it) { std::erase(unit->inventory, it); };

  if (target_slot == weapon_slot_Left || target_slot == weapon_slot_Right) {
    // Hand slots 1 and 2 become indexes 0 and 1, and o is the other hand: target slot 2 gives w =
    // 1 and o = 0.
    size_t w = static_cast<size_t>(target_slot - 1), o = 1 - w;
    Attack_Item* O = o < unit->attack_items.size() ? unit->attack_items[o] : nullptr;
    // A weapon dropped onto its own hand, or a swap without a second hand,
    // would leave one record in two places or lose one: nothing moves.
    bool sound_move = chosen_slot == 0 || (chosen_slot != target_slot && O);
    if (w < unit->attack_items.size() && unit->attack_items[w] && sound_move) {
      Attack_Item* W = unit->attack_items[w];
      // The hand is occupied. Coming from the other hand, the two weapons trade places; coming
      // from the inventory, the new one leaves it and the old one goes back in.
      if (Item* q = W->item) {
        W->item = new_item;
        if (chosen_slot != 0) {
          O->item = q;
        } else {
          leave_inventory(new_item);
          Take_Item(q, unit, 0, 0);
        }
      } else if (chosen_slot == 0) {
        // An empty hand is filled only from the inventory. Both hands then start a full reload,
        // and the unit's body is entered in reloading_Units unless it is already there.
        W->item = new_item;
        W->reload_Timer = new_item->rate_of_Fire;
        if (O && O->item) O->reload_Timer = O->item->rate_of_Fire;
        if (unit->physics_Object && std::find(reloading_Units.begin(), reloading_Units.end(),
                                              unit->physics_Object) == reloading_Units.end())
          reloading_Units.push_back(unit->physics_Object);
        leave_inventory(new_item);
      }
    }
  } else if (int c = Clothes_Index(target_slot); c >= 0 && chosen_slot == 0) {
    // Armour comes only from the inventory: from anywhere else the piece
    // already there would be dropped from the game.
    Ensure_Clothes(unit);
    // The old piece is held in q until the new one has left the inventory, then goes there itself.
    // With an empty slot q is null and nothing returns.
    Item* q = unit->clothes[c];
    unit->clothes[c] = new_item;
    leave_inventory(new_item);
    if (q && chosen_slot == 0) Take_Item(q, unit, 0, 0);
  }

  // Reached for every nonzero target slot, even when nothing moved.
  if (unit == my_VARS) hooks->Inventory_Window_Rebuild(true);
  Update_Items_on_Unit_Visual(unit);
}

void GAME::Take_off_Item(VARS* unit, int slot) {
  if (!unit || unit->dead) return;
  if (slot == weapon_slot_Left || slot == weapon_slot_Right) {
    size_t w = static_cast<size_t>(slot - 1);
    if (w < unit->attack_items.size() && unit->attack_items[w] && unit->attack_items[w]->item) {
      Item* item = unit->attack_items[w]->item;
      // The slot is emptied before Take_Item stores the weapon, so it is never held in two places.
      unit->attack_items[w]->item = nullptr;
      Take_Item(item, unit, 0, 0);
      taken_off_item_id = item->id;
    }
  } else if (int c = Clothes_Index(slot); c >= 0) {
    if (static_cast<size_t>(c) < unit->clothes.size() && unit->clothes[c]) {
      Item* item = unit->clothes[c];
      unit->clothes[c] = nullptr;
      Take_Item(item, unit, 0, 0);
      taken_off_item_id = item->id;
    }
  }
  if (unit == my_VARS) {
    Update_Items_on_Unit_Visual(unit);
    // Passes the id of the piece just taken off, or 0 when the slot was empty.
    hooks->Inventory_Window_Select_Item(taken_off_item_id);
  }
  taken_off_item_id = 0;
}

void GAME::Try_to_Recycle_Item(VARS* unit, Item* item, int destination_slot,
                               const std::string& /*userid*/) {
  if (!unit || !item) return;
  float price = In_Catalogue(item->type) ? cost_iron_default[item->type] : 0;
  // Despite its name, destination_slot says where the item lies now: 0 is the inventory, other
  // values a hand or an armour slot.
  if (destination_slot == 0) {
    std::erase(unit->inventory, item);
  } else if (destination_slot == weapon_slot_Left || destination_slot == weapon_slot_Right) {
    size_t w = static_cast<size_t>(destination_slot - 1);
    if (w < unit->attack_items.size() && unit->attack_items[w]) {
      unit->attack_items[w]->item = nullptr;
      unit->attack_items[w]->reload_Timer = 0;
    }
  } else if (int c = Clothes_Index(destination_slot);
             c >= 0 && static_cast<size_t>(c) < unit->clothes.size()) {
    unit->clothes[c] = nullptr;
  }
  // A quarter of the iron cost comes back: an item costing 40 returns 10. One outside the
  // catalogue returns 0.
  Add_Inventory_Value(unit, iron_R, price * 0.25f);
  if (unit == my_VARS) hooks->Inventory_Window_Recycled();
  Update_Items_on_Unit_Visual(unit);
}

void GAME::Take_off_Item_Button_Press() {
  Item* item = nullptr;
  int slot = 0;
  // Without a chosen item nothing happens; only the slot is used here.
  if (!hooks->Inventory_Window_Chosen_Item(item, slot)) return;
  Take_off_Item(my_VARS, slot);
}

void GAME::Recycle_Item_Button_Press() {
  Item* item = nullptr;
  int slot = 0;
  if (!hooks->Inventory_Window_Chosen_Item(item, slot) || !item) return;
  Try_to_Recycle_Item(my_VARS, item, slot, my_userid);
}

// ---------------------------------------------------------- worn equipment

void GAME::Update_Items_on_Unit_Visual(VARS* unit) {
  View_Service* v = view();
  if (!v || !unit || !unit->view_Object) return;
  // Indexing by unit makes an entry on first use. Its views are, in order, the two hands, helmet,
  // torso and two shoulders; all are destroyed and then built afresh from the current equipment.
  Worn_Views& worn = worn_views[unit];
  for (View& old : worn.views) {
    if (old) v->Destroy(old);
    old = 0;
  }
  // Returns 0 when the type, the mount point or the asset is absent, and the clean-up loop above
  // skips such entries next time.
  auto attach = [&](int type, const std::string& suffix, std::string_view mount) -> View {
    if (!In_Catalogue(type)) return 0;
    View parent = v->Child(unit->view_Object, mount);
    if (!parent) return 0;
    View piece = v->Create("Items/Top/" + res_name[type] + suffix, parent, 0, 0, 0);
    if (!piece) return 0;
    v->Set_Local_Position(piece, 0, 0, 0);
    v->Set_Rotation(piece, v->Rotation(parent));
    return piece;
  };
  // Mount points of the hero's view: the hands hold the weapons, the torso
  // wears the body armour.
  static constexpr std::string_view weapon_mounts[2] = {"Hand_L", "Hand_R"};
  for (size_t w = 0; w < 2 && w < unit->attack_items.size(); ++w)
    if (unit->attack_items[w] && unit->attack_items[w]->item)
      worn.views[w] = attach(unit->attack_items[w]->item->type, "", weapon_mounts[w]);
  // The list may be empty or shorter than five, as Ensure_Clothes fills it only when armour is
  // first put on.
  if (unit->clothes.empty()) return;
  if (Item* helmet = unit->clothes[0]) worn.views[2] = attach(helmet->type, "", "Head");
  if (unit->clothes.size() > 1) {
    if (Item* body = unit->clothes[1]) {
      worn.views[3] = attach(body->type, "", "Torso");
      // Only armour of this basic type has shoulder pieces; the catalogue check must come before
      // the table is indexed.
      if (In_Catalogue(body->type) && basic_type_default[body->type] == body_armor_BT) {
        worn.views[4] = attach(body->type, "_shoulder", "Shoulder_L");
        worn.views[5] = attach(body->type, "_shoulder", "Shoulder_R");
        // The first shoulder is the mirror image of the second.
        if (worn.views[4]) {
          View_Position s = v->Scale(worn.views[4]);
          v->Set_Scale(worn.views[4], s.x, -s.y, s.z);
        }
      }
    }
  }
}

// ---------------------------------------------------------------- messages

bool GAME::Items_Message(const Message& m) {
  // A recognised message returns true even when its fields are unusable, and is then dropped.
  // False means it was not one of these.
  if (m.type == "k") {
    auto type = m.Get_Int(0);
    auto id = m.Get_UInt(1);
    if (type && id && my_VARS) Take_Item(Create_Item(*type, *id), my_VARS, 0, 0);
    return true;
  }
  // A "p" with any other number of fields is not claimed here and falls through to false.
  if (m.type == "p" && m.Count() == 3) {
    auto target = m.Get_Int(0), chosen = m.Get_Int(1);
    auto id = m.Get_UInt(2);
    if (target && chosen && id) Put_Item_in_Slot(*target, *chosen, *id);
    return true;
  }
  if (m.type == "v") {
    // Fields come in threes: unit id, type, amount. Seven fields give two triples and the last is
    // ignored. Writing i + 2 < Count() avoids the unsigned wrap that Count() - 2 would have on a
    // short message.
    for (size_t i = 0; i + 2 < m.Count(); i += 3) {
      auto id = m.Get_UInt(i);
      auto type = m.Get_Int(i + 1);
      auto amount = m.Get_Float(i + 2);
      if (id && type && amount) Set_Inventory_Value_by_id(*id, *type, *amount);
    }
    return true;
  }
  if (m.type == "New_Iventory_Value_to_C") {
    auto type = m.Get_Int(0);
    auto amount = m.Get_Float(1);
    if (type && amount) New_Iventory_Value(*type, *amount);
    return true;
  }
  return false;
}
