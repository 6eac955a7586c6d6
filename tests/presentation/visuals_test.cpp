// Unit visuals: sight hiding, dead views turning into fading corpse stages,
// building shards, shot tracks and hit splatters.
#include "fixture.h"

namespace {

// Checks which views the game's visual code creates, moves, tints, hides and destroys, using the
// fixture's view object to look them up by asset name. Tests put units or corpse entries into the
// game by hand, call a visual step directly and then read the resulting view state. Deaths take
// two steps: Death_Animation makes a dead view, and repeated ticks later replace it with corpse
// stages. Sight hiding instead compares two lists held by the hero, one for the previous tick and
// one for the current.
class Visuals_Test : public Game_Fixture {
 protected:
  GAME& g = *game;

  void SetUp() override {
    g.Fill_Catalogue();
    g.corpses_group = view.Create_Empty("CORPSES", 0);
  }

  VARS* Alien(int type, float x, float y) {
    Physics_Object* b = g.New_Physics_Object();
    VARS* u = b->vars;
    u->object_Type = unit_OT;
    u->unit_Type = type;
    u->race = alien_Race;
    u->view_Object = view.Create("Alien/" + g.res_name[type], 0, x, y);
    // Both handles name the same view, so a change made through sprite_Control also shows when a
    // test reads view_Object.
    u->sprite_Control = u->view_Object;
    return u;
  }
  // Runs the two corpse steps of `n` ticks.
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) {
      // The dead step goes first, so a corpse made in a tick already fades in that same tick. With
      // the order swapped, its alpha would still be 1 after that tick instead of 0.99.
      g.Dead_Units_Visual();
      g.Corpses_Visual();
    }
  }
  std::vector<View> Made(const std::string& asset) { return view.Made_From(asset); }
};

// Each name leads to the next one, and an empty string ends the chain, both after the third stage
// and for an asset that isn't part of it.
TEST_F(Visuals_Test, CorpseAssetChain) {
  EXPECT_EQ(GAME::Corpse_Next("Alien/Alien_01_1_Dead"), "Alien/Alien_01_1_Corpse_1");
  EXPECT_EQ(GAME::Corpse_Next("Alien/Alien_01_1_Corpse_1"), "Alien/Alien_01_1_Corpse_2");
  EXPECT_EQ(GAME::Corpse_Next("Alien/Alien_01_1_Corpse_2"), "Alien/Alien_01_1_Corpse_3");
  EXPECT_EQ(GAME::Corpse_Next("Alien/Alien_01_1_Corpse_3"), "");
  EXPECT_EQ(GAME::Corpse_Next("Effects/Splatter"), "");
}

