// The per-frame step: interpolation between ticks, snapping, turning, the
// clock, shot tracks, the camera, the building ghost and the night overlay.
#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>

#include "fixture.h"

namespace {

class Frame_Test : public Game_Fixture {
 protected:
  // Bound while the fixture is being constructed, which happens before SetUp, so the base class
  // must already hold its game by then.
  GAME& g = *game;

  // Frames move nothing until this flag is set; the last test in the file clears it again to check
  // just that.
  void SetUp() override { g.game_is_Started = true; }

  // A unit with a view at `view_x, view_y`, its body at (x, y) and its
  // previous tick position at (x_temp, y_temp).
  VARS* Unit(float view_x, float view_y, float x, float y, float x_temp, float y_temp) {
    Physics_Object* b = g.New_Physics_Object();
    b->x = x;
    b->y = y;
    b->x_temp = x_temp;
    b->y_temp = y_temp;
    VARS* u = b->vars;
    u->view_Object = view.Create("Alien/Alien_01_1", 0, view_x, view_y);
    g.all_Units_DATA.push_back(u);
    g.all_Units_id_DATA.push_back(u->index);
    return u;
  }
  View_Position At(View v) { return view.Position(v); }
  // A unit standing at (1, 1) with its status widget and name label.
  VARS* Unit_With_Status() {
    VARS* u = Unit(1, 1, 1, 1, 1, 1);
    u->visual_radius = 0.2f;
    u->status = view.Create("Unit_Status", 0, 0, 0);
    u->status_nick_obj = view.Create_Empty("nick_obj", 0);
    return u;
  }
};

// The timer runs down from 0.1 to 0 between ticks, and the share of the way covered is 1 - timer /
// 0.1. At 0.05 that is half: x = 1 + 0.5 * 1 = 1.5 and y = 1 + 0.5 * 0.5 = 1.25.
TEST_F(Frame_Test, UnitIsDrawnOneTickLateGlidingToItsBody) {
  VARS* u = Unit(1, 1, 2, 1.5f, 1, 1);
  g.timer_100ms = 0.1f;  // right after a tick
  g.Frame_Update(1 / 60.f);
  EXPECT_FLOAT_EQ(At(u->view_Object).x, 1);
  EXPECT_FLOAT_EQ(At(u->view_Object).y, 1);
  g.timer_100ms = 0.05f;  // 50 ms later
  g.Frame_Update(1 / 60.f);
  EXPECT_FLOAT_EQ(At(u->view_Object).x, 1.5f);
  EXPECT_FLOAT_EQ(At(u->view_Object).y, 1.25f);
  g.timer_100ms = 0;  // just before the next tick: at the body
  g.Frame_Update(1 / 60.f);
  EXPECT_FLOAT_EQ(At(u->view_Object).x, 2);
  EXPECT_FLOAT_EQ(At(u->view_Object).y, 1.5f);
}

TEST_F(Frame_Test, JumpOfRootThreeOrMoreSnapsToTheBody) {
  struct Case {
    float body_x;
    bool snaps;
  };
  // From a view at 0: squared distance 4 snaps, 2.89 (1.7 units) still glides.
  for (Case c : {Case{2, true}, Case{1.7f, false}}) {
    VARS* u = Unit(0, 0, c.body_x, 0, 0, 0);
    // With the full 0.1 left a gliding unit is drawn at its previous tick position, 0, so a snap
    // to body_x cannot be mistaken for a glide.
    g.timer_100ms = 0.1f;
    g.Frame_Update(1 / 60.f);
    EXPECT_FLOAT_EQ(At(u->view_Object).x, c.snaps ? c.body_x : 0) << c.body_x;
    EXPECT_FLOAT_EQ(At(u->view_Object).z, 0);
  }
}

TEST_F(Frame_Test, StatusWidgetAndNameFollowTheView) {
  VARS* u = Unit_With_Status();
  g.timer_100ms = 0.1f;
  g.Frame_Update(1 / 60.f);
  EXPECT_FLOAT_EQ(At(u->status).x, 1);
  EXPECT_FLOAT_EQ(At(u->status).y, 1);
  EXPECT_FLOAT_EQ(At(u->status_nick_obj).y, 1 + 0.3f);
}

TEST_F(Frame_Test, AHiddenWidgetIsInPlaceTheMomentItIsShown) {
  // The widget is left alone while hidden; showing it, or laying it out
  // anew, must leave it where following every frame would have.
  enum class Then { shown, laid_out_then_shown };
  for (Then then : {Then::shown, Then::laid_out_then_shown}) {
    VARS* u = Unit_With_Status();
    g.timer_100ms = 0.1f;
    g.Frame_Update(1 / 60.f);
    g.Disable_Animator_n_Sprite(u);
    // It walks on unseen for a few frames.
    for (float x : {1.5f, 2.0f, 2.5f}) {
      u->physics_Object->x_temp = u->physics_Object->x;
      u->physics_Object->x = x;
      g.timer_100ms = 0.05f;
      g.Frame_Update(1 / 60.f);
    }
    const float drawn_x = At(u->view_Object).x;  // 2.25: halfway from 2 to 2.5
    if (then == Then::laid_out_then_shown) {
      g.Status_Align_Pos_to_Unit(u);  // puts it on the body itself
      g.Enable_Animator_n_Sprite(u);
      EXPECT_FLOAT_EQ(At(u->status).x, 2.5f);
      EXPECT_FLOAT_EQ(At(u->status_nick_obj).x, 2.5f);
    } else {
      g.Enable_Animator_n_Sprite(u);
      EXPECT_FLOAT_EQ(At(u->status).x, drawn_x);
      EXPECT_FLOAT_EQ(At(u->status).y, 1);
      EXPECT_FLOAT_EQ(At(u->status_nick_obj).x, drawn_x);
      EXPECT_FLOAT_EQ(At(u->status_nick_obj).y, 1 + 0.3f);
    }
    EXPECT_FLOAT_EQ(drawn_x, 2.25f);
  }
}

TEST_F(Frame_Test, TurningRateDependsOnWork) {
  // From 0 toward 90: the rate is 3 x fixed step while building or repairing,
  // 10 x frame time while attacking, 3 x frame time otherwise.
  struct Case {
    bool build_repair, attacking;
    float frame_dt, t;
  };
  // Declared outside the loop so that the pointer stored in attack_target stays valid through
  // every frame.
  VARS target;
  // The two building cases differ tenfold in frame time yet expect the same 3 x 0.02 = 0.06, which
  // shows that the frame time plays no part there. Attacking gives 10 x 0.02 = 0.2.
  for (Case c : {Case{true, false, 0.1f, 0.06f}, Case{true, false, 0.01f, 0.06f},
                 Case{false, true, 0.02f, 0.2f}, Case{false, false, 0.02f, 0.06f}}) {
    VARS* u = Unit(0, 0, 0, 0, 0, 0);
    u->rotating_Angle = 90;
    u->build_repair = c.build_repair;
    u->attack_target = c.attacking ? &target : nullptr;
    g.Frame_Update(c.frame_dt);
    // The expected angle comes from the game's own lerp, so this checks only the share t; the
    // curve itself is checked in View_Math.
    EXPECT_NEAR(view.Rotation(u->view_Object), GAME::Lerp_Rotation_Z(0, 90, c.t), 1e-4);
    // Drops this case's unit so the next frame steps only the new one.
    g.all_Units_DATA.clear();
  }
}

// Every frame a view turns toward the heading its unit has then, to the
// very bit: headings changed between frames, units that trade places in
// the unit list, and a heading of -0 after one of 0.
TEST_F(Frame_Test, ViewsTurnTowardTheHeadingTheyHaveNow) {
  VARS* a = Unit(0, 0, 0, 0, 0, 0);
  VARS* b = Unit(0, 0, 0, 0, 0, 0);
  struct Frame {
    float a_heading, b_heading;
    bool trade_places;
  };
  const Frame frames[] = {{90, -30, false},      {120, -30, false}, {120, -30, true},
                          {120, 170, false},     {0, 170, true},    {-0.0f, 170, false},
                          {-0.0f, -0.0f, false}, {45, 0, true}};
  int at = 0;
  for (const Frame& f : frames) {
    a->rotating_Angle = f.a_heading;
    b->rotating_Angle = f.b_heading;
    if (f.trade_places) std::swap(g.all_Units_DATA[0], g.all_Units_DATA[1]);
    const float a_was = view.Rotation(a->view_Object), b_was = view.Rotation(b->view_Object);
    g.Frame_Update(0.02f);
    ++at;
    for (const auto& [u, was] : {std::pair{a, a_was}, std::pair{b, b_was}}) {
      const float want =
          was == u->rotating_Angle ? was : GAME::Lerp_Rotation_Z(was, u->rotating_Angle, 0.06f);
      EXPECT_EQ(std::bit_cast<uint32_t>(view.Rotation(u->view_Object)),
                std::bit_cast<uint32_t>(want))
          << "frame " << at << (u == a ? ", a" : ", b");
    }
  }
}

TEST(View_Math, RotationLerpTakesTheShorterWayAndClamps) {
  EXPECT_NEAR(GAME::Lerp_Rotation_Z(0, 90, 0), 0, 1e-4);
  EXPECT_NEAR(GAME::Lerp_Rotation_Z(0, 90, 1), 90, 1e-4);
  EXPECT_NEAR(GAME::Lerp_Rotation_Z(0, 90, 0.5f), 45, 1e-4);  // symmetric halfway
  EXPECT_NEAR(GAME::Lerp_Rotation_Z(0, 90, 5), 90, 1e-4);     // t clamped
  // 350 to 10 goes through 0, not backwards through 180.
  float mid = GAME::Lerp_Rotation_Z(350, 10, 0.5f);
  // The remainder lies between -180 and 180, so 359.9999 and 0.0001 both count as close to 0.
  EXPECT_NEAR(std::remainder(mid, 360.0f), 0, 1e-3);
  // Normalised lerp is not linear in angle: a quarter of the way to 90 falls
  // a little short of 22.5 degrees.
  float quarter = GAME::Lerp_Rotation_Z(0, 90, 0.25f);
  // A rotation quaternion holds the half angle, hence 0.785398 (45 degrees in radians) and the
  // doubling. The blended parts are about 0.177 and 0.927, which gives about 21.6 degrees.
  EXPECT_NEAR(
      quarter,
      2 * std::atan2(0.25f * std::sin(0.785398f), 0.75f + 0.25f * std::cos(0.785398f)) * 57.29578f,
      1e-3);
  EXPECT_LT(quarter, 22.5f);
}

TEST(View_Math, PositionSlerpTurnsTheDirectionAndLerpsTheLength) {
  View_Position a{2, 0, 0}, b{0, 4, 0};
  View_Position half = GAME::Slerp_Position(a, b, 0.5f);
  EXPECT_NEAR(std::atan2(half.y, half.x) * 57.29578f, 45, 1e-3);
  // The length is halfway between 2 and 4; a straight lerp would give (1, 2), only about 2.24
  // long.
  EXPECT_NEAR(std::hypot(half.x, half.y), 3, 1e-4);
  View_Position end = GAME::Slerp_Position(a, b, 3);  // clamped
  EXPECT_NEAR(end.x, 0, 1e-5);
  EXPECT_NEAR(end.y, 4, 1e-5);
  // Same direction: a plain lerp of the length.
  View_Position same = GAME::Slerp_Position({1, 1, 0}, {3, 3, 0}, 0.5f);
  EXPECT_NEAR(same.x, 2, 1e-5);
  EXPECT_NEAR(same.y, 2, 1e-5);
  // A zero vector does not divide by zero.
  View_Position from_origin = GAME::Slerp_Position({0, 0, 0}, {2, 0, 0}, 0.5f);
  EXPECT_NEAR(from_origin.x, 1, 1e-5);
}

TEST_F(Frame_Test, ClockShowsMinutesWithALeadingZero) {
  g.time_GUI = view.Create_Empty("Time", 0);
  g.hours = 8;
  struct Case {
    float minutes;
    const char* text;
  };
  // Minutes are cut, not rounded: 9.6 shows as 09. The zero is added only below 10.
  for (Case c : {Case{0, "8:00"}, Case{9.6f, "8:09"}, Case{10, "8:10"}, Case{30.4f, "8:30"}}) {
    g.minutes = c.minutes;
    g.Frame_Update(1 / 60.f);
    EXPECT_EQ(view.Text(g.time_GUI), c.text);
  }
  // Unchanged minutes leave the text alone.
  view.Set_Text(g.time_GUI, "kept");
  // The minutes are still 30.4 from the last case, so a rewrite would show up as 8:30.
  g.Frame_Update(1 / 60.f);
  EXPECT_EQ(view.Text(g.time_GUI), "kept");
}

TEST_F(Frame_Test, ShotTrackIsGoneOnTheFifthFrame) {
  g.Bullet_Track_Visual(0, 0, 3, 0, 0);
  ASSERT_EQ(g.shot_tracks.size(), 1u);
  // The handle is copied because the list entry is gone by the time the view is checked at the
  // end.
  View track = g.shot_tracks[0].view;
  // Alpha drops by 0.25 a frame; a fifth step would take 0.2499 below zero, and the track is
  // removed instead.
  const float expected[] = {0.9999f, 0.7499f, 0.4999f, 0.2499f};
  for (float a : expected) {
    g.Frame_Update(1 / 60.f);
    ASSERT_TRUE(view.Exists(track));
    EXPECT_NEAR(view.Get_Color(track).a, a, 1e-5);
  }
  g.Frame_Update(1 / 60.f);
  EXPECT_FALSE(view.Exists(track));
  EXPECT_TRUE(g.shot_tracks.empty());
}

TEST_F(Frame_Test, TrackDestroyedElsewhereLeavesTheList) {
  g.Bullet_Track_Visual(0, 0, 3, 0, 0);
  g.Bullet_Track_Visual(0, 0, 0, 3, 0);
  view.Destroy(g.shot_tracks[0].view);
  g.Frame_Update(1 / 60.f);
  ASSERT_EQ(g.shot_tracks.size(), 1u);
  // The survivor is the second track, faded exactly once: removing its neighbour neither skipped
  // it nor stepped it twice.
  EXPECT_NEAR(view.Get_Color(g.shot_tracks[0].view).a, 0.9999f, 1e-6);
}

TEST_F(Frame_Test, TurretHeadTurnsOnlyWithATarget) {
  VARS turret;
  turret.turret_tower = view.Create_Empty("Turret_Top", 0);
  turret.rotating_Angle = 90;
  g.turret_Towers_DATA.push_back(&turret);
  g.Frame_Update(1 / 60.f);
  // The wanted angle is already 90, so only the absent target holds the head still.
  EXPECT_EQ(view.Rotation(turret.turret_tower), 0);
  VARS target;
  turret.attack_target = &target;
  g.Frame_Update(1 / 60.f);
  // The share 0.2 equals 10 x the 0.02 fixed step; 10 x this frame's time would be about 0.167.
  EXPECT_NEAR(view.Rotation(turret.turret_tower), GAME::Lerp_Rotation_Z(0, 90, 0.2f), 1e-4);
}

TEST_F(Frame_Test, CameraSlerpsTowardTheTargetAtTheHeroSpeed) {
  g.cam = view.Create_Empty("Main Camera", 0);
  g.cam_target = view.Create_Empty("Cam_Target", 0);
  VARS hero;
  hero.speed = 0.1f;
  g.cam_target_vars = &hero;
  view.Set_Position(g.cam, 2, 0, 0);
  view.Set_Position(g.cam_target, 0, 2, 0);
  g.Frame_Update(1 / 60.f);
  // The share is 0.02, built on the fixed step and not on the frame time: 1.8 of the 90 degrees,
  // at an unchanged length of 2.
  View_Position expect = GAME::Slerp_Position({2, 0, 0}, {0, 2, 0}, 0.02f * 0.1f * 10);
  EXPECT_NEAR(At(g.cam).x, expect.x, 1e-5);
  EXPECT_NEAR(At(g.cam).y, expect.y, 1e-5);
}

TEST_F(Frame_Test, BuildingGhostSitsOnTheLowerLeftCornerOfTheHerosCell) {
  Physics_Object* hero = g.New_Physics_Object();
  hero->x = 27.4f;
  hero->y = 3.9f;
  g.my_VARS = hero->vars;
  g.map_cell_size = 1;
  g.build_Mode = true;
  g.build_Ghost = g.New_Physics_Object();
  g.build_Ghost_transf = view.Create("Building/Human/Wall_01", 0, 0, 0);
  g.Frame_Update(1 / 60.f);
  // The hero's position is rounded down, so even 3.9 lands on 3.
  EXPECT_FLOAT_EQ(g.build_Ghost->x, 27);
  EXPECT_FLOAT_EQ(g.build_Ghost->y, 3);
  EXPECT_FLOAT_EQ(At(g.build_Ghost_transf).x, 27);
  EXPECT_FLOAT_EQ(At(g.build_Ghost_transf).y, 3);
  // Out of build mode the ghost stays where it is.
  g.build_Mode = false;
  hero->x = 5;
  g.Frame_Update(1 / 60.f);
  EXPECT_FLOAT_EQ(g.build_Ghost->x, 27);
}

TEST_F(Frame_Test, NightOverlayFollowsTheHeroInTheNightColour) {
  Physics_Object* hero = g.New_Physics_Object();
  g.my_VARS = hero->vars;
  g.my_Player_transf = view.Create("Hero", 0, 4, 5);
  // Both handles name the same view, so moving one and colouring the other act on a single
  // overlay.
  g.darkness = g.darkness_transf = view.Create("Effects/Darkness", 0, 0, 0);
  View part = view.Child(g.darkness, "Shade");
  g.darkness_alpha = 0.3f;
  g.Frame_Update(1 / 60.f);
  EXPECT_FLOAT_EQ(At(g.darkness).x, 4);
  EXPECT_FLOAT_EQ(At(g.darkness).y, 5);
  Color night{0, 0.117f, 0.3921f, 0.3f};
  EXPECT_EQ(view.Get_Color(g.darkness), night);
  // The child must be tinted as well, with the alpha taken from darkness_alpha.
  EXPECT_EQ(view.Get_Color(part), night);
}

TEST_F(Frame_Test, RepairHandReachesForItsTargetAndTheCordFollows) {
  Physics_Object* tower = g.New_Physics_Object();
  tower->x = 1;
  tower->y = 1;
  VARS* t = tower->vars;
  t->sprite_Control = view.Create("Building/Human/Repair_Tower", 0, 1, 1);
  View hand = view.Child(t->sprite_Control, "hand");
  View cord = view.Child(t->sprite_Control, "cord");
  view.Set_Position(hand, 1, 1, 0);
  t->hand_pos = {3, 1, 0};
  t->hand_angle = 0;
  g.repair_Towers_in_Process.push_back(t);
  g.Frame_Update(0.1f);  // moves half of the way (5 x 0.1)
  EXPECT_FLOAT_EQ(At(hand).x, 2);
  EXPECT_FLOAT_EQ(At(cord).x, 2);
  EXPECT_FLOAT_EQ(view.Rotation(cord), 0);
  EXPECT_FLOAT_EQ(view.Get(cord)->w, 3 * 1 + 0.1f);

  // Retracting: the hand comes home, then the tower leaves the list.
  g.repair_Towers_in_Process.clear();
  g.repair_towers_retracting_cords.push_back(t);
  g.repair_towers_retracting_cords.push_back(nullptr);  // a missing record goes too
  g.Frame_Update(0.5f);
  // The hand covers half of the 1 unit back to the tower. Reaching's 5 x 0.5 would be more than
  // the whole way, so retracting is slower.
  EXPECT_FLOAT_EQ(At(hand).x, 1.5f);
  // The null record is dropped at once, while the tower stays listed until its hand is home.
  ASSERT_EQ(g.repair_towers_retracting_cords.size(), 1u);
  // Twenty frames are a generous bound, not an exact count.
  for (int i = 0; i < 20; ++i) g.Frame_Update(0.5f);
  EXPECT_TRUE(g.repair_towers_retracting_cords.empty());
  EXPECT_TRUE(g.delete_repair_towers_from_retracting.empty());
}

TEST_F(Frame_Test, NothingMovesBeforeTheGameStarts) {
  g.game_is_Started = false;
  // Body and previous tick are both at x = 1, so any drawing at all would move the view off 0.
  VARS* u = Unit(0, 0, 1, 0, 1, 0);
  g.Frame_Update(1 / 60.f);
  EXPECT_FLOAT_EQ(At(u->view_Object).x, 0);
}

}  // namespace
