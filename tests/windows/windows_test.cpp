// The build, craft and inventory windows on the recording view: first
// openings, class and cell selection, moving the selection, the texts, the
// inventory's indicators and buttons, and taps on window parts.
#include "economy/windows/windows.h"

#include <gtest/gtest.h>

#include "fixture.h"

namespace {

// An offline game on the recording view, with no engine: the tests call the windows or the game's
// commands and read the results from the windows' fields and from the recorded views. Grid
// positions are (column, row), both from 0, with rows counted downwards.
class Windows : public Game_Fixture {
 protected:
  // Bound while the fixture is constructed. Game_Fixture is the base and is initialised first, so
  // its game exists by then.
  GAME& g = *game;

  void SetUp() override {
    // The HUD objects the windows touch, as the game scene has them.
    view.Create_Empty("Top_Right_Block_GUI", 0);
    view.Create_Empty("build_Repair_Button", 0);
    Enter_Offline_Game(2);
    // Fatal checks: the tests use these without looking again.
    ASSERT_NE(g.build_Repair_Button, 0u);
    ASSERT_NE(g.my_VARS, nullptr);
    ASSERT_NE(g.game_windows, nullptr);
    // The labels as the Russian file has them, so the texts can be read.
    g.dictionary = {{"health", "Здоровье"},
                    {"durability", "Прочность"},
                    {"damage", "Урон"},
                    {"build_time", "Время постройки"},
                    {"rate_of_fire", "Скорострельность"},
                    {"attack_radius", "Радиус атаки"},
                    {"mining", "Добыча"},
                    {"every_1_sec", "каждую секунду"},
                    {"of_metal", "металла"},
                    {"seconds_short", "сек."},
                    {"limit_taking_up", "Лимит"},
                    {"cost", "Цена"},
                    {"per_second", "в секунду"},
                    {"total_damage", "Общий урон"},
                    {"firing_range", "Дальность"},
                    {"protection", "Защита"},
                    {"use", "Взять"},
                    {"wear", "Надеть"},
                    {"_201", "Стена"},
                    {"_201_d", "Простая стена."},
                    {"_230", "Шахта"},
                    {"_230_d", "Добывает."},
                    {"_230_a", "Только на залежи."}};
  }
  Build_Window& build() { return g.game_windows->build; }
  Craft_Window& craft() { return g.game_windows->craft; }
  Inventory_Window& inventory() { return g.game_windows->inventory; }
  std::string Text(View v) { return view.Text(v); }
  // View 0 counts as not shown, so a part that was not created reads the same as a hidden one.
  bool Shown(View v) { return v && view.Active(v); }
  // The amount is set before the hero takes the item, so the inventory sees the final value. The
  // returned pointer lets a test recognise this very item later, whichever cell it ends up in.
  Item* Give(int type, float amount = 0) {
    Item* it = g.Create_Item(type, 0);
    it->amount = amount;
    g.Take_Item(it, g.my_VARS, 0, 0);
    return it;
  }
  // Collider ids for the recording view: one per view.
  void Give_Colliders() {
    // View 7 gets id 100007, and no view keeps 0. The windows are created again because they store
    // ids such as panel_iid, which have to come from this function.
    g.collider_id_of = [](View v) { return v ? static_cast<int>(v) + 100000 : 0; };
    g.Create_Game_Windows();
  }
  int Id(View v) { return g.Collider_IID(v); }
};

// ------------------------------------------------------------ placement

// The windows hang below the top bar at the right; on a screen wider than
// 16:9 the canvas is shorter and a full-size window would reach over the
// action button at the lower right. Heights in canvas units.
TEST_F(Windows, EveryWindowEndsAboveTheActionButtonAndKeepsItsTopRightCorner) {
  // The scale of a window at full size; the half sizes are in the window's local units and become
  // canvas units once multiplied by a scale.
  const float full = 80, half_w = Game_Window::window_width / 2,
              half_h = Game_Window::window_height / 2;
  // Three heights that may force a smaller window, and 1400, which must leave it at full size.
  for (float height : {1080.0f, 978.0f, 860.0f, 1400.0f}) {
    SCOPED_TRACE(height);
    // The windows are created again so that they are placed for the new height.
    g.screen_Height = height;
    g.Create_Game_Windows();
    for (Game_Window* w : g.game_windows->list) {
      View_Position p = view.Local_Position(w->panel), s = view.Scale(w->panel);
      // y is negative below the top edge, so -p.y is the depth of the centre. A centre at -456
      // with a scaled half height of 300 ends 756 units down.
      float bottom = -p.y + half_h * s.y;  // below the screen's top edge
      EXPECT_LE(bottom, height - Game_Window::action_button_clearance + 0.01f);
      EXPECT_LE(s.x, full) << "never larger than drawn";
      EXPECT_FLOAT_EQ(s.x, s.y);
      if (height >= 1400) {
        EXPECT_FLOAT_EQ(s.x, full) << "a tall screen shows it whole";
      }
      // The top right corner stays where the full-size window has it.
      float top = -p.y - half_h * s.y, right = p.x + half_w * s.x;
      // At full size the inventory's centre is 490 units down and that of the other two 456. When
      // the scale drops to s, the centre has to rise by half_h * (80 - s) to keep this edge in
      // place.
      EXPECT_NEAR(top, w == &g.game_windows->inventory ? 490 - half_h * full : 456 - half_h * full,
                  0.01f);
      // The same rule sideways: the full-size centre is at x -480, and a smaller window moves
      // right by half_w * (80 - s).
      EXPECT_NEAR(right, -480 + half_w * full, 0.01f);
    }
  }
}

// ------------------------------------------------------------ build window

TEST_F(Windows, BuildWindowFirstOpensOnWallsWithTheFirstWallChosen) {
  EXPECT_FALSE(g.build_Window_opened);
  // Nothing is selected before the first opening; opening it is what picks the class and the cell.
  EXPECT_TRUE(build().selected_class.empty());
  g.Build_Window_press();
  EXPECT_TRUE(g.build_Window_opened);
  EXPECT_TRUE(Shown(g.build_Window));
  EXPECT_EQ(build().selected_class, "Wall_Class");
  EXPECT_EQ(build().selected_Building, wall_1);
  // The button keeps a code of its own, which has to follow the selection.
  EXPECT_EQ(build().place_Building_Button_code, wall_1);
  EXPECT_EQ(Text(build().building_Name), "Стена");
  EXPECT_FALSE(Shown(g.build_Repair_Button)) << "hidden while the build window is open";

  // The same command closes an open window, and closing brings the repair button back.
  g.Build_Window_press();
  EXPECT_FALSE(g.build_Window_opened);
  EXPECT_FALSE(Shown(g.build_Window));
  EXPECT_TRUE(Shown(g.build_Repair_Button));
}

TEST_F(Windows, NoWindowOpensWithoutALivingHero) {
  g.my_VARS->dead = true;
  // Set so that the hero's death alone is what keeps the craft window shut.
  g.my_VARS->near_constructor_1 = true;
  g.Build_Window_press();
  g.Craft_Window_press();
  g.Inventory_Window_press();
  EXPECT_FALSE(g.build_Window_opened || g.craft_Window_opened || g.inventory_Window_opened);
}

TEST_F(Windows, AClassWithoutTheRememberedCellFallsBackToItsFirstCell) {
  g.Build_Window_Open();
  // Column 2 stays the remembered cell when the class changes. The gather class has nothing there,
  // so the selection goes to (0, 0), the shaft.
  build().Choose_Building(2, 0);
  EXPECT_EQ(build().selected_Building, wall_3);
  build().Choose_Class("Gather_Class");
  EXPECT_EQ(build().selected_Building, shaft);
  EXPECT_EQ(build().selected_Building_cell_X, 0);
  EXPECT_EQ(build().selected_Building_cell_Y, 0);
}

TEST_F(Windows, MovingDownWalksTheClassThenGoesToTheNext) {
  g.Build_Window_Open();
  // From (0, 0) to (0, 1), still inside the wall class.
  g.Build_Window_Move_Selection(0, 1);
  EXPECT_EQ(build().selected_Building, floor_1);
  EXPECT_EQ(build().selected_class, "Wall_Class");
  // Nothing lies below (0, 1) in this class, so the move goes on to the next class instead of
  // stopping.
  g.Build_Window_Move_Selection(0, 1);
  EXPECT_EQ(build().selected_class, "Turret_Class");
  EXPECT_EQ(build().selected_Building, turret_1) << "(0, 1) is empty there: back to (0, 0)";
}

TEST_F(Windows, MovingUpFromTheTopRowWrapsToTheLastClass) {
  g.Build_Window_Open();
  // Row 0 has nothing above it, so the move goes to the previous class; before the first class
  // comes the last.
  g.Build_Window_Move_Selection(0, -1);
  EXPECT_EQ(build().selected_class, "Craft_Class");
  EXPECT_EQ(build().selected_Building, food_Synthesizer);
  g.Build_Window_Move_Selection(1, 0);
  EXPECT_EQ(build().selected_Building, constructor_1);
  // The selection is at (1, 0) with no building under it, which makes this a step to the next
  // class.
  g.Build_Window_Move_Selection(0, 1);
  EXPECT_EQ(build().selected_class, "Wall_Class") << "down past the last class wraps to the first";
}

// Unlike moves up and down, sideways moves do not change the class: a target that is empty or
// outside the grid leaves everything as it was.
TEST_F(Windows, SidewaysMovesStopAtEmptyCellsAndAtTheEdges) {
  g.Build_Window_Open();
  build().Choose_Class("Turret_Class");
  g.Build_Window_Move_Selection(-1, 0);
  EXPECT_EQ(build().selected_Building, turret_1) << "left of the first column";
  g.Build_Window_Move_Selection(1, 0);
  g.Build_Window_Move_Selection(1, 0);
  EXPECT_EQ(build().selected_Building, turret_3);
  g.Build_Window_Move_Selection(1, 0);
  EXPECT_EQ(build().selected_Building, turret_3) << "onto an empty cell";
  EXPECT_EQ(build().selected_class, "Turret_Class");
  build().Choose_Building(4, 0);  // the last column, an empty cell: falls back to (0, 0)
  // Written directly, because the choice above fell back to column 0 and could not leave the
  // selection in the last column.
  build().selected_Building_cell_X = 4;
  // The target would be column 5, while the grid's columns run from 0 to 4.
  g.Build_Window_Move_Selection(1, 0);
  EXPECT_EQ(build().selected_Building_cell_X, 4) << "past the fifth column the selection stays";
  EXPECT_EQ(build().selected_class, "Turret_Class");
}

TEST_F(Windows, ArrowKeysMoveTheOpenWindowsSelectionAndAreDeveloperKeysOtherwise) {
  g.Build_Window_Open();
  // Kept for comparison, because the same arrow keys change the hero's speed while no window is
  // open.
  float speed = g.my_VARS->speed;
  g.On_Key("DownArrow", true);
  EXPECT_EQ(build().selected_Building, floor_1);
  g.On_Key("UpArrow", true);
  EXPECT_EQ(build().selected_Building, wall_1);
  EXPECT_FLOAT_EQ(g.my_VARS->speed, speed) << "the hero's speed is left alone";
  g.Build_Window_Close();
  // With the window closed the same key takes the developer path and adds 0.01 to the speed.
  g.On_Key("UpArrow", true);
  EXPECT_FLOAT_EQ(g.my_VARS->speed, speed + 0.01f);
}

// The windows have not been opened yet, so a move that got through would show up as a first
// selection.
TEST_F(Windows, ClosedWindowsIgnoreTheStick) {
  g.Build_Window_Move_Selection(0, 1);
  g.Craft_Window_Move_Selection(1, 0);
  g.Inventory_Window_Move_Selection(1, 0);
  EXPECT_TRUE(build().selected_class.empty());
  EXPECT_EQ(craft().selected_Item, 0);
}

TEST_F(Windows, ShaftShowsItsMiningLineAndWallItsBuildTimeInSeconds) {
  g.Build_Window_Open();
  // The texts carry colour and bold tags, and the searches include them. Where a search begins
  // with a line break, the entry must also start a line of its own.
  const std::string wall = Text(build().building_Properties);
  EXPECT_NE(wall.find("<color=#70FF70>Прочность: <b>100</b></color>"), std::string::npos) << wall;
  EXPECT_NE(wall.find("<color=#E3E3E3>Время постройки: <b>8 сек.</b></color>"), std::string::npos)
      << wall;
  EXPECT_NE(wall.find("\n<color=#70FFE5>Цена: <b>12</b></color>"), std::string::npos) << wall;
  EXPECT_NE(wall.find("\n<color=#D1FF70>Лимит: <b>0.2</b></color>"), std::string::npos) << wall;
  // The mining line belongs to buildings that mine, so the wall's text must be without it.
  EXPECT_EQ(wall.find("Добыча"), std::string::npos);

  build().Choose_Class("Gather_Class");
  const std::string shaft_text = Text(build().building_Properties);
  EXPECT_NE(shaft_text.find("\n<color=#FF70FF>Добыча: <b>3</b> металла каждую секунду</color>"),
            std::string::npos)
      << shaft_text;
  // Two dictionary entries are joined here: the description _230_d, then a space and the addition
  // _230_a in its own colour.
  EXPECT_EQ(Text(build().building_Description),
            "Добывает. <color=#FF70FF>Только на залежи.</color>");
}

TEST_F(Windows, TurretShowsItsWeapon) {
  g.Build_Window_Open();
  build().Choose_Class("Turret_Class");
  build().Choose_Building(1, 0);
  const std::string t = Text(build().building_Properties);
  // Searched as one string, so the order of the three lines and their standing directly together
  // are checked too.
  EXPECT_NE(t.find("\n<color=#FF8556>Урон: <b>3</b></color>\n<color=#F5FF70>Скорострельность: "
                   "<b>1</b></color>\n<color=#FF709E>Радиус атаки: <b>6</b></color>"),
            std::string::npos)
      << t;
  EXPECT_EQ(build().selected_Building, turret_2);
}

TEST_F(Windows, OpeningTheInventoryClosesTheBuildWindowAndEndsTheGhost) {
  g.Build_Window_Open();
  g.pre_Try_to_Place_Building(wall_1);  // a ghost
  ASSERT_TRUE(g.build_Mode);
  g.Build_Window_Open();  // opening ends build mode
  EXPECT_FALSE(g.build_Mode);
  g.pre_Try_to_Place_Building(wall_1);
  g.Build_Window_Open();
  // Opening the build window has just ended build mode, so the flag is raised by hand to see that
  // the inventory ends it as well.
  g.build_Mode = true;  // as if a ghost were up again
  g.Inventory_Window_press();
  EXPECT_TRUE(g.inventory_Window_opened);
  EXPECT_FALSE(g.build_Window_opened);
  EXPECT_FALSE(Shown(g.build_Window));
  EXPECT_FALSE(g.build_Mode);
  EXPECT_EQ(g.build_Ghost, nullptr);
  EXPECT_FALSE(Shown(g.build_Repair_Button)) << "still hidden: the inventory is open";
}

TEST_F(Windows, OnlyOneWindowIsOpenAtATime) {
  // Without a constructor near, the craft window would stay shut and the build window would have
  // no reason to close.
  g.my_VARS->near_constructor_1 = true;
  g.Build_Window_Open();
  g.Craft_Window_Open();
  EXPECT_TRUE(g.craft_Window_opened);
  EXPECT_FALSE(g.build_Window_opened);
  // Closing the build window shows the button again, and the craft window does not hide it, unlike
  // the build window and the inventory.
  EXPECT_TRUE(Shown(g.build_Repair_Button)) << "the craft window leaves the button alone";
  g.Inventory_Window_Open();
  EXPECT_FALSE(g.craft_Window_opened);
  g.Build_Window_Open();
  EXPECT_FALSE(g.inventory_Window_opened);
  EXPECT_TRUE(g.build_Window_opened);
}

// ------------------------------------------------------------ craft window

TEST_F(Windows, CraftWindowOpensOnlyAtAConstructorOnWeaponsWithThePistol) {
  // The first press must leave the window shut; the second differs only in the flag.
  g.Craft_Window_press();
  EXPECT_FALSE(g.craft_Window_opened) << "no constructor near";
  g.my_VARS->near_constructor_1 = true;
  g.Craft_Window_press();
  EXPECT_TRUE(g.craft_Window_opened);
  EXPECT_EQ(craft().selected_class, "Weapon_Class");
  EXPECT_EQ(craft().selected_Item, pistol_I);
  EXPECT_EQ(craft().craft_Item_Button_code, pistol_I);

  // The flag was set by hand and is dropped again before the proximity check, which stands for the
  // hero leaving. The window has to be shut once both calls are through.
  g.my_VARS->near_constructor_1 = false;
  g.Machines_Proximity(g.my_VARS);  // he walked away
  g.Craft_Window_Close_When_Open();
  EXPECT_FALSE(g.craft_Window_opened);
}

TEST_F(Windows, AnEmptyCraftCellKeepsThePreviousItemForCrafting) {
  g.my_VARS->near_constructor_1 = true;
  g.Craft_Window_Open();
  craft().Choose_Class("Helmet_Class");
  // The helmet row is full, so column 4 holds the fifth helmet, helmet_1 + 4.
  craft().Choose_Item(4, 0);
  EXPECT_EQ(craft().selected_Item, helmet_1 + 4);
  // Column 4 of the weapons is empty. The cell moves there and the texts are cleared, but the
  // selected item is left alone, so the item offered for crafting is still the helmet.
  craft().Choose_Class("Weapon_Class");
  EXPECT_EQ(craft().selected_Building_cell_X, 4) << "no fallback in the craft window";
  EXPECT_EQ(Text(craft().building_Name), "");
  EXPECT_EQ(Text(craft().building_Properties), "");
  EXPECT_EQ(craft().selected_Item, helmet_1 + 4);
  // This is the value passed along with the Craft command, so it has to agree with the field.
  EXPECT_EQ(g.Craft_Window_Selected_Item(), helmet_1 + 4);
}

TEST_F(Windows, CraftStatsShowRateAndTotalDamagePerSecond) {
  // The rate is a number of ticks, shown divided by 10: 15 becomes 1.5. The total is damage * 10 /
  // rate: 6 damage at rate 10 gives 6, and 50 at 15 gives 33.33333. A rate of 0 must give 0 and
  // not reach the division.
  struct Case {
    float damage;
    int rate;
    const char* rate_text;
    std::string total_text;
  };
  const Case cases[] = {
      {50, 15, "1.5", Window_Number(50.0f * 10 / 15)},
      {6, 10, "1", "6"},
      {5, 0, "0", "0"},
  };
  g.my_VARS->near_constructor_1 = true;
  g.Craft_Window_Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    // Changes the very item the class grid shows, so choosing its cell again writes the texts from
    // the new values.
    Item* pistol = craft().Class_Grid("Weapon_Class")->cell[0][0];
    pistol->damage = c.damage;
    pistol->rate_of_Fire = c.rate;
    craft().Choose_Item(0, 0);
    const std::string p = Text(craft().building_Properties);
    // The space before the closing tag is part of the text as the window writes it.
    EXPECT_NE(p.find("Скорострельность: <b>" + std::string(c.rate_text) + " </b> в секунду"),
              std::string::npos)
        << p;
    EXPECT_NE(p.find("Общий урон: <b>" + c.total_text + "</b> в секунду"), std::string::npos) << p;
  }
  // Pins the digits themselves, because the case above takes its expected text from the same
  // function.
  EXPECT_EQ(Window_Number(50.0f * 10 / 15), "33.33333");
}

