// The scene graph through Engine_View: scene loads, names, transforms,
// handles, missing assets, texts.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/engine_test_util.h"
#include "engine/render.h"

namespace {

using engine_test::Headless;
using engine_test::Temp_Assets;

// Both scenes hold a Main Camera, so the test can tell a new object from an old one of the same
// name. Menu_Only sits a level down, under Canvas, so its absence after the second load shows that
// whole branches go, not just the roots.
constexpr const char* two_scenes_menu = R"(<scene>
  <node name="GAME"/>
  <node name="Main Camera"><camera size="5"/></node>
  <node name="Canvas"><canvas/><node name="Menu_Only"/></node>
</scene>)";
constexpr const char* two_scenes_game = R"(<scene>
  <node name="Main Camera"><camera size="5"/></node>
  <node name="UNITS"/>
</scene>)";

TEST(Scene_Load, Keeps_The_Kept_Object_And_Drops_The_Rest) {
  Temp_Assets assets;
  assets.Scene("Menu", two_scenes_menu);
  assets.Scene("Play", two_scenes_game);
  engine::Engine eng(Headless(assets.Dir()));
  std::vector<std::string> entered;
  eng.on_scene_entered = [&](const std::string& s) { entered.push_back(s); };
  auto& v = eng.Views();

  eng.Control().Load_Scene("Menu");
  EXPECT_EQ(v.Find("GAME"), 0u) << "a load waits for the next step";
  eng.Step_Headless();
  View game = v.Find("GAME");
  ASSERT_NE(game, 0u);
  // The child is made before its parent is marked and is never marked itself, so its survival can
  // come only from GAME being kept.
  View child_of_game = v.Create_Empty("Controller_Part", game);
  eng.Keep_Across_Loads(game);
  View stray = v.Create_Empty("Stray", 0);
  // Taken before the second load, because afterwards the name leads to the Play scene's camera and
  // the old handle could no longer be looked up.
  View old_camera = v.Find("Main Camera");

  eng.Control().Load_Scene("Play");
  eng.Step_Headless();
  EXPECT_EQ(v.Find("GAME"), game);
  EXPECT_TRUE(v.Exists(child_of_game)) << "the kept object keeps its children";
  EXPECT_FALSE(v.Exists(stray));
  EXPECT_FALSE(v.Exists(old_camera));
  EXPECT_EQ(v.Find("Menu_Only"), 0u);
  EXPECT_NE(v.Find("UNITS"), 0u);
  EXPECT_NE(v.Find("Main Camera"), old_camera) << "handles are never reused";
  EXPECT_EQ(eng.Control().Current_Scene(), "Play");
  // The callback appends in call order, so this checks both that each load reported once and that
  // Menu was entered before Play.
  EXPECT_EQ(entered, (std::vector<std::string>{"Menu", "Play"}));
}

TEST(Scene_Load, A_Missing_Scene_Changes_Nothing) {
  Temp_Assets assets;
  assets.Scene("Menu", two_scenes_menu);
  engine::Engine eng(Headless(assets.Dir()));
  int entered = 0;
  eng.on_scene_entered = [&](const std::string&) { ++entered; };
  eng.Control().Load_Scene("Menu");
  eng.Step_Headless();
  eng.Control().Load_Scene("Nowhere");
  eng.Step_Headless();
  // The one count comes from Menu. The failed load must not fire the callback, or listeners would
  // set themselves up for a scene that is not there.
  EXPECT_EQ(entered, 1);
  EXPECT_EQ(eng.Control().Current_Scene(), "Menu");
  EXPECT_NE(eng.Views().Find("GAME"), 0u);
}

// Members are destroyed in reverse order, so the engine goes before the assets folder it was
// given. `v` is borrowed from `eng` and must not be used after `eng` is reset.
class View_Test : public ::testing::Test {
 protected:
  Temp_Assets assets;
  std::vector<std::string> log;
  std::unique_ptr<engine::Engine> eng;
  engine::Engine_View* v = nullptr;

