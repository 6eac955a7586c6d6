// A View_Service for tests and the server: it keeps a small tree of the
// objects the logic made and logs every call as one line ("Play 7 Attack"),
// so a test can assert what the screen was asked to do without an engine.
// Children of an asset are made on first request, so every child that a
// prefab would have "exists".
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "presentation/view.h"

// Stands in for a scene graph with a map from handle to Node. Setters write plain fields and the
// matching getters read them back; a handle without a node makes a setter do nothing and a getter
// return a zero, empty or default value. Create, Create_Empty and Child get new nodes from Make,
// which links them under their parent, and Destroy unlinks and erases them. Creation, destruction,
// activation, Set_Color_All, plays and sounds add log lines through Record; for positions, sizes,
// texts and the like a test reads the Node.
class Recording_View : public View_Service {
 public:
  struct Node {
    std::string name;
    std::string asset;
    View parent = 0;
    std::vector<View> children;
    bool active = true;
    // Lets Child invent a missing child. Invented children carry it too, so a look-up below them
    // also succeeds.
    bool from_asset = false;
    View_Position position, local_position, scale{1, 1, 1};
    float rotation = 0;
    Color color;
    float w = 0, h = 0;
    int sorting_order = 0;
    std::string sorting_layer;  // a piece's layer, if one was set
    int piece_order = 0;
    bool sprite_enabled = true;
    std::string state;
    float animator_speed = 1;
    std::string text;
  };

  std::vector<std::string> log;
  struct Sound {
    int clip;
    float x, y;
  };
  // Filled by Play_Sound even while keep_log is false.
  std::vector<Sound> sounds;
  // Asset paths that Create refuses (to test a missing asset).
  std::vector<std::string> missing_assets;
  bool keep_log = true;

