// The scene graph: named objects with a transform, a parent and children,
// and the optional parts an object may carry (sprite, text, collider,
// animator, canvas, camera). Objects are addressed by View handles that are
// never reused within a run; a destroyed handle simply finds nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "presentation/view.h"

namespace engine {

struct Vec2 {
  float x = 0, y = 0;
};

// A 2D affine map: (x, y) -> (a x + c y + tx, b x + d y + ty).
struct Affine {
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  Vec2 Apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  Affine operator*(const Affine& o) const;  // this after o
  Affine Inverse() const;
  static Affine Make(float x, float y, float degrees, float sx, float sy);
};

struct Rgba {
  float r = 1, g = 1, b = 1, a = 1;
};
Rgba operator*(Rgba l, Rgba r);
Rgba Lerp(Rgba l, Rgba r, float t);

// One vector shape of a sprite, in the sprite's local units (at the size the
// sprite was authored with).
enum class Shape_Kind { Rect, Round_Rect, Circle, Ellipse, Polygon, Ring, Line };

struct Shape {
  Shape_Kind kind = Shape_Kind::Rect;
  float x = 0, y = 0;        // centre
  float w = 1, h = 1;        // box (circle/ellipse/ring: diameters)
  float corner = 0;          // round rectangle corner radius
  float thickness = 0.1f;    // ring band, line width
  float rotation = 0;        // degrees, about the centre
  std::vector<Vec2> points;  // polygon corners or line points
  Rgba fill{1, 1, 1, 1};
  bool has_fill = true;
  bool gradient = false;  // vertical: fill on top, fill_bottom below
  Rgba fill_bottom{1, 1, 1, 1};
  Rgba outline{0, 0, 0, 1};
  float outline_width = 0;
  bool shadow = false;  // a soft drop shadow under the shape
  float shadow_dx = 0.05f, shadow_dy = -0.07f, shadow_blur = 0.08f, shadow_alpha = 0.35f;
  bool soft = false;  // fill fades to transparent at the edge (glows, vignettes)
  float soft_width = 0.2f;
};

// A sprite's shapes. Every copy of one prefab sprite shares one list (a
// crowd of one kind holds its shapes once); the first change through a copy
// gives that copy a list of its own, so an edit never reaches the others.
class Shape_List {
 public:
  size_t size() const { return list_ ? list_->size() : 0; }
  bool empty() const { return size() == 0; }
  const Shape& operator[](size_t i) const { return (*list_)[i]; }
  const Shape& front() const { return list_->front(); }
  const Shape* begin() const { return list_ ? list_->data() : nullptr; }
  const Shape* end() const { return list_ ? list_->data() + list_->size() : nullptr; }
  // The list to change, this copy's own from now on.
  std::vector<Shape>& Edit() {
    if (!list_)
      list_ = std::make_shared<std::vector<Shape>>();
    else if (list_.use_count() > 1)
      list_ = std::make_shared<std::vector<Shape>>(*list_);
    return *list_;
  }
  void push_back(Shape s) { Edit().push_back(std::move(s)); }

