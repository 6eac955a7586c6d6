// The scene graph's bookkeeping, transforms and animators.
#include "engine/scene.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
constexpr float deg_to_rad = 0.017453292f;
}

// The right-hand map runs first, so a parent stands on the left and its child on the right. A
// parent at x 10 with scale 2 and a child at x 1 give tx = 2 * 1 + 10 = 12.
Affine Affine::operator*(const Affine& o) const {
  Affine r;
  r.a = a * o.a + c * o.b;
  r.b = b * o.a + d * o.b;
  r.c = a * o.c + c * o.d;
  r.d = b * o.c + d * o.d;
  r.tx = a * o.tx + c * o.ty + tx;
  r.ty = b * o.tx + d * o.ty + ty;
  return r;
}

Affine Affine::Inverse() const {
  float det = a * d - b * c;
  // A zero scale collapses the object; map everything to its origin rather
  // than dividing by zero.
  if (std::fabs(det) < 1e-12f) return Affine{0, 0, 0, 0, -tx, -ty};
  Affine r;
  r.a = d / det;
  r.b = -b / det;
  r.c = -c / det;
  r.d = a / det;
  // The inverse offset is the old offset sent through the inverted linear part and negated, so r.a
  // to r.d must be set before this. With scale 2 and tx 10, r.a is 0.5 and r.tx is -5.
  r.tx = -(r.a * tx + r.c * ty);
  r.ty = -(r.b * tx + r.d * ty);
  return r;
}

Affine Affine::Make(float x, float y, float degrees, float sx, float sy) {
  // Most objects are not turned: cos 0 is 1 and sin of a zero is that zero
  // (its sign too), so the answer is the same without the calls.
  const float r = degrees * deg_to_rad;
  float cs = 1, sn = r;
  if (r != 0) cs = std::cos(r), sn = std::sin(r);
  return Affine{cs * sx, sn * sx, -sn * sy, cs * sy, x, y};
}

Rgba operator*(Rgba l, Rgba r) { return {l.r * r.r, l.g * r.g, l.b * r.b, l.a * r.a}; }
Rgba Lerp(Rgba l, Rgba r, float t) {
  return {l.r + (r.r - l.r) * t, l.g + (r.g - l.g) * t, l.b + (r.b - l.b) * t,
          l.a + (r.a - l.a) * t};
}

Affine Node::Local_Matrix(float canvas_w, float canvas_h) const {
  float px = x + anim_dx, py = y + anim_dy;
  // The canvas origin is its centre, so an anchor of 0.5 adds nothing. On a canvas 1920 wide,
  // anchor_x 0 shifts by -960 and anchor_x 1 by +960.
  if (anchored) px += (anchor_x - 0.5f) * canvas_w, py += (anchor_y - 0.5f) * canvas_h;
  return Affine::Make(px, py, rotation + anim_rotation, sx * anim_sx, sy * anim_sy);
}

const Anim_State* Anim_Table::Find(std::string_view name) const {
  // The result points into `states`, so it holds only while the table lives and that vector is
  // left alone. Animator::current keeps such a pointer.
  for (const auto& s : states)
    if (s.name == name) return &s;
  return nullptr;
}

// Scene ------------------------------------------------------------------

Node* Scene::Get(View v) { return v < nodes_.size() ? nodes_[v].get() : nullptr; }
const Node* Scene::Get(View v) const { return v < nodes_.size() ? nodes_[v].get() : nullptr; }

View Scene::New_Node(std::string name, View parent) {
  auto n = std::make_unique<Node>();
  View id = next_id_++;
  n->id = id;
  n->name = std::move(name);
  if (nodes_.size() <= id) nodes_.resize(id + 1);
  Node& made = *n;
  nodes_[id] = std::move(n);
  ++live_;
  // A new object is in no list yet and has no camera, so it goes straight
  // to the end of its parent's children and the main camera stays known.
  if (Node* p = Get(parent)) {
    made.parent = parent;
    p->children.push_back(id);
  } else {
    roots_.push_back(id);
  }
  return id;
}

