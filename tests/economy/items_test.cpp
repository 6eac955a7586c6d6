// Items: creation and ids, stacking and the counters, ground items and
// pick-up, the weapon and armour slots, taking off, recycling, the server's
// item messages, and armour in combat.
#include <cmath>

#include "economy/item_text.h"
#include "economy/windows/windows.h"
#include "fixture.h"

namespace {

// Takes one hero on map 2 through the life of items: creation, stacking, the ground, hands and
// clothes, recycling and server messages. SetUp enters an offline game, so the authoritative rules
// and local ids apply until Go_Online switches the same world to the client side. An item moves as
// one record between the ground, the inventory, attack_items and clothes, and many tests follow
// its pointer to prove that it was neither copied nor lost. The labels made in SetUp show whether
// the counters follow the amounts.
class Items_Test : public Game_Fixture {
 protected:
  // Bound while the fixture is constructed, before SetUp runs, so the game must already exist in
  // the base and must not be replaced later.
  GAME& g = *game;
  VARS* hero = nullptr;
  View metal_label = 0, meat_label = 0;

  void SetUp() override {
    metal_label = view.Create_Empty("metal_amount", 0);
    meat_label = view.Create_Empty("meat_amount", 0);
    Enter_Offline_Game(2);
    hero = g.my_VARS;
    ASSERT_NE(hero, nullptr);
    g.metal_amount_GUI = metal_label;
    g.meat_amount_GUI = meat_label;
    // An exact spot, so squared distances below are exact.
    hero->physics_Object->x = std::floor(g.map_center_X) + 0.25f;
    hero->physics_Object->y = std::floor(g.map_center_Y) + 0.25f;
  }
  float X() const { return hero->physics_Object->x; }
  float Y() const { return hero->physics_Object->y; }

  // Finds the first inventory cell of a type; id 0 means no particular item. Items in a hand or
  // worn are not found, and null means the inventory has none of the type.
  Item* Held(int type) {
    int i = g.Get_Item_Cell_index(hero, type, 0);
    return i < 0 ? nullptr : hero->inventory[i];
  }
  // Id 0 asks the authoritative side for a new id, so call this before Go_Online when the id
  // matters. The returned pointer is the held record for items that do not stack; meat or metal
  // may be merged into an existing cell.
  Item* Give(int type) {
    Item* it = g.Create_Item(type, 0);
    g.Take_Item(it, hero, 0, 0);
    return it;
  }
  // Changes the side only and keeps the hero and his inventory. From here Create_Item with id 0 no
  // longer draws a number, and gestures go out through the fake connection.
  void Go_Online() {
    g.play_offline = false;
    g.i_am_BRUMSERVER = false;
    g.room_connection = &multiplayer.connection;
  }
};

}  // namespace

TEST(Counter_Text, RoundsToOneDecimalTiesToEvenInShortestForm) {
  struct Case {
    float amount;
    const char* text;
  } cases[] = {
      {600, "600"}, {12.5f, "12.5"}, {0.2f, "0.2"}, {12.25f, "12.2"}, {12.75f, "12.8"},
      {0, "0"},     {-0.01f, "0"},   {-3, "-3"},    {2.96f, "3"},     {1234567, "1234567"}};
  for (const Case& c : cases) EXPECT_EQ(Counter_Text(c.amount), c.text) << c.amount;
}