  void SetUp() override {
    // The two Leaf nodes tell the search orders apart: depth first meets A, then its Leaf "first",
    // and only then the Leaf "second", while a search level by level would reach "second" before
    // the nested one.
    assets.Prefab("Tree", R"(<prefab>
      <node name="A"><node name="Leaf"><text value="first"/></node></node>
      <node name="Leaf"><text value="second"/></node>
      <node name="Box"><sprite w="2" h="1" order="3"/></node>
    </prefab>)");
    assets.Prefab("Folder/Thing", R"(<prefab><sprite type="circle" r="0.5"/></prefab>)");
    eng = std::make_unique<engine::Engine>(Headless(assets.Dir()));
    v = &eng->Views();
  }
};

TEST_F(View_Test, Find_And_Child_Are_Depth_First_By_Name) {
  View t = v->Create("Tree", 0, 0, 0);
  ASSERT_NE(t, 0u);
  View leaf = v->Child(t, "Leaf");
  EXPECT_EQ(v->Text(leaf), "first") << "the deeper Leaf under A comes first, depth first";
  EXPECT_EQ(v->Child(v->Child(t, "A"), "Leaf"), leaf);
  EXPECT_EQ(v->Find("Tree"), t) << "an instance is named after the last part of its path";
  View thing = v->Create("Folder/Thing", t, 0, 0);
  EXPECT_EQ(v->Find("Thing"), thing);
  EXPECT_EQ(v->Child(t, "Thing"), thing);
  EXPECT_EQ(v->Child(t, "Nothing"), 0u);
  // Switching off A leaves the other Leaf, outside A, still active. A search that skipped inactive
  // branches would return that one, so comparing with the nested handle catches it.
  v->Set_Active(v->Child(t, "A"), false);
  EXPECT_EQ(v->Find("Leaf"), leaf) << "inactive objects are found too";
}

TEST_F(View_Test, Destroyed_And_Unknown_Handles_Read_Empty) {
  View t = v->Create("Tree", 0, 1, 2);
  View box = v->Child(t, "Box");
  v->Destroy(t);
  // Three ways a handle can be dead: destroyed itself, gone along with its parent, and a number
  // that was never given out. The setters run before the getters, so the empty answers also show
  // that a write to a dead handle leaves nothing behind.
  for (View gone : {t, box, View{987654}}) {
    EXPECT_FALSE(v->Exists(gone));
    v->Set_Position(gone, 5, 5);
    v->Set_Color(gone, Color{1, 0, 0, 1});
    v->Play(gone, "Idle");
    v->Set_Text(gone, "x");
    EXPECT_EQ(v->Position(gone).x, 0);
    EXPECT_EQ(v->Get_Color(gone), (Color{0, 0, 0, 0}));
    EXPECT_EQ(v->Text(gone), "");
    EXPECT_EQ(v->Current_State(gone), "");
    EXPECT_EQ(v->Child(gone, "Box"), 0u);
  }
  View again = v->Create("Tree", 0, 0, 0);
  // Greater than, not merely different: handles must keep growing, which rules out a freed number
  // coming back later.
  EXPECT_GT(again, box) << "a new object never takes an old handle";
}

// Builds its own scene, library and view instead of using the fixture's engine, so that the report
// lines land in `log` and the scene starts with no nodes.
TEST_F(View_Test, A_Missing_Asset_Returns_Zero_And_Is_Reported_Once) {
  engine::Scene scene;
  engine::Prefab_Library lib(assets.Dir());
  engine::Engine_View view(scene, lib, {}, [&](std::string_view l) { log.emplace_back(l); });
  EXPECT_EQ(view.Create("No/Such", 0, 0, 0), 0u);
  EXPECT_EQ(view.Create("No/Such", 0, 0, 0), 0u);
  EXPECT_EQ(view.Create("../prefabs/Tree", 0, 0, 0), 0u) << "paths cannot leave the assets folder";
  // Three failed calls but two lines: the repeated No/Such is reported once, and the path with
  // dots is a different name with a line of its own.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_NE(log[0].find("No/Such"), std::string::npos);
  // A failed Create must not leave a half-made root node in the scene.
  EXPECT_EQ(scene.Size(), 0u);
}

