// Bars over units and deposits, and the hero display.
#include "fixture.h"

namespace {

// Builds units and deposits by hand, calls the game's bar and HUD updates directly, and reads
// widths, texts, scales and visibility back from the view. With_Status makes a unit with a body
// view and a status view; Hero builds on it and makes that unit my_VARS, with HUD views to write
// into. Tests of queued updates fill a list, run the matching UPDATE_ method and expect the list
// to be empty afterwards.
class Bars_Test : public Game_Fixture {
 protected:
  GAME& g = *game;

  // One view serves as both view_Object and sprite_Control, so the build_Animator child can be
  // looked up directly under sprite_Control.
  VARS* With_Status(float health, float health_MAX, float bar_width) {
    Physics_Object* b = g.New_Physics_Object();
    VARS* u = b->vars;
    u->index = 40 + static_cast<uint32_t>(g.vars_pool.Size());
    u->health = health;
    u->health_MAX = health_MAX;
    u->visual_bar_width = bar_width;
    u->view_Object = u->sprite_Control = view.Create("Alien/Alien_01_1", 0, 0, 0);
    u->status = view.Create("Unit_Status", 0, 0, 0);
    return u;
  }
  View Part(View status, const char* name) { return view.Child(status, name); }
  float Width(View v) { return view.Get(v)->w; }

