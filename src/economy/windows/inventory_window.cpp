// The inventory window: 18 cells showing the first 18 things the hero
// carries, the seven slots of what he wields and wears, the chosen item's
// description, the "use" and "wear" indicators that equip it, and the
// take-off and recycle buttons.
#include <algorithm>

#include "economy/item_text.h"
#include "economy/windows/windows.h"

namespace {

// Set_Up_Cells builds this many cells row by row and Set_Up_Items fills them in the same order, so
// both depend on the column count.
constexpr int grid_columns = 6, grid_rows = 3, visible_cells = grid_columns * grid_rows;
constexpr float cell_scale = 0.63f;
constexpr float grid_item_scale = 1.6f;   // the default when a type has no scale of its own
constexpr float worn_item_scale = 0.65f;  // likewise for armour in its slot
// The description picture when a type has no scale of its own: the common
// scale of the catalogue's pictures.
constexpr float description_scale_default = 9;

// Relies on the armour basic types being numbered without a gap from helmet_BT to boots_BT;
// anything placed between them counts as armour here.
bool Is_Armour(int basic_type) { return basic_type >= helmet_BT && basic_type <= boots_BT; }

}  // namespace

Inventory_Window::Inventory_Window() {
  command = "Inventory_Window";
  key = "Q";
  pad_button = "LS_L1";
  hides_build_repair = true;
}

// Looks up the fixed parts of the panel once. The grid cells and the item views are not made here
// but in Show, which lays them out afresh each time.
void Inventory_Window::Create(View parent) {
  using Kind = Window_Touch_Target::Kind;
  opened = &game->inventory_Window_opened;
  if (!Make_Panel(window_assets::inventory, parent, -480, -490)) return;
  View_Service* v = game->view();
  View p = panel;
  grid = v->Child(p, "Grid");
  grid_Top_Left = v->Child(p, "Grid_Top_Left");
  grid_Top_Right = v->Child(p, "Grid_Top_Right");
  item_Description_Window = v->Child(p, "Item_Description_Window");
  item_Name_txt = v->Child(p, "Item_Name");
  item_Description_txt = v->Child(p, "Item_Description");
  item_Properties_txt = v->Child(p, "Item_Properties");
  image_pos = v->Child(p, "Image_Pos");
  selection_frame = v->Child(p, "Selection_Frame");
  recycle_Button_visual = v->Child(p, "Recycle_Button");
  take_off_Button_visual = v->Child(p, "Take_off_Button");
  Add_Target(recycle_Button_visual, Kind::recycle_button);
  Add_Target(take_off_Button_visual, Kind::take_off_button);
  struct Slot {
    Inventory_Cell* cell;
    const char* name;
    int number;
  };
  const Slot slots[] = {{&weapon_Slot_Left_cell, "Weapon_Slot_Left", weapon_slot_Left},
                        {&weapon_Slot_Right_cell, "Weapon_Slot_Right", weapon_slot_Right},
                        {&helmet_Slot_cell, "Helmet_Slot", helmet_slot},
                        {&body_Armor_Slot_cell, "Body_Armor_Slot", body_Armor_slot},
                        {&legs_Armor_Slot_cell, "Legs_Armor_Slot", legs_Armor_slot},
                        {&gloves_Slot_cell, "Gloves_Slot", gloves_slot},
                        {&boots_Slot_cell, "Boots_Slot", boots_slot}};
  // The seven slot cells are members and live as long as the window, unlike the grid cells. Their
  // non-zero destination_slot is what Item_Pressed and Update_Take_off_Button use to tell a worn
  // thing from a carried one.
  for (const Slot& s : slots) {
    s.cell->view = v->Child(p, s.name);
    s.cell->destination_slot = s.number;
    s.cell->iid = game->Collider_IID(s.cell->view);
    // An id of 0 means there is no collider, so nothing is registered; otherwise such views would
    // share one key.
    if (s.cell->iid) targets[s.cell->iid] = {Kind::inventory_cell, s.name, s.number, 0};
  }
  description_iid = game->Collider_IID(item_Description_Window);
}

void Inventory_Window::Captions() {
  Caption(recycle_Button_visual, "recycle_item");
  Caption(take_off_Button_visual, "take_off");
}

// Cells come before items, because each item's view is created inside its cell's view and the
// number of cells limits how many items are shown.
void Inventory_Window::Show() {
  Set_Up_Cells();
  Set_Up_Items();
  // Nothing is chosen after a fresh layout, so neither button applies.
  Update_Recycle_Button();
  Update_Take_off_Button();
}

