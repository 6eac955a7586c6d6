// Creating units, buildings and floors: one id space, forced and client ids,
// the registries each kind enters, and the views with their status widgets.
#include <algorithm>

#include "fixture.h"

namespace {

// Compares addresses, so an object entered twice counts as 2, where a plain search would only say
// that it is there.
template <class T>
int Count(const std::vector<T*>& list, const T* x) {
  return static_cast<int>(std::count(list.begin(), list.end(), x));
}

// A game scene's catalogue and an empty 70-cell grid, with the scene groups
// that views are parented under.
class Creation : public Game_Fixture {
 protected:
  // 0 is the handle for no view, which is what the tests compare with when nothing has been made.
  View units = 0, buildings = 0, dynamic_canvas = 0;
  void SetUp() override {
    units = view.Create_Empty("UNITS", 0);
    buildings = view.Create_Empty("BUILDINGS", 0);
    dynamic_canvas = view.Create_Empty("World_Canvas_Dynamic", 0);
    // The groups have to be in place before a test creates its first view, because a view gets its
    // parent when it is made.
    game->units_group = units;
    game->buildings_group = buildings;
    game->world_Canvas_Dynamic = dynamic_canvas;
    game->Fill_Catalogue();
    // The code comes before the grid because Build_Map_Grid takes the size from it; 2 gives 70 by
    // 70 cells.
    game->map_Code = 2;
    game->Build_Map_Grid();
  }
  // Hands back the record through created_object, which the next creation of any kind overwrites,
  // so a test keeps the returned pointer instead of reading created_object later.
  VARS* Unit(int type, uint32_t id = 0, bool force = false) {
    game->Create_Unit(type, id, force);
    return game->created_object->vars;
  }
};

}  // namespace

TEST_F(Game_Fixture, HeroMobAndWallShareOneIdSpace) {
  Enter_Offline_Game(2);
  ASSERT_NE(game->my_VARS, nullptr);
  EXPECT_EQ(game->my_VARS->index, 1u);
  game->Create_Unit(slug_1, 0, false);
  EXPECT_EQ(game->created_object->vars->index, 2u);
  game->Create_Building(wall_1, 0, false);
  EXPECT_EQ(game->created_object->vars->index, 3u);
  game->Create_Floor(floor_1, 0, false);
  EXPECT_EQ(game->created_object->vars->index, 4u);
  // The counter holds the next id to give, not the last one given: four creations took 1 to 4, so
  // it stands at 5.
  EXPECT_EQ(game->unit_Index_Global, 5u);
}

TEST_F(Creation, AForcedIdKeepsTheCounterAndAClientUsesTheGivenId) {
  // A forced id is used as it is and does not touch the counter, which still stands at 1 after 77
  // and 40. The next creation without force therefore gets 1, not 78.
  EXPECT_EQ(Unit(slug_1, 77, true)->index, 77u);
  EXPECT_EQ(game->unit_Index_Global, 1u);
  game->Create_Building(wall_1, 40, true);
  EXPECT_EQ(game->created_object->vars->index, 40u);
  EXPECT_EQ(game->unit_Index_Global, 1u);
  EXPECT_EQ(Unit(slug_1)->index, 1u) << "the counter goes on from where it was";

  // From here the game acts as a client, so the id passed in is used even when it is 0 and force
  // is false.
  game->i_am_BRUMSERVER = false;
  EXPECT_EQ(Unit(slug_2, 0, false)->index, 0u) << "a client never draws an id";
  EXPECT_EQ(Unit(slug_2, 9, false)->index, 9u);
  game->Create_Floor(floor_1, 12, false);
  EXPECT_EQ(game->created_object->vars->index, 12u);
  // Only the one unforced creation made with authority drew an id, so the counter moved from 1 to
  // 2 and stayed there through the three client creations.
  EXPECT_EQ(game->unit_Index_Global, 2u);
}

TEST_F(Creation, AUnitIsFinishedAndEntersTheUnitRegistriesOnce) {
  // Create_Unit_View is not called here, so whatever the lists hold was entered by Create_Unit
  // alone.
  VARS* v = Unit(raptor_2);
  Physics_Object* body = v->physics_Object;
  EXPECT_TRUE(v->finished);
  EXPECT_EQ(Count(game->all_ground_Units_DATA, body), 1);
  ASSERT_EQ(game->all_Units_DATA.size(), 1u);
  EXPECT_EQ(game->all_Units_DATA[0], v);
  EXPECT_EQ(game->all_Units_id_DATA[0], v->index);
  // Each object list has an id list beside it. Both must gain the unit in the same creation, or a
  // position in one would no longer match the other.
  EXPECT_EQ(game->vision_able_objects, Body_List{body});
  EXPECT_EQ(game->vision_able_objects_id, Id_List{v->index});
  EXPECT_EQ(game->attack_able_objects, Body_List{body});
  EXPECT_EQ(game->attack_able_objects_id, Id_List{v->index});
  // The caller decides the team list, the mob list and the AI.
  EXPECT_TRUE(game->ground_Units_DATA_2.empty());
  EXPECT_TRUE(game->mobs_DATA.empty());
  EXPECT_TRUE(game->melee_AI.empty());
  EXPECT_TRUE(game->buildings_DATA.empty());
}