TEST_F(Windows, ArmourShowsItsProtection) {
  g.my_VARS->near_constructor_1 = true;
  g.Craft_Window_Open();
  craft().Choose_Class("Body_Armor_Class");
  EXPECT_EQ(craft().selected_Item, body_armor_1);
  // The whole text is compared, so armour shows protection and cost and nothing else, starting
  // with a line break.
  EXPECT_EQ(
      Text(craft().building_Properties),
      "\n<color=#ACADFF>Защита: <b>1.25</b></color>\n<color=#70FFE5>Цена: <b>1500</b></color>");
  g.Craft_Window_Move_Selection(0, -1);
  EXPECT_EQ(craft().selected_class, "Helmet_Class");
  // Four moves lead from column 0 to column 4, and the last two find no further column.
  for (int i = 0; i < 6; ++i) g.Craft_Window_Move_Selection(1, 0);
  EXPECT_EQ(craft().selected_Item, helmet_1 + 4) << "the full row stops at its fifth column";
}

TEST_F(Windows, TheActionButtonCraftsTheSelectedItem) {
  g.my_VARS->near_constructor_1 = true;
  g.Craft_Window_Open();
  // Metal is read before and after, so the test does not depend on how much the hero starts with.
  float metal = g.Get_Inventory_Value(g.my_VARS, iron_R);
  size_t held = g.my_VARS->inventory.size();
  // The same command the on-screen button sends, with the window's selected item as its code.
  g.BUTTON_PRESSED("Craft", g.Craft_Window_Selected_Item());
  EXPECT_FLOAT_EQ(g.Get_Inventory_Value(g.my_VARS, iron_R), metal - g.cost_iron_default[pistol_I]);
  ASSERT_EQ(g.my_VARS->inventory.size(), held + 1);
  // A crafted item joins the end of the inventory.
  EXPECT_EQ(g.my_VARS->inventory.back()->type, pistol_I);
}

