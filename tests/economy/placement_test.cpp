// Building placement: the two-press gesture and its timeout, the building
// limit, the cell rules, the price check, the frame that the placer starts
// building, holes closed by a building, the online request and the limit text.
#include <cmath>

#include "economy/base_fixture.h"

namespace {

// An offline game on the deposit-free map, with the hero standing in the
// middle of a cleared cell.
class Placement : public Base_Fixture {
 protected:
  // The game is entered first because Stand_In reads both the game and the hero. Passing cx and cy
  // back in leaves the chosen cell as it was and only moves the hero there and clears the ground.
  void SetUp() override {
    Enter_Base_Game();
    Stand_In(cx, cy);
  }

  // Looks the cell up on each call, so after another Stand_In it refers to the new cell.
  MapCell& Cell() { return game->map(cx, cy); }

  // Puts the hero at the centre of the cell, half a cell from each edge, so that dividing his
  // position by the cell size and cutting off the fraction gives x and y back. With a cell size of
  // 0.5, cell 4 gives 2.25, and 2.25 / 0.5 = 4.5 is cell 4 again. The deposit and the hole are
  // removed, but a floor or building already there stays.
  void Stand_In(int x, int y) {
    cx = x;
    cy = y;
    hero->physics_Object->x = (x + 0.5f) * game->map_cell_size;
    hero->physics_Object->y = (y + 0.5f) * game->map_cell_size;
    MapCell& c = game->map(x, y);
    c.source = nullptr;
    game->Set_Hole_At(x, y, nullptr);
  }

  // The position handed to Spawn_Floor is the cell's lower-left corner, not the hero's own
  // position. Progress is raised to the maximum before Finish_Building, so walls and turrets find
  // a completed floor under them. The floor belongs to the hero and counts towards his limit.
  VARS* Finished_Floor_Here() {
    VARS* f = game->Spawn_Floor(0, cx * game->map_cell_size, cy * game->map_cell_size, floor_1, 1,
                                35, hero->index, hero, 0, 0);
    f->build_Progress = f->health_MAX;
    game->Finish_Building(f);
    return f;
  }

  // Goes straight to the placement, without ghost or second press, so the tests that use it depend
  // on the placement rules alone. Position and team are the hero's at the moment of the call.
  void Place_Here(int type) {
    game->Try_to_place_Building(game->my_userid, hero->physics_Object->x, hero->physics_Object->y,
                                type, hero->team);
  }