void Scene::Detach(Node& n) {
  auto& list = n.parent ? Get(n.parent)->children : roots_;
  // A handle is listed once; what goes soonest (effects, shots) came last,
  // so the search starts at the back of lists thousands long.
  auto at = std::find(list.rbegin(), list.rend(), n.id);
  if (at != list.rend()) list.erase(std::next(at).base());
  n.parent = 0;
}

void Scene::Attach(View v, View parent) {
  Node* n = Get(v);
  if (!n) return;
  Node* p = Get(parent);
  // Never under itself or its own subtree: that would cut the branch off.
  for (View a = parent; a; a = Get(a)->parent)
    if (a == v) return;
  Detach(*n);
  main_camera_known_ = false;  // a camera in the branch may now come first
  if (p) {
    n->parent = parent;
    p->children.push_back(v);
  } else {
    roots_.push_back(v);
  }
  // Out from under a switched-off parent, its animators may run again.
  Retrack_Animators(v);
}

void Scene::Destroy(View v) {
  Node* n = Get(v);
  if (!n) return;
  Detach(*n);
  std::vector<View> stack{v};
  while (!stack.empty()) {
    View id = stack.back();
    stack.pop_back();
    Node* gone = Get(id);
    if (!gone) continue;
    for (View c : gone->children) stack.push_back(c);
    // The step lists forget it when they next look.
    nodes_[id].reset();
    --live_;
  }
}

void Scene::List_Insert(std::vector<View>& list, View v) {
  // New handles are the largest: nearly always a push at the end.
  if (list.empty() || list.back() < v)
    list.push_back(v);
  else if (auto at = std::lower_bound(list.begin(), list.end(), v); at == list.end() || *at != v)
    list.insert(at, v);
}

const std::vector<View>& Scene::Live(std::vector<View>& list, bool Node::*flag) const {
  std::erase_if(list, [&](View v) {
    const Node* n = Get(v);
    return !n || !(n->*flag);
  });
  return list;
}

void Scene::Track_Animator(View v) {
  Node* n = Get(v);
  if (!n || n->listed_animated) return;
  n->listed_animated = true;
  if (n->animator) {
    if (n->animator->drifting) {
      Catch_Up(*n);
      n->animator->drifting = false;
    }
    n->animator->resting = false;
  }
  if (animated_pending_.empty() && (animated_.empty() || animated_.back() < v))
    animated_.push_back(v);
  else
    animated_pending_.push_back(v);
}

void Scene::Drift_Animator(Node& w) {
  w.animator->drifting = true;
  w.animator->drift_from = steps_begun_;
  w.listed_animated = false;
  drifting_.push_back(w.id);
  if (drifting_.size() < drifting_prune_at_) return;
  std::sort(drifting_.begin(), drifting_.end());
  drifting_.erase(std::unique(drifting_.begin(), drifting_.end()), drifting_.end());
  std::erase_if(drifting_, [&](View v) {
    const Node* n = Get(v);
    return !n || !n->animator || !n->animator->drifting;
  });
  drifting_prune_at_ = std::max<size_t>(256, drifting_.size() * 2);
}

void Scene::Catch_Up(Node& w) {
  Animator& a = *w.animator;
  if (!a.drifting || !a.current) return;
  // Within a step, one whose place is still ahead has not had it yet.
  const uint64_t reached = visiting_ && w.id > visiting_ ? steps_begun_ - 1 : steps_begun_;
  // What each step does to a moving loop (see Animate), one by one.
  const float length = a.current->length;
  for (; a.drift_from < reached; ++a.drift_from) {
    a.time += drift_dt_ * a.speed;
    if (a.time >= length) a.time = length > 0 ? std::fmod(a.time, length) : 0;
  }
}

void Scene::Catch_Up_Branch(View v) {
  if (drifting_.empty()) return;
  std::vector<View> stack{v};
  while (!stack.empty()) {
    Node* n = Get(stack.back());
    stack.pop_back();
    if (!n) continue;
    if (n->animator && n->animator->drifting) Track_Animator(n->id);
    stack.insert(stack.end(), n->children.begin(), n->children.end());
  }
}