// -------------------------------------------------------- inventory window

TEST_F(Windows, InventoryOpensWithNothingChosen) {
  g.Inventory_Window_press();
  EXPECT_TRUE(g.inventory_Window_opened);
  EXPECT_EQ(inventory().chosen_item, nullptr);
  // Six columns by three rows.
  EXPECT_EQ(inventory().cells.size(), 18u);
  EXPECT_FALSE(Shown(inventory().take_off_Button_visual));
  EXPECT_FALSE(Shown(inventory().recycle_Button_visual));
  EXPECT_FALSE(Shown(inventory().item_Description_Window));
  // The metal cell and the pistol in the left hand.
  ASSERT_EQ(inventory().items.size(), 2u);
  // The items list covers both the grid and the equipment slots, so the worn pistol counts as the
  // second entry although it has no grid cell.
  EXPECT_EQ(inventory().items_grid[0][0]->item->type, iron_R);
  EXPECT_EQ(Text(inventory().items_grid[0][0]->amount), "600");
  EXPECT_EQ(inventory().weapon_Slot_Left_cell.item->item->type, pistol_I);
  EXPECT_FALSE(Shown(g.build_Repair_Button));
  g.Inventory_Window_press();
  EXPECT_FALSE(g.inventory_Window_opened);
  EXPECT_TRUE(Shown(g.build_Repair_Button));
}