 private:
  std::shared_ptr<std::vector<Shape>> list_;
};

struct Sprite_Vertex {
  float x, y;
  Rgba color;
};

struct Sprite {
  bool enabled = true;
  Rgba color;                    // tint over every shape (Set_Color)
  float w = 1, h = 1;            // current size
  float base_w = 1, base_h = 1;  // authored size: shapes scale by w/base_w, h/base_h
  int order = 0;
  int layer = 0;
  Shape_List shapes;
  std::string texture;  // an image under the assets folder, drawn over the box
  float pivot_x = 0.5f, pivot_y = 0.5f;
  // Triangles in local units, rebuilt only when the shape or size changes.
  std::vector<Sprite_Vertex> cache;
  bool cache_valid = false;
  float cache_aa = 0;  // the feather width the cache was built with
  // Drawn once into a texture and then as one quad: for big, busy, opaque
  // pictures such as the ground.
  bool bake = false;
  // Which shapes these are: every copy of one prefab sprite shares the key,
  // so the renderer can draw them all from one texture. 0: this sprite's
  // own shapes (the renderer gives it a key of its own).
  uint64_t shape_key = 0;
  // Call after editing `shapes` (through Edit()): the drawn picture is
  // re-rendered.
  void Shapes_Changed() { shape_key = 0, cache_valid = false; }
  static uint64_t New_Shape_Key() {
    static std::atomic<uint64_t> next{1};
    return next++;
  }
};

enum class Align { Left, Center, Right };

struct Text {
  std::string text;
  float font_size = 36;  // in the units of the space it lives in
  Rgba color;
  Align align = Align::Center;
  float box_w = 0, box_h = 0;  // 0: no box
  bool top = false;            // lines start at the box's top and stop at its bottom
  bool bold = false;
  int order = 0;
  bool enabled = true;
  bool shadow = false;  // a dark outline behind the glyphs for readability
};

struct Collider {
  bool circle = false;
  float x = 0, y = 0, w = 1, h = 1, radius = 0.5f;
  int instance_id = 0;
  bool enabled = true;  // off: no longer hit by point queries
};

// One animated property of one object below an animator.
enum class Anim_Property { Offset, Rotation, Scale, Color, Alpha };

struct Anim_Key {
  float t = 0;
  float v[4] = {0, 0, 0, 0};
};

struct Anim_Track {
  int target = 0;  // index into Animator::targets
  Anim_Property property = Anim_Property::Offset;
  std::vector<Anim_Key> keys;
};

enum class End_Action { None, Destroy, Destroy_Parent };

struct Anim_State {
  std::string name;
  float length = 1;  // seconds
  bool loop = false;
  std::string next;  // entered when a non-looping state ends
  End_Action on_end = End_Action::None;
  std::vector<Anim_Track> tracks;
};

struct Anim_Table {
  std::string default_state;
  std::vector<std::string> target_paths;  // "" is the animator's own object
  std::vector<Anim_State> states;
  const Anim_State* Find(std::string_view name) const;
};

struct Animator {
  std::shared_ptr<const Anim_Table> table;
  std::vector<View> targets;  // resolved target_paths
  const Anim_State* current = nullptr;
  float time = 0;  // seconds into the current state
  float speed = 1;
  bool ended = false;  // a non-looping state without next has run out
  // The last application wrote the current state at rest, so while it
  // stays at rest the same layer need not be written again every step
  // (cleared on entering a state).
  bool applied_still = false;
  // The last application was of a state that animates colours only, so
  // the targets' transforms hold the reset layer.
  bool applied_tint_only = false;
  // A colour-only state has moved on since it was last written: the tint is
  // written before the next draw (Apply_Due_Tints), not every step.
  bool tint_due = false;
  // From this time into the current state on, no track's value changes.
  float still_after = 0;
  // The current state animates colours only (found on entering it).
  bool state_tint_only = false;
  // Every target's layer is this animator's own last write: set by a full
  // write, cleared when another animator writes over one of them (what
  // comparing each target's layer_writer would tell, without the look).
  bool holds_targets = false;
  // The state the last write was of: while it holds its targets and plays
  // the same state, the targets no track moves still hold the reset layer.
  const Anim_State* applied_state = nullptr;
  // Off the step's list because nothing it does can show until it is
  // played again or another animator writes over one of its targets (an
  // ended state, or a loop whose keys never change, already written).
  bool resting = false;
  // Off the step's list while a moving colour-only loop waits for the
  // draw: its time alone moves, and is brought up to date (step by step,
  // as the steps would have) when anything looks: the draw, another
  // animator writing over a target, a switch-off, a new speed. drift_from
  // is the step its time has reached.
  bool drifting = false;
  uint64_t drift_from = 0;
};

enum class Canvas_Mode { Screen, World };

struct Canvas {
  Canvas_Mode mode = Canvas_Mode::Screen;
  int order = 0;
  View camera = 0;  // bound camera (screen canvases draw on top either way)
};

struct Camera {
  float orthographic_size = 5;  // half the view height in world units
  Rgba background{0.06f, 0.07f, 0.09f, 1};
  bool main = true;
};

// The named sorting layers: the map's things on "Default", and "GUI" over
// everything on the map (the building ghost). An unknown name is "Default".
inline int Sorting_Layer_Number(std::string_view name) { return name == "GUI" ? 100 : 0; }

struct Node {
  View id = 0;
  std::string name;
  std::string asset;  // the prefab path of an instance root
  bool active = true;
  View parent = 0;
  std::vector<View> children;
  float x = 0, y = 0, z = 0;  // local
  float rotation = 0;         // local, degrees about z
  float sx = 1, sy = 1, sz = 1;
  // Direct children of a screen canvas are placed from an anchor point of
  // the canvas rectangle (0..1 each way from the bottom-left corner); the
  // canvas's own origin is the centre of the screen.
  bool anchored = false;
  float anchor_x = 0.5f, anchor_y = 0.5f;
  // The animator's layer, composed over the transform and the colours so
  // that what the game sets is never overwritten by an animation.
  float anim_dx = 0, anim_dy = 0, anim_rotation = 0, anim_sx = 1, anim_sy = 1;
  // Only drawing reads the tint, so a colour-only animation may leave it
  // behind between draws: Apply_Due_Tints brings it up to date.
  Rgba anim_tint;
  View layer_writer = 0;     // the object whose animator last set the layer
  float destroy_timer = -1;  // seconds left; < 0 none (set it with Scene::Set_Destroy_Timer)
  // On the scene's per-step lists (kept by the scene).
  bool listed_animated = false, listed_timed = false;
  // A piece given its own place in the world's draw order: it sorts by
  // these rather than by its parts' lowest layer and order.
  bool piece_sorted = false;
  int piece_layer = 0, piece_order = 0;