TEST_F(View_Test, World_Transform_Goes_Through_Parents) {
  View parent = v->Create_Empty("P", 0);
  v->Set_Position(parent, 1, 2, -1);
  v->Set_Rotation(parent, 90);
  v->Set_Scale(parent, 2, 2, 1);
  View child = v->Create_Empty("C", parent);
  // Scale comes first, then the turn, then the move: (1, 0) doubles to (2, 0), turns by 90 to (0,
  // 2), and the parent's (1, 2) makes it (1, 4). Depth is -1 + 0.5 = -0.5.
  v->Set_Local_Position(child, 1, 0, 0.5f);
  View_Position p = v->Position(child);
  EXPECT_NEAR(p.x, 1, 1e-5);
  EXPECT_NEAR(p.y, 4, 1e-5) << "one unit along the parent's x, turned 90 and doubled";
  EXPECT_NEAR(p.z, -0.5f, 1e-5);
  EXPECT_NEAR(v->Rotation(child), 90, 1e-4);

  // The way back undoes the steps in reverse: (-3, 2) less (1, 2) is (-4, 0), turned by -90 it is
  // (0, 4), and halved it is (0, 2).
  v->Set_Position(child, -3, 2);
  View_Position local = v->Local_Position(child);
  EXPECT_NEAR(local.x, 0, 1e-5);
  EXPECT_NEAR(local.y, 2, 1e-5);
  EXPECT_NEAR(v->Position(child).x, -3, 1e-5);

  // Re-parenting keeps the place in the world.
  View other = v->Create_Empty("O", 0);
  v->Set_Position(other, 10, 10);
  v->Set_Parent(child, other);
  EXPECT_NEAR(v->Position(child).x, -3, 1e-4);
  EXPECT_NEAR(v->Position(child).y, 2, 1e-4);
  // The new parent has no turn or scale, so the local x is simply -3 - 10 = -13. The world place
  // stays because the local one is worked out anew.
  EXPECT_NEAR(v->Local_Position(child).x, -13, 1e-4);
  EXPECT_NEAR(v->Rotation(child), 90, 1e-3);

  // A zero scale does not blow up the inverse.
  v->Set_Scale(other, 0, 0, 0);
  // Going from world to local divides by the parent's scale, here zero. The test asks only for a
  // finite number, since no local position could put the child at (4, 4).
  v->Set_Position(child, 4, 4);
  EXPECT_TRUE(std::isfinite(v->Local_Position(child).x));
}

// Views moved, turned and read while the parents' frames are held come to
// the very same numbers as one by one: views under two parents in turn, and
// the parent and the one above it moved or turned between them, each time
// right after the views below them were read.
TEST_F(View_Test, Held_Parent_Frames_Give_The_Same_Numbers) {
  struct Step {
    int who;  // 0..3 the children (0 and 2 under P), 4 the parent P, 5 the one above it
    bool turn;
    float x, y;  // where it goes, or its turn in x
  };
  // The order matters: the fourth step turns A, the fifth moves P and the sixth places A again, so
  // a frame of P held from before its move would give A a wrong local position. The moves of Top
  // test the same thing one level higher, where P itself is untouched but its frame is out of
  // date.
  const Step steps[] = {{0, false, 1.5f, -2}, {1, true, -170, 0},  {2, false, -4, 0.1f},
                        {0, true, 35, 0},     {4, false, 2, 1},    {0, false, 1.7f, -2.1f},
                        {5, true, -45, 0},    {3, true, 181, 0},   {5, false, -1, 4},
                        {4, true, 25, 0},     {1, false, 7.1f, 3}, {2, true, 13, 0}};
  // Two worlds alike; the first holds the frames, the second does not.
  std::vector<float> seen[2];
  for (int world = 0; world < 2; ++world) {
    engine::Engine e(Headless(assets.Dir()));
    engine::Engine_View& w = e.Views();
    View top = w.Create_Empty("Top", 0);
    w.Set_Position(top, 1, 2, -1);
    w.Set_Rotation(top, 30);
    w.Set_Scale(top, 1.5f, 0.75f, 1);
    View p = w.Create_Empty("P", top), q = w.Create_Empty("Q", 0);
    w.Set_Position(p, -3, 0.5f);
    w.Set_Rotation(p, 71);
    w.Set_Position(q, 4, 4, 2);
    const View views[6] = {w.Create_Empty("A", p),
                           w.Create_Empty("B", q),
                           w.Create_Empty("C", p),
                           w.Create_Empty("D", q),
                           p,
                           top};
    auto read = [&](View c) {
      const View_Position at = w.Position(c);
      seen[world].insert(seen[world].end(), {at.x, at.y, at.z, w.Rotation(c)});
    };
    if (world == 0) w.Hold_Parent_Frames(true);
    for (const Step& st : steps) {
      // From D down to A the parents alternate Q, P, Q, P, so the frame needed changes at each
      // read.
      for (int c : {5, 4, 3, 2, 1, 0}) read(views[c]);  // A last: P's frame is held
      const View at = views[st.who];
      if (st.turn)
        w.Set_Rotation(at, st.x);
      else
        w.Set_Position(at, st.x, st.y, 0.5f);
      for (const View c : views) read(c);
    }
    if (world == 0) w.Hold_Parent_Frames(false);
    // Local positions are compared too: if a view were placed and read through the same wrong
    // frame, the two errors could cancel in its world position.
    for (const View c : views) {
      const View_Position l = w.Local_Position(c);
      seen[world].insert(seen[world].end(), {l.x, l.y, l.z});
    }
  }
  ASSERT_EQ(seen[0].size(), seen[1].size());
  // Compared exactly, with no tolerance, so holding frames may save work but not change the
  // arithmetic. Each world gives 594 numbers: 12 steps of 12 reads with 4 values, then 6 local
  // positions with 3.
  for (size_t i = 0; i < seen[0].size(); ++i) ASSERT_EQ(seen[0][i], seen[1][i]) << "number " << i;
}