void Inventory_Window::Hide() {
  Show_Description(false);
  if (View_Service* v = game->view(); v && selection_frame) v->Set_Active(selection_frame, false);
  Remove_All_Use_Indicators();
}

// Finds the pressed thing by its collider id, since the target itself holds no pointer to it. The
// take-off and recycle buttons go through BUTTON_PRESSED, while items and indicators are handled
// here.
void Inventory_Window::Touch(const Window_Touch_Target& target, int iid) {
  using Kind = Window_Touch_Target::Kind;
  switch (target.kind) {
    case Kind::inventory_item:
      for (auto& item : items)
        if (item->iid == iid) {
          Item_Pressed(item.get());
          break;
        }
      break;
    case Kind::use_indicator:
      for (const Use_Indicator& ind : use_indicators)
        if (ind.iid == iid) {
          // Use_Indicator_Pressed empties use_indicators, so it is given a copy; a reference into
          // the vector would dangle. The break right after it is needed for the same reason, as
          // the loop's iterators are no longer valid.
          Use_Indicator pressed = ind;
          Use_Indicator_Pressed(pressed);
          break;
        }
      break;
    case Kind::take_off_button:
      game->BUTTON_PRESSED("Take_off_Item", 0);
      break;
    case Kind::recycle_button:
      game->BUTTON_PRESSED("Recycle_Item", 0);
      break;
    default:  // an empty cell: nothing to choose
      break;
  }
}

// Returns null for a number that is not one of the seven slots, including the 0 used for grid
// cells. Set_Up_Items uses the result unchecked because its table holds only valid slots.
Inventory_Cell* Inventory_Window::Slot_Cell(int slot) {
  switch (slot) {
    case weapon_slot_Left:
      return &weapon_Slot_Left_cell;
    case weapon_slot_Right:
      return &weapon_Slot_Right_cell;
    case helmet_slot:
      return &helmet_Slot_cell;
    case body_Armor_slot:
      return &body_Armor_Slot_cell;
    case legs_Armor_slot:
      return &legs_Armor_Slot_cell;
    case gloves_slot:
      return &gloves_Slot_cell;
    case boots_slot:
      return &boots_Slot_cell;
    default:
      return nullptr;
  }
}

// The items vector owns the Inventory_item objects, while items_grid, cell->item and chosen_item
// point into it. All of them have to be reset here together, or a later press would read a freed
// object.
void Inventory_Window::Destroy_Item_Views() {
  View_Service* v = game->view();
  for (auto& item : items) targets.erase(item->iid);
  for (auto& item : items) {
    if (v && item->view) v->Destroy(item->view);
    // The slot cells outlive their items, so the back pointer must be cleared. It is cleared only
    // if it still names this item, so that another item's entry is left alone.
    if (item->cell && item->cell->item == item.get()) item->cell->item = nullptr;
  }
  items.clear();
  items_grid = {};
  // The choice pointed at a view that is gone; the player chooses again.
  chosen_item = nullptr;
}

void Inventory_Window::Set_Up_Cells() {
  // Must come before the cells go: it follows each item's cell pointer, which would dangle once
  // cells is cleared.
  Destroy_Item_Views();
  View_Service* v = game->view();
  for (auto& cell : cells) {
    targets.erase(cell->iid);
    if (v && cell->view) v->Destroy(cell->view);
  }
  cells.clear();
  View_Position tl, tr;
  if (v) {
    tl = v->Local_Position(grid_Top_Left);
    tr = v->Local_Position(grid_Top_Right);
  }
  // The two markers give the width of the grid, and p is the side of one square. With tl.x = -300
  // and tr.x = 300, p is 100 and the cell centres run from -250 to 250; rows go down from tl.y by
  // the same p.
  float p = (tr.x - tl.x) / grid_columns;
  for (int i = 0; i < grid_rows; ++i)
    for (int j = 0; j < grid_columns; ++j) {
      auto cell = std::make_unique<Inventory_Cell>();
      cell->x = j;
      cell->y = i;
      if (v) {
        cell->view = v->Create("GUI/Inventory_Cell", grid ? grid : panel, 0, 0, 0);
        if (cell->view) {
          v->Set_Local_Position(cell->view, tl.x + p / 2 + p * j, tl.y - p / 2 - p * i, 0);
          v->Set_Scale(cell->view, cell_scale, cell_scale, cell_scale);
        }
      }
      cell->iid = game->Collider_IID(cell->view);
      if (cell->iid) targets[cell->iid] = {Window_Touch_Target::Kind::inventory_cell, {}, j, i};
      // Added even when no view could be made, so there are always 18 cells. They lie row by row:
      // index 8 is x = 2, y = 1.
      cells.push_back(std::move(cell));
    }
}