TEST_F(Visuals_Test, DeadViewLiesASecondThenLeavesThreeStagesThatFadeInTurn) {
  VARS* u = Alien(slug_1, 2, 3);
  view.Set_Rotation(u->view_Object, 40);
  g.Death_Animation(u);
  std::vector<View> dead = Made("Alien/Alien_01_1_Dead");
  ASSERT_EQ(dead.size(), 1u);
  EXPECT_FLOAT_EQ(view.Position(dead[0]).x, 2);
  EXPECT_FLOAT_EQ(view.Rotation(dead[0]), 40);
  EXPECT_EQ(view.Current_State(dead[0]), "Die");

  Ticks(10);  // the dead view shows for about one second
  EXPECT_TRUE(view.Exists(dead[0]));
  EXPECT_TRUE(g.corpses.empty());
  // The eleventh tick is the one that removes the dead view and makes all three stages at once.
  Ticks(1);
  EXPECT_FALSE(view.Exists(dead[0]));
  auto s1 = Made("Alien/Alien_01_1_Corpse_1"), s2 = Made("Alien/Alien_01_1_Corpse_2"),
       s3 = Made("Alien/Alien_01_1_Corpse_3");
  ASSERT_EQ(s1.size(), 1u);
  ASSERT_EQ(s2.size(), 1u);
  ASSERT_EQ(s3.size(), 1u);
  EXPECT_FLOAT_EQ(view.Rotation(s3[0]), 40);
  // Stage 1 above 2 above 3; only stage 1 fades.
  EXPECT_GT(view.Get(s1[0])->sorting_order, view.Get(s2[0])->sorting_order);
  EXPECT_GT(view.Get(s2[0])->sorting_order, view.Get(s3[0])->sorting_order);
  // One entry stands for the whole pile, and its view is the stage now fading. The lower stages
  // wait at full alpha.
  ASSERT_EQ(g.corpses.size(), 1u);
  EXPECT_EQ(g.corpses[0]->view, s1[0]);

  // Stage 1 started fading in the tick it was made.
  EXPECT_NEAR(view.Get_Color(s1[0]).a, 0.99f, 1e-5);
  // Alpha drops by 0.01 a tick: one tick on creation plus these 49 makes 50, so 1 - 0.50 = 0.5.
  Ticks(49);
  EXPECT_NEAR(view.Get_Color(s1[0]).a, 0.5f, 1e-4);
  EXPECT_FLOAT_EQ(view.Get_Color(s2[0]).a, 1);
  // About 100 ticks of fading (a hair more in float), then it hands over.
  int ticks = 50;
  // The count starts at 50 to include the ticks already run, and the cap of 200 ends the loop if
  // the stage never goes away.
  while (view.Exists(s1[0]) && ticks < 200) {
    Ticks(1);
    ++ticks;
  }
  EXPECT_GE(ticks, 100);
  EXPECT_LE(ticks, 102);
  ASSERT_EQ(g.corpses.size(), 1u);
  EXPECT_EQ(g.corpses[0]->view, s2[0]);
  // The tick that hands over doesn't fade the next stage as well; its alpha first drops in the
  // following tick.
  EXPECT_FLOAT_EQ(view.Get_Color(s2[0]).a, 1);
  Ticks(1);
  EXPECT_LT(view.Get_Color(s2[0]).a, 1);
  EXPECT_FLOAT_EQ(view.Get_Color(s3[0]).a, 1);
  // Two stages of about 100 ticks each remain, so 250 is enough to finish both.
  Ticks(250);
  EXPECT_FALSE(view.Exists(s2[0]));
  EXPECT_FALSE(view.Exists(s3[0]));
  EXPECT_TRUE(g.corpses.empty());
}

TEST_F(Visuals_Test, BurningUnitLeavesADarkDeadViewAndGreyStages) {
  VARS* u = Alien(raptor_2, 0, 0);
  u->fire_On_Me_Time = 3;
  u->burn = view.Create("Effects/Burn", u->view_Object, 0, 0);
  // The handle is copied before the death, so the later checks don't depend on what u->burn holds
  // afterwards.
  View burn = u->burn;
  g.Death_Animation(u);
  View dead = Made("Alien/Alien_02_2_Dead").at(0);
  EXPECT_EQ(view.Get_Color(dead), (Color{0.1f, 0.1f, 0.1f, 1}));
  EXPECT_EQ(view.Get(burn)->parent, g.corpses_group);
  EXPECT_EQ(view.Current_State(burn), "End_Destroy");
  Ticks(11);
  for (const char* stage : {"_1", "_2", "_3"}) {
    View s = Made(std::string("Alien/Alien_02_2_Corpse") + stage).at(0);
    Color c = view.Get_Color(s);
    // Only red, green and blue are compared. Stage 1 has already faded to 0.99 in the tick that
    // made it, so its own alpha would break the match.
    EXPECT_EQ((Color{c.r, c.g, c.b, 1}), (Color{0.5f, 0.5f, 0.5f, 1})) << stage;
  }
}

TEST_F(Visuals_Test, DeadViewWithoutAFollowingStageIsSimplyDestroyed) {
  // With the first stage missing the chain stops there: stages 2 and 3 don't get a corpse entry
  // either.
  view.missing_assets = {"Alien/Alien_03_1_Corpse_1"};
  VARS* u = Alien(corrosid_1, 0, 0);
  g.Death_Animation(u);
  View dead = Made("Alien/Alien_03_1_Dead").at(0);
  Ticks(11);
  EXPECT_FALSE(view.Exists(dead));
  EXPECT_TRUE(g.corpses.empty());
  EXPECT_TRUE(g.dead_units.empty());
}

