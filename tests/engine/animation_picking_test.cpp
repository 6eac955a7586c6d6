// Animators over time, point queries against colliders, and what a
// headless screenshot shows.
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/engine_test_util.h"
#include "engine/render.h"

namespace {

using engine_test::Headless;
using engine_test::Temp_Assets;

// Idle loops, Attack runs through Recover back to Idle, Die has no successor and holds its end,
// and Vanish destroys its node. An empty target means the node that carries the animator. Recover
// has no tracks, so what it shows is the pose left after Attack has been cleared.
constexpr const char* animated = R"(<prefab>
  <node name="Arm"><sprite w="1" h="1"/></node>
  <animator default="Idle">
    <state name="Idle" length="1" loop="true">
      <track target="Arm" property="offset"><key t="0" v="0 0"/><key t="1" v="1 0"/></track>
    </state>
    <state name="Attack" length="0.3" next="Recover">
      <track target="Arm" property="rotation"><key t="0" v="0"/><key t="0.3" v="90"/></track>
    </state>
    <state name="Recover" length="0.2" next="Idle"/>
    <state name="Die" length="0.5">
      <track target="" property="alpha"><key t="0" v="1"/><key t="0.5" v="0"/></track>
    </state>
    <state name="Vanish" length="0.1" on_end="destroy"/>
  </animator>
</prefab>)";

class Animator_Test : public ::testing::Test {
 protected:
  // Members are destroyed in reverse order, so the engine goes before the asset folder it was
  // given. Keep this declared above eng.
  Temp_Assets assets;
  std::unique_ptr<engine::Engine> eng;
  // Borrowed from eng, and valid only as long as the engine lives.
  engine::Engine_View* v = nullptr;
  View unit = 0, arm = 0;
  void SetUp() override {
    // The prefab has to be in the folder before Create asks for it by name.
    assets.Prefab("Unit", animated);
    eng = std::make_unique<engine::Engine>(Headless(assets.Dir()));
    v = &eng->Views();
    unit = v->Create("Unit", 0, 0, 0);
    arm = v->Child(unit, "Arm");
  }
  // Seconds of simulated time, in fixed steps of 0.02.
  void Run(float seconds) {
    // Rounds instead of cutting off, because a float quotient such as 0.6 / 0.02 may land just
    // below 30 and would then lose a step.
    for (int i = 0; i < static_cast<int>(std::lround(seconds / 0.02f)); ++i) eng->Step_Headless();
  }
  // Looks the node up afresh on each call, so no reference is kept across steps.
  engine::Node& Arm() { return *eng->Scene_Graph().Get(arm); }
};

TEST_F(Animator_Test, Starts_In_Its_Default_State_And_Moves_Keyframes) {
  EXPECT_EQ(v->Current_State(unit), "Idle");
  Run(0.5f);
  EXPECT_NEAR(Arm().anim_dx, 0.5f, 1e-3);
  // 0.5 and 0.6 make 1.1 seconds in a loop of 1, so the offset is back at 0.1.
  Run(0.6f);  // looped past the end
  EXPECT_EQ(v->Current_State(unit), "Idle");
  EXPECT_NEAR(Arm().anim_dx, 0.1f, 1e-3);
  EXPECT_EQ(Arm().x, 0) << "the animation never overwrites the transform the game sets";
}

TEST_F(Animator_Test, A_State_Runs_Into_Its_Next_And_On) {
  v->Play(unit, "Attack");
  Run(0.2f);
  EXPECT_EQ(v->Current_State(unit), "Attack");
  // 0.2 of 0.3 seconds is two thirds of the way to 90 degrees, so 60.
  EXPECT_NEAR(Arm().anim_rotation, 60, 0.5);
  // At 0.4 seconds Attack has been over for 0.1, which is halfway through Recover. The next 0.2
  // seconds pass Recover's end at 0.5.
  Run(0.2f);
  EXPECT_EQ(v->Current_State(unit), "Recover");
  EXPECT_EQ(Arm().anim_rotation, 0) << "leaving a state clears what it animated";
  Run(0.2f);
  EXPECT_EQ(v->Current_State(unit), "Idle");
}