TEST_F(Items_Test, CreatedItemsCarryCatalogueStatsAndIdsComeFromTheAuthoritativeSide) {
  // Read first because entering the game may already have used ids; the checks compare with this
  // value and not with a constant.
  uint32_t next = g.item_Index_Global;
  Item* pistol = g.Create_Item(pistol_I, 0);
  EXPECT_EQ(pistol->id, next);
  EXPECT_EQ(g.item_Index_Global, next + 1);
  EXPECT_FLOAT_EQ(pistol->damage, g.damage_default[pistol_I]);
  EXPECT_EQ(pistol->rate_of_Fire, g.rate_of_fire_default[pistol_I]);
  EXPECT_FLOAT_EQ(pistol->attack_Range, g.attack_range_default[pistol_I]);
  EXPECT_EQ(pistol->bullet_Type, g.bullet_type_default[pistol_I]);
  EXPECT_FLOAT_EQ(pistol->amount, 0);

  Item* helmet = g.Create_Item(helmet_1, 77);
  EXPECT_EQ(helmet->id, 77u) << "a given id is kept";
  EXPECT_FLOAT_EQ(helmet->armor, g.armor_default[helmet_1]);
  EXPECT_FLOAT_EQ(helmet->durability, g.durablity_default[helmet_1]);
  EXPECT_EQ(g.item_Index_Global, next + 1);

  g.i_am_BRUMSERVER = false;
  EXPECT_EQ(g.Create_Item(pistol_I, 0)->id, 0u) << "a client waits for the server's id";
  EXPECT_EQ(g.item_Index_Global, next + 1);

  // A type outside the tables is made without reading them.
  Item* odd = g.Create_Item(600, 5);
  EXPECT_EQ(odd->type, 600);
  EXPECT_FLOAT_EQ(odd->damage, 0);
}

TEST_F(Items_Test, MeatAndMetalStackWhileOtherItemsStaySeparate) {
  ASSERT_EQ(Held(meat_R), nullptr);
  Item* four = g.Create_Item(meat_R, 0);
  four->amount = 4;
  // 1 means taken. With no meat held, this call opens the cell with its amount of 4; the next one
  // adds 6 to it and the number of meat records stays at one.
  EXPECT_EQ(g.Take_Item(four, hero, 0, 0), 1);
  ASSERT_NE(Held(meat_R), nullptr);
  EXPECT_FLOAT_EQ(Held(meat_R)->amount, 4);
  EXPECT_EQ(view.Text(meat_label), "4");

  Item* six = g.Create_Item(meat_R, 0);
  six->amount = 6;
  g.Take_Item(six, hero, 0, 0);
  EXPECT_FLOAT_EQ(Held(meat_R)->amount, 10);
  EXPECT_EQ(view.Text(meat_label), "10");

  size_t before = hero->inventory.size();
  Give(pistol_I);
  Give(pistol_I);
  EXPECT_EQ(hero->inventory.size(), before + 2) << "two pistols are two records";
  EXPECT_EQ(std::count_if(hero->inventory.begin(), hero->inventory.end(),
                          [](Item* i) { return i->type == meat_R; }),
            1);

  Item* iron = g.Create_Item(iron_R, 0);
  iron->amount = 12.5f;
  g.Take_Item(iron, hero, 0, 0);
  EXPECT_FLOAT_EQ(g.Get_Inventory_Value(hero, iron_R), 612.5f);
  EXPECT_EQ(view.Text(metal_label), "612.5");
}

TEST_F(Items_Test, TakingForTheDeadNeedsIgnoreDead) {
  hero->dead = true;
  size_t before = hero->inventory.size();
  EXPECT_EQ(g.Take_Item(g.Create_Item(pistol_I, 0), hero, 0, 0), 0);
  EXPECT_EQ(hero->inventory.size(), before);
  EXPECT_EQ(g.Take_Item(g.Create_Item(pistol_I, 0), hero, 0, 1), 1);
  EXPECT_EQ(hero->inventory.size(), before + 1);
  EXPECT_EQ(g.Take_Item(g.Create_Item(pistol_I, 0), nullptr, 0, 0), 0);
}