  // The pointer stays good while other views are made, as std::map does not move its elements; it
  // dies with its own node in Destroy.
  Node* Get(View v) {
    auto it = nodes_.find(v);
    return it == nodes_.end() ? nullptr : &it->second;
  }
  // Matches the start of a line, not whole words: "Play 7" also counts "Play 70 Idle", and "Play"
  // counts Play_All and Play_Sound lines too. End the prefix with a space to pin a handle.
  size_t Count_Calls(const std::string& prefix) const {
    return std::count_if(log.begin(), log.end(),
                         [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  }
  // Views made from `asset` that still exist.
  std::vector<View> Made_From(const std::string& asset) const {
    std::vector<View> out;
    // The map is ordered by handle and handles count upwards, so the oldest view comes first.
    for (const auto& [id, n] : nodes_)
      if (n.asset == asset) out.push_back(id);
    return out;
  }

  View Create(std::string_view asset_path, View parent, float x, float y, float z = 0) override {
    std::string path(asset_path);
    if (std::find(missing_assets.begin(), missing_assets.end(), path) != missing_assets.end()) {
      Record("Create " + path + " missing");
      return 0;
    }
    View v = Make(Last_Segment(path), parent);
    Node& n = nodes_[v];
    n.asset = path;
    n.from_asset = true;
    // The world position is stored as given and local_position stays zero: neither is worked out
    // from the other or from the parent.
    n.position = {x, y, z};
    Record("Create " + path + " " + std::to_string(v));
    return v;
  }
  // Logged as a Create; the view starts switched off.
  View Create_Hidden(std::string_view asset_path, View parent, float x, float y,
                     float z = 0) override {
    View v = Create(asset_path, parent, x, y, z);
    // Writes the flag directly, since Set_Active would add a second log line. After a refused
    // asset v is 0, which has no node, and 0 is returned.
    if (Node* n = Get(v)) n->active = false;
    return v;
  }
  View Create_Empty(std::string_view name, View parent) override {
    View v = Make(std::string(name), parent);
    Record("Create_Empty " + std::string(name) + " " + std::to_string(v));
    return v;
  }
  View Find(std::string_view name) override {
    for (const auto& [id, n] : nodes_)
      if (n.name == name) return id;
    return 0;
  }
  // Searches the whole subtree first, then makes the child directly under v if v came from an
  // asset. Asking twice for "Bar" therefore gives the same handle, and making it logs nothing.
  // Under a Create_Empty view an unknown name gives 0.
  View Child(View v, std::string_view name) override {
    Node* n = Get(v);
    if (!n) return 0;
    if (View found = Find_Below(v, name)) return found;
    if (!n->from_asset) return 0;
    View c = Make(std::string(name), v);
    nodes_[c].from_asset = true;
    return c;
  }
  bool Exists(View v) override { return Get(v) != nullptr; }
  void Destroy(View v) override {
    Node* n = Get(v);
    if (!n) return;
    Record("Destroy " + std::to_string(v));
    // A copy, because each nested Destroy erases its child from n->children while this loop runs.
    // The parent's log line comes before those of its children.
    std::vector<View> kids = n->children;
    for (View c : kids) Destroy(c);
    if (Node* p = Get(nodes_[v].parent)) std::erase(p->children, v);
    nodes_.erase(v);
  }
  void Set_Active(View v, bool active) override {
    if (Node* n = Get(v)) {
      n->active = active;
      Record("Set_Active " + std::to_string(v) + (active ? " 1" : " 0"));
    }
  }
  bool Active(View v) override {
    Node* n = Get(v);
    return n && n->active;
  }
  // Unlinks before linking, so v sits in one child list at a time, and goes to the end of the new
  // one. Stored positions do not change.
  void Set_Parent(View v, View parent) override {
    Node* n = Get(v);
    if (!n) return;
    if (Node* old = Get(n->parent)) std::erase(old->children, v);
    n->parent = parent;
    if (Node* p = Get(parent)) p->children.push_back(v);
  }
  void Set_Position(View v, float x, float y, float z = 0) override {
    if (Node* n = Get(v)) n->position = {x, y, z};
  }
  View_Position Position(View v) override {
    Node* n = Get(v);
    return n ? n->position : View_Position{};
  }
  void Set_Local_Position(View v, float x, float y, float z = 0) override {
    if (Node* n = Get(v)) n->local_position = {x, y, z};
  }
  View_Position Local_Position(View v) override {
    Node* n = Get(v);
    return n ? n->local_position : View_Position{};
  }
  void Set_Rotation(View v, float degrees) override {
    if (Node* n = Get(v)) n->rotation = degrees;
  }
  float Rotation(View v) override {
    Node* n = Get(v);
    return n ? n->rotation : 0;
  }
  void Set_Scale(View v, float sx, float sy, float sz = 1) override {
    if (Node* n = Get(v)) n->scale = {sx, sy, sz};
  }
  View_Position Scale(View v) override {
    Node* n = Get(v);
    return n ? n->scale : View_Position{};
  }
  void Set_Color(View v, Color c) override {
    if (Node* n = Get(v)) n->color = c;
  }
  Color Get_Color(View v) override {
    Node* n = Get(v);
    return n ? n->color : Color{};
  }
  // Recurses through itself, so the log gets one line per view: a view with two childless children
  // gives three.
  void Set_Color_All(View v, Color c) override {
    Node* n = Get(v);
    if (!n) return;
    n->color = c;
    Record("Set_Color_All " + std::to_string(v));
    for (View k : std::vector<View>(n->children)) Set_Color_All(k, c);
  }
  void Set_Size(View v, float w, float h) override {
    if (Node* n = Get(v)) {
      n->w = w;
      n->h = h;
    }
  }
  void Set_Sorting_Order(View v, int order) override {
    if (Node* n = Get(v)) n->sorting_order = order;
  }
  void Set_Sorting_Layer(View v, std::string_view layer, int order) override {
    if (Node* n = Get(v)) n->sorting_layer = std::string(layer), n->piece_order = order;
  }
  void Set_Sprite_Enabled(View v, bool enabled) override {
    if (Node* n = Get(v)) n->sprite_enabled = enabled;
  }
  // The start time is ignored, and an inactive view records its state as well.
  void Play(View v, std::string_view state, float = 0) override {
    if (Node* n = Get(v)) {
      n->state = std::string(state);
      Record("Play " + std::to_string(v) + " " + n->state);
    }
  }
  // The state is stored on v itself; Current_State of its children does not change.
  void Play_All(View v, std::string_view state) override {
    if (Node* n = Get(v)) {
      n->state = std::string(state);
      Record("Play_All " + std::to_string(v) + " " + n->state);
    }
  }
  std::string Current_State(View v) override {
    Node* n = Get(v);
    return n ? n->state : std::string();
  }
  void Set_Animator_Speed(View v, float speed) override {
    if (Node* n = Get(v)) n->animator_speed = speed;
  }
  void Set_Text(View v, std::string_view text) override {
    if (Node* n = Get(v)) n->text = std::string(text);
  }
  std::string Text(View v) override {
    Node* n = Get(v);
    return n ? n->text : std::string();
  }
  void Play_Sound(int clip, float x, float y) override {
    sounds.push_back({clip, x, y});
    Record("Play_Sound " + std::to_string(clip));
  }

 private:
  std::map<View, Node> nodes_;
  // Starts at 1 because 0 means "none". It just counts up, so a destroyed view's handle is not
  // given out again.
  View next_ = 1;

  // "Effects/Hole" gives "Hole"; a path without a slash is its own name.
  static std::string Last_Segment(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
  }
  // An unknown parent is remembered in the node but gets no child link, so Child and Destroy on
  // that handle do not reach the new view.
  View Make(std::string name, View parent) {
    View v = next_++;
    Node& n = nodes_[v];
    n.name = std::move(name);
    n.parent = parent;
    if (Node* p = Get(parent)) p->children.push_back(v);
    return v;
  }
  // Tests a child's name, then that child's subtree, before the next sibling. The name of v itself
  // is not tested.
  View Find_Below(View v, std::string_view name) {
    Node* n = Get(v);
    if (!n) return 0;
    for (View c : n->children) {
      Node* k = Get(c);
      if (k && k->name == name) return c;
      if (View deeper = Find_Below(c, name)) return deeper;
    }
    return 0;
  }
  void Record(std::string line) {
    if (keep_log) log.push_back(std::move(line));
  }
};