// Rebuilds the items over the existing cells and can be run again without Set_Up_Cells. The old
// views, the frame and the indicators go first, so without a hero the window is simply left empty.
void Inventory_Window::Set_Up_Items() {
  Destroy_Item_Views();
  View_Service* v = game->view();
  if (v && selection_frame) v->Set_Active(selection_frame, false);
  Remove_All_Use_Indicators();
  VARS* hero = game->my_VARS;
  if (!hero) return;

  // Makes the view for one item and links it both ways with its cell. The Inventory_item exists
  // even if no view can be created, so choosing by cell or by id still works.
  auto make_view = [&](Inventory_Cell* cell, Item* item) -> Inventory_item* {
    auto view = std::make_unique<Inventory_item>();
    view->item = item;
    view->cell = cell;
    view->x = cell->x;
    view->y = cell->y;
    cell->item = view.get();
    if (v && cell->view) {
      view->view = v->Create("GUI/Inventory_item", cell->view, 0, 0, 0);
      if (view->view) {
        v->Set_Local_Position(view->view, 0, 0, 0);
        View holder = v->Child(view->view, "Icon");
        // The catalogue check guards the index into res_name. An item with no resource name gets a
        // cell without a picture.
        if (In_Catalogue(item->type) && !game->res_name[item->type].empty())
          view->sprite = v->Create("GUI/Items/" + game->res_name[item->type],
                                   holder ? holder : view->view, 0, 0, 0);
        if (view->sprite) v->Set_Local_Position(view->sprite, 0, 0, 0);
        view->amount = v->Child(view->view, "Amount");
        // Written as the HUD counter writes it: mined metal carries long
        // fractions that would not fit the cell.
        if (view->amount)
          v->Set_Text(view->amount, item->amount != 0 ? Counter_Text(item->amount) : "");
      }
    }
    view->iid = game->Collider_IID(view->view);
    if (view->iid)
      targets[view->iid] = {Window_Touch_Target::Kind::inventory_item, {}, view->x, view->y};
    items.push_back(std::move(view));
    // The raw pointer stays valid as items grows, because the vector moves the unique_ptrs and not
    // the objects they own.
    return items.back().get();
  };

  // A hero carrying 20 things shows the first 18. The limit is taken from the cells as well, so
  // cells[k] cannot run past the end.
  size_t shown = std::min({hero->inventory.size(), cells.size(), size_t(visible_cells)});
  for (size_t k = 0; k < shown; ++k) {
    Item* item = hero->inventory[k];
    // A null entry leaves its cell empty and the later items keep their places, so cell k always
    // stands for inventory[k].
    if (!item) continue;
    Inventory_item* view = make_view(cells[k].get(), item);
    // Only carried items enter items_grid. Worn ones are reached through their slot cell, so
    // moving the selection and searching by id do not find them.
    items_grid[view->x][view->y] = view;
    // The canvas scales the whole window with the screen, so the icon needs
    // no screen factor of its own.
    if (v && view->view)
      v->Set_Scale(view->view, grid_item_scale, grid_item_scale, grid_item_scale);
  }

  struct Worn {
    Item* item;
    int slot;
  };
  // Either hand may be missing at three levels: a short list, a null entry or an entry without an
  // item. Each case gives null, and the loop below skips it.
  auto weapon = [&](size_t i) -> Item* {
    return i < hero->attack_items.size() && hero->attack_items[i] ? hero->attack_items[i]->item
                                                                  : nullptr;
  };
  auto clothes = [&](size_t i) -> Item* {
    return i < hero->clothes.size() ? hero->clothes[i] : nullptr;
  };
  // The positions in clothes are fixed: 0 helmet, 1 body, 2 legs, 3 gloves, 4 boots. Changing the
  // order on either side would show armour in the wrong slot.
  const Worn worn[] = {{weapon(0), weapon_slot_Left}, {weapon(1), weapon_slot_Right},
                       {clothes(0), helmet_slot},     {clothes(1), body_Armor_slot},
                       {clothes(2), legs_Armor_slot}, {clothes(3), gloves_slot},
                       {clothes(4), boots_slot}};
  for (const Worn& w : worn) {
    if (!w.item) continue;
    Inventory_Cell* cell = Slot_Cell(w.slot);
    cell->destination_slot = w.slot;
    Inventory_item* view = make_view(cell, w.item);
    if (!v || !view->view) continue;
    // Weapons keep the scale they were created with and their amount; armour is scaled down to its
    // slot and its amount is blanked.
    if (w.slot == weapon_slot_Left || w.slot == weapon_slot_Right) {
      v->Set_Local_Position(view->view, 0, 0, 0);
    } else {
      v->Set_Local_Position(view->view, 0, 0, 0);
      v->Set_Scale(view->view, worn_item_scale, worn_item_scale, worn_item_scale);
      if (view->amount) v->Set_Text(view->amount, "");
    }
  }
}