void Scene::Begin_Step(float dt) {
  if (dt != drift_dt_) {
    // The steps so far were of the old length.
    for (View v : drifting_)
      if (Node* n = Get(v); n && n->animator) Catch_Up(*n);
    drift_dt_ = dt;
  }
  ++steps_begun_;
}

void Scene::Written_Over(View w) {
  Node* n = Get(w);
  if (!n || !n->animator) return;
  n->animator->holds_targets = false;
  if (!n->animator->resting && !n->animator->drifting) return;
  // Back on the list for the steps to come (Track_Animator clears the mark).
  n->listed_animated = false;
  Track_Animator(w);
  if (visiting_ && w > visiting_) {
    // Its place in this walk is still ahead: it writes there, as it would
    // have had it never left.
    auto at = std::lower_bound(woken_.begin(), woken_.end(), w, std::greater<View>());
    if (at == woken_.end() || *at != w) woken_.insert(at, w);
  }
}

void Scene::Merge_Pending() const {
  if (animated_pending_.empty()) return;
  std::sort(animated_pending_.begin(), animated_pending_.end());
  const auto middle = static_cast<std::ptrdiff_t>(animated_.size());
  animated_.insert(animated_.end(), animated_pending_.begin(), animated_pending_.end());
  std::inplace_merge(animated_.begin(), animated_.begin() + middle, animated_.end());
  // One that left and came back before the list was tidied is in it twice.
  animated_.erase(std::unique(animated_.begin(), animated_.end()), animated_.end());
  animated_pending_.clear();
}

void Scene::Retrack_Animators(View v) {
  std::vector<View> stack{v};
  while (!stack.empty()) {
    const Node* n = Get(stack.back());
    stack.pop_back();
    if (!n) continue;
    if (n->animator && n->animator->current) Track_Animator(n->id);
    stack.insert(stack.end(), n->children.begin(), n->children.end());
  }
}

void Scene::Set_Destroy_Timer(View v, float seconds) {
  Node* n = Get(v);
  if (!n) return;
  n->destroy_timer = seconds;
  if (seconds < 0) {
    n->listed_timed = false;
  } else if (!n->listed_timed) {
    n->listed_timed = true;
    List_Insert(timed_, v);
  }
}

void Scene::Clear_Except(const std::vector<View>& keep) {
  // Destroy edits roots_, so the walk goes over a copy.
  std::vector<View> roots = roots_;
  for (View r : roots)
    if (std::find(keep.begin(), keep.end(), r) == keep.end()) Destroy(r);
}

View Scene::Find_In(const std::vector<View>& list, std::string_view name) const {
  for (View c : list) {
    const Node* n = Get(c);
    if (!n) continue;
    if (n->name == name) return c;
    // Depth first: a match deep under an earlier sibling wins over a later sibling itself.
    if (View f = Find_In(n->children, name)) return f;
  }
  return 0;
}

View Scene::Find(std::string_view name) const { return Find_In(roots_, name); }

View Scene::Child(View v, std::string_view name) const {
  const Node* n = Get(v);
  return n ? Find_In(n->children, name) : 0;
}

View Scene::Path(View v, std::string_view path) const {
  View cur = v;
  while (!path.empty() && cur) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    const Node* n = Get(cur);
    View next = 0;
    for (View c : n->children)
      if (const Node* cn = Get(c); cn && cn->name == part) {
        next = c;
        break;
      }
    cur = next;
    // Each turn uses up one name and goes down one level, so "a/b" looks for a, then for b among
    // its direct children. A name not found sets cur to 0, which ends the loop and is returned.
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return cur;
}

bool Scene::Active_In_Hierarchy(View v) const {
  const Node* n = Get(v);
  if (!n) return false;
  for (; n; n = Get(n->parent))
    if (!n->active) return false;
  return true;
}

View Scene::Screen_Canvas_Of(View v) const {
  for (const Node* n = Get(v); n; n = Get(n->parent))
    if (n->Is_Screen_Canvas()) return n->id;
  return 0;
}