TEST_F(View_Test, An_Object_Cannot_Be_Parented_Into_Its_Own_Branch) {
  View a = v->Create_Empty("A", 0);
  View b = v->Create_Empty("B", a);
  // Accepting this would make A and B each other's parent, cut off from the roots. The refusal is
  // silent, so the lines below check that the old tree still stands and that destroying A still
  // takes B along.
  v->Set_Parent(a, b);
  EXPECT_EQ(v->Child(a, "B"), b);
  EXPECT_EQ(v->Find("A"), a);
  v->Destroy(a);
  EXPECT_FALSE(v->Exists(b));
}

TEST_F(View_Test, Create_Places_At_World_Position_Under_The_Parent) {
  View parent = v->Create_Empty("Group", 0);
  v->Set_Position(parent, 5, 0);
  // The position given is a world one, so under a parent at x = 5 the instance at 7 gets a local x
  // of 2.
  View t = v->Create("Tree", parent, 7, 3, 0);
  EXPECT_NEAR(v->Position(t).x, 7, 1e-5);
  EXPECT_NEAR(v->Local_Position(t).x, 2, 1e-5);
  EXPECT_EQ(v->Child(parent, "Tree"), t);
}

TEST_F(View_Test, Sprites_Colours_Sizes_And_Labels) {
  View t = v->Create("Tree", 0, 0, 0);
  View box = v->Child(t, "Box");
  v->Set_Color(box, Color{0.5f, 0.25f, 1, 0.75f});
  EXPECT_EQ(v->Get_Color(box), (Color{0.5f, 0.25f, 1, 0.75f}));
  // Called on the root, which has no sprite of its own; the colour has to reach Box below it.
  v->Set_Color_All(t, Color{0, 1, 0, 1});
  EXPECT_EQ(v->Get_Color(box), (Color{0, 1, 0, 1}));
  v->Set_Size(box, 4, 0.5f);
  engine::Node* n = eng->Scene_Graph().Get(box);
  EXPECT_EQ(n->sprite->w, 4);
  EXPECT_FALSE(n->sprite->cache_valid) << "a new size rebuilds the triangles";
  v->Set_Sorting_Order(box, 12);
  EXPECT_EQ(n->sprite->order, 12);
  // A text set on an object without one lands on its first label.
  v->Set_Text(t, "hello");
  EXPECT_EQ(v->Text(v->Child(t, "Leaf")), "hello");
  EXPECT_EQ(v->Text(t), "hello");
}