// World positions are used because the frame is a child of the panel and not of the view it
// surrounds. With no view given, the frame is switched on but stays where it was.
void Inventory_Window::Put_Selection_Frame(View on) {
  View_Service* v = game->view();
  if (!v || !selection_frame) return;
  if (!v->Active(selection_frame)) v->Set_Active(selection_frame, true);
  if (on) {
    View_Position p = v->Position(on);
    v->Set_Position(selection_frame, p.x, p.y, p.z);
  }
}

void Inventory_Window::Show_Description(bool show) {
  View_Service* v = game->view();
  if (!v) return;
  for (View part :
       {item_Description_Window, item_Name_txt, item_Description_txt, item_Properties_txt})
    if (part) v->Set_Active(part, show);
}

void Inventory_Window::Choose_Item(int x, int y) {
  // Set_Up_Items fills columns 0 to 5, so x = 6 passes this test and then finds no view below.
  if (x < 0 || y < 0 || x >= 7 || y >= grid_rows) return;
  Inventory_item* view = items_grid[x][y];
  if (!view) return;  // nothing lies there
  // Remembered as the starting point for Move_Selection.
  selected_Item_cell_X = x;
  selected_Item_cell_Y = y;
  Put_Selection_Frame(view->view);
  Show_Description(true);
  Set_Item_Description(view);

  // The old indicators go before new ones are added, otherwise those of the previous choice would
  // stay on their slots. A weapon gets one on each hand, armour one on its own slot, and other
  // things none.
  Remove_All_Use_Indicators();
  const int basic =
      view->item && In_Catalogue(view->item->type) ? game->basic_type_default[view->item->type] : 0;
  // One caption size in both languages: the plate is made wide enough for
  // the longer words.
  const float caption = 0.01f;
  switch (basic) {
    case weapon_BT:
      Add_Use_Indicator(&weapon_Slot_Left_cell, "use", caption, 1);
      Add_Use_Indicator(&weapon_Slot_Right_cell, "use", caption, 1);
      break;
    case helmet_BT:
      Add_Use_Indicator(&helmet_Slot_cell, "wear", caption, 0.5f);
      break;
    case body_armor_BT:
      Add_Use_Indicator(&body_Armor_Slot_cell, "wear", caption, 1);
      break;
    case legs_armor_BT:
      Add_Use_Indicator(&legs_Armor_Slot_cell, "wear", caption, 1);
      break;
    case gloves_BT:
      Add_Use_Indicator(&gloves_Slot_cell, "wear", caption, 1);
      break;
    case boots_BT:
      Add_Use_Indicator(&boots_Slot_cell, "wear", caption, 1);
      break;
    default:
      break;
  }
  // Set before the two updates, which decide from chosen_item whether their button is shown.
  chosen_item = view;
  Update_Recycle_Button();
  Update_Take_off_Button();
}

// Chooses what is worn in a slot; an empty slot clears the description. The selected grid cell is
// left as it was, so Move_Selection goes on from the last carried item.
void Inventory_Window::Choose_Item_in_Slot(int destination_slot) {
  Inventory_Cell* cell = Slot_Cell(destination_slot);
  Put_Selection_Frame(cell ? cell->view : 0);
  Show_Description(true);
  Inventory_item* view = cell ? cell->item : nullptr;
  Set_Item_Description(view);
  Remove_All_Use_Indicators();
  const int basic = view && view->item && In_Catalogue(view->item->type)
                        ? game->basic_type_default[view->item->type]
                        : 0;
  // A weapon in one hand can only be offered the other hand, and worn armour has nowhere else to
  // go, so it gets no indicator.
  if (basic == weapon_BT) {
    Inventory_Cell* other =
        destination_slot == weapon_slot_Right ? &weapon_Slot_Left_cell : &weapon_Slot_Right_cell;
    Add_Use_Indicator(other, "use", 0.01f, 1);
  }
  if (basic == weapon_BT || Is_Armour(basic)) chosen_item = view;
  Update_Recycle_Button();
  Update_Take_off_Button();
}