Affine Scene::World_Matrix(View v) const {
  const Node* n = Get(v);
  if (!n) return {};
  // A screen canvas is the origin of its own space: what sits above it in
  // the world does not move it.
  if (n->Is_Screen_Canvas()) return {};
  const Node* p = Get(n->parent);
  bool on_canvas = p && p->Is_Screen_Canvas();
  // Only a direct child of a screen canvas gets the canvas rectangle. Deeper down the size is 0,
  // so the anchor adds no offset.
  Affine local = on_canvas ? n->Local_Matrix(canvas_w_, canvas_h_) : n->Local_Matrix(0, 0);
  return p ? World_Matrix(n->parent) * local : local;
}

float Scene::World_Rotation(View v) const {
  float r = 0;
  for (const Node* n = Get(v); n && !n->Is_Screen_Canvas(); n = Get(n->parent))
    r += n->rotation + n->anim_rotation;
  return r;
}

float Scene::World_Z(View v) const {
  float z = 0;
  for (const Node* n = Get(v); n && !n->Is_Screen_Canvas(); n = Get(n->parent)) z += n->z;
  return z;
}

Vec2 Scene::World_Scale(View v) const {
  Vec2 s{1, 1};
  for (const Node* n = Get(v); n && !n->Is_Screen_Canvas(); n = Get(n->parent)) {
    s.x *= n->sx * n->anim_sx;
    s.y *= n->sy * n->anim_sy;
  }
  return s;
}

View Scene::Main_Camera() const {
  if (main_camera_known_) {
    // "No main camera" is a kept answer too, and it stands until main_camera_known_ is cleared.
    if (!main_camera_) return 0;
    const Node* kept = Get(main_camera_);
    if (kept && kept->camera && kept->camera->main) return main_camera_;
  }
  main_camera_known_ = true;
  main_camera_ = 0;
  // Search in hierarchy order so the answer does not depend on hashing.
  std::vector<View> stack(roots_.rbegin(), roots_.rend());
  while (!stack.empty()) {
    View id = stack.back();
    stack.pop_back();
    const Node* n = Get(id);
    if (!n) continue;
    if (n->camera && n->camera->main) return main_camera_ = id;
    // Pushed in reverse so that the first child is popped first.
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push_back(*it);
  }
  return 0;
}

void Scene::Tint_Due(View owner) {
  tints_due_.push_back(owner);
  if (tints_due_.size() < tints_due_prune_at_) return;
  // Keep each animator still waiting once, in its first place.
  size_t keep = 0;
  for (View v : tints_due_) {
    Node* n = Get(v);
    if (!n || !n->animator || !n->animator->tint_due) continue;
    n->animator->tint_due = false;
    tints_due_[keep++] = v;
  }
  tints_due_.resize(keep);
  for (View v : tints_due_) Get(v)->animator->tint_due = true;
  tints_due_prune_at_ = std::max<size_t>(256, keep * 2);
}

// Animators --------------------------------------------------------------