  Source* Deposit_Here() {
    Source* s = game->New_Source();
    s->resource = iron_R;
    s->capacity = 2000;
    s->mapX = cx;
    s->mapY = cy;
    Cell().source = s;
    return s;
  }
};

TEST_F(Placement, FirstChoiceShowsAGreenGhostOnTheHerosCellAndTheSecondPlacesIt) {
  game->pre_Try_to_Place_Building(floor_1);
  ASSERT_TRUE(game->build_Mode);
  ASSERT_NE(game->build_Ghost, nullptr);
  EXPECT_EQ(game->build_Ghost->vars->unit_Type, floor_1);
  EXPECT_EQ(Cell().floor, nullptr) << "the first choice places nothing";
  // The handle is kept from here because build_Ghost is null after the second press, and the test
  // still has to ask whether that view exists.
  std::vector<View> ghosts = view.Made_From("Building/Human/Floor_01");
  ASSERT_EQ(ghosts.size(), 1u);
  EXPECT_EQ(game->build_Ghost_transf, ghosts[0]);
  EXPECT_EQ(view.Get_Color(ghosts[0]), (Color{0, 1, 0, 0.4f}));
  // The ghost sits on the cell's lower-left corner.
  EXPECT_FLOAT_EQ(view.Position(ghosts[0]).x, cx * game->map_cell_size);
  EXPECT_FLOAT_EQ(view.Position(ghosts[0]).y, cy * game->map_cell_size);

  // The ghost on show has the same type, so this press confirms it instead of starting over.
  game->pre_Try_to_Place_Building(floor_1);
  ASSERT_NE(Cell().floor, nullptr);
  EXPECT_EQ(Cell().floor->unit_Type, floor_1);
  EXPECT_FALSE(game->build_Mode);
  EXPECT_EQ(game->build_Ghost, nullptr);
  EXPECT_FALSE(view.Exists(ghosts[0])) << "the ghost's view is gone";
}

TEST_F(Placement, ChoosingAnotherTypeReplacesTheGhostAndOnlyTheSameTypeAgainPlaces) {
  // Walls and turrets need a finished floor. Without it the last press would leave the cell empty
  // for the wrong reason.
  Finished_Floor_Here();
  game->pre_Try_to_Place_Building(wall_1);
  // The type differs from the ghost's, so this counts as a first choice again: the wall's ghost
  // view goes, the turret's takes its place and nothing is built.
  game->pre_Try_to_Place_Building(turret_1);
  EXPECT_TRUE(game->build_Mode);
  EXPECT_EQ(game->build_Ghost->vars->unit_Type, turret_1);
  EXPECT_EQ(Cell().building, nullptr);
  EXPECT_TRUE(view.Made_From("Building/Human/Wall_01").empty());
  game->pre_Try_to_Place_Building(turret_1);
  ASSERT_NE(Cell().building, nullptr);
  EXPECT_EQ(Cell().building->unit_Type, turret_1);
}

TEST_F(Placement, AGhostLeftAloneTimesOutAtThe21stSecondAndTheNextChoiceOnlyShowsItAgain) {
  game->pre_Try_to_Place_Building(floor_1);
  // Twenty steps use up the time without ending the gesture; the step after them ends it.
  for (int s = 0; s < 20; ++s) game->Timer_1s();
  EXPECT_TRUE(game->build_Mode) << "still shown after 20 one-second steps";
  game->Timer_1s();
  EXPECT_FALSE(game->build_Mode);
  EXPECT_EQ(game->build_Ghost, nullptr);
  // The timer holds 20 once the ghost has gone. As build_Mode is off too, the next press of the
  // same type is a first choice and must not place the floor.
  EXPECT_FLOAT_EQ(game->build_ghost_timer, 20);

  game->pre_Try_to_Place_Building(floor_1);
  EXPECT_TRUE(game->build_Mode);
  EXPECT_EQ(Cell().floor, nullptr);
}

// In all 35 steps pass, but only 20 of them after the second choice. Without a restart the ghost
// would be gone well before the end. The wall's ghost shows although the cell has no floor, so the
// cell rules do not stop a ghost from appearing.
TEST_F(Placement, EveryChoiceRestartsTheTimeout) {
  game->pre_Try_to_Place_Building(floor_1);
  for (int s = 0; s < 15; ++s) game->Timer_1s();
  game->pre_Try_to_Place_Building(wall_1);
  for (int s = 0; s < 20; ++s) game->Timer_1s();
  EXPECT_TRUE(game->build_Mode);
}

TEST_F(Placement, TheLimitAllowsReachingItExactlyButNotGoingPast) {
  struct Case {
    float limit;
    bool placed;
  };
  const float need = game->takes_Up_Limit_default[floor_1];
  // std::nextafter gives the largest float below the needed amount, so the comparison is tested
  // without any tolerance: equal passes, the smallest possible shortfall fails. Each case has a
  // world of its own, so a floor placed in one cannot take up limit in the next.
  for (Case c : {Case{need, true}, Case{std::nextafter(need, 0.0f), false}, Case{0, false}}) {
    Test_World w;
    w.Enter_Offline_Game(5);
    GAME& g = *w.game;
    VARS* h = g.my_VARS;
    // This hero stands where the new game put him, so his cell is worked out from his position.
    // With cells of 0.5, x = 3.7 gives 7.4 and so cell 7.
    int x = static_cast<int>(h->physics_Object->x / g.map_cell_size);
    int y = static_cast<int>(h->physics_Object->y / g.map_cell_size);
    g.map(x, y).source = nullptr;
    h->building_Limit = c.limit;
    g.Try_to_place_Building(g.my_userid, h->physics_Object->x, h->physics_Object->y, floor_1, 1);
    EXPECT_EQ(g.map(x, y).floor != nullptr, c.placed) << "limit " << c.limit;
  }
}

TEST_F(Placement, TheLimitCountsWhatThePlayerAlreadyOwns) {
  Finished_Floor_Here();  // 0.05 taken
  // The turret takes 1.5, so this limit is 1.54. The turret alone would fit, but with the floor
  // the total is 1.55 and it is refused. A check that ignored what is already owned would let it
  // through.
  hero->building_Limit = 0.05f + game->takes_Up_Limit_default[turret_1] - 0.01f;
  Place_Here(turret_1);
  EXPECT_EQ(Cell().building, nullptr);
  hero->building_Limit = 28;
  Place_Here(turret_1);
  ASSERT_NE(Cell().building, nullptr);
  EXPECT_FLOAT_EQ(hero->takes_up_Limit, 0.05f + 1.5f);
}

TEST_F(Placement, CellRulesDecideWhatMayStandWhere) {
  // The last two kinds include a finished floor: deposit_with_floor has one over the deposit, and
  // building has a finished wall standing on one.
  enum Ground {
    bare,
    unfinished_floor,
    finished_floor,
    bare_deposit,
    deposit_with_floor,
    building
  };
  struct Case {
    const char* name;
    Ground ground;
    int type;
    bool placed;
  };
  const Case cases[] = {
      {"wall on a bare cell", bare, wall_1, false},
      {"wall on a floor still being built", unfinished_floor, wall_1, false},
      {"wall on a finished floor", finished_floor, wall_1, true},
      {"turret on a finished floor", finished_floor, turret_1, true},
      {"shaft on a bare deposit", bare_deposit, shaft, true},
      {"shaft on a deposit under a floor", deposit_with_floor, shaft, false},
      {"shaft on a bare cell", bare, shaft, false},
      {"shaft on a finished floor", finished_floor, shaft, false},
      {"floor on a bare cell", bare, floor_1, true},
      {"floor on a deposit", bare_deposit, floor_1, true},
      {"floor on a floor", finished_floor, floor_1, false},
      {"wall where a building stands", building, wall_1, false},
      {"floor where a building stands", building, floor_1, false},
  };
  for (const Case& c : cases) {
    Test_World w;
    w.Enter_Offline_Game(5);
    GAME& g = *w.game;
    VARS* h = g.my_VARS;
    int x = static_cast<int>(h->physics_Object->x / g.map_cell_size);
    int y = static_cast<int>(h->physics_Object->y / g.map_cell_size);
    MapCell& cell = g.map(x, y);
    // Removes whatever deposit the map may have here, so that the bare cases really are bare. The
    // deposit cases add their own below.
    cell.source = nullptr;
    float wx = x * g.map_cell_size, wy = y * g.map_cell_size;
    if (c.ground == bare_deposit || c.ground == deposit_with_floor) {
      Source* s = g.New_Source();
      s->capacity = 2000;
      s->mapX = x;
      s->mapY = y;
      cell.source = s;
    }
    if (c.ground != bare && c.ground != bare_deposit) {
      VARS* f = g.Spawn_Floor(0, wx, wy, floor_1, 1, 35, h->index, h, 0, 0);
      // An unfinished floor is one with partial health and progress for which Finish_Building is
      // never called.
      if (c.ground == unfinished_floor) {
        f->health = 10;
        f->build_Progress = 10;
      } else {
        g.Finish_Building(f);
      }
    }
    VARS* before = nullptr;
    if (c.ground == building) {
      before = g.Spawn_Building(0, wx, wy, wall_1, 1, 100, h->index, h, 0, 0);
      g.Finish_Building(before);
    }
    // Floor and count are taken after the ground is laid and before the attempt. The ground pieces
    // belong to the hero as well, so only a rise of exactly one means that something was placed.
    VARS* floor_before = cell.floor;
    size_t owned = h->my_buildings.size();
    g.Try_to_place_Building(g.my_userid, h->physics_Object->x, h->physics_Object->y, c.type, 1);
    // A cell has separate slots for floor and building, and the type's entry in object_type tells
    // which one the new piece must fill.
    VARS* now = g.object_type[c.type] == building_OT ? cell.building : cell.floor;
    bool placed = h->my_buildings.size() == owned + 1;
    EXPECT_EQ(placed, c.placed) << c.name;
    if (c.placed) {
      ASSERT_NE(now, nullptr) << c.name;
      EXPECT_EQ(now->unit_Type, c.type) << c.name;
    } else {
      // A refused placement must leave both slots as they were, including whatever already stood
      // there.
      EXPECT_EQ(cell.building, before) << c.name;
      EXPECT_EQ(cell.floor, floor_before) << c.name;
    }
  }
}

TEST_F(Placement, ThePlayerMustBeAliveKnownAndHoldSomeMetal) {
  struct Case {
    const char* name;
    float metal;
    bool dead;
    // An empty text stands for the hero's own id, which is known only once the world of the case
    // exists.
    std::string userid;
    bool placed;
  };
  // Each refusal has one cause: the dead hero and the unknown user both have 600 metal, so money
  // cannot be what stops them. The first case shows that some metal is enough and the full price
  // need not be at hand.
  const Case cases[] = {
      {"half a unit of metal is enough to start", 0.5f, false, "", true},
      {"no metal", 0, false, "", false},
      {"dead", 600, true, "", false},
      {"unknown user id", 600, false, "nobody", false},
  };
  for (const Case& c : cases) {
    Test_World w;
    w.Enter_Offline_Game(5);
    GAME& g = *w.game;
    VARS* h = g.my_VARS;
    int x = static_cast<int>(h->physics_Object->x / g.map_cell_size);
    int y = static_cast<int>(h->physics_Object->y / g.map_cell_size);
    g.map(x, y).source = nullptr;
    Set_Metal(g, h, c.metal);
    h->dead = c.dead;
    g.Try_to_place_Building(c.userid.empty() ? g.my_userid : c.userid, h->physics_Object->x,
                            h->physics_Object->y, floor_1, 1);
    EXPECT_EQ(g.map(x, y).floor != nullptr, c.placed) << c.name;
  }
}

TEST_F(Placement, APlacedBuildingIsAnEmptyFrameThatItsPlacerStartsBuilding) {
  Finished_Floor_Here();
  Place_Here(wall_1);
  VARS* wall = Cell().building;
  ASSERT_NE(wall, nullptr);
  EXPECT_FLOAT_EQ(wall->health, 0);
  EXPECT_FLOAT_EQ(wall->build_Progress, 0);
  EXPECT_FALSE(wall->finished);
  EXPECT_EQ(wall->owner, hero);
  EXPECT_EQ(wall->owner_id, hero->index);
  EXPECT_EQ(wall->team, hero->team);
  EXPECT_FLOAT_EQ(wall->physics_Object->x, cx * game->map_cell_size);
  EXPECT_FLOAT_EQ(wall->physics_Object->y, cy * game->map_cell_size);
  // The two lists are read in pairs, one entry for each cell covered. A wall covers a single cell.
  ASSERT_EQ(wall->object_on_Map_X.size(), 1u);
  EXPECT_EQ(wall->object_on_Map_X[0], cx);
  EXPECT_EQ(wall->object_on_Map_Y[0], cy);
  EXPECT_EQ(hero->building_repairing_object, wall);
  EXPECT_TRUE(hero->build_repair);
  // Counting instead of searching also catches the hero being entered twice.
  EXPECT_EQ(std::count(game->build_repair_authors.begin(), game->build_repair_authors.end(), hero),
            1);
  // The limit is taken in full at once, 0.05 for the floor and 0.2 for the wall, while the metal
  // is still untouched.
  EXPECT_FLOAT_EQ(hero->takes_up_Limit, 0.05f + 0.2f);
  EXPECT_FLOAT_EQ(game->Get_Inventory_Value(hero, iron_R), 600)
      << "the price is paid while it rises";
}

TEST_F(Placement, ThePlacementActsForThePlayerItIsGiven) {
  // Three units are six cells of 0.5, so the two players stand on different cells and a floor laid
  // for the wrong one would not be found below.
  game->Spawn_Player("Other", human_hero, 0, hero->physics_Object->x + 3, hero->physics_Object->y,
                     false);
  VARS* other = game->Find_Player_by_Userid("Other");
  ASSERT_NE(other, nullptr);
  float ox = other->physics_Object->x, oy = other->physics_Object->y;
  game->map(static_cast<int>(ox / 0.5f), static_cast<int>(oy / 0.5f)).source = nullptr;
  game->Try_to_place_Building("Other", ox, oy, floor_1, 1);
  VARS* floor = game->map(static_cast<int>(ox / 0.5f), static_cast<int>(oy / 0.5f)).floor;
  ASSERT_NE(floor, nullptr);
  EXPECT_EQ(floor->owner, other);
  EXPECT_EQ(other->building_repairing_object, floor);
  // The local hero must stay out of it: he neither starts building nor owns the floor.
  EXPECT_EQ(hero->building_repairing_object, nullptr);
  EXPECT_TRUE(hero->my_buildings.empty());
}

TEST_F(Placement, ABuildingLaidOnAHoleClosesIt) {
  Hole* hole = game->New_Hole();
  // The hole gets a real view that also serves as its animator, so that the closing state can be
  // read from it afterwards.
  hole->view_Object = view.Create("Effects/Hole", 0, 0, 0);
  hole->animator = hole->view_Object;
  game->Set_Hole_At(cx, cy, hole);
  Place_Here(floor_1);
  ASSERT_NE(Cell().floor, nullptr);
  // The cell lets go of the hole at once, while its view lives on to play the closing animation.
  EXPECT_EQ(game->Hole_At(cx, cy), nullptr);
  EXPECT_EQ(view.Current_State(hole->view_Object), "Hole_End");
}

TEST_F(Placement, AFloorNeverReplacesTheFloorOfItsCell) {
  VARS* old = Finished_Floor_Here();
  size_t registered = game->buildings_DATA.size();
  // Spawn_Floor answers null when the cell already has a floor, so callers must be ready for that.
  // The counts show that the refused floor is left neither in the global register nor with the
  // hero.
  VARS* again = game->Spawn_Floor(0, cx * 0.5f, cy * 0.5f, floor_1, 1, 35, hero->index, hero, 0, 0);
  EXPECT_EQ(again, nullptr);
  EXPECT_EQ(Cell().floor, old);
  EXPECT_EQ(game->buildings_DATA.size(), registered);
  EXPECT_EQ(hero->my_buildings.size(), 1u);
}

TEST_F(Placement, OnlineTheSecondChoiceSendsTheRequestAndChangesNothing) {
  // These settings make the game a client: neither offline nor the server, with the test's
  // connection to record what is sent.
  game->play_offline = false;
  game->i_am_BRUMSERVER = false;
  game->room_connection = &multiplayer.connection;
  // Starts above zero so that the reset by the second choice can be seen.
  hero->idle_time = 2;
  game->pre_Try_to_Place_Building(floor_1);
  EXPECT_EQ(multiplayer.connection.Count("b"), 0u);
  game->pre_Try_to_Place_Building(floor_1);
  ASSERT_EQ(multiplayer.connection.Count("b"), 1u);
  const Message& m = multiplayer.connection.sent.back();
  // The request names the player, his position, race, building type and team, in this order. A
  // change in order or number of values fails here.
  EXPECT_EQ(m, Message("b", game->my_userid, hero->physics_Object->x, hero->physics_Object->y,
                       int32_t{human_Race}, int32_t{floor_1}, int32_t{humans_Team}));
  EXPECT_EQ(Cell().floor, nullptr);
  EXPECT_FALSE(game->build_Mode);
  EXPECT_FLOAT_EQ(hero->idle_time, 0);
}

TEST_F(Placement, RepeatClosesTheWindowsAndChoosesTheWindowsBuilding) {
  game->Build_Window_Open();
  ASSERT_TRUE(game->build_Window_opened);
  // The button only stores the selection. Repeat_Building_press then uses it as a choice: the
  // first press closes the window and shows the ghost, the second places the floor.
  game->Window_Button_Pressed("Choose_Building", floor_1);
  ASSERT_EQ(game->Build_Window_Selected_Building(), floor_1);
  game->Repeat_Building_press();
  EXPECT_FALSE(game->build_Window_opened);
  ASSERT_TRUE(game->build_Mode);
  EXPECT_EQ(game->build_Ghost->vars->unit_Type, floor_1);
  game->Repeat_Building_press();
  EXPECT_NE(Cell().floor, nullptr);
}

TEST_F(Placement, TheFirstChoiceClosesTheBuildWindow) {
  game->Build_Window_Open();
  // A wall could not be placed on this bare cell, but closing the window and showing the ghost do
  // not depend on that.
  game->pre_Try_to_Place_Building(wall_1);
  EXPECT_FALSE(game->build_Window_opened);
  EXPECT_TRUE(game->build_Mode);
}

TEST_F(Placement, TheBuildRepairButtonConfirmsTheSelectedBuildingWhileItsGhostIsUp) {
  game->Build_Window_Open();
  game->Window_Button_Pressed("Choose_Building", floor_1);
  // A building is already selected here, so it is the open window alone that makes the press do
  // nothing.
  game->Build_Repair_Button_Press();
  EXPECT_FALSE(game->build_Mode) << "nothing happens while the build window is open";
  game->Build_Window_Close();
  game->pre_Try_to_Place_Building(floor_1);
  game->Build_Repair_Button_Press();
  EXPECT_NE(Cell().floor, nullptr);
  EXPECT_FALSE(game->build_Mode);
  // The floor's ghost went with the placement, so the same button now brings up a ghost of type
  // build_repair.
  game->Build_Repair_Button_Press();
  EXPECT_EQ(game->build_Ghost->vars->unit_Type, build_repair)
      << "without a building ghost it is the tool";
}

TEST_F(Placement, ServerSpawnsKeepTheirIdsLinkTheOwnersTheyKnowAndTintTheHerosOwn) {
  game->play_offline = false;
  game->i_am_BRUMSERVER = false;
  // The owner pointer is null and only the index is given, so the link to the hero has to be found
  // through that index. The wall is accepted on a cell without a floor: the floor rule belongs to
  // Try_to_place_Building, not to the spawn.
  VARS* own =
      game->Spawn_Building(77, cx * 0.5f, cy * 0.5f, wall_1, 1, 40, hero->index, nullptr, 0, 1);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->index, 77u);
  EXPECT_EQ(game->created_object, own->physics_Object);
  EXPECT_EQ(own->owner, hero);
  EXPECT_FLOAT_EQ(own->health, 40);
  EXPECT_EQ(std::count(hero->my_buildings.begin(), hero->my_buildings.end(), own), 1);
  EXPECT_EQ(view.Get_Color(own->sprite_Control), (Color{0.8f, 1, 0.6f, 1}));

