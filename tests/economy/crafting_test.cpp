// Cooking and crafting: eating meat in tens, crafting for metal, the online
// craft request, and the cook and craft buttons next to finished machines.
#include <cmath>

#include "fixture.h"

namespace {

// Shared setup for cooking and crafting. Cook and craft buttons are bare view objects handed to
// the game, so a test can read whether the game switched them on, and cx, cy is the hero's grid
// cell, from which machines are placed.
class Crafting_Test : public Game_Fixture {
 protected:
  GAME& g = *game;
  VARS* hero = nullptr;
  View cook = 0, craft = 0, meat_label = 0, food_label = 0;
  int cx = 0, cy = 0;

  void SetUp() override {
    cook = view.Create_Empty("Cook_button", 0);
    craft = view.Create_Empty("Craft_button", 0);
    meat_label = view.Create_Empty("meat_amount", 0);
    Enter_Offline_Game(2);
    hero = g.my_VARS;
    ASSERT_NE(hero, nullptr);
    g.cook_button = cook;
    g.craft_button = craft;
    g.meat_amount_GUI = meat_label;
    // The cast truncates, so a position anywhere inside a cell gives that cell's index.
    cx = static_cast<int>(hero->physics_Object->x / g.map_cell_size);
    cy = static_cast<int>(hero->physics_Object->y / g.map_cell_size);
  }
  void Meat(float amount) { g.Set_Inventory_Value(hero, meat_R, amount); }
  // Returns -1 when the hero has no meat cell at all, which differs from a cell holding 0.
  float Meat() { return g.Get_Inventory_Value(hero, meat_R); }
  // Create_Building leaves the new unit in created_object and is given no position here, so the
  // helper writes the coordinates and the grid entry itself. The grid entry is what makes the
  // machine a neighbour of the hero.
  VARS* Machine(int type, int x, int y, bool finished, int team = humans_Team) {
    g.Create_Building(type, 0, false);
    VARS* b = g.created_object->vars;
    b->object_on_Map_X = {x};
    b->object_on_Map_Y = {y};
    b->team = team;
    b->finished = finished;
    g.map(x, y).building = b;
    return b;
  }
};

}  // namespace

TEST_F(Crafting_Test, CookingEatsTenMeatAtATimeThenTheRest) {
  Meat(25);
  hero->food = 50;
  hero->food_MAX = 100;
  // Starting with 25 meat, the presses eat 10, 10 and then the remaining 5, taking food from 50 to
  // 60, 70 and 75.
  for (float expected : {60.0f, 70.0f, 75.0f}) {
    g.Cook_Button_Press();
    EXPECT_FLOAT_EQ(hero->food, expected);
  }
  EXPECT_FLOAT_EQ(Meat(), 0);
  EXPECT_EQ(view.Text(meat_label), "0");
  g.Cook_Button_Press();
  EXPECT_FLOAT_EQ(hero->food, 75) << "no meat, no food";
  EXPECT_FLOAT_EQ(Meat(), 0);
}

TEST_F(Crafting_Test, CookingNeverFillsPastTheMaximum) {
  Meat(12);
  hero->food = 98;
  hero->food_MAX = 100;
  g.Cook_Button_Press();
  // A full ten is spent although there is room for only 2 food: 12 - 10 leaves 2 meat, and 98 + 10
  // is cut to 100.
  EXPECT_FLOAT_EQ(Meat(), 2);
  EXPECT_FLOAT_EQ(hero->food, 100);
  EXPECT_EQ(view.Text(meat_label), "2");
}

TEST_F(Crafting_Test, CookingWithoutAMeatCellChangesNothing) {
  ASSERT_FLOAT_EQ(Meat(), -1);
  hero->food = 40;
  g.Cook_Button_Press();
  EXPECT_FLOAT_EQ(hero->food, 40);
  // Still -1, so a failed press must not create an empty meat cell either.
  EXPECT_FLOAT_EQ(Meat(), -1);
}

TEST_F(Crafting_Test, CraftingAtExactlyThePriceSucceedsAndLeavesNoMetal) {
  float price = g.cost_iron_default[pistol_I];
  g.Set_Inventory_Value(hero, iron_R, price);
  size_t before = hero->inventory.size();
  // Read before crafting, because making the item takes this number as its id and moves the
  // counter on.
  uint32_t next_id = g.item_Index_Global;
  g.Craft_Item(pistol_I, hero);
  EXPECT_FLOAT_EQ(g.Get_Inventory_Value(hero, iron_R), 0);
  ASSERT_EQ(hero->inventory.size(), before + 1);
  EXPECT_EQ(hero->inventory.back()->type, pistol_I);
  EXPECT_EQ(hero->inventory.back()->id, next_id);
  EXPECT_FLOAT_EQ(hero->inventory.back()->damage, g.damage_default[pistol_I]);

  g.Craft_Item(pistol_I, hero);  // nothing left to pay with
  EXPECT_EQ(hero->inventory.size(), before + 1);
  EXPECT_FLOAT_EQ(g.Get_Inventory_Value(hero, iron_R), 0);
}