namespace {

void Reset_Layer(Node& n) {
  // Neutral values: 0 for what tracks add to, 1 for what they multiply, with a default Rgba being
  // opaque white.
  n.anim_dx = n.anim_dy = n.anim_rotation = 0;
  n.anim_sx = n.anim_sy = 1;
  n.anim_tint = Rgba{};
}

void Sample(const Anim_Track& track, float t, float out[4]) {
  // Keys must be in rising time order. Outside their range the nearest end key holds, and with no
  // keys `out` stays as the caller filled it.
  const auto& k = track.keys;
  if (k.empty()) return;
  if (t <= k.front().t) {
    std::copy(k.front().v, k.front().v + 4, out);
    return;
  }
  if (t >= k.back().t) {
    std::copy(k.back().v, k.back().v + 4, out);
    return;
  }
  for (size_t i = 1; i < k.size(); ++i) {
    if (t <= k[i].t) {
      float span = k[i].t - k[i - 1].t;
      // Keys at 0 and 2 sampled at 0.5 give f = 0.25. Two inner keys with the same time make a
      // jump: the earlier value holds at that time, the later one just after it.
      float f = span > 0 ? (t - k[i - 1].t) / span : 1;
      for (int j = 0; j < 4; ++j) out[j] = k[i - 1].v[j] + (k[i].v[j] - k[i - 1].v[j]) * f;
      return;
    }
  }
}

// The time after which every track of the state holds its last key; 0 when
// no track changes at all (no keys, one key or all keys alike).
float Still_After(const Anim_State& s) {
  float still = 0;
  for (const auto& track : s.tracks) {
    const auto& k = track.keys;
    bool alike = true;
    for (size_t i = 1; i < k.size() && alike; ++i)
      alike = std::equal(k[i].v, k[i].v + 4, k.front().v);
    if (!alike) still = std::max(still, k.back().t);
  }
  return still;
}

bool Tint_Only(const Anim_State& s) {
  for (const auto& track : s.tracks)
    if (track.property != Anim_Property::Color && track.property != Anim_Property::Alpha)
      return false;
  return true;
}

void Enter_State(Animator& a, const Anim_State* s) {
  a.current = s;
  a.state_tint_only = s && Tint_Only(*s);
  a.still_after = s ? Still_After(*s) : 0;
  a.applied_still = false;
}

// Writes the animator's layer onto its targets. A state at rest writes what
// it wrote last time, so when no other animator has written over a target
// since, the layers already hold it and are left as they are. With
// `may_wait`, a moving colour-only state over targets that hold only its
// own last layer leaves the tint for the next draw: nothing but drawing
// reads it, and its transforms would be written as they stand.
void Apply_State(Scene& scene, View owner, Animator& a, bool may_wait) {
  bool still = !a.current || a.time >= a.still_after;
  if (may_wait && !still && a.applied_tint_only && a.state_tint_only && a.holds_targets) {
    a.applied_still = false;
    if (!a.tint_due) {
      a.tint_due = true;
      scene.Tint_Due(owner);
    }
    return;
  }
  a.tint_due = false;
  if (still && a.applied_still && a.holds_targets) return;
  a.applied_still = still;
  // The targets are looked up once for the reset and the tracks both (an
  // object has a handful; a longer list is looked up again per track).
  constexpr size_t kept_max = 8;
  Node* kept[kept_max];
  const size_t count = a.targets.size();
  const bool tracked_only = a.holds_targets && a.applied_state == a.current && a.current;
  if (tracked_only) {
    // The same state over targets no one has written since: only those its
    // tracks move are reset (each before any track adds to it), the rest
    // hold the reset layer already. A walking crowd's animators touch a
    // third of their targets so.
    for (const auto& track : a.current->tracks) {
      if (track.target < 0 || track.target >= static_cast<int>(count)) continue;
      const size_t at = static_cast<size_t>(track.target);
      Node* n = scene.Get(a.targets[at]);
      if (at < kept_max) kept[at] = n;
      if (n) Reset_Layer(*n);
    }
  } else {
    for (size_t i = 0; i < count; ++i) {
      Node* n = scene.Get(a.targets[i]);
      if (i < kept_max) kept[i] = n;
      if (n) {
        if (n->layer_writer != owner && n->layer_writer) scene.Written_Over(n->layer_writer);
        Reset_Layer(*n);
        n->layer_writer = owner;
      }
    }
  }
  a.holds_targets = true;
  a.applied_state = a.current;
  // Whether the transforms are left as reset, found on the way.
  a.applied_tint_only = true;
  if (!a.current) return;
  for (const auto& track : a.current->tracks) {
    if (track.target < 0 || track.target >= static_cast<int>(count)) continue;
    const size_t at = static_cast<size_t>(track.target);
    Node* n = at < kept_max ? kept[at] : scene.Get(a.targets[at]);
    if (!n) continue;
    float v[4] = {0, 0, 0, 0};
    Sample(track, a.time, v);
    switch (track.property) {
      case Anim_Property::Offset:
        n->anim_dx += v[0], n->anim_dy += v[1];
        a.applied_tint_only = false;
        break;
      case Anim_Property::Rotation:
        n->anim_rotation += v[0];
        a.applied_tint_only = false;
        break;
      case Anim_Property::Scale:
        n->anim_sx *= v[0], n->anim_sy *= v[1];
        a.applied_tint_only = false;
        break;
      case Anim_Property::Color:
        n->anim_tint = n->anim_tint * Rgba{v[0], v[1], v[2], v[3]};
        break;
      case Anim_Property::Alpha:
        n->anim_tint.a *= v[0];
        break;
    }
  }
}

}  // namespace