TEST_F(Items_Test, CellLookupPrefersTheIdAndFallsBackToTheType) {
  Item* a = Give(pistol_I);
  Item* b = Give(pistol_I);
  // The hero's starting pistol is in his hand and not in the inventory, so the first match is the
  // item given first.
  int first_pistol = g.Get_Item_Cell_index(hero, pistol_I, 0);
  ASSERT_GE(first_pistol, 0);
  EXPECT_EQ(hero->inventory[first_pistol], a);
  EXPECT_EQ(hero->inventory[g.Get_Item_Cell_index(hero, pistol_I, b->id)], b);
  EXPECT_EQ(hero->inventory[g.Get_Item_Cell_index(hero, 0, b->id)], b);
  // An unknown id is not an error while a type is given: the lookup falls back to the first
  // pistol. With type 0 there is nothing to fall back to and the result is -1.
  EXPECT_EQ(g.Get_Item_Cell_index(hero, pistol_I, 99999), first_pistol);
  EXPECT_EQ(g.Get_Item_Cell_index(hero, 0, 99999), -1);
  EXPECT_EQ(g.Get_Item_Cell_index(hero, helmet_1, 0), -1);
  EXPECT_EQ(g.Get_Item_Cell_index(nullptr, iron_R, 0), -1);
}

TEST_F(Items_Test, AmountsChangeWithoutAFloorAndMissingCellsAreAppended) {
  // A missing cell and a missing owner both read as -1, so neither looks like an amount of 0.
  EXPECT_FLOAT_EQ(g.Get_Inventory_Value(hero, meat_R), -1);
  EXPECT_FLOAT_EQ(g.Get_Inventory_Value(nullptr, iron_R), -1);

  // 600 - 600.25 leaves -0.25: nothing clamps at zero, so a caller that must not overspend has to
  // check first. The label shows -0.2, the even side of the tie.
  g.Add_Inventory_Value(hero, iron_R, -600.25f);
  EXPECT_FLOAT_EQ(g.Get_Inventory_Value(hero, iron_R), -0.25f);
  EXPECT_EQ(view.Text(metal_label), "-0.2");

  g.Add_Inventory_Value(hero, meat_R, 3);
  EXPECT_FLOAT_EQ(g.Get_Inventory_Value(hero, meat_R), 3);
  g.Set_Inventory_Value(hero, meat_R, 7);
  EXPECT_FLOAT_EQ(g.Get_Inventory_Value(hero, meat_R), 7);
  EXPECT_EQ(view.Text(meat_label), "7");

  // A record without an owner keeps nothing.
  VARS* stray = g.New_VARS();
  g.Set_Inventory_Value(stray, iron_R, 5);
  EXPECT_TRUE(stray->inventory.empty());

  g.Set_Inventory_Value_by_id(hero->index, iron_R, 42);
  EXPECT_FLOAT_EQ(g.Get_Inventory_Value(hero, iron_R), 42);
  g.Set_Inventory_Value_by_id(987654, iron_R, 1);  // nobody: nothing
  EXPECT_FLOAT_EQ(g.Get_Inventory_Value(hero, iron_R), 42);
}