// Looks through the carried items only. An id of 0 means no particular item and is ignored, and an
// id that is not found leaves the current choice alone.
void Inventory_Window::Choose_Item(uint32_t id) {
  if (id == 0) return;
  for (int x = 0; x < 7; ++x) {
    for (int y = 0; y < grid_rows; ++y)
      if (Inventory_item* view = items_grid[x][y]; view && view->item && view->item->id == id) {
        Choose_Item(x, y);
        return;
      }
    Update_Recycle_Button();
    Update_Take_off_Button();
  }
}

void Inventory_Window::Move_Selection(int x, int y) {
  int nx = selected_Item_cell_X + x, ny = selected_Item_cell_Y + y;
  // Past the grid's edge the selection stays where it is.
  if (nx < 0 || ny < 0 || nx >= 7 || ny >= grid_rows) return;
  // An empty neighbour is not skipped over: from (2, 0), a step of 1 to the right does nothing if
  // (3, 0) is empty, even when (4, 0) is filled.
  if (items_grid[nx][ny]) Choose_Item(nx, ny);
}

void Inventory_Window::Set_Item_Description(Inventory_item* view) {
  View_Service* v = game->view();
  if (!v) return;
  // The old picture is destroyed before the checks, so choosing nothing or an unknown type removes
  // it as well.
  if (image) v->Destroy(image);
  image = 0;
  Item* item = view ? view->item : nullptr;
  // The catalogue tables below are indexed by type without further checks, so an unknown type has
  // to stop here.
  if (!item || !In_Catalogue(item->type)) {
    for (View t : {item_Name_txt, item_Description_txt, item_Properties_txt})
      if (t) v->Set_Text(t, "");
    return;
  }
  const int type = item->type;
  const std::string key = "_" + std::to_string(type);
  std::string description = game->Translate(key + "_d");
  const int basic = game->basic_type_default[type];
  const float cost = game->cost_iron_default[type];
  if (basic == weapon_BT) {
    const int r = item->rate_of_Fire;
    // Rate 4 gives 10.0f / 4 = 2.5 shots per second; a whole-number division would give 2. Rate 0
    // counts as no shots instead of dividing by zero.
    const float shots = r == 0 ? 0 : 10.0f / r;
    const bool shotgun = type == shotgun_I;
    // A shotgun's shot counts seven times: damage 10 at 2 shots per second gives 10 * 2 * 7 = 140,
    // where another weapon would give 20.
    const float total = shotgun ? item->damage * shots * 7 : item->damage * shots;
    description += "\n<color=#FF8556>" + game->Translate("damage") + ": <b>" +
                   Window_Number(item->damage) + (shotgun ? " x 7" : "") +
                   "</b></color>\n<color=#F5FF70>" + game->Translate("rate_of_fire") + ": <b>" +
                   Window_Rate(r) + " </b> " + game->Translate("per_second") +
                   "</color>\n<color=#FF8556>" + game->Translate("total_damage") + ": <b>" + " " +
                   Window_Number(total) + "</b> " + game->Translate("per_second") +
                   "</color>\n<color=#FF709E>" + game->Translate("firing_range") + ": <b>" +
                   Window_Number(item->attack_Range) + "</b></color>\n<color=#70FFE5>" +
                   game->Translate("cost") + ": <b>" + Window_Number(cost) + "</b></color>";
  } else if (Is_Armour(basic)) {
    description += "\n<color=#ACADFF>" + game->Translate("protection") + ": <b>" +
                   Window_Number(item->armor) + "</b></color>\n<color=#70FFE5>" +
                   game->Translate("cost") + ": <b>" + Window_Number(cost) + "</b></color>";
  }
  if (item_Name_txt) v->Set_Text(item_Name_txt, game->Translate(key));
  if (item_Description_txt) v->Set_Text(item_Description_txt, description);
  // The figures were added to the description above, so the separate properties text is blanked.
  if (item_Properties_txt) v->Set_Text(item_Properties_txt, "");

  if (image_pos && !game->res_name[type].empty()) {
    image = v->Create("GUI/Items/" + game->res_name[type], image_pos, 0, 0, 0);
    if (image) {
      v->Set_Local_Position(image, 0, 0, 0);
      float s = game->item_description_scale_corrector[type];
      if (s == 0) s = description_scale_default;
      v->Set_Scale(image, s, s, s);
    }
  }
}