  std::unique_ptr<Sprite> sprite;
  std::unique_ptr<Text> text;
  std::unique_ptr<Collider> collider;
  std::unique_ptr<Animator> animator;
  std::unique_ptr<Canvas> canvas;
  std::unique_ptr<Camera> camera;

  bool Is_Screen_Canvas() const { return canvas && canvas->mode == Canvas_Mode::Screen; }
  Affine Local_Matrix(float canvas_w, float canvas_h) const;
};

class Scene {
 public:
  Scene() = default;
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  Node* Get(View v);
  const Node* Get(View v) const;
  // A hint that v is about to be looked up: where the table keeps it is
  // fetched. Changes nothing.
  void Prefetch_Slot(View v) const {
    if (v < nodes_.size()) __builtin_prefetch(&nodes_[v]);
  }
  View New_Node(std::string name, View parent);
  // Destroys v and its subtree.
  void Destroy(View v);
  // Destroys every root except those in `keep`.
  void Clear_Except(const std::vector<View>& keep);
  // Attaches v under parent (0: root) at the end of its children, keeping
  // the local transform.
  void Attach(View v, View parent);
  const std::vector<View>& Roots() const { return roots_; }

  View Find(std::string_view name) const;
  View Child(View v, std::string_view name) const;
  // The descendant at a "/"-separated path of names ("" is v itself).
  View Path(View v, std::string_view path) const;
  bool Active_In_Hierarchy(View v) const;
  // True when v sits under a screen canvas (its coordinates are canvas units).
  View Screen_Canvas_Of(View v) const;

  // World (or, under a screen canvas, canvas-space) matrix; the canvas
  // rectangle decides where anchored children sit.
  Affine World_Matrix(View v) const;
  float World_Rotation(View v) const;
  float World_Z(View v) const;
  Vec2 World_Scale(View v) const;