TEST_F(Items_Test, GroundItemsArePickedUpWithinTwiceTheRadiusSquared) {
  // Pick-up compares the squared distance with 2 * 0.15 = 0.3. The meat is at 0.25 + 0.04 = 0.29
  // and the pistol at 0.25 + 0.0625 = 0.3125, one on either side of the limit.
  hero->physics_Object->radius = 0.15f;
  g.Spawn_Item(meat_R, X() + 0.5f, Y() + 0.2f, 4, 0, 0, 0, 0, 0, 0);     // 0.29: taken
  g.Spawn_Item(pistol_I, X() + 0.5f, Y() + 0.25f, 0, 0, 0, 0, 0, 0, 0);  // 0.3125: left
  ASSERT_EQ(g.items_DATA.size(), 2u);
  Item* far_pistol = g.items_DATA[1];
  EXPECT_EQ(far_pistol->map_X, static_cast<int>((X() + 0.5f) / 0.5f));
  EXPECT_EQ(view.Made_From("Items/" + g.res_name[meat_R]).size(), 1u);
  View meat_view = g.items_DATA[0]->view_Object;

  g.ITEMS_COLLECTING_AND_INTERACTION();

  EXPECT_FLOAT_EQ(g.Get_Inventory_Value(hero, meat_R), 4);
  EXPECT_EQ(view.Text(meat_label), "4");
  ASSERT_EQ(g.items_DATA.size(), 1u);
  EXPECT_EQ(g.items_DATA[0], far_pistol);
  // items_DATA, items_id_DATA and items_Type_DATA run in parallel, so a pick-up must remove the
  // same position from the three of them.
  EXPECT_EQ(g.items_id_DATA, Id_List{far_pistol->id});
  EXPECT_EQ(g.items_Type_DATA, std::vector<int>{pistol_I});
  // Cells are 0.5 wide. The hero stands at .25, so the meat at .45 and the pistol at .50 fall into
  // neighbouring rows, and the meat's cell must be empty although the pistol still lies next to
  // it.
  int mx = static_cast<int>((X() + 0.5f) / 0.5f), my = static_cast<int>((Y() + 0.2f) / 0.5f);
  EXPECT_TRUE(g.Items_At(mx, my).empty());
  EXPECT_EQ(g.cell_items.count(g.Cell_Index(mx, my)), 0u) << "an emptied cell keeps no entry";
  ASSERT_EQ(g.destroying_items_visual.size(), 1u);
  EXPECT_EQ(g.destroying_items_visual[0].transf, meat_view);
  EXPECT_EQ(g.destroying_items_visual[0].who_collected, hero->view_Object);

  // A dead hero walks over nothing.
  hero->dead = true;
  // He now stands exactly on the pistol, at distance 0, so only the dead flag can explain that it
  // stays.
  hero->physics_Object->x = far_pistol->x;
  hero->physics_Object->y = far_pistol->y;
  g.ITEMS_COLLECTING_AND_INTERACTION();
  EXPECT_EQ(g.items_DATA.size(), 1u);
  hero->dead = false;
  g.ITEMS_COLLECTING_AND_INTERACTION();
  EXPECT_TRUE(g.items_DATA.empty());
  EXPECT_EQ(hero->inventory.back(), far_pistol);
}

TEST_F(Items_Test, GroundItemsOffTheGridOrWithUnknownIdsChangeNothing) {
  g.Spawn_Item(meat_R, -3, -3, 4, 0, 0, 0, 0, 0, 0);
  g.Spawn_Item(meat_R, g.map_Width * 0.5f + 1, 1, 4, 0, 0, 0, 0, 0, 0);
  EXPECT_TRUE(g.items_DATA.empty());
  g.Spawn_Item(meat_R, X() + 3, Y(), 4, 0, 0, 0, 0, 0, 0);
  g.Destroy_Item(4242);
  EXPECT_EQ(g.items_DATA.size(), 1u);
  g.Destroy_Item(g.items_id_DATA[0]);
  EXPECT_TRUE(g.items_DATA.empty());
}

// Equipment -----------------------------------------------------------

TEST_F(Items_Test, ArmourGoesToItsClothesEntryAndComesBackOnTakeOff) {
  struct Case {
    int slot, clothes_index;
  } cases[] = {{helmet_slot, 0},
               {body_Armor_slot, 1},
               {legs_Armor_slot, 2},
               {gloves_slot, 3},
               {boots_slot, 4}};
  for (const Case& c : cases) {
    // The same helmet type goes into all five slots, so it is the slot argument and not the item's
    // type that picks the clothes entry.
    Item* piece = Give(helmet_1);
    g.Put_Item_in_Slot(piece, 0, hero, c.slot, 1, 0, 0);
    EXPECT_EQ(hero->clothes[c.clothes_index], piece) << "slot " << c.slot;
    EXPECT_EQ(std::count(hero->inventory.begin(), hero->inventory.end(), piece), 0);

    // A second piece replaces the first, which returns to the end.
    Item* second = Give(helmet_1);
    g.Put_Item_in_Slot(second, 0, hero, c.slot, 1, 0, 0);
    EXPECT_EQ(hero->clothes[c.clothes_index], second);
    EXPECT_EQ(hero->inventory.back(), piece);

    g.Take_off_Item(hero, c.slot);
    EXPECT_EQ(hero->clothes[c.clothes_index], nullptr);
    EXPECT_EQ(hero->inventory.back(), second);
  }
  // Armour handed over from a hand is refused: the worn piece would vanish.
  Item* worn = Give(helmet_1);
  g.Put_Item_in_Slot(worn, 0, hero, helmet_slot, 1, 0, 0);
  Item* from_hand = Give(helmet_1);
  // The second argument names the source. The helmet is really in the inventory here; claiming a
  // hand is enough for the refusal.
  g.Put_Item_in_Slot(from_hand, weapon_slot_Left, hero, helmet_slot, 1, 0, 0);
  EXPECT_EQ(hero->clothes[0], worn);
  EXPECT_EQ(hero->inventory.back(), from_hand);
  g.Take_off_Item(hero, helmet_slot);

  // Device slots and the inventory itself hold nothing.
  Item* gadget = Give(helmet_1);
  for (int slot : {0, device_slot_1, device_slot_2, 12}) {
    g.Put_Item_in_Slot(gadget, 0, hero, slot, 1, 0, 0);
    EXPECT_EQ(hero->inventory.back(), gadget) << slot;
  }
}

