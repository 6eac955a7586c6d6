// The View_Service calls, mapped onto scene nodes and their parts.
#include "engine/engine_view.h"

#include <algorithm>
#include <iostream>
#include <vector>

namespace engine {

namespace {
// Carries out the game's view calls on scene nodes. Calls that take a View look it up in the scene
// again, and a view that is gone is ignored or answered with an empty value. Nodes store positions
// and rotations relative to their parent, while Position and Rotation speak in world or canvas
// terms; Parent_Frame, Parent_Rotation and Parent_Z bridge the two, forwards for reading and
// inverted for writing. Prefabs come from the library, and sounds and messages leave through the
// sinks given to the constructor.
Rgba To_Rgba(Color c) { return {c.r, c.g, c.b, c.a}; }
Color To_Color(Rgba c) { return {c.r, c.g, c.b, c.a}; }

// The parent's matrix as the child sees it: for a direct child of a screen
// canvas that is anchored, the anchor point is part of it.
Affine Parent_Frame(const Scene& scene, const Node& n) {
  const Node* p = scene.Get(n.parent);
  if (!p) return {};
  // The anchor offset is multiplied on the right, so it is in the canvas's own units. On a canvas
  // 1000 wide, anchor_x 0.5 adds nothing and 1 adds 500, the right edge.
  Affine m = scene.World_Matrix(n.parent);
  if (n.anchored && p->Is_Screen_Canvas())
    m = m * Affine{1,
                   0,
                   0,
                   1,
                   (n.anchor_x - 0.5f) * scene.Canvas_W(),
                   (n.anchor_y - 0.5f) * scene.Canvas_H()};
  return m;
}

// The parent's world rotation, z and scale, as seen by n; a node directly
// under a screen canvas starts from the canvas's own space.
float Parent_Rotation(const Scene& scene, const Node& n) {
  // A root node has no parent to add to, so its local angle is already the world one.
  return n.parent ? scene.World_Rotation(n.parent) : 0;
}
float Parent_Z(const Scene& scene, const Node& n) { return n.parent ? scene.World_Z(n.parent) : 0; }
}  // namespace

Engine_View::Engine_View(Scene& scene, Prefab_Library& library, Sound_Sink sound, Log_Sink log)
    : scene_(scene), library_(library), sound_(std::move(sound)), log_(std::move(log)) {
  // log_ can be called without a check from here on; sound_ may stay empty and is tested in
  // Play_Sound.
  if (!log_) log_ = [](std::string_view line) { std::cerr << line << '\n'; };
}

View Engine_View::Create(std::string_view asset_path, View parent, float x, float y, float z) {
  const Prefab* p = library_.Prefab_At(asset_path);
  if (!p) {
    if (reported_missing_.insert(std::string(asset_path)).second)
      log_("engine: no prefab \"" + std::string(asset_path) + "\"");
    return 0;
  }
  View v = library_.Instantiate(scene_, *p, Whole(parent) ? parent : 0);
  if (!v) return 0;
  Set_Position(v, x, y, z);
  return v;
}

View Engine_View::Create_Hidden(std::string_view asset_path, View parent, float x, float y,
                                float z) {
  const Prefab* p = library_.Prefab_At(asset_path);
  const Prefab_Library::Deferral* d = p ? library_.Deferral_Of(*p) : nullptr;
  auto kind = p ? kind_of_prefab_.find(p) : kind_of_prefab_.end();
  if (d && kind == kind_of_prefab_.end() && put_off_kinds_.size() < 0xffff) {
    kind = kind_of_prefab_.emplace(p, static_cast<uint16_t>(put_off_kinds_.size())).first;
    put_off_kinds_.push_back({p, d});
  }
  if (!d || kind == kind_of_prefab_.end())
    return View_Service::Create_Hidden(asset_path, parent, x, y, z);
  const View v = library_.Instantiate_Root(scene_, *p, Whole(parent) ? parent : 0);
  Set_Position(v, x, y, z);
  if (free_slots_.empty() && put_off_.size() >= put_off_prune_at_) {
    // Roots destroyed with their parents, by the scene, give their slots
    // back here.
    for (uint32_t slot = 0; slot < put_off_.size(); ++slot) {
      Put_Off& off = put_off_[slot];
      if (!off.root) continue;
      const Node* m = scene_.Get(off.root);
      if (m && m->put_off == slot + 1) continue;
      off.root = 0;
      free_slots_.push_back(slot);
      --slots_held_;
    }
    put_off_prune_at_ = std::max<size_t>(1024, slots_held_ * 2);
  }
  uint32_t slot;
  if (free_slots_.empty()) {
    slot = static_cast<uint32_t>(put_off_.size());
    put_off_.emplace_back();
  } else {
    slot = free_slots_.back();
    free_slots_.pop_back();
  }
  ++slots_held_;
  Node& n = *scene_.Get(v);
  n.active = false;
  n.put_off = slot + 1;
  Put_Off& off = put_off_[slot];
  off = Put_Off{v, kind->second, -1, 0};
  if (d->table) {
    // The state the animator starts in when built (see Prefab_Library).
    const Anim_Table& t = *d->table;
    if (const Anim_State* first = t.Find(t.default_state.empty() && !t.states.empty()
                                             ? std::string_view(t.states.front().name)
                                             : std::string_view(t.default_state)))
      off.state = static_cast<int16_t>(first - t.states.data());
  }
  return v;
}

const Anim_State* Engine_View::State_Of(const Put_Off& off) const {
  return off.state < 0 ? nullptr : &Kind_Of(off).deferral->table->states[off.state];
}

void Engine_View::Free_Slot(Node& n) {
  put_off_[n.put_off - 1].root = 0;
  free_slots_.push_back(n.put_off - 1);
  --slots_held_;
  n.put_off = 0;
}

Node* Engine_View::Whole(View v) {
  Node* n = scene_.Get(v);
  if (n && n->put_off) Make_Whole(*n);
  return n;
}

void Engine_View::Make_Whole(Node& n) {
  // Its parts and animator come into the scene: no frame held stands.
  held_.valid = false;
  const Put_Off off = put_off_[n.put_off - 1];
  Free_Slot(n);
  const Put_Off_Kind& kind = Kind_Of(off);
  library_.Complete_Root(scene_, *kind.prefab, n.id);
  // The state last asked for, as it would have been asked of the built
  // view (asking for the state it stands in at time 0 changes nothing).
  if (const Anim_State* state = State_Of(off)) {
    if (kind.deferral->table_on_root)
      Animator_Play(scene_, n, state->name, off.normalized_time);
    else
      Play_All(n.id, state->name);
  }
}

bool Engine_View::Note_Play(Node& n, std::string_view state, float normalized_time,
                            bool whole_branch) {
  Put_Off& off = *Off_Of(n);
  const Prefab_Library::Deferral& d = *Kind_Of(off).deferral;
  if (d.animators == 0) return true;
  if (d.animators > 1) return false;
  // Play reaches the root's own animator alone.
  if (!whole_branch && !d.table_on_root) return true;
  const Anim_State* s = d.table->Find(state);
  // What Animator_Play does with it: an unknown state is ignored, and the
  // playing one asked for at time 0 keeps running (it cannot have ended:
  // a switched-off animator does not step).
  if (!s || (s == State_Of(off) && normalized_time == 0)) return true;
  off.state = static_cast<int16_t>(s - d.table->states.data());
  off.normalized_time = normalized_time;
  return true;
}

View Engine_View::Create_Empty(std::string_view name, View parent) {
  return scene_.New_Node(std::string(name), Whole(parent) ? parent : 0);
}

View Engine_View::Find(std::string_view name) {
  // An object put off may hold one of this name, and the search in the
  // whole scene would have found it: such views are made whole first.
  // The prefabs are asked first: seldom does any of them hold the name.
  std::vector<bool> kinds_named;
  for (size_t k = 0; slots_held_ > 0 && k < put_off_kinds_.size(); ++k) {
    const auto& names = put_off_kinds_[k].deferral->names;
    if (!std::binary_search(names.begin(), names.end(), name)) continue;
    kinds_named.resize(put_off_kinds_.size());
    kinds_named[k] = true;
  }
  if (!kinds_named.empty()) {
    std::vector<View> named;
    for (const Put_Off& off : put_off_)
      if (off.root && kinds_named[off.kind]) named.push_back(off.root);
    std::sort(named.begin(), named.end());
    for (View id : named)
      if (Node* n = scene_.Get(id); n && n->put_off && put_off_[n->put_off - 1].root == id)
        Make_Whole(*n);
  }
  return scene_.Find(name);
}

View Engine_View::Child(View v, std::string_view name) {
  Node* n = scene_.Get(v);
  if (!n) return 0;
  if (const Put_Off* off = Off_Of(*n)) {
    const auto& names = Kind_Of(*off).deferral->names;
    if (!std::binary_search(names.begin(), names.end(), name)) return 0;
    Make_Whole(*n);
  }
  return scene_.Child(v, name);
}

bool Engine_View::Exists(View v) { return scene_.Get(v) != nullptr; }
void Engine_View::Destroy(View v) {
  held_.valid = false;
  if (Node* n = scene_.Get(v); n && n->put_off) Free_Slot(*n);
  scene_.Destroy(v);
}

void Engine_View::Set_Active(View v, bool active) {
  held_.valid = false;
  Node* n = active ? Whole(v) : scene_.Get(v);
  if (!n) return;
  const bool was = n->active;
  // A drifting animator below stops where the steps so far have taken it.
  if (!active && was) scene_.Catch_Up_Branch(v);
  n->active = active;
  // The animators of a switched-off branch left the step's list.
  if (active && !was) scene_.Retrack_Animators(v);
}
bool Engine_View::Active(View v) {
  Node* n = scene_.Get(v);
  return n && n->active;
}

void Engine_View::Set_Parent(View v, View parent) {
  held_.valid = false;
  Node* n = Whole(v);
  if (!n || (parent && !Whole(parent))) return;
  bool same_space = scene_.Screen_Canvas_Of(n->parent) == scene_.Screen_Canvas_Of(parent);
  View_Position pos = Position(v);
  float rot = Rotation(v);
  scene_.Attach(v, parent);
  if (n->parent != parent) return;  // refused (would loop)
  n->anchored = false;
  // The object stays where it was on screen when both places share a space.
  if (same_space) {
    Set_Position(v, pos.x, pos.y, pos.z);
    Set_Rotation(v, rot);
  }
}

const Engine_View::Parent_Values* Engine_View::Held_Parent_Of(const Node& n) {
  if (!held_.hold || !n.parent) return nullptr;
  if (held_.valid && held_.parent == n.parent) return &held_.values;
  const Node* p = scene_.Get(n.parent);
  if (!p || p->Is_Screen_Canvas()) return nullptr;
  // The same sums as the reads below make, kept.
  held_.parent = n.parent;
  held_.values.frame = scene_.World_Matrix(n.parent);
  held_.values.inverse = held_.values.frame.Inverse();
  held_.values.rotation = scene_.World_Rotation(n.parent);
  held_.values.z = scene_.World_Z(n.parent);
  // Those sums read the parent and the nodes above it up to a screen
  // canvas or the top, the canvas itself included.
  held_.chain.clear();
  for (const Node* a = p; a; a = a->Is_Screen_Canvas() ? nullptr : scene_.Get(a->parent))
    held_.chain.push_back(a->id);
  held_.valid = true;
  return &held_.values;
}

void Engine_View::Let_Go_If_Held(View v) {
  if (!held_.valid) return;
  for (View c : held_.chain)
    if (c == v) {
      held_.valid = false;
      return;
    }
}

void Engine_View::Set_Position(View v, float x, float y, float z) {
  Node* n = scene_.Get(v);
  if (!n) return;
  if (n->Is_Screen_Canvas()) return;  // a screen canvas covers the screen
  Let_Go_If_Held(v);
  if (const Parent_Values* held = Held_Parent_Of(*n)) {
    Vec2 local = held->inverse.Apply({x, y});
    n->x = local.x;
    n->y = local.y;
    n->z = z - held->z;
    return;
  }
  Vec2 local = Parent_Frame(scene_, *n).Inverse().Apply({x, y});
  n->x = local.x;
  n->y = local.y;
  n->z = z - Parent_Z(scene_, *n);
}

View_Position Engine_View::Position(View v) {
  Node* n = scene_.Get(v);
  if (!n) return {};
  if (const Parent_Values* held = Held_Parent_Of(*n)) {
    Vec2 p = held->frame.Apply({n->x, n->y});
    return {p.x, p.y, held->z + n->z};
  }
  Vec2 p = Parent_Frame(scene_, *n).Apply({n->x, n->y});
  return {p.x, p.y, Parent_Z(scene_, *n) + n->z};
}

void Engine_View::Prefetch(View v) {
  if (const Node* n = scene_.Get(v)) {
    // The parent and the local transform; the parts' pointers after them.
    __builtin_prefetch(&n->parent);
    __builtin_prefetch(&n->x);
    __builtin_prefetch(&n->canvas);
  }
}

void Engine_View::Set_Local_Position(View v, float x, float y, float z) {
  held_.valid = false;
  if (Node* n = scene_.Get(v)) n->x = x, n->y = y, n->z = z;
}
View_Position Engine_View::Local_Position(View v) {
  Node* n = scene_.Get(v);
  return n ? View_Position{n->x, n->y, n->z} : View_Position{};
}

void Engine_View::Set_Rotation(View v, float degrees) {
  Node* n = scene_.Get(v);
  if (!n) return;
  Let_Go_If_Held(v);
  const Parent_Values* held = Held_Parent_Of(*n);
  n->rotation = degrees - (held ? held->rotation : Parent_Rotation(scene_, *n));
}
float Engine_View::Rotation(View v) {
  Node* n = scene_.Get(v);
  if (!n) return 0;
  const Parent_Values* held = Held_Parent_Of(*n);
  return (held ? held->rotation : Parent_Rotation(scene_, *n)) + n->rotation;
}

void Engine_View::Set_Scale(View v, float sx, float sy, float sz) {
  held_.valid = false;
  if (Node* n = scene_.Get(v)) n->sx = sx, n->sy = sy, n->sz = sz;
}
View_Position Engine_View::Scale(View v) {
  Node* n = scene_.Get(v);
  return n ? View_Position{n->sx, n->sy, n->sz} : View_Position{};
}

void Engine_View::Set_Color(View v, Color c) {
  Node* n = Whole(v);
  if (!n) return;
  if (n->sprite)
    n->sprite->color = To_Rgba(c);
  else if (n->text)
    n->text->color = To_Rgba(c);
}

Color Engine_View::Get_Color(View v) {
  Node* n = Whole(v);
  if (!n) return Color{0, 0, 0, 0};
  if (n->sprite) return To_Color(n->sprite->color);
  if (n->text) return To_Color(n->text->color);
  return Color{};
}

void Engine_View::Set_Color_All(View v, Color c) {
  if (!Whole(v)) return;
  std::vector<View> stack{v};
  while (!stack.empty()) {
    Node* n = scene_.Get(stack.back());
    stack.pop_back();
    if (!n) continue;
    if (n->sprite) n->sprite->color = To_Rgba(c);
    for (View ch : n->children) stack.push_back(ch);
  }
}

void Engine_View::Set_Size(View v, float w, float h) {
  Node* n = Whole(v);
  if (!n) return;
  if (n->sprite) {
    if (n->sprite->w != w || n->sprite->h != h) n->sprite->cache_valid = false;
    n->sprite->w = w;
    n->sprite->h = h;
  } else if (n->text) {
    n->text->box_w = w;
    n->text->box_h = h;
  }
}

void Engine_View::Set_Sorting_Order(View v, int order) {
  Node* n = Whole(v);
  if (!n) return;
  if (n->sprite)
    n->sprite->order = order;
  else if (n->text)
    n->text->order = order;
}

void Engine_View::Set_Sorting_Layer(View v, std::string_view layer, int order) {
  Node* n = Whole(v);
  if (!n) return;
  n->piece_sorted = true;
  n->piece_layer = Sorting_Layer_Number(layer);
  n->piece_order = order;
}

void Engine_View::Set_Sprite_Enabled(View v, bool enabled) {
  Node* n = Whole(v);
  if (!n) return;
  if (n->sprite)
    n->sprite->enabled = enabled;
  else if (n->text)
    n->text->enabled = enabled;
}

void Engine_View::Play(View v, std::string_view state, float normalized_time) {
  held_.valid = false;
  Node* n = scene_.Get(v);
  if (!n || (n->put_off && Note_Play(*n, state, normalized_time, false))) return;
  if (n->put_off) Make_Whole(*n);
  Animator_Play(scene_, *n, state, normalized_time);
}

void Engine_View::Play_All(View v, std::string_view state) {
  held_.valid = false;
  Node* root = scene_.Get(v);
  if (!root || (root->put_off && Note_Play(*root, state, 0, true))) return;
  if (root->put_off) Make_Whole(*root);
  std::vector<View> stack{v};
  while (!stack.empty()) {
    Node* n = scene_.Get(stack.back());
    stack.pop_back();
    if (!n) continue;
    if (n->animator) Animator_Play(scene_, *n, state, 0);
    for (View ch : n->children) stack.push_back(ch);
  }
}

std::string Engine_View::Current_State(View v) {
  Node* n = scene_.Get(v);
  if (const Put_Off* off = n ? Off_Of(*n) : nullptr) {
    const Prefab_Library::Deferral& d = *Kind_Of(*off).deferral;
    if (d.animators <= 1) {
      const Anim_State* state = State_Of(*off);
      return state && d.table_on_root ? state->name : std::string();
    }
    Make_Whole(*n);
  }
  if (!n || !n->animator || !n->animator->current) return {};
  return n->animator->current->name;
}

void Engine_View::Set_Animator_Speed(View v, float speed) {
  Node* n = Whole(v);
  if (n && n->animator) {
    scene_.Catch_Up(*n);  // the steps so far went at the old speed
    n->animator->speed = speed;
  }
}

engine::Text* Engine_View::Label_Of(View v) {
  Node* n = Whole(v);
  if (!n) return nullptr;
  if (n->text) return n->text.get();
  // A button or a panel: its first text, depth first.
  std::vector<View> stack(n->children.rbegin(), n->children.rend());
  while (!stack.empty()) {
    Node* c = scene_.Get(stack.back());
    stack.pop_back();
    if (!c) continue;
    if (c->text) return c->text.get();
    stack.insert(stack.end(), c->children.rbegin(), c->children.rend());
  }
  return nullptr;
}

void Engine_View::Set_Text(View v, std::string_view text) {
  if (engine::Text* t = Label_Of(v)) t->text = std::string(text);
}

std::string Engine_View::Text(View v) {
  engine::Text* t = Label_Of(v);
  return t ? t->text : std::string();
}

void Engine_View::Play_Sound(int clip, float x, float y) {
  if (sound_) sound_(clip, x, y);
}

int Engine_View::Collider_Id(View v) {
  Node* n = scene_.Get(v);  // a view put off holds no collider
  return n && n->collider ? n->collider->instance_id : 0;
}

void Engine_View::Bind_Canvas_To_Camera(View v) {
  Node* n = Whole(v);
  if (n && n->canvas) n->canvas->camera = scene_.Main_Camera();
}

std::string Engine_View::Asset(View v) {
  Node* n = scene_.Get(v);
  return n ? std::string(n->Asset()) : std::string();
}

std::string Engine_View::Name(View v) {
  Node* n = scene_.Get(v);
  return n ? n->name : std::string();
}

}  // namespace engine