TEST_F(Crafting_Test, CraftingJustBelowThePriceChangesNothing) {
  float price = g.cost_iron_default[helmet_1];
  // Half a unit short checks the edge of the price test from below. A refused craft must leave the
  // metal as it was, not take a part payment.
  g.Set_Inventory_Value(hero, iron_R, price - 0.5f);
  size_t before = hero->inventory.size();
  g.Craft_Item(helmet_1, hero);
  EXPECT_EQ(hero->inventory.size(), before);
  EXPECT_FLOAT_EQ(g.Get_Inventory_Value(hero, iron_R), price - 0.5f);
  g.Craft_Item(600, hero);  // outside the catalogue: nothing, and no out-of-range read
  EXPECT_EQ(hero->inventory.size(), before);
}

TEST_F(Crafting_Test, OnlineCraftingAsksTheServerAndMakesNothingHere) {
  // These three settings turn the game into a connected client: not offline, not the server, and
  // with a connection that records what is sent.
  g.play_offline = false;
  g.i_am_BRUMSERVER = false;
  g.room_connection = &multiplayer.connection;
  size_t before = hero->inventory.size();
  g.Craft_Request(pistol_I);
  ASSERT_EQ(multiplayer.connection.sent.size(), 1u);
  EXPECT_EQ(multiplayer.connection.sent[0], Message("f", int32_t(pistol_I)));
  EXPECT_EQ(hero->inventory.size(), before);
  // The hero starts with 600 metal. A client must not pay in advance, since the server decides
  // whether the craft happens.
  EXPECT_FLOAT_EQ(g.Get_Inventory_Value(hero, iron_R), 600);

  // Without a connection the request is dropped, so the count of sent messages stays at 1.
  g.room_connection = nullptr;
  g.Craft_Request(pistol_I);
  EXPECT_EQ(multiplayer.connection.sent.size(), 1u);
}

TEST_F(Crafting_Test, OfflineCraftRequestCraftsForTheHero) {
  g.Craft_Request(pistol_I);
  EXPECT_EQ(hero->inventory.back()->type, pistol_I);
  EXPECT_FLOAT_EQ(g.Get_Inventory_Value(hero, iron_R), 600 - g.cost_iron_default[pistol_I]);
}

TEST_F(Crafting_Test, OnlyFinishedMachinesOfTheHerosTeamNextToHimShowTheButtons) {
  VARS* frame = Machine(constructor_1, cx + 1, cy, false);
  g.ITEMS_COLLECTING_AND_INTERACTION();
  EXPECT_FALSE(hero->near_constructor_1) << "a frame is not a constructor yet";
  EXPECT_FALSE(view.Active(craft));

  // The same building is reused, so the finished flag alone accounts for the change. The near
  // flags and buttons are worked out again on each call.
  frame->finished = true;
  g.ITEMS_COLLECTING_AND_INTERACTION();
  EXPECT_TRUE(hero->near_constructor_1);
  EXPECT_TRUE(view.Active(craft));
  EXPECT_FALSE(view.Active(cook));

  // This machine stands diagonally from the hero, which still counts as next to him.
  VARS* synth = Machine(food_Synthesizer, cx - 1, cy + 1, true);
  g.ITEMS_COLLECTING_AND_INTERACTION();
  EXPECT_TRUE(hero->near_food_synthesizer);
  EXPECT_TRUE(view.Active(cook));

  synth->team = aliens_Team;
  g.ITEMS_COLLECTING_AND_INTERACTION();
  EXPECT_FALSE(hero->near_food_synthesizer) << "another team's machine does not count";
  EXPECT_FALSE(view.Active(cook));

  // Two cells away is out of reach.
  g.map(cx + 1, cy).building = nullptr;
  // Only the grid entry moves; the record's own object_on_Map_X still says cx + 1. The result
  // therefore depends on where the grid holds the machine.
  g.map(cx + 2, cy).building = frame;
  g.ITEMS_COLLECTING_AND_INTERACTION();
  EXPECT_FALSE(hero->near_constructor_1);
  EXPECT_FALSE(view.Active(craft));
}

TEST_F(Crafting_Test, WalkingAwayFromTheConstructorClosesTheCraftWindowWithinOneStep) {
  Machine(constructor_1, cx + 1, cy, true);
  g.ITEMS_COLLECTING_AND_INTERACTION();
  g.Craft_Window_press();
  ASSERT_TRUE(g.craft_Window_opened);
  // Cells are 0.5 wide, so 3 units carry the hero six cells off, far beyond the one-cell reach. A
  // single call must then clear the flag, hide the button and close the window.
  hero->physics_Object->x += 3;
  g.ITEMS_COLLECTING_AND_INTERACTION();
  EXPECT_FALSE(hero->near_constructor_1);
  EXPECT_FALSE(g.craft_Window_opened);
  EXPECT_FALSE(view.Active(craft));
}