TEST_F(Items_Test, WeaponFromTheInventoryIntoAnOccupiedHandReturnsTheOldOneToTheEnd) {
  Item* old_pistol = hero->attack_items[0]->item;
  ASSERT_NE(old_pistol, nullptr) << "the offline hero starts armed";
  // The rifle gets neighbours on both sides, so finding the old pistol last proves that it was
  // appended and did not take the rifle's cell.
  Give(helmet_1);
  Item* rifle = Give(assault_rifle_I);
  Give(meat_R);
  hero->attack_items[0]->reload_Timer = 3;

  g.Put_Item_in_Slot(rifle, 0, hero, weapon_slot_Left, 1, 0, 0);
  EXPECT_EQ(hero->attack_items[0]->item, rifle);
  EXPECT_EQ(hero->inventory.back(), old_pistol);
  EXPECT_EQ(std::count(hero->inventory.begin(), hero->inventory.end(), rifle), 0);
  EXPECT_EQ(hero->attack_items[0]->reload_Timer, 3) << "a replacement keeps the timer";
}

TEST_F(Items_Test, WeaponIntoAnEmptyHandStartsReloadingBothHands) {
  Item* left = hero->attack_items[0]->item;
  ASSERT_NE(left, nullptr);
  std::erase(g.reloading_Units, hero->physics_Object);
  Item* rifle = Give(assault_rifle_I);
  g.Put_Item_in_Slot(rifle, 0, hero, weapon_slot_Right, 1, 0, 0);
  EXPECT_EQ(hero->attack_items[1]->item, rifle);
  EXPECT_EQ(hero->attack_items[1]->reload_Timer, rifle->rate_of_Fire);
  EXPECT_EQ(hero->attack_items[0]->reload_Timer, left->rate_of_Fire);
  EXPECT_EQ(std::count(g.reloading_Units.begin(), g.reloading_Units.end(), hero->physics_Object),
            1);
  // Again into the other hand: still listed once.
  Item* second = Give(pistol_I);
  // Emptying the hand first makes this an equip into an empty hand again, the case that adds the
  // hero to reloading_Units; he is already there and must not be added twice.
  g.Take_off_Item(hero, weapon_slot_Left);
  g.Put_Item_in_Slot(second, 0, hero, weapon_slot_Left, 1, 0, 0);
  EXPECT_EQ(std::count(g.reloading_Units.begin(), g.reloading_Units.end(), hero->physics_Object),
            1);
}