TEST_F(Windows, EighteenOfTwentyItemsAreShown) {
  std::vector<Item*> given;
  // Nineteen helmets and the starting metal make twenty, two more than the grid can hold.
  for (int i = 0; i < 19; ++i) given.push_back(Give(helmet_1));
  ASSERT_EQ(g.my_VARS->inventory.size(), 20u);
  g.Inventory_Window_Open();
  size_t in_grid = 0;
  // Slot 0 marks a grid cell; the pistol in the hand is on the list too but has a slot of its own
  // and is left out of the count.
  for (auto& item : inventory().items) in_grid += item->cell->destination_slot == 0;
  EXPECT_EQ(in_grid, 18u);
  EXPECT_NE(inventory().items_grid[5][2], nullptr);
  // Items fill the grid row by row, so inventory index 17 goes to column 17 % 6 = 5, row 17 / 6 =
  // 2, the last cell.
  EXPECT_EQ(inventory().items_grid[5][2]->item, g.my_VARS->inventory[17]);

  // With two helmets gone, eighteen items remain and the last one given moves from index 19 to 17.
  // The items leave the inventory directly, so the window has to be rebuilt by hand.
  std::erase(g.my_VARS->inventory, given[0]);
  std::erase(g.my_VARS->inventory, given[1]);
  g.Inventory_Window_Rebuild(false);
  EXPECT_EQ(inventory().items_grid[5][2]->item, given.back()) << "the last one shows now";
}