TEST_F(Creation, BuildingsAreSolidsButFloorsAreWalkedOver) {
  game->Create_Building(turret_2, 0, false);
  Physics_Object* turret = game->created_object;
  game->Create_Floor(floor_1, 0, false);
  Physics_Object* floor = game->created_object;

  EXPECT_EQ(game->buildings_DATA, (VARS_List{turret->vars, floor->vars}));
  EXPECT_EQ(game->buildings_id_DATA, (Id_List{1, 2}));
  // The floor is in buildings_DATA like the turret but is missing here; being left out of the
  // solids is what lets units walk over it.
  EXPECT_EQ(game->solids_DATA_1, Body_List{turret});
  EXPECT_TRUE(game->solids_DATA_2.empty());
  EXPECT_EQ(game->turret_Towers_DATA, VARS_List{turret->vars});
  // A unit is finished from the start, while a building begins unfinished with no progress.
  EXPECT_FALSE(turret->vars->finished);
  EXPECT_EQ(turret->vars->build_Progress, 0);
  EXPECT_TRUE(game->all_Units_DATA.empty());
  EXPECT_TRUE(game->vision_able_objects.empty()) << "a building sees only once it is finished";
  // Creation never writes the grid.
  for (const MapCell& c : game->map_cells) {
    EXPECT_EQ(c.building, nullptr);
    EXPECT_EQ(c.floor, nullptr);
  }
}