TEST_F(Items_Test, DraggingBetweenHandsSwapsOnlyWhenTheTargetHandIsFull) {
  Item* left = hero->attack_items[0]->item;
  Item* rifle = Give(assault_rifle_I);
  g.Put_Item_in_Slot(rifle, 0, hero, weapon_slot_Right, 1, 0, 0);
  size_t inventory = hero->inventory.size();

  // The second argument is the source hand. Both hands are full, so the weapons change places and
  // neither ends up in the inventory.
  g.Put_Item_in_Slot(rifle, weapon_slot_Right, hero, weapon_slot_Left, 1, 0, 0);
  EXPECT_EQ(hero->attack_items[0]->item, rifle);
  EXPECT_EQ(hero->attack_items[1]->item, left);
  EXPECT_EQ(hero->inventory.size(), inventory);

  g.Take_off_Item(hero, weapon_slot_Right);
  ASSERT_EQ(hero->attack_items[1]->item, nullptr);
  // A swap needs a weapon in both hands. To move one into an empty hand, it has to be taken off
  // and then equipped from the inventory.
  g.Put_Item_in_Slot(rifle, weapon_slot_Left, hero, weapon_slot_Right, 1, 0, 0);
  EXPECT_EQ(hero->attack_items[0]->item, rifle) << "onto an empty hand nothing moves";
  EXPECT_EQ(hero->attack_items[1]->item, nullptr);

  // Dropping a weapon onto its own hand must not put it in both.
  g.Put_Item_in_Slot(left, 0, hero, weapon_slot_Right, 1, 0, 0);
  g.Put_Item_in_Slot(left, weapon_slot_Right, hero, weapon_slot_Right, 1, 0, 0);
  EXPECT_EQ(hero->attack_items[0]->item, rifle);
  EXPECT_EQ(hero->attack_items[1]->item, left);
}

TEST_F(Items_Test, TheDeadEquipAndTakeOffNothing) {
  Item* helmet = Give(helmet_1);
  hero->dead = true;
  g.Put_Item_in_Slot(helmet, 0, hero, helmet_slot, 1, 0, 0);
  EXPECT_EQ(hero->clothes[0], nullptr);
  g.Put_Item_in_Slot(helmet, 0, hero, helmet_slot, 1, 1, 0);
  EXPECT_EQ(hero->clothes[0], helmet) << "ignore_dead lets it through";
  // Taking off has no flag to override death, so the helmet put on by force stays worn.
  g.Take_off_Item(hero, helmet_slot);
  EXPECT_EQ(hero->clothes[0], helmet);
}

TEST_F(Items_Test, OnlineTheGestureOnlyAsksAndTheServerAnswerEquips) {
  // Created before Go_Online, so it has a real id; the request and the server's answer name the
  // item by it.
  Item* helmet = Give(helmet_1);
  Go_Online();
  hero->idle_time = 2;
  g.Put_Item_in_Slot(helmet, 0, hero, helmet_slot, 1, 0, 0);
  EXPECT_EQ(hero->clothes[0], nullptr);
  ASSERT_EQ(multiplayer.connection.sent.size(), 1u);
  EXPECT_EQ(multiplayer.connection.sent[0],
            Message("p", int32_t(helmet_slot), int32_t(0), helmet->id));
  EXPECT_FLOAT_EQ(hero->idle_time, 2) << "an equip request is not traffic";

  g.Put_Item_in_Slot(helmet, 0, hero, helmet_slot, 0, 0, 0);
  EXPECT_EQ(multiplayer.connection.sent.size(), 1u) << "send 0 sends nothing";

  // The server's "p" for an item the hero does not hold changes nothing.
  size_t inventory = hero->inventory.size();
  // True means the message was recognised, not that something was equipped; here the id is unknown
  // and the hero stays as he was.
  EXPECT_TRUE(g.Items_Message(Message("p", int32_t(helmet_slot), int32_t(0), uint32_t(999999))));
  EXPECT_EQ(hero->clothes[0], nullptr);
  EXPECT_EQ(hero->inventory.size(), inventory);

  // Applying the answer must not send a request of its own, or an answer would trigger another
  // message; the sent count stays at 1.
  EXPECT_TRUE(g.Items_Message(Message("p", int32_t(helmet_slot), int32_t(0), helmet->id)));
  EXPECT_EQ(hero->clothes[0], helmet);
  EXPECT_EQ(multiplayer.connection.sent.size(), 1u);

  g.room_connection = nullptr;
  g.Send_Put_Item_in_Slot_to_SS(0, 3, 0, 1);
  EXPECT_EQ(multiplayer.connection.sent.size(), 1u);
}