TEST_F(Windows, IndicatorsFollowTheChosenItemsKind) {
  // The order of giving sets the columns used below: metal 0, pistol 1, helmet 2.
  Give(pistol_I);
  Give(helmet_1);
  g.Inventory_Window_Open();
  struct Case {
    int x;
    std::vector<int> slots;
    float scale;
  };
  const Case cases[] = {{1, {weapon_slot_Left, weapon_slot_Right}, 1},  // a weapon: use
                        {2, {helmet_slot}, 0.5f},                       // a helmet: wear
                        {0, {}, 1}};                                    // metal: none
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    inventory().Item_Pressed(inventory().items_grid[c.x][0]);
    // An exact count, and fatal: indicators of the previous choice must be gone, and the loop
    // below indexes by it.
    ASSERT_EQ(inventory().use_indicators.size(), c.slots.size());
    for (size_t i = 0; i < c.slots.size(); ++i) {
      const Use_Indicator& ind = inventory().use_indicators[i];
      EXPECT_EQ(ind.cell->destination_slot, c.slots[i]);
      EXPECT_FLOAT_EQ(view.Scale(ind.sprite).x, c.scale);
      EXPECT_EQ(Text(ind.txt), c.slots[i] == helmet_slot ? "Надеть" : "Взять");
    }
    EXPECT_TRUE(Shown(inventory().item_Description_Window));
    EXPECT_FALSE(Shown(inventory().take_off_Button_visual)) << "never for a grid item";
  }
}

