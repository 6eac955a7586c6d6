// Views made switched off with their parts put off (Create_Hidden): driven
// by the same calls, one must end exactly as a view made at once and then
// switched off does, while costing only its root until it is used.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <sstream>

#include "engine/engine_test_util.h"
#include "engine/engine_view.h"

namespace {

using engine_test::Temp_Assets;

// A bug with a root animator (moving loops, a state that runs out into
// another, a colour-only loop), an instanced shadow; a tinted one whose
// lone animator sits on an instance below the root; one with two animators;
// one with a collider, which is never put off.
void Write_Prefabs(Temp_Assets& a) {
  a.Prefab("Shadow", R"(<prefab><sprite type="ellipse" w="0.5" h="0.3" order="-1"/></prefab>)");
  // The root, shadow, Body and Head make four nodes, which is the count the size checks below rely
  // on. Attack lasts 0.3 s and hands over to Idle; Glow has only a colour track, so it exercises
  // the tints that wait for Apply_Due_Tints.
  a.Prefab("Bug", R"(<prefab>
    <instance asset="Shadow" name="shadow" y="-0.1" sx="1.2"/>
    <node name="Body"><sprite type="circle" r="0.2" fill="#80c040" order="1"/>
      <node name="Head" x="0.2"><sprite type="circle" r="0.1" order="2"/></node>
    </node>
    <animator default="Idle">
      <state name="Idle" length="1.2" loop="true">
        <track target="Body" property="scale"><key t="0" v="1 1"/><key t="0.6" v="1.1 1.05"/><key t="1.2" v="1 1"/></track>
        <track target="Body/Head" property="rotation"><key t="0" v="0"/><key t="0.6" v="9"/><key t="1.2" v="0"/></track>
      </state>
      <state name="Run" length="0.4" loop="true">
        <track target="Body/Head" property="offset"><key t="0" v="0 0.02"/><key t="0.2" v="0 -0.02"/><key t="0.4" v="0 0.02"/></track>
      </state>
      <state name="Attack" length="0.3" next="Idle">
        <track target="Body/Head" property="offset"><key t="0" v="0 0"/><key t="0.1" v="0.08 0"/><key t="0.3" v="0 0"/></track>
      </state>
      <state name="Glow" length="0.5" loop="true">
        <track target="Body" property="color"><key t="0" v="1 1 1 1"/><key t="0.25" v="1 0.5 0.5 1"/><key t="0.5" v="1 1 1 1"/></track>
      </state>
    </animator>
  </prefab>)");
  // An instance adds the nodes of its prefab and no wrapper, so this view has five: its own root
  // and the four of Bug. The root has no animator, so asking it for its current state gives an
  // empty name.
  a.Prefab("Tinted_Bug",
           R"(<prefab><instance asset="Bug" name="Inner" tint="1 0.8 0.6 1"/></prefab>)");
  // Run is a state of the root and of both instances, while Attack exists only in the two Bugs, so
  // one Play_All can change some animators and leave another as it was.
  a.Prefab("Twin_Bug", R"(<prefab>
    <instance asset="Bug" name="Left" x="-0.3"/>
    <instance asset="Bug" name="Right" x="0.3"/>
    <animator default="Still"><state name="Still" length="1"/>
      <state name="Run" length="0.5" loop="true">
        <track target="Left" property="offset"><key t="0" v="0 0"/><key t="0.25" v="0 0.1"/><key t="0.5" v="0 0"/></track>
      </state>
    </animator>
  </prefab>)");
  a.Prefab("Button_Bug", R"(<prefab><instance asset="Bug" name="Inner"/>
    <node name="Hit"><collider type="box" w="1" h="1"/></node></prefab>)");
}

// One world: a scene, its library and view, stepped as the engine steps.
struct World {
  // The view is constructed from the scene and the library, and members are initialised in the
  // order they are declared, so these two must stay above it.
  engine::Scene scene;
  engine::Prefab_Library library;
  engine::Engine_View view;
  explicit World(const std::string& dir) : library(dir), view(scene, library, {}) {}
  void Step(int steps) {
    std::vector<View> gone;
    for (int i = 0; i < steps; ++i) engine::Animate(scene, 0.02f, gone);
    // A colour-only state leaves its tint to be written before a draw. Nothing draws here, so
    // without this call Describe would read tints that are out of date.
    engine::Apply_Due_Tints(scene);
  }
};

// Everything drawn or stepped from a branch, by names and in tree order
// (handles differ between the worlds).
std::string Describe(engine::Scene& scene, View v, int depth = 0) {
  const engine::Node* n = scene.Get(v);
  if (!n) return "gone\n";
  std::ostringstream o;
  o << std::string(depth * 2, ' ') << n->name << " on=" << n->active << " at=" << n->x << ","
    << n->y << "," << n->z << " r=" << n->rotation << " s=" << n->sx << "," << n->sy
    << " layer=" << n->anim_dx << "," << n->anim_dy << "," << n->anim_rotation << "," << n->anim_sx
    << "," << n->anim_sy << " tint=" << n->anim_tint.r << "," << n->anim_tint.g << ","
    << n->anim_tint.b << "," << n->anim_tint.a;
  // The writer is given by name because its handle may differ between two worlds that are
  // otherwise alike.
  if (n->layer_writer) o << " writer=" << scene.Get(n->layer_writer)->name;
  if (n->sprite)
    o << " sprite=" << n->sprite->color.r << "," << n->sprite->color.g << "," << n->sprite->color.b
      << "," << n->sprite->color.a << " order=" << n->sprite->order;
  if (const engine::Animator* a = n->animator.get()) {
    char time[32];
    // Hexadecimal output keeps every bit of the time: 0.1f prints as 0x1.99999ap-4. The stream's
    // default six digits would hide a small drift between the two worlds.
    std::snprintf(time, sizeof time, "%a", a->time);
    o << " anim=" << (a->current ? a->current->name : "-") << "@" << time << " speed=" << a->speed
      << " ended=" << a->ended << " listed=" << n->listed_animated << " resting=" << a->resting
      << " drifting=" << a->drifting;
  }
  o << '\n';
  for (View c : n->children) o << Describe(scene, c, depth + 1);
  return o.str();
}

using Calls = std::function<void(engine::Engine_View&, View, World&)>;

struct Case {
  const char* what;
  const char* asset;
  // Run once for each world, so it must act only through its arguments; anything it kept between
  // the two runs would make the worlds differ.
  Calls while_hidden;
};

class Hidden_View : public ::testing::Test {
 protected:
  Temp_Assets assets;
  void SetUp() override { Write_Prefabs(assets); }
};

// Each case drives two separate worlds in step, one with the view made whole and switched off, one
// with it put off. They are compared on being shown, after some steps, and after a state that runs
// out, so a difference in hidden timing that shows only later is caught too.
TEST_F(Hidden_View, Shown_Later_It_Matches_A_View_Made_At_Once) {
  const Case cases[] = {
      {"only shown", "Bug", [](auto&, View, World&) {}},
      {"a state asked for while hidden", "Bug",
       [](auto& v, View u, World& w) {
         v.Play_All(u, "Run");
         w.Step(7);
       }},
      {"states asked for in turn, an unknown one among them", "Bug",
       [](auto& v, View u, World& w) {
         v.Play_All(u, "Run");
         w.Step(3);
         // No animator of Bug has this state, so the request must leave both views in the same
         // state as each other, and the later requests must still count.
         v.Play_All(u, "Nowhere");
         v.Play_All(u, "Attack");
         v.Play_All(u, "Idle");
       }},
      {"back to the first state: it starts again", "Bug",
       [](auto& v, View u, World&) {
         v.Play_All(u, "Run");
         v.Play_All(u, "Idle");
       }},
      {"a start part-way through, then the same state from 0 keeps it", "Bug",
       [](auto& v, View u, World&) {
         v.Play(u, "Run", 0.5f);
         v.Play_All(u, "Run");
       }},
      {"a start part-way through the state already playing", "Bug",
       [](auto& v, View u, World&) { v.Play(u, "Idle", 0.25f); }},
      {"a colour-only loop", "Bug", [](auto& v, View u, World&) { v.Play_All(u, "Glow"); }},
      {"moved and turned", "Bug",
       [](auto& v, View u, World&) {
         v.Set_Position(u, 4, -2, 0);
         v.Set_Rotation(u, 30);
         v.Set_Scale(u, 1.5f, 1.5f, 1);
       }},
      {"a look for a part it has", "Bug", [](auto& v, View u, World&) { v.Child(u, "Head"); }},
      {"a colour over all of it", "Bug",
       [](auto& v, View u, World&) {
         // The colour is meant for sprites on parts that a put-off view has not made yet, so it
         // must reach them whether they are made now or later.
         v.Set_Color_All(u, Color{1, 0.5f, 0.5f, 1});
       }},
      {"an effect made under it", "Bug",
       [](auto& v, View u, World&) { v.Create("Shadow", u, 1, 1, 0); }},
      {"the lone animator below the root: Play reaches none", "Tinted_Bug",
       [](auto& v, View u, World&) {
         // Play addresses the animator on the given node alone, and this root has none. Play_All
         // also reaches the one inside Inner, so only Run may take effect.
         v.Play(u, "Attack");
         v.Play_All(u, "Run");
       }},
      {"two animators", "Twin_Bug",
       [](auto& v, View u, World& w) {
         v.Play_All(u, "Run");
         w.Step(2);
         v.Play_All(u, "Attack");
       }},
      {"a collider: made at once", "Button_Bug",
       [](auto& v, View u, World&) { v.Play_All(u, "Run"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World at_once(assets.Dir()), put_off(assets.Dir());
    const View a = at_once.view.Create(c.asset, 0, 2, 3, 0);
    at_once.view.Set_Active(a, false);
    const View b = put_off.view.Create_Hidden(c.asset, 0, 2, 3, 0);
    // Two views that both failed to be made could each be described as "gone" and pass as equal,
    // so the handles are checked first.
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    at_once.Step(5);
    put_off.Step(5);
    c.while_hidden(at_once.view, a, at_once);
    c.while_hidden(put_off.view, b, put_off);
    // Asked before the view is shown, so one still put off has to answer without its animator
    // having been made.
    EXPECT_EQ(at_once.view.Current_State(a), put_off.view.Current_State(b));
    at_once.view.Set_Active(a, true);
    put_off.view.Set_Active(b, true);
    // Compared before any further step: showing the view must itself bring every part, layer and
    // animator time up to date.
    EXPECT_EQ(Describe(at_once.scene, a), Describe(put_off.scene, b));
    // Stepped on through a state that runs out and a colour-only loop.
    at_once.Step(9);
    put_off.Step(9);
    EXPECT_EQ(Describe(at_once.scene, a), Describe(put_off.scene, b));
    // Handles belong to one world, so each gets its own. The 40 steps that follow are 0.8 s:
    // Attack ends after 0.3 s and Idle is then about 0.5 s in.
    for (World* w : {&at_once, &put_off}) w->view.Play_All(w == &at_once ? a : b, "Attack");
    at_once.Step(40);
    put_off.Step(40);
    EXPECT_EQ(Describe(at_once.scene, a), Describe(put_off.scene, b));
    // Describe sees only the view's own branch; equal sizes also rule out stray nodes elsewhere in
    // the scene.
    EXPECT_EQ(at_once.scene.Size(), put_off.scene.Size());
  }
}

TEST_F(Hidden_View, Costs_Its_Root_Until_Used) {
  World w(assets.Dir());
  const View u = w.view.Create_Hidden("Bug", 0, 1, 1, 0);
  ASSERT_EQ(w.scene.Size(), 1u);
  EXPECT_FALSE(w.view.Active(u));
  EXPECT_EQ(w.view.Name(u), "Bug");
  EXPECT_EQ(w.view.Asset(u), "Bug");
  // What a frame and the animation controller ask of a hidden unit.
  w.view.Set_Position(u, 3, 4, 0);
  w.view.Set_Rotation(u, 45);
  EXPECT_FLOAT_EQ(w.view.Position(u).x, 3);
  EXPECT_FLOAT_EQ(w.view.Rotation(u), 45);
  w.view.Play_All(u, "Run");
  EXPECT_EQ(w.view.Current_State(u), "Run");
  // A name the prefab lacks must be refused without making the parts, which the size check after
  // the steps confirms.
  EXPECT_EQ(w.view.Child(u, "build_Animator"), 0u) << "a part it does not have";
  w.view.Set_Active(u, false);
  w.Step(3);
  EXPECT_EQ(w.scene.Size(), 1u);
  // A part it has: the whole view is made, and the part is found.
  const View head = w.view.Child(u, "Head");
  EXPECT_NE(head, 0u);
  EXPECT_EQ(w.scene.Size(), 4u) << Describe(w.scene, u);
  // Run was requested when only the root existed, so the request has to survive the making of the
  // parts.
  EXPECT_EQ(w.view.Current_State(u), "Run");
  w.view.Destroy(u);
  EXPECT_EQ(w.scene.Size(), 0u);
}

TEST_F(Hidden_View, A_Search_Of_The_Scene_Finds_Parts_Of_Hidden_Views) {
  World w(assets.Dir());
  const View u = w.view.Create_Hidden("Bug", 0, 0, 0, 0);
  const View head = w.view.Find("Head");
  ASSERT_NE(head, 0u);
  EXPECT_EQ(w.scene.Get(w.scene.Get(head)->parent)->name, "Body");
  // The same handle again shows that the second search uses the parts already made and does not
  // make another set.
  EXPECT_EQ(w.view.Child(u, "Head"), head);
  EXPECT_EQ(w.view.Find("Bug"), u);
}

TEST_F(Hidden_View, Destroyed_With_Its_Parent_It_Is_Forgotten) {
  World w(assets.Dir());
  const View group = w.view.Create_Empty("Units", 0);
  std::vector<View> made;
  for (int i = 0; i < 3000; ++i) made.push_back(w.view.Create_Hidden("Bug", group, 0, 0, 0));
  w.view.Destroy(group);
  EXPECT_EQ(w.scene.Size(), 0u);
  for (View u : made) {
    EXPECT_FALSE(w.view.Exists(u));
    w.view.Set_Active(u, true);  // nothing to make whole
    w.view.Play_All(u, "Run");
  }
  // Calls on dead handles must not bring anything back.
  EXPECT_EQ(w.scene.Size(), 0u);
  // The next crowd takes the room the first one left; each of its views is
  // its own, and shown whole.
  std::vector<View> next;
  for (int i = 0; i < 3000; ++i) {
    next.push_back(w.view.Create_Hidden(i % 2 ? "Bug" : "Tinted_Bug", 0, 0, 0, 0));
    w.view.Play_All(next.back(), i % 3 ? "Run" : "Attack");
  }
  // A handle from the first crowd must not reach a new view that took its place. If it did, Child
  // would return a part and the new view would be made whole, raising the count checked next.
  for (View u : made) EXPECT_EQ(w.view.Child(u, "Head"), 0u);
  EXPECT_EQ(w.scene.Size(), 3000u);
  for (size_t i = 0; i < next.size(); ++i) {
    w.view.Set_Active(next[i], true);
    ASSERT_NE(w.view.Child(next[i], "Head"), 0u);
    // Odd places hold Bug, whose root answers: 1 gives Run, 3 gives Attack. Even places hold
    // Tinted_Bug, whose root has no animator.
    EXPECT_EQ(w.view.Current_State(next[i]), i % 2 ? (i % 3 ? "Run" : "Attack") : "");
  }
  // Half the views have four nodes and half have five, 13500 in all, so none was made twice or
  // left in part.
  EXPECT_EQ(w.scene.Size(), 1500u * 4 + 1500u * 5);
}

}  // namespace