TEST_F(Visuals_Test, OnlyTheFirstTenCorpsesFadeEachTick) {
  for (int i = 0; i < 15; ++i) {
    auto c = std::make_shared<GAME::Corpse_Stage>();
    c->view = view.Create("Alien/Alien_01_1_Corpse_3", 0, 0, 0);
    g.corpses.push_back(c);
  }
  g.Corpses_Visual();
  // The limit goes by place in the list: entries 0 to 9 drop to 0.99, while 10 to 14 keep alpha 1.
  for (int i = 0; i < 15; ++i)
    EXPECT_FLOAT_EQ(view.Get_Color(g.corpses[i]->view).a, i < 10 ? 0.99f : 1) << i;
}

TEST_F(Visuals_Test, BuildingLeavesShardsByItsProgress) {
  struct Case {
    bool finished;
    float progress;
    const char* asset;
  };
  // Unfinished walls at 30 and 50 give different shards, while a finished one ignores its
  // progress: 30 then gives the same asset as 50.
  for (Case c : {Case{false, 30, "Building/Human/Dead_Building_Shards_2"},
                 Case{false, 50, "Building/Human/Dead_Building_Shards_1"},
                 Case{true, 30, "Building/Human/Dead_Building_Shards_1"}}) {
    Physics_Object* b = g.New_Physics_Object();
    VARS* w = b->vars;
    w->object_Type = building_OT;
    w->race = human_Race;
    w->health_MAX = 100;
    w->finished = c.finished;
    w->build_Progress = c.progress;
    w->view_Object = view.Create("Building/Human/Wall_01", 0, 1, 1);
    // Views from earlier cases remain, and the last two cases share an asset, so only the increase
    // is checked.
    size_t before = Made(c.asset).size();
    g.Death_Animation(w);
    EXPECT_EQ(Made(c.asset).size(), before + 1) << c.asset << " " << c.progress;
  }
}

TEST_F(Visuals_Test, ShotTrackSpansBeginToTargetUnlessTooShort) {
  g.Bullet_Track_Visual(0, 0, 0.4f, 0, 0);  // squared 0.16: no track
  EXPECT_TRUE(g.shot_tracks.empty());
  g.Bullet_Track_Visual(1, 1, 3, 1, 0);  // same y, begin left of target
  ASSERT_EQ(g.shot_tracks.size(), 1u);
  View t = g.shot_tracks[0].view;
  EXPECT_EQ(view.Get(t)->asset, "Effects/Shot_Track_Gun");
  // The angle is atan2 of begin minus target, plus 180: atan2(0, -2) is 180, which gives 360.
  EXPECT_FLOAT_EQ(view.Rotation(t), 360);
  // The track is 2 long, and its x scale is 1.74 per unit of length.
  EXPECT_FLOAT_EQ(view.Scale(t).x, 1.74f * 2);
  EXPECT_FLOAT_EQ(view.Scale(t).y, 0.25f);
  g.Bullet_Track_Visual(0, 0, 0, 2, 0);  // straight up: atan2(-2, 0) = -90
  EXPECT_FLOAT_EQ(view.Rotation(g.shot_tracks[1].view), 90);
  g.Bullet_Track_Visual(0, 0, 2, 2, 30);  // a given angle is kept
  // 30 + 180 = 210. Worked out from the points it would be 45, so this shows the passed angle
  // wins; 0 asks for the computed one.
  EXPECT_FLOAT_EQ(view.Rotation(g.shot_tracks[2].view), 210);
}