TEST_F(Windows, TakeOffAndRecycleButtonsFollowTheChoice) {
  Item* helmet = Give(helmet_1);
  g.Inventory_Window_Open();
  inventory().Item_Pressed(inventory().items_grid[1][0]);  // the helmet in the grid
  EXPECT_FALSE(Shown(inventory().take_off_Button_visual));
  EXPECT_FALSE(Shown(inventory().recycle_Button_visual)) << "no constructor near";
  g.my_VARS->near_constructor_1 = true;
  // The hero has come within reach of a constructor while the choice stayed the same, so the
  // button needs this refresh to show.
  g.Inventory_Window_Recycle_Button_Refresh();
  EXPECT_TRUE(Shown(inventory().recycle_Button_visual));

  inventory().Item_Pressed(inventory().items_grid[0][0]);  // metal is not recyclable here
  EXPECT_FALSE(Shown(inventory().recycle_Button_visual));

  // The slot cell holds an Inventory_item, the window's view of an item; its item field is the
  // game's own Item.
  inventory().Item_Pressed(inventory().weapon_Slot_Left_cell.item);  // the worn pistol
  EXPECT_TRUE(Shown(inventory().take_off_Button_visual));
  EXPECT_TRUE(Shown(inventory().recycle_Button_visual));
  // Started at values the call would not leave on success, so the checks show that both outputs
  // were written.
  Item* item = nullptr;
  int slot = -1;
  ASSERT_TRUE(g.Inventory_Window_Chosen_Item(item, slot));
  EXPECT_EQ(item->type, pistol_I);
  EXPECT_EQ(slot, weapon_slot_Left);
  (void)helmet;
}

TEST_F(Windows, APickupWithTheWindowOpenKeepsTheChoiceAndItsControlsWorking) {
  Item* helmet = Give(helmet_1);
  g.my_VARS->near_constructor_1 = true;
  g.Inventory_Window_Open();
  // The game's item is kept, not the window's view of it, because a rebuild may replace the views
  // while the item stays the same.
  Item* pistol = g.my_VARS->attack_items[0]->item;
  inventory().Item_Pressed(inventory().weapon_Slot_Left_cell.item);  // the worn pistol
  Give(iron_R, 30);          // metal picked up: a rebuild of the grid
  Give(automatic_pistol_I);  // a new item picked up
  // The choice has to survive two rebuilds: one for an amount that grew and one for an item that
  // was added.
  ASSERT_NE(inventory().chosen_item, nullptr);
  EXPECT_EQ(inventory().chosen_item->item, pistol);
  EXPECT_TRUE(Shown(inventory().take_off_Button_visual));
  EXPECT_TRUE(Shown(inventory().recycle_Button_visual));
  EXPECT_TRUE(Shown(inventory().item_Description_Window));
  g.BUTTON_PRESSED("Take_off_Item", 0);  // and it does what it shows
  // Index 0 is the left hand. An empty hand keeps its entry and holds a null item.
  EXPECT_EQ(g.my_VARS->attack_items[0]->item, nullptr);

  inventory().Item_Pressed(inventory().items_grid[1][0]);  // the helmet in the grid
  ASSERT_EQ(inventory().chosen_item->item, helmet);
  // The chosen item leaves the inventory by another way: its controls go.
  std::erase(g.my_VARS->inventory, helmet);
  // The rebuild looks for the chosen item, no longer finds it, and must clear the choice along
  // with everything that depended on it.
  g.Inventory_Window_Rebuild(false);
  EXPECT_EQ(inventory().chosen_item, nullptr);
  EXPECT_FALSE(Shown(inventory().take_off_Button_visual));
  EXPECT_FALSE(Shown(inventory().recycle_Button_visual));
  EXPECT_FALSE(Shown(inventory().item_Description_Window));
}

TEST_F(Windows, TakingOffChoosesTheItemInTheGridAndRecyclingClearsTheChoice) {
  g.Inventory_Window_Open();
  // Taken before the pistol leaves the hand, because afterwards the slot is empty.
  Item* pistol = g.my_VARS->attack_items[0]->item;
  inventory().Item_Pressed(inventory().weapon_Slot_Left_cell.item);
  g.BUTTON_PRESSED("Take_off_Item", 0);
  EXPECT_EQ(g.my_VARS->attack_items[0]->item, nullptr);
  ASSERT_NE(inventory().chosen_item, nullptr);
  EXPECT_EQ(inventory().chosen_item->item, pistol) << "chosen again, now in the grid";
  EXPECT_EQ(inventory().chosen_item->cell->destination_slot, 0);
  EXPECT_FALSE(Shown(inventory().take_off_Button_visual));

  g.my_VARS->near_constructor_1 = true;
  // The constructor came within reach after the choice was made, so the button is brought up to
  // date by hand.
  inventory().Update_Recycle_Button();
  EXPECT_TRUE(Shown(inventory().recycle_Button_visual));
  float metal = g.Get_Inventory_Value(g.my_VARS, iron_R);
  g.BUTTON_PRESSED("Recycle_Item", 0);
  // Recycling returns a quarter of the metal cost: an item that cost 200 would give back 50.
  EXPECT_FLOAT_EQ(g.Get_Inventory_Value(g.my_VARS, iron_R),
                  metal + g.cost_iron_default[pistol_I] * 0.25f);
  // The pointer is only compared as an address here; the item may no longer exist, so it must not
  // be read.
  EXPECT_EQ(std::count(g.my_VARS->inventory.begin(), g.my_VARS->inventory.end(), pistol), 0);
  EXPECT_EQ(inventory().chosen_item, nullptr);
  EXPECT_FALSE(Shown(inventory().recycle_Button_visual));
  EXPECT_EQ(inventory().items.size(), 1u) << "only the metal is left to show";
}