TEST(Engine_Control, Time_Scale_Zero_Stops_Fixed_Steps_Not_Frames) {
  Temp_Assets assets;
  engine::Engine eng(Headless(assets.Dir()));
  int steps = 0, frames = 0;
  eng.on_fixed_step = [&](float dt) {
    EXPECT_FLOAT_EQ(dt, 0.02f);
    ++steps;
  };
  eng.on_frame = [&](float) { ++frames; };
  for (int i = 0; i < 6; ++i) eng.Step_Headless();
  EXPECT_EQ(steps, 6);
  // Here a frame comes once per three headless steps, so six steps give two.
  EXPECT_EQ(frames, 2);
  eng.Control().Set_Time_Scale(0);
  for (int i = 0; i < 6; ++i) eng.Step_Headless();
  EXPECT_EQ(steps, 6);
  EXPECT_EQ(frames, 4);
  // The step length is not multiplied by the time scale: a stopped game still reports 0.02, so
  // code dividing by it does not meet a zero.
  EXPECT_FLOAT_EQ(eng.Control().Fixed_Delta_Time(), 0.02f);
}

TEST(Engine_Control, Screen_Canvas_And_Camera) {
  Temp_Assets assets;
  assets.Scene(
      "S", R"(<scene><node name="Main Camera" x="10" y="-4"><camera size="5"/></node></scene>)");
  engine::Engine eng(Headless(assets.Dir(), 1920, 1080));
  eng.Control().Load_Scene("S");
  eng.Step_Headless();
  EXPECT_EQ(eng.Control().Screen_Width(), 1920);
  EXPECT_FLOAT_EQ(eng.Control().Canvas_Scale(), 1);
  float wx, wy;
  // The middle of a 1920 by 1080 screen shows the camera's own position. The camera stands off the
  // origin so that a conversion that ignored it would fail.
  eng.Control().Screen_To_World(960, 540, wx, wy);
  EXPECT_NEAR(wx, 10, 1e-4);
  EXPECT_NEAR(wy, -4, 1e-4);
  // Screen y grows downward and world y upward, so y = 0 gives -4 + 5 = 1. The half width is 5 *
  // 1920 / 1080, about 8.89, which puts x near 18.89.
  eng.Control().Screen_To_World(1920, 0, wx, wy);  // top-right corner
  EXPECT_NEAR(wy, 1, 1e-4) << "orthographic size 5 is half the view height";
  EXPECT_NEAR(wx, 10 + 5 * 1920.0f / 1080, 1e-3);
  // Half width and half height: the scale is their geometric mean.
  eng.Set_Screen_Size(960, 1080);
  // The width is now half of 1920 and the height is still 1080, so the factors are 0.5 and 1 and
  // the scale is sqrt(0.5), about 0.707.
  EXPECT_NEAR(eng.Control().Canvas_Scale(), std::sqrt(0.5f), 1e-5);
}

// The main camera is kept between frames; every way the answer can change
// must still be followed, and the screen must follow it.
TEST(Main_Camera, Follows_Cameras_Added_Switched_Off_Moved_And_Removed) {
  Temp_Assets assets;
  assets.Prefab("Cam", R"(<prefab><camera size="2"/></prefab>)");
  assets.Scene("S", R"(<scene><node name="Main Camera" x="3"><camera size="5"/></node></scene>)");
  engine::Engine eng(Headless(assets.Dir()));
  eng.Control().Load_Scene("S");
  eng.Apply_Pending_Scene();
  engine::Scene& sc = eng.Scene_Graph();
  auto& v = eng.Views();
  // Asks through the frame used for drawing, while other checks ask the scene directly, so both
  // routes to the answer are covered.
  auto screen_camera = [&] { return engine::Frame_For(sc, 320, 180).camera; };
  View first = v.Find("Main Camera");
  ASSERT_NE(first, 0u);
  EXPECT_EQ(sc.Main_Camera(), first);

  View second = v.Create("Cam", 0, -2, 0);
  EXPECT_EQ(sc.Main_Camera(), first) << "a later camera does not take over";
  View holder = v.Create_Empty("Holder", 0);
  sc.Attach(holder, 0);
  EXPECT_EQ(sc.Main_Camera(), first);

  // No Cameras_Changed call is needed here, because the camera being switched off is the kept
  // answer itself. Switching it back on does need the call: by then the second camera is the kept
  // answer and still valid, so nothing about it hints at a change.
  sc.Get(first)->camera->main = false;
  EXPECT_EQ(screen_camera(), second) << "switched off: the next one is main";
  EXPECT_FLOAT_EQ(engine::Frame_For(sc, 320, 180).ortho, 2);
  sc.Get(first)->camera->main = true;
  sc.Cameras_Changed();
  EXPECT_EQ(screen_camera(), first) << "switched back on by hand, and told";

  // Roots now: first, second, holder, front.
  View front = v.Create_Empty("Front", 0);
  // Being main goes by place in the tree, not by age: under Front, the last root, the first camera
  // now comes after the second.
  sc.Attach(first, front);
  EXPECT_EQ(sc.Main_Camera(), second) << "moved behind the second camera";
  View inner = v.Create("Cam", front, 0, 0);
  sc.Attach(second, front);  // front: first, inner, second
  EXPECT_EQ(sc.Main_Camera(), first) << "the second moved behind it";
  v.Destroy(first);
  EXPECT_EQ(sc.Main_Camera(), inner) << "destroyed: the next in order";
  v.Destroy(front);
  EXPECT_EQ(sc.Main_Camera(), 0u) << "destroyed with their parent";
  EXPECT_EQ(screen_camera(), 0u);

  View by_hand = sc.New_Node("By_Hand", 0);  // roots: holder, by_hand
  sc.Get(by_hand)->camera = std::make_unique<engine::Camera>();
  sc.Cameras_Changed();
  EXPECT_EQ(screen_camera(), by_hand) << "given a camera by hand, and told";
  // Holder comes before By_Hand among the roots, so a camera below it is met first although it was
  // made last.
  View early = v.Create("Cam", holder, 0, 0);
  EXPECT_EQ(sc.Main_Camera(), early) << "a camera instanced earlier in order takes over";
  v.Destroy(early);
  EXPECT_EQ(sc.Main_Camera(), by_hand);
  sc.Get(by_hand)->camera.reset();
  EXPECT_EQ(sc.Main_Camera(), 0u) << "a camera taken away is noticed";
}

}  // namespace