TEST_F(Visuals_Test, HitSplatterIsTurnedAndScaledUniformly) {
  g.Bullet_Hit_Visual(1, 2, 33, 1);
  auto hits = Made("Effects/Splatter");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_FLOAT_EQ(view.Rotation(hits[0]), 33);
  View_Position s = view.Scale(hits[0]);
  EXPECT_GE(s.x, 0.3f);
  EXPECT_LE(s.x, 1);
  // Exact equality holds because one factor serves all three axes; separate random draws would
  // almost surely differ.
  EXPECT_EQ(s.x, s.y);
  EXPECT_EQ(s.y, s.z);
}

TEST_F(Visuals_Test, WhatLeavesTheHerosSightIsHiddenButNotTheDead) {
  Physics_Object* hero = g.New_Physics_Object();
  g.my_VARS = hero->vars;
  VARS* gone = Alien(slug_1, 0, 0);
  VARS* stays = Alien(slug_1, 0, 0);
  VARS* dead = Alien(slug_1, 0, 0);
  dead->dead = true;
  Source deposit;
  deposit.view_Object = view.Create("Mine", 0, 0, 0);
  // The _temp lists hold last tick's sight and the others the current one. Both gone and dead have
  // dropped out, but only gone is hidden.
  g.my_VARS->objects_in_Vision_temp = {gone, stays, dead};
  g.my_VARS->objects_in_Vision = {stays};
  g.my_VARS->sources_in_Vision_temp = {&deposit};
  g.ANIMATORS_CONTROL();
  EXPECT_FALSE(view.Active(gone->view_Object));
  EXPECT_TRUE(view.Active(stays->view_Object));
  EXPECT_TRUE(view.Active(dead->view_Object));
  EXPECT_FALSE(view.Active(deposit.view_Object));

  // Showing again marks the build bar for a redraw, once.
  g.Enable_Animator_n_Sprite(gone);
  // The view is already active on this second call, so the unit isn't listed again.
  g.Enable_Animator_n_Sprite(gone);
  EXPECT_TRUE(view.Active(gone->view_Object));
  EXPECT_EQ(g.build_Progress_Changed_Units, VARS_List{gone});

  // The copy for next tick.
  g.all_Units_DATA = {g.my_VARS};
  g.VISUAL_TEMPS();
  EXPECT_EQ(g.my_VARS->objects_in_Vision_temp, VARS_List{stays});

  // The next tick: what was in sight last time and is no longer goes,
  // however it was seen before; deposits still in sight stay.
  Source kept;
  kept.view_Object = view.Create("Mine", 0, 0, 0);
  g.my_VARS->objects_in_Vision_temp = {stays, gone};
  g.my_VARS->objects_in_Vision = {gone};
  g.my_VARS->sources_in_Vision_temp = {&kept, &deposit};
  g.my_VARS->sources_in_Vision = {&kept};
  // The first pass hid this deposit, so it is shown again; otherwise the final check would pass
  // even if nothing hid it.
  view.Set_Active(deposit.view_Object, true);
  g.ANIMATORS_CONTROL();
  EXPECT_FALSE(view.Active(stays->view_Object));
  EXPECT_TRUE(view.Active(gone->view_Object));
  EXPECT_TRUE(view.Active(kept.view_Object));
  EXPECT_FALSE(view.Active(deposit.view_Object));
}

TEST_F(Visuals_Test, ControllerStatesAndColours) {
  VARS* u = Alien(slug_1, 0, 0);
  g.Sprite_Control_Attack(u->sprite_Control);
  EXPECT_EQ(view.Current_State(u->sprite_Control), "Attack");
  g.Sprite_Control_Gather(u->sprite_Control);
  EXPECT_EQ(view.Current_State(u->sprite_Control), "Gather");
  view.Set_Active(u->sprite_Control, false);
  g.Sprite_Control_Attack(u->sprite_Control);  // a hidden view does not attack
  EXPECT_EQ(view.Current_State(u->sprite_Control), "Gather");
  // The view is still inactive here, so the tint is applied to a hidden view too, unlike the
  // attack state.
  g.Sprite_Control_Color_My(u->sprite_Control);
  EXPECT_EQ(view.Get_Color(u->sprite_Control), (Color{0.8f, 1, 0.6f, 1}));
}

}  // namespace