bool Animator_Play(Scene& scene, Node& n, std::string_view state, float normalized_time) {
  if (!n.animator || !n.animator->table) return false;
  Animator& a = *n.animator;
  const Anim_State* s = a.table->Find(state);
  if (!s) return false;
  if (s == a.current && normalized_time == 0 && !a.ended) return true;
  a.drifting = false;  // its time starts again: nothing to catch up
  Enter_State(a, s);
  a.ended = false;
  float t = std::clamp(normalized_time, 0.0f, 1.0f);
  a.time = t * s->length;
  scene.Track_Animator(n.id);
  Apply_State(scene, n.id, a, false);
  return true;
}

void Animate(Scene& scene, float dt, std::vector<View>& to_destroy) {
  // Only the registered animators, in creation order; nothing in here
  // creates, destroys or registers. A switched-off object (its own flag
  // first, the cheapest test) is passed over.
  // The parts of one object come one after another and share their
  // parent, whose answer is kept (nothing in here switches objects on or off).
  View last_parent = 0;
  bool last_parent_active = true;
  scene.Begin_Step(dt);
  scene.For_Each_Animated([&](Node& node) {
    Node* n = &node;
    if (!n->animator || !n->animator->current) {
      n->listed_animated = false;
      return;
    }
    // Switched off: out of the list until it is switched on again.
    if (!n->active) {
      n->listed_animated = false;
      return;
    }
    if (n->parent != last_parent) {
      last_parent = n->parent;
      last_parent_active = true;
      for (const Node* p = scene.Get(n->parent); p; p = scene.Get(p->parent))
        if (!p->active) {
          last_parent_active = false;
          break;
        }
    }
    if (!last_parent_active) {
      n->listed_animated = false;
      return;
    }
    Animator& a = *n->animator;
    if (!a.ended) {
      a.time += dt * a.speed;
      // A chain of short states may pass more than one end in a long step;
      // the guard keeps a table of zero-length states from spinning.
      for (int guard = 0; guard < 16 && a.current && a.time >= a.current->length; ++guard) {
        const Anim_State* s = a.current;
        if (s->loop) {
          a.time = s->length > 0 ? std::fmod(a.time, s->length) : 0;
          break;
        }
        if (s->on_end != End_Action::None) {
          View victim = s->on_end == End_Action::Destroy ? n->id : n->parent;
          if (victim) to_destroy.push_back(victim);
        }
        const Anim_State* next = s->next.empty() ? nullptr : a.table->Find(s->next);
        if (!next) {
          a.time = s->length;
          a.ended = true;
          break;
        }
        a.time -= s->length;
        Enter_State(a, next);
      }
    }
    Apply_State(scene, n->id, a, true);
    // Nothing more to show: an ended state, or a loop whose keys never
    // change (its time is read by nothing), written and not written over.
    if (a.applied_still && !a.tint_due && a.current &&
        (a.ended || (a.current->loop && a.still_after == 0)) && a.holds_targets)
      scene.Rest_Animator(*n);
    // A moving colour-only loop waiting for the draw, which no step can
    // bring to rest (its keys change up to its end): only its time moves.
    else if (a.tint_due && a.state_tint_only && a.holds_targets && a.applied_tint_only &&
             a.current && a.current->loop && a.current->length > 0 &&
             a.still_after >= a.current->length)
      scene.Drift_Animator(*n);
  });
}

void Apply_Due_Tints(Scene& scene) {
  // The animators listed here hold their targets alone (or another one has
  // written over them since, which then shows, as it would have anyway).
  for (View owner : scene.Tints_Due()) {
    Node* n = scene.Get(owner);
    if (!n || !n->animator || !n->animator->tint_due) continue;
    // A drifting one is brought up to date and back on the list, where
    // the next step has it wait again.
    if (n->animator->drifting) scene.Track_Animator(owner);
    Animator& a = *n->animator;
    a.tint_due = false;
    if (a.holds_targets) Apply_State(scene, owner, a, false);
  }
  scene.Tints_Due().clear();
}

}  // namespace engine