  void Set_Canvas_Size(float w, float h) { canvas_w_ = w, canvas_h_ = h; }
  float Canvas_W() const { return canvas_w_; }
  float Canvas_H() const { return canvas_h_; }

  // The main camera: the first camera object that is marked main. The
  // answer is kept, as finding it walks the whole scene: moving an object
  // forgets it, and a kept camera destroyed, unmarked or taken away is
  // noticed. After giving an object a camera, or marking one main, by hand,
  // call Cameras_Changed() (instancing a prefab does).
  View Main_Camera() const;
  void Cameras_Changed() { main_camera_known_ = false; }

  int Next_Collider_Id() { return next_collider_id_++; }

  // The nodes the per-step passes visit, in creation order: those whose
  // animator has a state (registered by Animator_Play) and those with a
  // destroy timer. A destroyed or untracked node leaves at the next look at
  // the list, so a step costs what is animated, not what exists. An
  // animator switched off with its object leaves the list too (Animate
  // drops it); switching the object on again, or attaching it elsewhere,
  // brings back the animators of its branch (Retrack_Animators).
  void Track_Animator(View v);
  // The animators whose tint waits for the next draw, by their objects.
  // An object may be listed more than once; the list is pruned as it grows
  // so that a program that never draws does not pile them up.
  void Tint_Due(View owner);
  std::vector<View>& Tints_Due() { return tints_due_; }
  void Retrack_Animators(View v);
  void Set_Destroy_Timer(View v, float seconds);  // < 0: none
  const std::vector<View>& Animated() const {
    Merge_Pending();
    return Live(animated_, &Node::listed_animated);
  }
  const std::vector<View>& Timed() const { return Live(timed_, &Node::listed_timed); }
  void Untrack_Animator(View v) {
    if (Node* n = Get(v)) n->listed_animated = false;
  }
  void Untrack_Destroy_Timer(View v) {
    if (Node* n = Get(v)) n->listed_timed = false;
  }
  // Visits the animated nodes in creation order, dropping the departed on
  // the way (one walk instead of two). f may untrack the node it is given.
  // A resting animator woken during the walk (Written_Over) is visited in
  // its place in the order when that is still ahead, else in the next walk.
  template <class F>
  void For_Each_Animated(F f) {
    Merge_Pending();
    size_t keep = 0;
    auto visit_woken_before = [&](View id) {
      while (!woken_.empty() && woken_.back() <= id) {
        const View w = woken_.back();
        woken_.pop_back();
        visiting_ = w;
        if (Node* m = Get(w); w != id && m && m->listed_animated) f(*m);
      }
    };
    // The nodes are scattered: each is asked for a few ahead, its animator
    // once the node has come, and the layers of the animator's targets
    // (which the step writes) once the animator has come.
    constexpr size_t slot_ahead = 16, node_ahead = 8, animator_ahead = 4, targets_ahead = 2;
    for (size_t i = 0; i < animated_.size(); ++i) {
      // Where the node is found comes first of all (the table of nodes is
      // too large to stay near; an object's parts lie side by side in it).
      if (i + slot_ahead < animated_.size()) Prefetch_Slot(animated_[i + slot_ahead]);
      if (i + node_ahead < animated_.size())
        if (const Node* ahead = Get(animated_[i + node_ahead])) {
          __builtin_prefetch(&ahead->active);
          __builtin_prefetch(&ahead->listed_animated);
          __builtin_prefetch(&ahead->animator);
        }
      if (i + animator_ahead < animated_.size())
        if (const Node* ahead = Get(animated_[i + animator_ahead]); ahead && ahead->animator)
          __builtin_prefetch(ahead->animator.get());
      if (i + targets_ahead < animated_.size())
        if (const Node* ahead = Get(animated_[i + targets_ahead]); ahead && ahead->animator) {
          const std::vector<View>& targets = ahead->animator->targets;
          for (size_t t = 0; t < targets.size() && t < 8; ++t)
            if (const Node* target = Get(targets[t])) {
              __builtin_prefetch(&target->anim_dx, 1);
              __builtin_prefetch(&target->layer_writer, 1);
            }
        }
      const View id = animated_[i];
      visit_woken_before(id);
      Node* n = Get(id);
      if (!n || !n->listed_animated) continue;
      animated_[keep++] = id;
      visiting_ = id;
      f(*n);
    }
    animated_.resize(keep);
    visit_woken_before(next_id_);
    visiting_ = 0;
  }
  // The animator of w rests (see Animator::resting) and leaves the list.
  void Rest_Animator(Node& w) {
    w.animator->resting = true;
    w.listed_animated = false;
  }
  // The animator of w drifts (see Animator::drifting) and leaves the list.
  void Drift_Animator(Node& w);
  // Brings a drifting animator's time up to the steps its place in the
  // order has seen; it goes on drifting.
  void Catch_Up(Node& w);
  // Each drifting animator in v's branch caught up and back on the list
  // (call before switching v off: the step then finds it off and drops it).
  void Catch_Up_Branch(View v);
  // Called by Animate before each step of dt.
  void Begin_Step(float dt);
  // Called when w's layer over a target has been written over: the
  // animator of w no longer holds its targets, and if resting takes up its
  // turn again.
  void Written_Over(View w);
  size_t Size() const { return live_; }
  // Every live node, in creation order (for passes over all objects).
  template <class F>
  void For_Each(F f) {
    for (auto& n : nodes_)
      if (n) f(*n);
  }