  // No player has the index 555, so the owner stays null and the floor goes without the hero's
  // tint. It must still enter the map, one cell to the right.
  VARS* strangers =
      game->Spawn_Floor(78, (cx + 1) * 0.5f, cy * 0.5f, floor_1, 1, 35, 555, nullptr, 0, 1);
  ASSERT_NE(strangers, nullptr);
  EXPECT_EQ(strangers->owner, nullptr);
  EXPECT_EQ(strangers->owner_id, 555u) << "the id is kept for the owner who may come";
  EXPECT_NE(view.Get_Color(strangers->sprite_Control), (Color{0.8f, 1, 0.6f, 1}));
  EXPECT_EQ(game->map(cx + 1, cy).floor, strangers);

  // A cell outside the map gives null instead of a building.
  EXPECT_EQ(game->Spawn_Building(79, -3, 2, wall_1, 1, 40, 0, nullptr, 0, 1), nullptr)
      << "outside the map";
}

TEST_F(Placement, TheLimitTextShowsTwoDecimalsRoundedToEvenAndTheAllowance) {
  View text = view.Create_Empty("Limit_amount", 0);
  game->limit_GUI = text;
  struct Case {
    float taken, limit;
    const char* shown;
  };
  // 0.125 and 0.375 are exact in binary, so both are true ties at two decimals and go to the even
  // digit: 0.12 and 0.38. Zeros at the end are dropped, as in 1.5 and 28.
  for (Case c : {Case{0, 28, "0 / 28"}, Case{0.25f, 28, "0.25 / 28"}, Case{1.5f, 43, "1.5 / 43"},
                 Case{0.125f, 28, "0.12 / 28"}, Case{0.375f, 28, "0.38 / 28"},
                 Case{7.3f, 28.5f, "7.3 / 28.5"}}) {
    hero->takes_up_Limit = c.taken;
    hero->building_Limit = c.limit;
    game->Update_Limit_Values_GUI();
    EXPECT_EQ(view.Text(text), c.shown);
  }
}

TEST_F(Placement, ServerLimitValuesFindTheDisplayAndRedrawIt) {
  // With no handle stored, the display has to be found by its name, Limit_amount, before the text
  // can be written.
  game->limit_GUI = 0;
  View text = view.Create_Empty("Limit_amount", 0);
  game->Set_New_Limit_Values(3.2f, 43);
  EXPECT_FLOAT_EQ(hero->takes_up_Limit, 3.2f);
  EXPECT_FLOAT_EQ(hero->building_Limit, 43);
  EXPECT_EQ(view.Text(text), "3.2 / 43");
}

}  // namespace