TEST_F(Creation, ViewsComeFromTheirAssetsUnderTheirGroupsAndStartHidden) {
  struct Case {
    int type;
    bool building;
    const char* asset;
  };
  const Case cases[] = {
      {human_hero, false, "Hero"},
      {slug_5, false, "Alien/Alien_01_5"},
      {corrosid_1, false, "Alien/Alien_03_1"},
      {wall_1, true, "Building/Human/Wall_01"},
      {repair_Tower, true, "Building/Human/Repair_Tower"},
      {floor_1, true, "Building/Human/Floor_01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asset);
    VARS* v;
    if (c.building) {
      // The building flag covers floors too, since they share the group and the early widget, but
      // a floor has its own creation call.
      if (c.type == floor_1)
        game->Create_Floor(c.type, 0, false);
      else
        game->Create_Building(c.type, 0, false);
      v = game->created_object->vars;
    } else {
      v = Unit(c.type);
      // The position is set before the view is made, because the widget, though made later, must
      // appear where the body stood at this moment.
      v->physics_Object->x = 3;
      v->physics_Object->y = 4;
      game->Create_Unit_View(v->physics_Object);
      // A unit's widget waits until he is first shown, and is made where
      // creation would have put it (no frame has moved it since).
      EXPECT_EQ(v->status, 0u);
      // Moves the body after its view was made, so that the two possible places for the late
      // widget differ: 3 from creation and 5 from now.
      v->physics_Object->x = 5;
      // Showing the unit makes its widget, and hiding it again brings it to the state a building
      // has after creation, so the checks below serve both.
      game->Enable_Animator_n_Sprite(v);
      game->Disable_Animator_n_Sprite(v);
    }
    ASSERT_NE(v->view_Object, 0u);
    EXPECT_EQ(view.Get(v->view_Object)->asset, c.asset);
    EXPECT_EQ(view.Get(v->view_Object)->parent, c.building ? buildings : units);
    EXPECT_EQ(v->sprite_Control, v->view_Object);
    ASSERT_NE(v->status, 0u);
    EXPECT_EQ(view.Get(v->status)->asset, "Unit_Status");
    EXPECT_FALSE(view.Active(v->view_Object));
    EXPECT_FALSE(view.Active(v->status));
    if (!c.building) {
      // Still 3 although the body is at 5 by now: the widget takes the place of the view's
      // creation, not that of the first showing.
      EXPECT_EQ(view.Position(v->status).x, 3);
      EXPECT_EQ(view.Position(v->status).y, 4);
    }
  }
}

TEST_F(Creation, StatusWidgetNamesPlayersOnlyAndHangsTheBarsBelow) {
  VARS* hero = Unit(human_hero);
  // Name and player flag have to be set before Create_Unit_View, which makes a player's widget at
  // once and fills the label from them.
  hero->userid = "Mira";
  hero->player_Control = true;
  game->Create_Unit_View(hero->physics_Object);
  ASSERT_NE(hero->status_nick_obj, 0u);
  EXPECT_EQ(view.Get(hero->status_nick_obj)->parent, dynamic_canvas)
      << "the name label moves to the world canvas";
  EXPECT_EQ(view.Text(view.Child(hero->status_nick_obj, "nick")), "Mira");

  VARS* mob = Unit(slug_2);
  game->Create_Unit_View(mob->physics_Object);
  EXPECT_FALSE(view.Active(mob->status_nick_obj));

  // y_offset is 1.5 view radii: 0.3 for the hero.
  View bar = view.Child(hero->status, "healthbar_go");
  // The bar starts half the offset to the left and 0.02 further: -0.15 - 0.02 = -0.17.
  EXPECT_FLOAT_EQ(view.Local_Position(bar).x, -0.3f / 2 - 0.02f);
  EXPECT_FLOAT_EQ(view.Local_Position(bar).y, -0.3f);
  View bg = view.Child(hero->status, "buildbar_bg");
  EXPECT_FLOAT_EQ(view.Get(bg)->w, 0.32f);
  EXPECT_FLOAT_EQ(view.Get(bg)->h, 0.08f);
  // Works out to -0.37, which is 0.07 below the health bar at -0.3, so the two bars do not lie on
  // top of each other.
  EXPECT_FLOAT_EQ(view.Local_Position(view.Child(hero->status, "buildbar_go")).y,
                  -0.05f - 0.3f - 0.02f);

  game->Create_Building(wall_1, 0, false);
  VARS* wall = game->created_object->vars;
  EXPECT_FALSE(view.Active(wall->status_nick_obj)) << "buildings carry no name";
}

// A widget made on first sight shows what the updates while the unit was
// hidden would have drawn on one made at creation: the health bar of the
// last health update (not the health since), the health text of creation.
// A hero's widget, made at once, goes through the same updates beside it.
TEST_F(Creation, AWidgetMadeOnFirstSightShowsWhatTheHiddenUpdatesDrew) {
  VARS* mob = Unit(slug_1);
  VARS* hero = Unit(human_hero);
  hero->player_Control = true;
  // The player flag decides when the widget is made: the hero gets his here, the mob only when
  // first shown. Both then go through the same health changes.
  for (VARS* u : {mob, hero}) game->Create_Unit_View(u->physics_Object);
  ASSERT_EQ(mob->status, 0u);
  ASSERT_NE(hero->status, 0u) << "a hero's widget is made at once";
  struct Seen {
    bool bar_shown;
    float fill;
    std::string text;
  };
  auto seen = [&](VARS* u) {
    return Seen{view.Active(view.Child(u->status, "healthbar_go")),
                view.Get(view.Child(u->status, "healthbar_fill"))->w,
                view.Text(view.Child(u->status, "health"))};
  };
  for (VARS* u : {mob, hero}) {
    const float full = u->health_MAX;
    // A quarter is drawn and the half set after it is not. With three different values, full, half
    // and quarter, the checks can tell which one a widget shows.
    u->health = 0.25f * full;
    game->Healthbar_Update(u);
    u->health = 0.5f * full;  // not yet drawn
  }
  // Only the mob needs this, since the hero's widget has existed all along.
  game->Enable_Animator_n_Sprite(mob);
  ASSERT_NE(mob->status, 0u);
  EXPECT_TRUE(view.Active(mob->status));
  for (VARS* u : {mob, hero}) {
    SCOPED_TRACE(u == mob ? "made on sight" : "made at once");
    Seen s = seen(u);
    EXPECT_TRUE(s.bar_shown);
    // A quarter of the bar's width, from the last Healthbar_Update; half would mean that the late
    // widget had read the current health.
    EXPECT_FLOAT_EQ(s.fill, 0.25f * u->visual_bar_width);
    // Healthbar_Update moves the bar but not the number, so the text still shows full health on
    // both widgets.
    EXPECT_EQ(s.text, std::to_string(static_cast<int>(u->health_MAX))) << "creation's health";
  }
  // Shown again, it is the same widget.
  const View made = mob->status;
  game->Disable_Animator_n_Sprite(mob);
  game->Enable_Animator_n_Sprite(mob);
  EXPECT_EQ(mob->status, made);
}

TEST_F(Creation, EnemyHealthBarsAreRedOnlyOnceTheLocalHeroExists) {
  const Color enemy{0.9137f, 0.29f, 0.098f, 1};
  VARS* early = Unit(slug_1);
  game->Create_Unit_View(early->physics_Object);

  // The order matters: early was given its view while there was no local hero to compare sides
  // with, and mob gets one only after this line.
  game->my_VARS = Unit(human_hero);
  VARS* mob = Unit(slug_1);
  game->Create_Unit_View(mob->physics_Object);
  VARS* friend_hero = Unit(human_hero);
  game->Create_Unit_View(friend_hero->physics_Object);
  // The widgets are made when first shown, after the hero came; the side
  // was settled at creation.
  for (VARS* u : {early, mob, friend_hero}) game->Enable_Animator_n_Sprite(u);
  // The same type as mob, and shown at the same time, yet not red. If the side were worked out
  // when the widget is made, this bar would turn red as well.
  EXPECT_NE(view.Get_Color(view.Child(early->status, "healthbar_fill")), enemy);
  EXPECT_EQ(view.Get_Color(view.Child(mob->status, "healthbar_fill")), enemy);
  EXPECT_NE(view.Get_Color(view.Child(friend_hero->status, "healthbar_fill")), enemy);

  game->Create_Floor(floor_1, 0, false);
  VARS* floor = game->created_object->vars;
  // A building's widget is made at creation, so the floor's colour can be read without showing it
  // first.
  EXPECT_EQ(view.Get_Color(view.Child(floor->status, "healthbar_fill")),
            (Color{0.2156f, 0.7607f, 0.6509f, 1}));
}

TEST_F(Creation, AMobOnAHoleOpensTheHoleToItsSize) {
  Hole* hole = game->New_Hole();
  hole->view_Object = view.Create("Effects/Hole", 0, 5, 5);
  game->Set_Hole_At(10, 10, hole);
  VARS* mob = Unit(slug_5);
  // Cells are 0.5 wide: 5.2 / 0.5 = 10.4 and 5.4 / 0.5 = 10.8, and both cut down to 10, the cell
  // that holds the hole.
  mob->physics_Object->x = 5.2f;  // cell (10, 10)
  mob->physics_Object->y = 5.4f;
  game->Create_Unit_View(mob->physics_Object);
  EXPECT_FLOAT_EQ(view.Scale(hole->view_Object).x, 0.6f);
  EXPECT_FLOAT_EQ(view.Scale(hole->view_Object).z, 0.6f);

  // Off the grid there is no cell to look at.
  VARS* stray = Unit(slug_1);
  // A negative x and a y far past the map's 35 units: the cell lookup must check its range before
  // it indexes, or this would read outside the grid.
  stray->physics_Object->x = -3;
  stray->physics_Object->y = 400;
  game->Create_Unit_View(stray->physics_Object);
  EXPECT_FLOAT_EQ(view.Scale(hole->view_Object).x, 0.6f);
}

TEST_F(Creation, TurretsRegisterTheirTopAndMyBuildingsAreTinted) {
  game->Create_Building(turret_1, 0, false);
  VARS* turret = game->created_object->vars;
  EXPECT_NE(turret->turret_tower, 0u);
  EXPECT_EQ(view.Get(turret->turret_tower)->parent, turret->view_Object);

  game->Color_My_Animation(turret);
  // The turret's top is a view of its own under the base, so it has to be tinted separately to
  // match.
  EXPECT_EQ(view.Get_Color(turret->view_Object), (Color{0.8f, 1, 0.6f, 1}));
  EXPECT_EQ(view.Get_Color(turret->turret_tower), (Color{0.8f, 1, 0.6f, 1}));
}

TEST(Creation_Headless, WithoutAScreenRecordsAndRegistriesStillComeAndViewsDoNot) {
  // With no services there is no view to draw on. The records and registries must fill all the
  // same, and the view handles stay 0.
  GAME g(Game_Services{});
  g.Fill_Catalogue();
  g.Create_Unit(human_hero, 0, false);
  Physics_Object* hero = g.created_object;
  g.Create_Unit_View(hero);
  EXPECT_EQ(hero->vars->view_Object, 0u);
  EXPECT_EQ(g.all_Units_DATA.size(), 1u);
  g.Create_Building(turret_3, 0, false);
  EXPECT_EQ(g.turret_Towers_DATA.size(), 1u);
  EXPECT_EQ(g.solids_DATA_1.size(), 1u);
  EXPECT_EQ(g.created_object->vars->status, 0u);
  // There is no result to compare; the test passes if tinting a building that has no views simply
  // returns.
  g.Color_My_Animation(g.created_object->vars);
}
