// The input handlers and the movement step: the keyboard table with its
// ignored combinations, the stick overriding keys, the touch stick and the
// developer keys.
#include <cmath>

#include "economy/windows/windows.h"
#include "fixture.h"

namespace {

class Input_Test : public Game_Fixture {
 protected:
  GAME& g = *game;
  VARS* hero = nullptr;

  void SetUp() override {
    Physics_Object* b = g.New_Physics_Object();
    hero = b->vars;
    hero->speed = 0.1f;
    g.my_VARS = hero;
    g.play_offline = true;
  }
  void Keys(std::initializer_list<const char*> down) {
    for (const char* k : {"W", "A", "S", "D"}) g.On_Key(k, false);
    for (const char* k : down) g.On_Key(k, true);
  }
  Physics_Object* Body() { return hero->physics_Object; }
};

TEST_F(Input_Test, KeyboardTableSteersTheEightDirections) {
  struct Case {
    std::initializer_list<const char*> keys;
    float angle;
  };
  const Case cases[] = {{{"D"}, 0},   {{"W", "D"}, 45},  {{"W"}, 90},  {{"W", "A"}, 135},
                        {{"A"}, 180}, {{"A", "S"}, 225}, {{"S"}, -90}, {{"S", "D"}, 315}};
  for (const Case& c : cases) {
    hero->moving_Angle = 1234;
    Keys(c.keys);
    g.Movement_Input();
    EXPECT_EQ(hero->moving_Angle, c.angle);
    EXPECT_TRUE(hero->moving);
    float theta = c.angle * 0.017453292f;
    EXPECT_FLOAT_EQ(Body()->x_velocity, 0.1f * std::cos(theta));
    EXPECT_FLOAT_EQ(Body()->y_velocity, 0.1f * std::sin(theta));
  }
}

TEST_F(Input_Test, OpposingKeysKeepThePreviousDirection) {
  Keys({"A"});
  g.Movement_Input();
  g.On_Key("D", true);  // A + D: still walking at 180
  g.Movement_Input();
  EXPECT_EQ(hero->moving_Angle, 180);
  EXPECT_TRUE(hero->moving);
  g.On_Key("A", false);  // D alone
  g.Movement_Input();
  EXPECT_EQ(hero->moving_Angle, 0);
}

TEST_F(Input_Test, IgnoredCombinationsFromRestMoveNothing) {
  for (auto keys : {std::initializer_list<const char*>{"W", "A", "S", "D"},
                    std::initializer_list<const char*>{"W", "S"},
                    std::initializer_list<const char*>{"W", "A", "D"}}) {
    Keys({});
    g.Movement_Input();
    hero->moving_Angle = 77;
    Keys(keys);
    g.Movement_Input();
    EXPECT_FALSE(g.move_button_press);
    EXPECT_FALSE(hero->moving);
    EXPECT_EQ(hero->moving_Angle, 77);
    EXPECT_EQ(Body()->x_velocity, 0);
  }
}

TEST_F(Input_Test, ReleasingEverythingStopsInTheSameStep) {
  Keys({"W"});
  g.Movement_Input();
  Keys({});
  g.Movement_Input();
  EXPECT_FALSE(hero->moving);
  EXPECT_EQ(Body()->x_velocity, 0);
  EXPECT_EQ(Body()->y_velocity, 0);
}

TEST_F(Input_Test, OnlineMovementReportsOnceAndStopsOnce) {
  g.play_offline = false;
  g.room_connection = &multiplayer.connection;
  Keys({"W"});
  g.Movement_Input();
  g.Movement_Input();
  EXPECT_EQ(multiplayer.connection.Count("m"), 1u);
  Keys({"D"});
  g.Movement_Input();
  EXPECT_EQ(multiplayer.connection.Count("m"), 2u);
  Keys({});
  g.Movement_Input();
  g.Movement_Input();
  EXPECT_EQ(multiplayer.connection.Count("s"), 1u);
  EXPECT_EQ(Body()->x_velocity, 0);  // online the body is the server's
}

TEST_F(Input_Test, LeftStickOverridesTheKeys) {
  Keys({"D"});
  g.On_Stick(true, 0, -1);
  g.Movement_Input();
  EXPECT_FLOAT_EQ(hero->moving_Angle, -90);
  g.On_Stick(true, 0, 0);  // back at rest: the keys steer again
  EXPECT_FALSE(g.left_Stick_X_activated);
  EXPECT_FALSE(g.left_Stick_Y_activated);
  g.Movement_Input();
  EXPECT_FLOAT_EQ(hero->moving_Angle, 0);
}

class Touch_Test : public Input_Test {
 protected:
  static constexpr int stick_id = 77;
  std::vector<int> under_finger;