TEST(Shape_List, CopiesShareOneListUntilOneIsEdited) {
  engine::Sprite prefab;
  engine::Shape red;
  red.fill = engine::Rgba{1, 0, 0, 1};
  prefab.shapes.push_back(red);
  engine::Sprite a = prefab, b = prefab;
  // Equal begin pointers mean the same storage, which comparing the shapes' values could not show.
  EXPECT_EQ(a.shapes.begin(), b.shapes.begin()) << "held once";
  // Edit gives `b` a list of its own before handing out something writable. Writing into the
  // shared list would recolour the prefab and its other copies.
  b.shapes.Edit()[0].fill = engine::Rgba{0, 0, 1, 1};
  EXPECT_EQ(b.shapes[0].fill.b, 1);
  for (const engine::Sprite* s : {&prefab, &a}) {
    EXPECT_EQ(s->shapes[0].fill.r, 1) << "the edit reached another copy";
    EXPECT_EQ(s->shapes[0].fill.b, 0);
  }
  // The two that were not edited must still share: an edit separates the edited sprite alone.
  EXPECT_EQ(a.shapes.begin(), prefab.shapes.begin());
  EXPECT_TRUE(engine::Sprite{}.shapes.empty());
}

TEST(Sprite_Texture, APathIsKeptOnceForEverySpriteNamingIt) {
  auto p = engine::Parse_Prefab(R"(<prefab>
    <node name="A"><sprite texture="img/rock.png"/></node>
    <node name="B"><sprite texture="img/rock.png"/></node>
    <node name="C"><sprite texture="img/moss.png"/></node>
    <node name="D"><sprite/></node>
  </prefab>)",
                                "Rocks", false);
  ASSERT_TRUE(p);
  ASSERT_EQ(p->root.children.size(), 4u);
  const engine::Sprite* s[4];
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(p->root.children[i].sprite) << i;
    // Points into the prefab owned by `p`, so these pointers last only as long as `p` does.
    s[i] = &*p->root.children[i].sprite;
  }
  ASSERT_TRUE(s[0]->texture && s[2]->texture);
  EXPECT_EQ(*s[0]->texture, "img/rock.png");
  EXPECT_EQ(*s[2]->texture, "img/moss.png");
  // This compares pointers, not text: A and B must refer to one stored path. The next line gets
  // that same pointer from outside the parse, so the store is not private to one prefab.
  EXPECT_EQ(s[0]->texture, s[1]->texture) << "one copy of a path";
  EXPECT_EQ(s[0]->texture, engine::Kept_Texture_Path("img/rock.png"));
  EXPECT_EQ(s[3]->texture, nullptr) << "no image";
}