TEST_F(Animator_Test, Normalised_Start_Speed_And_Repeated_Play) {
  // The start is a fraction of the state's length and takes effect at once, before any step.
  v->Play(unit, "Idle", 0.75f);
  EXPECT_NEAR(Arm().anim_dx, 0.75f, 1e-4);
  v->Set_Animator_Speed(unit, 0.5f);
  // At half speed 0.2 seconds move the state on by 0.1, from 0.75 to 0.85.
  Run(0.2f);
  EXPECT_NEAR(Arm().anim_dx, 0.85f, 1e-3);
  // Asking again for the state that is playing keeps it going...
  v->Play(unit, "Idle");
  EXPECT_NEAR(Arm().anim_dx, 0.85f, 1e-3);
  // ...but a one-shot that has run out starts over.
  v->Set_Animator_Speed(unit, 1);
  v->Play(unit, "Die");
  // Die lasts 0.5 seconds and has no next state, so it stays current with its last key, alpha 0.
  // Playing it again starts from alpha 1.
  Run(0.6f);
  EXPECT_EQ(v->Current_State(unit), "Die");
  EXPECT_NEAR(eng->Scene_Graph().Get(unit)->anim_tint.a, 0, 1e-4);
  v->Play(unit, "Die");
  EXPECT_NEAR(eng->Scene_Graph().Get(unit)->anim_tint.a, 1, 1e-4);
  // An unknown state name is ignored and the current state stays.
  v->Play(unit, "No_Such_State");
  EXPECT_EQ(v->Current_State(unit), "Die");
}

TEST_F(Animator_Test, Play_All_Reaches_Every_Animator_And_End_Destroys) {
  // Created as a child of the first unit, so Play_All has to go down the tree to reach its
  // animator.
  View second = v->Create("Unit", unit, 0, 0);
  v->Play_All(unit, "Attack");
  EXPECT_EQ(v->Current_State(unit), "Attack");
  EXPECT_EQ(v->Current_State(second), "Attack");
  // Vanish lasts 0.1 seconds, so it is over within the 0.2 that follow. Its end destroys the child
  // alone and leaves the parent standing.
  v->Play(second, "Vanish");
  Run(0.2f);
  EXPECT_FALSE(v->Exists(second));
  EXPECT_TRUE(v->Exists(unit));
}