  // The hero with the HUD objects the scene provides.
  VARS* Hero(float health) {
    VARS* h = With_Status(health, 100, 0.3f);
    g.my_VARS = h;
    g.healthbar_GUI = view.Create_Empty("Healthbar", 0);
    view.Set_Scale(g.healthbar_GUI, 1, 0.7f, 1);
    g.health_amount_GUI = view.Create_Empty("health_amount", 0);
    return h;
  }
};

TEST_F(Bars_Test, HealthBarShowsOnlyBelowFullAndScalesTheFill) {
  VARS* u = With_Status(100, 100, 0.4f);
  g.Healthbar_Update(u);
  EXPECT_FALSE(view.Active(Part(u->status, "healthbar_go")));
  u->health = 99;
  g.Healthbar_Update(u);
  EXPECT_TRUE(view.Active(Part(u->status, "healthbar_go")));
  // The fill is health / health_MAX of the unit's own bar width: 99 / 100 * 0.4 = 0.396.
  EXPECT_FLOAT_EQ(Width(Part(u->status, "healthbar_fill")), 0.99f * 0.4f);
  EXPECT_FLOAT_EQ(view.Get(Part(u->status, "healthbar_fill"))->h, 0.05f);
}

TEST_F(Bars_Test, ThreeHitsInATickRedrawTheBarOnce) {
  VARS* u = With_Status(50, 100, 0.4f);
  // Repeated writes for one unit must leave a single entry. The view log is cleared after them, so
  // the count covers only the redraw.
  for (int i = 0; i < 3; ++i) g.Write_HP_Changed_Object(u);
  ASSERT_EQ(g.hp_changed_objects.size(), 1u);
  view.log.clear();
  g.UPDATE_HEALTHBARS_GUI();
  EXPECT_EQ(view.Count_Calls("Set_Active " + std::to_string(Part(u->status, "healthbar_go"))), 1u);
  EXPECT_TRUE(g.hp_changed_objects.empty());
}

TEST_F(Bars_Test, BuildBarFollowsProgressAndHidesWhenFinished) {
  // Health and build_Progress differ on purpose: the fill must be 50 * 0.3 / 200 = 0.075, while
  // health would give 0.0375.
  VARS* w = With_Status(25, 200, 0.3f);
  w->build_Progress = 50;
  g.build_Progress_Changed_Units.push_back(w);
  g.UPDATE_BUILDBARS_GUI();
  EXPECT_TRUE(g.build_Progress_Changed_Units.empty());
  EXPECT_FLOAT_EQ(Width(Part(w->status, "buildbar_fill")), 50 * 0.3f / 200);
  EXPECT_TRUE(view.Active(Part(w->status, "buildbar_go")));
  View build = view.Child(w->sprite_Control, "build_Animator");
  EXPECT_EQ(view.Current_State(build), "Build");
  w->finished = true;
  // The queue was emptied by the update above, so the finished unit is redrawn by a direct call.
  g.Buildbar_Update(w);
  EXPECT_FALSE(view.Active(Part(w->status, "buildbar_go")));
}

// 57.25, 56.5 and 57.5 are exact in binary, so they are real ties. The HUD keeps one decimal and
// drops a zero one (57.25 gives 57.2, 100 stays 100); the label over the head shows whole numbers,
// so 56.5 gives 56 but 57.5 gives 58.
TEST_F(Bars_Test, HeroHealthRoundsTiesToEven) {
  struct Case {
    float health;
    const char *hud, *head;
  };
  for (Case c :
       {Case{57.25f, "57.2/100", "57"}, Case{56.5f, "56.5/100", "56"},
        Case{57.5f, "57.5/100", "58"}, Case{100, "100/100", "100"}, Case{0, "0/100", "0"}}) {
    // Each case gets a new hero and new HUD views, so no text or scale carries over from the
    // previous one.
    VARS* h = Hero(c.health);
    g.Healthbar_Update(h);
    EXPECT_EQ(view.Text(g.health_amount_GUI), c.hud) << c.health;
    EXPECT_EQ(view.Text(Part(h->status, "health")), c.head) << c.health;
    View_Position s = view.Scale(g.healthbar_GUI);
    EXPECT_FLOAT_EQ(s.x, c.health / 100);
    EXPECT_FLOAT_EQ(s.y, 0.7f);  // the bar's height is left alone
    EXPECT_FLOAT_EQ(s.z, 1);
  }
}

TEST_F(Bars_Test, SomeoneElsesBarLeavesTheHudAlone) {
  // Sets my_VARS and an amount view still without text, so any write made for the other unit would
  // show.
  Hero(80);
  VARS* other = With_Status(10, 100, 0.3f);
  g.Healthbar_Update(other);
  EXPECT_EQ(view.Text(g.health_amount_GUI), "");
}

TEST_F(Bars_Test, FoodAndExperienceDisplays) {
  VARS* h = Hero(100);
  g.food_bar_GUI = view.Create_Empty("Food_bar", 0);
  g.food_amount_GUI = view.Create_Empty("food_amount", 0);
  g.exp_bar_GUI = view.Create_Empty("Exp_bar", 0);
  g.next_level_exp_GUI = view.Create_Empty("Exp_amount", 0);
  g.level_amount_GUI = view.Create_Empty("Level", 0);
  g.level_txt = "Level";
  // The float nearest 33.35 lies slightly below it, so one decimal gives 33.3, not 33.4.
  h->food = 33.35f;
  h->food_MAX = 100;
  g.Set_Food_GUI(h);
  EXPECT_EQ(view.Text(g.food_amount_GUI), "33.3/100");
  EXPECT_NEAR(view.Scale(g.food_bar_GUI).x, 0.3335f, 1e-6);

  // The bar measures progress within the level, (62.5 - 50) / (100 - 50) = 0.25, while the text
  // shows total experience against the next threshold.
  h->experience = 62.5f;
  h->this_Level_Exp = 50;
  h->next_Level_Exp = 100;
  h->level = 2;
  g.Update_Experience_GUI();
  EXPECT_EQ(view.Text(g.next_level_exp_GUI), "62 / 100");
  EXPECT_EQ(view.Text(g.level_amount_GUI), "Level 2");
  EXPECT_FLOAT_EQ(view.Scale(g.exp_bar_GUI).x, 0.25f);
  h->next_Level_Exp = h->this_Level_Exp;  // no span: an empty bar, no division
  g.Update_Experience_GUI();
  EXPECT_FLOAT_EQ(view.Scale(g.exp_bar_GUI).x, 0);
}

TEST_F(Bars_Test, DepositStatusLayoutAndCapacity) {
  Source s;
  s.mapX = 10;
  s.mapY = 4;
  s.capacity = 1000;
  s.view_Object = view.Create("Mine", 0, 5, 2);
  s.status = view.Create("Unit_Status", s.view_Object, 5, 2);
  g.Status_Align_Pos_to_Source(&s);
  EXPECT_FALSE(view.Active(Part(s.status, "nick_obj")));
  EXPECT_FALSE(view.Active(Part(s.status, "buildbar_go")));
  EXPECT_FLOAT_EQ(view.Position(s.status).x, 5);
  EXPECT_FLOAT_EQ(view.Position(s.status).y, 2);
  const float bar = 0.25f;
  // The bar starts half its width plus a 0.02 margin left of centre: -0.125 - 0.02 = -0.145.
  EXPECT_FLOAT_EQ(view.Local_Position(Part(s.status, "healthbar_go")).x, -bar / 2 - 0.02f);
  EXPECT_FLOAT_EQ(view.Local_Position(Part(s.status, "healthbar_go")).y, 0.16f);
  EXPECT_FLOAT_EQ(Width(Part(s.status, "healthbar_bg")), bar + 0.02f);
  EXPECT_EQ(view.Get_Color(Part(s.status, "healthbar_fill")), (Color{0.8f, 0.9f, 0.09f, 1}));
  // Half of a full deposit of 2000: half the bar.
  EXPECT_FLOAT_EQ(Width(Part(s.status, "healthbar_fill")), bar / 2);
  // 500 of 2000 is a quarter, so the fill shrinks to 0.0625 once the queued deposit is processed.
  s.capacity = 500;
  g.sources_with_Changed_Capacity.push_back(&s);
  g.UPDATE_CAPACITYBARS_GUI();
  EXPECT_FLOAT_EQ(Width(Part(s.status, "healthbar_fill")), bar / 4);
  EXPECT_TRUE(g.sources_with_Changed_Capacity.empty());
}

TEST_F(Bars_Test, NicknameLabel) {
  VARS* u = With_Status(1, 1, 1);
  u->userid = "Vasya";
  // The text must land on the child named nick, not on status_nick_obj itself.
  u->status_nick_obj = view.Create_Empty("nick_obj", 0);
  View nick = view.Create_Empty("nick", u->status_nick_obj);
  g.Status_Nick_Update(u);
  EXPECT_EQ(view.Text(nick), "Vasya");
}

TEST_F(Bars_Test, WithoutAViewNothingHappens) {
  // A separate world loses its view, leaving the fixture's services intact. The test passes if the
  // three updates return without crashing.
  Test_World bare;
  bare.game->services.view = nullptr;
  VARS v;
  v.health = 3;
  bare.game->my_VARS = &v;
  bare.game->Healthbar_Update(&v);
  bare.game->Set_Food_GUI(&v);
  bare.game->Update_Experience_GUI();
  SUCCEED();
}

}  // namespace