// The cell must not be null, as it is read without a check. The indicator is recorded even when no
// view could be made, and then it has no touch target.
void Inventory_Window::Add_Use_Indicator(Inventory_Cell* cell, const std::string& caption_key,
                                         float caption_scale, float scale) {
  Use_Indicator ind;
  ind.cell = cell;
  View_Service* v = game->view();
  if (v && cell->view) {
    ind.sprite = v->Create("GUI/Use_Indicator", cell->view, 0, 0, 0);
    if (ind.sprite) {
      v->Set_Local_Position(ind.sprite, 0, 0, 0);
      v->Set_Scale(ind.sprite, scale, scale, scale);
      ind.txt = v->Child(ind.sprite, "Txt");
      if (ind.txt) {
        v->Set_Text(ind.txt, game->Translate(caption_key));
        // The captions were sized for a world canvas of 100 units to the
        // metre; the window's units are a hundred times larger.
        // A smaller indicator keeps a caption of the same, legible size.
        float s = caption_scale * 100 / (scale > 0 ? scale : 1);
        // The caption is a child of the plate, so the plate's scale is divided out. For the
        // helmet's 0.5 plate, s is 0.01 * 100 / 0.5 = 2, which the plate halves back to 1, the
        // same as on a full-size plate.
        v->Set_Scale(ind.txt, s, s, s);
      }
    }
  }
  ind.iid = game->Collider_IID(ind.sprite);
  if (ind.iid)
    targets[ind.iid] = {Window_Touch_Target::Kind::use_indicator, caption_key,
                        cell->destination_slot, 0};
  use_indicators.push_back(ind);
}

// The touch targets are removed along with the views, so a later press cannot lead to an indicator
// that is gone. Calling it with none present does nothing.
void Inventory_Window::Remove_All_Use_Indicators() {
  View_Service* v = game->view();
  for (const Use_Indicator& ind : use_indicators) {
    targets.erase(ind.iid);
    if (v && ind.sprite) v->Destroy(ind.sprite);
  }
  use_indicators.clear();
}

void Inventory_Window::Use_Indicator_Pressed(const Use_Indicator& indicator) {
  game->Log("Use_Indicator_Pressed");
  // Slot 0 stands for the grid, here as the fallback and in chosen_slot for a carried item. Both
  // slots are read before the move for the reason given below.
  int target_slot = indicator.cell ? indicator.cell->destination_slot : 0;
  if (chosen_item && chosen_item->item) {
    int chosen_slot = chosen_item->cell ? chosen_item->cell->destination_slot : 0;
    // Offline the move rebuilds this window at once, so nothing of the
    // indicator or the choice is read after it.
    game->Put_Item_in_Slot(chosen_item->item, chosen_slot, game->my_VARS, target_slot, 1, 0, 0);
  }
  Remove_All_Use_Indicators();
}

// A worn item's x and y come from its slot cell and are not grid coordinates, so it has to be
// chosen by slot number.
void Inventory_Window::Item_Pressed(Inventory_item* item) {
  if (!item || !item->cell) return;
  if (item->cell->destination_slot != 0)
    Choose_Item_in_Slot(item->cell->destination_slot);
  else
    Choose_Item(item->x, item->y);
}

// Shown only when the chosen item's type is marked as recyclable at constructor_1 and the hero is
// near one. In_Catalogue comes before the lookup because the type is used as an index.
void Inventory_Window::Update_Recycle_Button() {
  View_Service* v = game->view();
  if (!v || !recycle_Button_visual) return;
  bool show = chosen_item && chosen_item->item && In_Catalogue(chosen_item->item->type) &&
              game->recyclable[chosen_item->item->type] == constructor_1 && game->my_VARS &&
              game->my_VARS->near_constructor_1;
  v->Set_Active(recycle_Button_visual, show);
}

// A grid item has destination_slot 0, so the button appears only for something held or worn. It
// has to run again after each change of chosen_item, since nothing else refreshes it.
void Inventory_Window::Update_Take_off_Button() {
  View_Service* v = game->view();
  if (!v || !take_off_Button_visual) return;
  bool show = chosen_item && chosen_item->item && chosen_item->cell &&
              chosen_item->cell->destination_slot != 0;
  v->Set_Active(take_off_Button_visual, show);
}