TEST(Animator_Table, Malformed_States_Are_Reported) {
  // A single prefab holds all five mistakes. The parser must still return an object and go on
  // collecting after the first error, or the later checks would find nothing.
  auto p = engine::Parse_Prefab(R"(<prefab><animator default="Gone">
      <state name="A" next="Missing"><track target="" property="scale"><key t="0.5" v="1 1"/><key t="0.1" v="2 2"/></track></state>
      <state name="B"><track target="" property="wobble"><key t="0" v="1"/></track></state>
      <state name="C"><track target="" property="color"><key t="0" v="1 1"/></track></state>
    </animator></prefab>)",
                                "Bad", false);
  ASSERT_NE(p, nullptr);
  // Matches part of a message, so the wording around the checked words may change freely.
  auto has = [&](const std::string& what) {
    for (const auto& e : p->errors)
      if (e.find(what) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(has("default state Gone"));
  EXPECT_TRUE(has("missing state Missing"));
  EXPECT_TRUE(has("out of time order"));
  EXPECT_TRUE(has("unknown property wobble"));
  EXPECT_TRUE(has("needs 4 values"));
}

// Point queries ----------------------------------------------------------

TEST(Pick_Collider, Takes_The_Top_Most_And_Screen_Canvases_First) {
  Temp_Assets assets;
  // The collider gives no size of its own, yet it is hit 0.74 units from the centre below, within
  // the 2 by 2 sprite.
  assets.Prefab("Low", R"(<prefab><sprite w="2" h="2" order="1"/><collider/></prefab>)");
  assets.Prefab(
      "High",
      R"(<prefab><sprite w="1" h="1" order="5"/><collider type="circle" r="0.5"/></prefab>)");
  assets.Prefab("Button", R"(<prefab><node name="Canvas"><canvas/>
      <node name="Hit" anchor="0 1" x="50" y="-50"><collider w="100" h="100"/></node>
    </node></prefab>)");
  assets.Scene("S", R"(<scene><node name="Main Camera"><camera size="5"/></node></scene>)");
  engine::Engine eng(Headless(assets.Dir(), 1920, 1080));
  eng.Control().Load_Scene("S");
  eng.Step_Headless();
  auto& v = eng.Views();
  View low = v.Create("Low", 0, 0, 0);
  View high = v.Create("High", 0, 0, 0);
  // Screen centre is world (0, 0); 108 pixels per unit at this size.
  EXPECT_EQ(eng.Pick_Collider(960, 540), high);
  // 80 pixels are about 0.74 units: beyond the circle's radius of 0.5 but within the box's half
  // width of 1.
  EXPECT_EQ(eng.Pick_Collider(960 + 80, 540), low) << "outside the circle, inside the box";
  EXPECT_EQ(eng.Pick_Colliders(960, 540), (std::vector<View>{high, low}));
  // An inactive view no longer answers, so the one beneath it is found.
  v.Set_Active(high, false);
  EXPECT_EQ(eng.Pick_Collider(960, 540), low);
  // Far to the left of both colliders nothing is hit, and the answer is 0.
  EXPECT_EQ(eng.Pick_Collider(10, 540), 0u);

  View button = v.Create("Button", 0, 0, 0);
  View hit = v.Child(button, "Hit");
  EXPECT_EQ(eng.Pick_Collider(40, 40), hit) << "anchored to the top-left corner";
  // Pixel (40, 40) is about (-8.5, 4.6) in the world, so the box now lies under the button and
  // both could answer.
  v.Set_Position(low, -8.5f, 4.5f);  // under the button on screen
  EXPECT_EQ(eng.Pick_Collider(40, 40), hit) << "the screen canvas lies over the world";
  // Nodes with a collider have ids that are not zero and differ from each other. The button's root
  // has no collider itself, so it gets 0 although its descendant has one.
  EXPECT_NE(eng.Collider_Id(hit), 0);
  EXPECT_NE(eng.Collider_Id(hit), eng.Collider_Id(low));
  EXPECT_EQ(eng.Collider_Id(button), 0);
}

// Screenshots ------------------------------------------------------------

struct Pixel {
  int r, g, b;
};

// Coordinates count from the top-left corner of the picture. If the file cannot be loaded, each
// channel is -1, which no real pixel can have.
Pixel Read_Pixel(const std::string& png, int x, int y) {
  SDL_Surface* s = IMG_Load(png.c_str());
  if (!s) return {-1, -1, -1};
  // RGBA32 puts the bytes in the order red, green, blue, alpha on any machine, so p[0] to p[2] can
  // be read directly.
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(s);
  // Rows are stepped by pitch, since a row may be longer than its pixels need.
  const Uint8* p = static_cast<const Uint8*>(rgba->pixels) + y * rgba->pitch + x * 4;
  // The values are copied out before the surface that holds them is freed.
  Pixel out{p[0], p[1], p[2]};
  SDL_FreeSurface(rgba);
  return out;
}

TEST(Screenshot, Shows_A_Sprite_In_Its_Colour_Where_The_Camera_Puts_It) {
  Temp_Assets assets;
  assets.Prefab("Red",
                R"(<prefab><sprite type="rect" w="1" h="1" fill="#ff0000" order="1"/></prefab>)");
  assets.Prefab("Blue",
                R"(<prefab><sprite type="circle" r="0.5" fill="#0000ff" order="2"/></prefab>)");
  assets.Scene(
      "S",
      R"(<scene><node name="Main Camera" x="1" y="1"><camera size="5" background="#000000"/></node></scene>)");
  engine::Engine eng(Headless(assets.Dir(), 320, 180));
  eng.Control().Load_Scene("S");
  eng.Step_Headless();
  auto& v = eng.Views();
  v.Create("Red", 0, 1, 1);  // the camera's centre
  View blue = v.Create("Blue", 0, 4, -1);
  std::string png = assets.Dir() + "/shot.png";
  ASSERT_TRUE(eng.Screenshot(png));
  // The camera stands at (1, 1), so the sprite placed there appears in the middle of the 320 by
  // 180 picture.
  Pixel centre = Read_Pixel(png, 160, 90);
  EXPECT_EQ(centre.r, 255);
  EXPECT_EQ(centre.g, 0);
  EXPECT_EQ(centre.b, 0);
  // 18 pixels per unit: (4, -1) is 3 right, 2 down of the camera.
  Pixel b = Read_Pixel(png, 160 + 54, 90 + 36);
  EXPECT_EQ(b.b, 255);
  EXPECT_EQ(b.r, 0);
  Pixel bg = Read_Pixel(png, 5, 5);
  EXPECT_EQ(bg.r + bg.g + bg.b, 0);
  // The tint multiplies the drawn colour.
  v.Set_Color(blue, Color{0, 0, 0.5f, 1});
  ASSERT_TRUE(eng.Screenshot(png));
  EXPECT_NEAR(Read_Pixel(png, 160 + 54, 90 + 36).b, 128, 1);
}

TEST(Screenshot, A_Baked_Sprite_Looks_As_Drawn_And_Follows_Its_Size) {
  Temp_Assets assets;
  // The first shape gives no size and fills the whole sprite with green. The second is 2 wide
  // around x = 1, so it covers the right half, from 0 to 2, in blue.
  assets.Prefab("Ground", R"(<prefab><sprite w="4" h="4" bake="true">
      <shape type="rect" fill="#00ff00"/><shape type="rect" x="1" w="2" h="4" fill="#0000ff"/>
    </sprite></prefab>)");
  assets.Scene(
      "S",
      R"(<scene><node name="Main Camera"><camera size="5" background="#000000"/></node></scene>)");
  engine::Engine eng(Headless(assets.Dir(), 320, 180));
  eng.Control().Load_Scene("S");
  eng.Step_Headless();
  View g = eng.Views().Create("Ground", 0, 0, 0);
  std::string png = assets.Dir() + "/baked.png";
  ASSERT_TRUE(eng.Screenshot(png));
  // 18 pixels are one unit, so these points lie in the middle of each half.
  Pixel left = Read_Pixel(png, 160 - 18, 90), right = Read_Pixel(png, 160 + 18, 90);
  EXPECT_EQ(left.g, 255);
  EXPECT_EQ(right.b, 255);
  EXPECT_EQ(Read_Pixel(png, 160 - 45, 90).r + Read_Pixel(png, 160 - 45, 90).g, 0)
      << "2.5 units left: outside";
  // At width 6 the sprite reaches 3 units to each side, so the point 2.5 units to the left is now
  // inside and green.
  eng.Views().Set_Size(g, 6, 4);
  ASSERT_TRUE(eng.Screenshot(png));
  EXPECT_EQ(Read_Pixel(png, 160 - 45, 90).g, 255) << "wider now, re-baked";
}

TEST(Screenshot, A_Baked_See_Through_Sprite_Keeps_Its_Colour) {
  Temp_Assets assets;
  // Half-transparent white over black must read mid grey, baked or not.
  assets.Prefab(
      "Glass",
      R"(<prefab><sprite w="2" h="2" bake="true"><shape type="rect" fill="#ffffff80"/></sprite></prefab>)");
  assets.Prefab(
      "Plain",
      R"(<prefab><sprite w="2" h="2"><shape type="rect" fill="#ffffff80"/></sprite></prefab>)");
  assets.Scene(
      "S",
      R"(<scene><node name="Main Camera"><camera size="5" background="#000000"/></node></scene>)");
  engine::Engine eng(Headless(assets.Dir(), 320, 180));
  eng.Control().Load_Scene("S");
  eng.Step_Headless();
  eng.Views().Create("Glass", 0, -2, 0);
  eng.Views().Create("Plain", 0, 2, 0);
  std::string png = assets.Dir() + "/glass.png";
  ASSERT_TRUE(eng.Screenshot(png));
  // Both squares are read at their centres, 36 pixels or 2 units from the middle. If baking
  // applied the alpha twice, the baked one would read about 64 instead of 128.
  int baked = Read_Pixel(png, 160 - 36, 90).r, plain = Read_Pixel(png, 160 + 36, 90).r;
  EXPECT_NEAR(plain, 128, 2);
  EXPECT_NEAR(baked, plain, 3);
}

TEST(Screenshot, Draws_By_Order_Then_Height_And_Canvases_On_Top) {
  Temp_Assets assets;
  assets.Prefab("Sq", R"(<prefab><sprite type="rect" w="2" h="2" fill="#ffffff"/></prefab>)");
  assets.Prefab("Overlay", R"(<prefab><node name="Canvas"><canvas/>
      <node name="Fill"><sprite type="rect" w="100" h="100" fill="#00ff00"/></node></node></prefab>)");
  assets.Scene(
      "S",
      R"(<scene><node name="Main Camera"><camera size="5" background="#000000"/></node></scene>)");
  engine::Engine eng(Headless(assets.Dir(), 320, 180));
  eng.Control().Load_Scene("S");
  eng.Step_Headless();
  auto& v = eng.Views();
  // This square spans -0.5 to 1.5 in height and the other -1 to 1, and they overlap sideways too,
  // so the drawing order decides the colour at the shared point.
  View a = v.Create("Sq", 0, 0, 0.5f);
  View b = v.Create("Sq", 0, 0.5f, 0);  // lower: in front at equal order
  v.Set_Color(a, Color{1, 0, 0, 1});
  v.Set_Color(b, Color{0, 0, 1, 1});
  std::string png = assets.Dir() + "/order.png";
  // (0.25, 0.25) in world is inside both squares.
  int px = 160 + 4, py = 90 - 4;
  ASSERT_TRUE(eng.Screenshot(png));
  EXPECT_EQ(Read_Pixel(png, px, py).b, 255);
  v.Set_Sorting_Order(a, 1);
  ASSERT_TRUE(eng.Screenshot(png));
  EXPECT_EQ(Read_Pixel(png, px, py).r, 255) << "a higher order wins over height";
  // The overlay sets no order, while one square has order 1. It covers them all the same, so being
  // on a canvas counts for more than the order in the world.
  v.Create("Overlay", 0, 0, 0);
  ASSERT_TRUE(eng.Screenshot(png));
  EXPECT_EQ(Read_Pixel(png, 160, 90).g, 255);
}

}  // namespace

TEST(Screenshot, The_Frame_Time_Readout_Sits_In_The_Corner_Only_While_Shown) {
  Temp_Assets assets;
  assets.Scene(
      "S",
      R"(<scene><node name="Main Camera"><camera size="5" background="#ffffff"/></node></scene>)");
  engine::Engine eng(Headless(assets.Dir()));
  eng.Control().Load_Scene("S");
  // Puts the scene in place without taking a step, so the steps are all taken in the loop, after
  // the readout has been switched.
  eng.Apply_Pending_Scene();
  const std::string png = assets.Dir() + "/shot.png";
  struct Case {
    bool shown;
    bool darkened;
  };
  // On, then off again: nothing of it is left behind.
  for (Case c : {Case{false, false}, Case{true, true}, Case{false, false}}) {
    eng.Show_Stats(c.shown);
    for (int i = 0; i < 3; ++i) eng.Step_Headless();
    ASSERT_TRUE(eng.Screenshot(png));
    Pixel corner = Read_Pixel(png, 5, 5), away = Read_Pixel(png, 300, 170);
    EXPECT_EQ(corner.r < 128, c.darkened) << corner.r;
    // The opposite corner stays white in every case, so the readout does not darken the whole
    // picture.
    EXPECT_EQ(away.r, 255);
  }
}