  void SetUp() override {
    Input_Test::SetUp();
    g.cam = view.Create_Empty("Main Camera", 0);
    g.move_Stick = view.Create_Empty("Move_Stick", 0);
    g.move_Stick_Base = view.Create_Empty("Move_Stick_Base", 0);
    view.Set_Position(g.move_Stick_Base, 1, 1, 0);
    view.Set_Position(g.move_Stick, 1, 1, 0);
    g.move_stick_IID = stick_id;
    g.colliders_at_point = [this](float, float) { return under_finger; };
  }
};

TEST_F(Touch_Test, FingerOnTheStickDragsTheKnobAndSteers) {
  under_finger = {stick_id};
  g.On_Touch(0, 100, 100, Touch_Phase::down);  // world (1, 1) in the fake engine
  EXPECT_TRUE(g.move_stick_touch);
  EXPECT_EQ(g.move_stick_fingerID, 0);
  under_finger = {};
  g.On_Touch(0, 100, 200, Touch_Phase::move);  // world (1, 2): straight up from the base
  EXPECT_FLOAT_EQ(view.Position(g.move_Stick).y, 2);
  g.Movement_Input();
  EXPECT_FLOAT_EQ(hero->moving_Angle, 90);
  EXPECT_TRUE(hero->moving);

  // A second finger moving does not move the knob.
  g.On_Touch(1, 300, 300, Touch_Phase::down);
  g.On_Touch(1, 400, 50, Touch_Phase::move);
  EXPECT_FLOAT_EQ(view.Position(g.move_Stick).x, 1);
  EXPECT_FLOAT_EQ(view.Position(g.move_Stick).y, 2);
  // Lifting the second finger keeps the stick held; lifting the first lets go.
  g.On_Touch(1, 400, 50, Touch_Phase::up);
  EXPECT_TRUE(g.move_stick_touch);
  g.On_Touch(0, 100, 200, Touch_Phase::up);
  EXPECT_FALSE(g.move_stick_touch);
  EXPECT_FLOAT_EQ(view.Position(g.move_Stick).y, 1);  // back on the base
  g.Movement_Input();
  EXPECT_FALSE(hero->moving);
}

TEST_F(Touch_Test, TouchElsewhereLeavesTheStickFree) {
  under_finger = {5};
  g.On_Touch(0, 500, 500, Touch_Phase::down);
  EXPECT_FALSE(g.move_stick_touch);
  EXPECT_FLOAT_EQ(g.touch_pos.x, 5);
  EXPECT_FLOAT_EQ(view.Position(g.move_Stick).x, 1);
}

TEST_F(Input_Test, DeveloperKeys) {
  g.On_Key("UpArrow", true);
  EXPECT_FLOAT_EQ(hero->speed, 0.11f);
  g.On_Key("DownArrow", true);
  g.On_Key("DownArrow", true);
  EXPECT_FLOAT_EQ(hero->speed, 0.09f);
  g.minutes = 10;
  g.On_Key("RightArrow", true);
  EXPECT_FLOAT_EQ(g.minutes, 12);
  g.On_Key("RightArrow", false);  // releases do nothing
  EXPECT_FLOAT_EQ(g.minutes, 12);
  g.day_GUI = view.Create_Empty("Day", 0);
  g.day_txt = "Day";
  g.days = 3;
  g.On_Key("F10", true);
  EXPECT_EQ(g.days, 4u);
  EXPECT_EQ(view.Text(g.day_GUI), "Day 4");
  engine.time_scale = 1;
  g.On_Key("F11", true);
  EXPECT_FLOAT_EQ(engine.time_scale, 0.8f);
  engine.time_scale = 0.2f;
  g.On_Key("F11", true);  // not below 0.2
  EXPECT_FLOAT_EQ(engine.time_scale, 0.2f);
  g.On_Key("F12", true);
  EXPECT_FLOAT_EQ(engine.time_scale, 0.4f);
}

TEST_F(Input_Test, OnlineOnlyKeysSendTheirMessages) {
  g.On_Key("Escape", true);
  g.On_Key("P", true);
  EXPECT_TRUE(multiplayer.connection.sent.empty());  // offline: nothing
  g.play_offline = false;
  g.room_connection = &multiplayer.connection;
  g.On_Key("P", true);
  EXPECT_EQ(multiplayer.connection.Count("p"), 1u);
}

TEST_F(Input_Test, RightStickActsAtOnceThenAfterEachRepeatDelay) {
  g.On_Stick(false, 1, 0);
  g.Right_Stick_Window_Navigation();  // acts at once
  EXPECT_FLOAT_EQ(g.right_stick_freq_timer, 0.15f);
  // Held: the timer runs down by the fixed step and the stick acts again on
  // the first step that finds it run out (0.15 s in 20 ms steps: the 9th).
  std::vector<int> acted_at;
  for (int step = 1; step <= 18; ++step) {
    bool waiting = g.right_stick_freq_timer > 0;
    g.Right_Stick_Window_Navigation();
    if (!waiting) acted_at.push_back(step);
  }
  EXPECT_EQ(acted_at, (std::vector<int>{9, 18}));
  g.On_Stick(false, 0, 0);
  g.Right_Stick_Window_Navigation();
  EXPECT_EQ(g.right_stick_freq_timer, 0);  // the next push acts at once
}

}  // namespace