TEST_F(Items_Test, ServerItemMessagesFillTheInventory) {
  Go_Online();
  // The id chosen by the server, 321, is kept on the new record, so later messages can name the
  // item.
  EXPECT_TRUE(g.Items_Message(Message("k", int32_t(pistol_I), uint32_t(321))));
  EXPECT_EQ(hero->inventory.back()->type, pistol_I);
  EXPECT_EQ(hero->inventory.back()->id, 321u);

  // Two triples; the trailing value is ignored.
  EXPECT_TRUE(g.Items_Message(Message("v", hero->index, int32_t(iron_R), 55.5f, hero->index,
                                      int32_t(meat_R), 3.0f, hero->index)));
  EXPECT_FLOAT_EQ(g.Get_Inventory_Value(hero, iron_R), 55.5f);
  EXPECT_FLOAT_EQ(g.Get_Inventory_Value(hero, meat_R), 3);
  EXPECT_EQ(view.Text(metal_label), "55.5");

  EXPECT_TRUE(g.Items_Message(Message("New_Iventory_Value_to_C", int32_t(meat_R), 12.25f)));
  EXPECT_FLOAT_EQ(g.Get_Inventory_Value(hero, meat_R), 12.25f);
  EXPECT_EQ(view.Text(meat_label), "12.2");

  // False says the message was not handled here. The equip answer carries three values and this
  // one a single value, so the arguments as well as the name decide.
  EXPECT_FALSE(g.Items_Message(Message("p", int32_t(5)))) << "the ping form is not ours";
  EXPECT_FALSE(g.Items_Message(Message("zz")));
}

TEST_F(Items_Test, RecyclingPaysAQuarterOfThePriceWhateverTheStack) {
  float price = g.cost_iron_default[pistol_I];
  ASSERT_GT(price, 0);
  Item* stack = Give(pistol_I);
  // An amount of 10 must not multiply the pay. Both recyclings give one quarter of the price, so
  // the metal goes to 600 + price / 4 and then to 600 + price / 2.
  stack->amount = 10;
  Item* single = Give(pistol_I);

  g.Try_to_Recycle_Item(hero, stack, 0, hero->userid);
  EXPECT_FLOAT_EQ(g.Get_Inventory_Value(hero, iron_R), 600 + price * 0.25f);
  EXPECT_EQ(std::count(hero->inventory.begin(), hero->inventory.end(), stack), 0);
  g.Try_to_Recycle_Item(hero, single, 0, hero->userid);
  EXPECT_FLOAT_EQ(g.Get_Inventory_Value(hero, iron_R), 600 + price * 0.5f);

  // From a hand: the slot empties and its timer is cleared.
  hero->attack_items[0]->reload_Timer = 4;
  g.Try_to_Recycle_Item(hero, hero->attack_items[0]->item, weapon_slot_Left, hero->userid);
  EXPECT_EQ(hero->attack_items[0]->item, nullptr);
  EXPECT_EQ(hero->attack_items[0]->reload_Timer, 0);
  EXPECT_FLOAT_EQ(g.Get_Inventory_Value(hero, iron_R), 600 + price * 0.75f);

  Item* boots = Give(helmet_1);
  g.Put_Item_in_Slot(boots, 0, hero, boots_slot, 1, 0, 0);
  g.Try_to_Recycle_Item(hero, boots, boots_slot, hero->userid);
  EXPECT_EQ(hero->clothes[4], nullptr);
}