 private:
  // Indexed by handle: handles are never reused, so a slot is filled once
  // and emptied once, and a lookup is one bounds test and one load.
  std::vector<std::unique_ptr<Node>> nodes_{1};
  size_t live_ = 0;
  std::vector<View> roots_;
  // Ascending handles; may still hold some that left (see Live).
  mutable std::vector<View> animated_, timed_;
  // Animators tracked again out of order, merged in before the next look
  // (showing a crowd would otherwise insert into the middle again and again).
  mutable std::vector<View> animated_pending_;
  // Resting animators woken during a walk whose turn in it is still ahead,
  // the nearest last; visiting_ is the node the walk is at (0: none).
  std::vector<View> woken_;
  View visiting_ = 0;
  // The steps begun so far, the step length drifting animators move by,
  // and those animators (some may have come back since; pruned as it grows).
  uint64_t steps_begun_ = 0;
  float drift_dt_ = 0;
  std::vector<View> drifting_;
  size_t drifting_prune_at_ = 256;
  std::vector<View> tints_due_;
  size_t tints_due_prune_at_ = 256;
  void Merge_Pending() const;
  View next_id_ = 1;
  int next_collider_id_ = 1001;
  float canvas_w_ = 1920, canvas_h_ = 1080;
  mutable View main_camera_ = 0;
  mutable bool main_camera_known_ = false;
  void Detach(Node& n);
  // Drops the handles whose node is gone or whose flag is off, in place.
  const std::vector<View>& Live(std::vector<View>& list, bool Node::*flag) const;
  static void List_Insert(std::vector<View>& list, View v);
  View Find_In(const std::vector<View>& list, std::string_view name) const;
};

// Animators ------------------------------------------------------------
// Starts `state` on the animator of n (normalised start time 0..1). A state
// that is playing already and has not run out keeps running when asked
// again at time 0, so a per-tick Play("Run") does not freeze the cycle.
bool Animator_Play(Scene& scene, Node& n, std::string_view state, float normalized_time);
// Advances every animator by dt (seconds, scaled by each one's speed) and
// applies the animated properties. Objects whose state ended with a destroy
// action are appended to `to_destroy`.
void Animate(Scene& scene, float dt, std::vector<View>& to_destroy);
// Writes the tints that Animate left for the draw (call before reading
// anim_tint).
void Apply_Due_Tints(Scene& scene);

}  // namespace engine