namespace {

// With the game's windows made, as the game scene makes them.
class Window_Input_Test : public Touch_Test {
 protected:
  void SetUp() override {
    Touch_Test::SetUp();
    g.Fill_Catalogue();
    g.Create_Game_Windows();
  }
};

TEST_F(Window_Input_Test, RightStickMovesTheOpenWindowsSelectionAtOnceThenOnRepeat) {
  g.Build_Window_Open();
  ASSERT_TRUE(g.build_Window_opened);
  const int first = g.Build_Window_Selected_Building();
  g.On_Stick(false, 1, 0);
  g.Right_Stick_Window_Navigation();
  const int second = g.Build_Window_Selected_Building();
  EXPECT_NE(second, first);  // one column right, at once
  for (int step = 0; step < 7; ++step) g.Right_Stick_Window_Navigation();
  EXPECT_EQ(g.Build_Window_Selected_Building(), second);  // still waiting out the 0.15 s
  g.Right_Stick_Window_Navigation();
  g.Right_Stick_Window_Navigation();
  EXPECT_NE(g.Build_Window_Selected_Building(), second);
}

TEST_F(Window_Input_Test, TouchOutsideEveryWindowClosesThem) {
  g.Build_Window_Open();
  ASSERT_TRUE(g.build_Window_opened);
  under_finger = {};
  g.On_Touch(0, 500, 500, Touch_Phase::down);
  EXPECT_FALSE(g.build_Window_opened);
  EXPECT_FALSE(g.craft_Window_opened);
  EXPECT_FALSE(g.inventory_Window_opened);
}

TEST_F(Window_Input_Test, TouchOnTheOpenWindowKeepsIt) {
  g.Inventory_Window_Open();
  ASSERT_TRUE(g.inventory_Window_opened);
  g.game_windows->inventory.panel_iid = 31;  // the recording view has no colliders of its own
  under_finger = {g.game_windows->inventory.panel_iid};
  g.On_Touch(0, 500, 500, Touch_Phase::move);
  EXPECT_TRUE(g.inventory_Window_opened);
  under_finger = {g.move_stick_IID};  // the stick is not part of the window
  g.On_Touch(0, 500, 500, Touch_Phase::move);
  EXPECT_FALSE(g.inventory_Window_opened);
}

TEST_F(Window_Input_Test, WindowKeysAndButtonsToggleTheirWindows) {
  g.On_Key("B", true);
  EXPECT_TRUE(g.build_Window_opened);
  g.On_Key("B", true);
  EXPECT_FALSE(g.build_Window_opened);
  g.On_Pad_Button("LS_L1", true);
  EXPECT_TRUE(g.inventory_Window_opened);
  g.BUTTON_PRESSED("Inventory_Window", 0);
  EXPECT_FALSE(g.inventory_Window_opened);
}

}  // namespace

namespace {

TEST_F(Input_Test, TapToMoveMarksThePointAndWalksThere) {
  hero->userid = g.my_userid = "me";
  g.players_DATA.push_back(hero);
  g.players_userid_DATA.push_back("me");
  g.Tap_Pos_in_World_Define(300, 200);  // world (3, 2) in the fake engine
  EXPECT_TRUE(hero->moving_to_Point);
  EXPECT_FLOAT_EQ(hero->move_Point_x, 3);
  EXPECT_FLOAT_EQ(hero->move_Point_y, 2);
  View circle = g.tap_move_circle;
  ASSERT_NE(circle, 0u);
  EXPECT_EQ(view.Current_State(circle), "Tap_Circle_Start");
  EXPECT_EQ(view.Current_State(g.tap_move_point), "Move_Point_Start");
  g.Tap_Pos_in_World_Define(100, 100);  // the markers are moved, not made again
  EXPECT_EQ(g.tap_move_circle, circle);
  EXPECT_FLOAT_EQ(view.Position(circle).x, 1);
  hero->dead = true;  // the dead do not walk
  hero->moving_to_Point = false;
  g.Tap_Pos_in_World_Define(500, 500);
  EXPECT_FALSE(hero->moving_to_Point);
}

}  // namespace