TEST_F(Windows, TheLeftWeaponOffersTheRightHandAndSwapsOnlyWithAWeaponThere) {
  g.Inventory_Window_Open();
  Item* pistol = g.my_VARS->attack_items[0]->item;
  inventory().Item_Pressed(inventory().weapon_Slot_Left_cell.item);
  // A weapon in the left hand is offered only the other hand, while one in the grid is offered
  // both.
  ASSERT_EQ(inventory().use_indicators.size(), 1u);
  EXPECT_EQ(inventory().use_indicators[0].cell->destination_slot, weapon_slot_Right);
  // A copy, because pressing an indicator empties the list, and a reference into it would be left
  // dangling.
  Use_Indicator pressed = inventory().use_indicators[0];
  inventory().Use_Indicator_Pressed(pressed);
  EXPECT_EQ(g.my_VARS->attack_items[0]->item, pistol) << "an empty right hand: nothing moves";
  EXPECT_EQ(g.my_VARS->attack_items[1]->item, nullptr);
  EXPECT_TRUE(inventory().use_indicators.empty());

  Item* shotgun = Give(shotgun_I);
  // Puts the shotgun straight into the right hand, past the window, which is why the window's
  // items are set up again before the next press.
  g.Put_Item_in_Slot(shotgun, 0, g.my_VARS, weapon_slot_Right, 0, 0, 0);
  inventory().Set_Up_Items();
  inventory().Item_Pressed(inventory().weapon_Slot_Left_cell.item);
  pressed = inventory().use_indicators.at(0);
  inventory().Use_Indicator_Pressed(pressed);
  // With both hands full the two weapons change places; neither goes to the grid.
  EXPECT_EQ(g.my_VARS->attack_items[0]->item, shotgun);
  EXPECT_EQ(g.my_VARS->attack_items[1]->item, pistol);
}

TEST_F(Windows, EquippingFromTheGridUsesTheIndicatorsSlot) {
  Item* helmet = Give(helmet_1);
  g.Inventory_Window_Open();
  inventory().Choose_Item(1, 0);
  // The bounds-checked access turns a missing indicator into a failed test instead of undefined
  // behaviour.
  Use_Indicator pressed = inventory().use_indicators.at(0);
  inventory().Use_Indicator_Pressed(pressed);
  EXPECT_EQ(g.my_VARS->clothes[0], helmet);
  // A worn item leaves the inventory list, so it exists in one place only.
  EXPECT_EQ(std::count(g.my_VARS->inventory.begin(), g.my_VARS->inventory.end(), helmet), 0);
}

TEST_F(Windows, ShotgunShowsSevenPelletsAndItsTotal) {
  Item* shotgun = Give(shotgun_I);
  // The values are fixed here so that the numbers do not follow the catalogue: 6 damage times 7
  // pellets at rate 10 gives 6 * 7 * 10 / 10 = 42 per second.
  shotgun->damage = 6;
  shotgun->rate_of_Fire = 10;
  g.Inventory_Window_Open();
  inventory().Choose_Item(1, 0);
  const std::string d = Text(inventory().item_Description_txt);
  EXPECT_NE(d.find("Урон: <b>6 x 7</b></color>"), std::string::npos) << d;
  // The space before 42 belongs to the window's text and has to be matched.
  EXPECT_NE(d.find("Общий урон: <b> 42</b> в секунду"), std::string::npos) << d;
  EXPECT_NE(d.find("Скорострельность: <b>1 </b> в секунду"), std::string::npos) << d;
}

TEST_F(Windows, TheGridSelectionMovesOnlyOntoItems) {
  Give(pistol_I);
  g.Inventory_Window_Open();
  inventory().Choose_Item(0, 0);
  g.Inventory_Window_Move_Selection(1, 0);
  EXPECT_EQ(inventory().chosen_item->item->type, pistol_I);
  // Only metal and the pistol are in the grid, so column 2 is empty.
  g.Inventory_Window_Move_Selection(1, 0);
  EXPECT_EQ(inventory().selected_Item_cell_X, 1) << "an empty cell: the choice stays";
  // The cell below, (1, 1), is empty, and two columns to the left would be column -1, outside the
  // grid; both moves leave the selection in column 1.
  g.Inventory_Window_Move_Selection(0, 1);
  g.Inventory_Window_Move_Selection(-2, 0);
  EXPECT_EQ(inventory().selected_Item_cell_X, 1);
}

TEST_F(Windows, ChoosingByIdFindsTheItemInTheGrid) {
  Give(pistol_I);
  Item* helmet = Give(helmet_1);
  g.Inventory_Window_Open();
  // The id belongs to the item and not to a cell, so it finds the helmet in column 2 without the
  // caller knowing the position.
  g.Inventory_Window_Select_Item(helmet->id);
  ASSERT_NE(inventory().chosen_item, nullptr);
  EXPECT_EQ(inventory().chosen_item->item, helmet);
  g.Inventory_Window_Select_Item(0);
  EXPECT_EQ(inventory().chosen_item, nullptr) << "rebuilt, and id 0 chooses nothing";
}