TEST_F(Items_Test, WornBodyArmourIsDrawnWithTwoShouldersTheFirstMirrored) {
  Item* armour = Give(body_armor_1);
  Item* helmet = Give(helmet_1);
  g.Put_Item_in_Slot(armour, 0, hero, body_Armor_slot, 1, 0, 0);
  g.Put_Item_in_Slot(helmet, 0, hero, helmet_slot, 1, 0, 0);
  const std::string name = g.res_name[body_armor_1];
  EXPECT_EQ(view.Made_From("Items/Top/" + name).size(), 1u);
  auto shoulders = view.Made_From("Items/Top/" + name + "_shoulder");
  ASSERT_EQ(shoulders.size(), 2u);
  int mirrored = 0;
  for (View s : shoulders) mirrored += view.Scale(s).y < 0;
  EXPECT_EQ(mirrored, 1);
  EXPECT_EQ(view.Made_From("Items/Top/" + g.res_name[helmet_1]).size(), 1u);
  EXPECT_EQ(view.Made_From("Items/Top/" + g.res_name[pistol_I]).size(), 1u);

  g.Take_off_Item(hero, body_Armor_slot);
  EXPECT_TRUE(view.Made_From("Items/Top/" + name).empty());
  EXPECT_TRUE(view.Made_From("Items/Top/" + name + "_shoulder").empty());
  // Only the armour's three views go; the helmet drawn beside them must remain.
  EXPECT_EQ(view.Made_From("Items/Top/" + g.res_name[helmet_1]).size(), 1u);
}

TEST_F(Items_Test, WornArmourTurnsAHitOf10Into01) {
  Item* a = Give(helmet_1);
  Item* b = Give(body_armor_1);
  // Set by hand so that the armour exceeds the hit: 4 + 7 = 11 against 10. A plain subtraction
  // would give -1 and heal the hero; the expected loss is a minimum of 0.1.
  a->armor = 4;
  b->armor = 7;
  g.Put_Item_in_Slot(a, 0, hero, helmet_slot, 1, 0, 0);
  g.Put_Item_in_Slot(b, 0, hero, body_Armor_slot, 1, 0, 0);
  VARS* alien = g.New_VARS();
  alien->damage_Buff = 1;
  float before = hero->health;
  g.Cause_Damage_to_Unit(alien, hero, 10);
  EXPECT_NEAR(hero->health, before - 0.1f, 1e-4);
}

TEST_F(Items_Test, TheOpenInventoryWindowFollowsTakeOffAndRecycling) {
  ASSERT_TRUE(g.game_windows);
  Inventory_Window& w = g.game_windows->inventory;
  Item* helmet = Give(helmet_1);
  g.Inventory_Window_Open();
  ASSERT_TRUE(g.inventory_Window_opened);
  g.Put_Item_in_Slot(helmet, 0, hero, helmet_slot, 1, 0, 0);
  ASSERT_NE(w.helmet_Slot_cell.item, nullptr) << "the window was laid out again";
  EXPECT_EQ(w.helmet_Slot_cell.item->item, helmet);

  // The take-off button acts on the item chosen in its slot and selects it
  // in the grid afterwards.
  w.Choose_Item_in_Slot(helmet_slot);
  // The button takes no argument: it works on the window's current choice, so the slot has to be
  // chosen first.
  g.Take_off_Item_Button_Press();
  EXPECT_EQ(hero->clothes[0], nullptr);
  EXPECT_EQ(hero->inventory.back(), helmet);
  ASSERT_NE(w.chosen_item, nullptr);
  EXPECT_EQ(w.chosen_item->item, helmet);

  // Recycling the chosen grid item pays a quarter and clears the choice.
  float metal = g.Get_Inventory_Value(hero, iron_R);
  g.Recycle_Item_Button_Press();
  EXPECT_EQ(std::count(hero->inventory.begin(), hero->inventory.end(), helmet), 0);
  EXPECT_FLOAT_EQ(g.Get_Inventory_Value(hero, iron_R),
                  metal + 0.25f * g.cost_iron_default[helmet_1]);
  // A choice kept after recycling would point at an item the hero no longer owns.
  EXPECT_EQ(w.chosen_item, nullptr);

  // With nothing chosen both buttons do nothing.
  size_t inventory = hero->inventory.size();
  g.Recycle_Item_Button_Press();
  g.Take_off_Item_Button_Press();
  EXPECT_EQ(hero->inventory.size(), inventory);
}