// --------------------------------------------------- commands and taps

TEST_F(Windows, OnScreenCommandsReachTheWindows) {
  // The result says whether the command belongs to the windows at all, not whether it changed
  // anything.
  EXPECT_TRUE(g.Window_Button_Pressed("Build_Window", 0));
  EXPECT_TRUE(g.build_Window_opened);
  EXPECT_TRUE(g.Window_Button_Pressed("Turret_Class", 0));
  EXPECT_EQ(build().selected_class, "Turret_Class");
  EXPECT_TRUE(g.Window_Button_Pressed("Choose_Building", turret_3));
  EXPECT_EQ(build().selected_Building, turret_3);
  // The turret class is shown and wall_2 is not in it, so the command counts as handled while the
  // choice stays.
  EXPECT_TRUE(g.Window_Button_Pressed("Choose_Building", wall_2));
  EXPECT_EQ(build().selected_Building, turret_3) << "not in the class shown";
  // A command the windows do not know is left for others to handle.
  EXPECT_FALSE(g.Window_Button_Pressed("Cook", 0));
  g.my_VARS->near_constructor_1 = true;
  EXPECT_TRUE(g.Window_Button_Pressed("Craft_Window", 0));
  EXPECT_TRUE(g.Window_Button_Pressed("Legs_Armor_Class", 0));
  EXPECT_TRUE(g.Window_Button_Pressed("Choose_Item_to_Craft", legs_armor_1 + 2));
  EXPECT_EQ(craft().selected_Item, legs_armor_1 + 2);
}

TEST_F(Windows, TapsOnWindowPartsPressThem) {
  // Comes before the windows are opened and their parts looked up, because it creates the windows
  // anew.
  Give_Colliders();
  Give(helmet_1);
  g.Build_Window_Open();
  // Cell names hold only a column and a row, so a cell is looked up inside the panel of its class.
  View panel = view.Child(g.build_Window, "Turret_Class_Panel");
  EXPECT_TRUE(g.Windows_Touch({Id(view.Child(g.build_Window, "Turret_Class_Tab"))}));
  EXPECT_EQ(build().selected_class, "Turret_Class");
  EXPECT_TRUE(
      g.Windows_Touch({Id(view.Child(panel, "Cell_2_0")), g.game_windows->build.panel_iid}));
  EXPECT_EQ(build().selected_Building, turret_3);
  EXPECT_TRUE(g.Windows_Touch({g.game_windows->build.panel_iid})) << "the panel takes the tap";
  // The ids given out by Give_Colliders start above 100000, so this one belongs to no part.
  EXPECT_FALSE(g.Windows_Touch({12345})) << "outside every window";

  // The button starts placing the building selected just before, so the ghost has to be of type
  // turret_3.
  EXPECT_TRUE(g.Windows_Touch({Id(build().place_Building_Button)}));
  EXPECT_TRUE(g.build_Mode) << "the first choice shows the ghost";
  ASSERT_NE(g.build_Ghost, nullptr);
  EXPECT_EQ(g.build_Ghost->vars->unit_Type, turret_3);

  g.Inventory_Window_Open();
  // Opening the inventory closed the build window. Its tab still exists and keeps its id, so the
  // window has to ask whether it is open before taking a tap.
  EXPECT_FALSE(g.Windows_Touch({Id(view.Child(g.build_Window, "Wall_Class_Tab"))}))
      << "a closed window's parts take nothing";
  Inventory_item* helmet_view = inventory().items_grid[1][0];
  ASSERT_NE(helmet_view, nullptr);
  EXPECT_TRUE(g.Windows_Touch({helmet_view->iid}));
  EXPECT_EQ(inventory().chosen_item, helmet_view);
  ASSERT_EQ(inventory().use_indicators.size(), 1u);
  // The indicator came from the tap before, and its id is enough to equip the chosen helmet.
  EXPECT_TRUE(g.Windows_Touch({inventory().use_indicators[0].iid}));
  EXPECT_NE(g.my_VARS->clothes[0], nullptr) << "the helmet is worn";
}

TEST_F(Windows, NumbersAreWrittenInTheShortestForm) {
  struct Case {
    double value;
    const char* text;
  };
  // 0.1f is slightly more than 0.1 once widened to double and must still read 0.1, while 12345678
  // has to keep all eight digits and not turn into exponent form.
  const Case numbers[] = {{100, "100"},     {1.5, "1.5"},   {0.1f, "0.1"},         {0, "0"},
                          {26000, "26000"}, {-2.5, "-2.5"}, {12345678, "12345678"}};
  for (const Case& c : numbers) EXPECT_EQ(Window_Number(c.value), c.text) << c.value;
  struct Rate {
    int ticks;
    const char* text;
  };
  // Ticks divided by 10, without a trailing zero: 25 gives 2.5 and 10 gives 1.
  const Rate rates[] = {{15, "1.5"}, {0, "0"}, {1, "0.1"}, {10, "1"}, {25, "2.5"}};
  for (const Rate& r : rates) EXPECT_EQ(Window_Rate(r.ticks), r.text) << r.ticks;
}

}  // namespace
