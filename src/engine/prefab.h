// Prefab assets: XML files under assets/prefabs/ (and scenes under
// assets/scenes/), each a tree of named objects with sprites made of vector
// shapes, texts, colliders, animator state tables and references to other
// prefabs. Parsed once per path and kept; instantiated into a Scene.
//
// The format, by example:
//   <prefab>                                  root object, named after the path
//     <sprite w="1" h="1" order="10">         one sprite per object, shapes inside
//       <shape type="circle" r="0.3" fill="#4a6fa5" fill2="#2c4470"
//              outline="#1d2b40" outline_width="0.04" shadow="true"/>
//     </sprite>
//     <node name="Hand_L" x="-0.3" y="0.1"> ... </node>
//     <instance asset="Shared/Shadow" name="Shadow" y="-0.1"/>
//     <animator default="Idle">
//       <state name="Idle" length="1.6" loop="true">
//         <track target="Hand_L" property="offset">
//           <key t="0" v="0 0"/><key t="0.8" v="0 0.03"/><key t="1.6" v="0 0"/>
//         </track>
//       </state>
//     </animator>
//   </prefab>
// A scene file is a <scene> whose children are the scene's root objects.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene.h"

namespace engine {

struct Prefab_Node {
  std::string name;
  bool active = true;
  float x = 0, y = 0, z = 0, rotation = 0, sx = 1, sy = 1, sz = 1;
  bool anchored = false;
  float anchor_x = 0.5f, anchor_y = 0.5f;
  std::optional<Sprite> sprite;
  std::optional<Text> text;
  std::optional<Collider> collider;
  std::shared_ptr<const Anim_Table> animator;
  std::optional<Canvas> canvas;
  std::optional<Camera> camera;
  float destroy_timer = -1;
  std::string instance_asset;  // an <instance>: the prefab to place here
  bool has_tint = false;       // <instance tint="...">: multiplies its sprites
  Rgba tint;
  std::vector<Prefab_Node> children;
};

struct Prefab {
  std::string path;
  bool scene = false;
  Prefab_Node root;                 // for a scene: the unnamed holder of the roots
  std::vector<std::string> errors;  // what the parser did not understand
};

class Prefab_Library {
 public:
  explicit Prefab_Library(std::string assets_dir);
  const std::string& Assets_Dir() const { return assets_dir_; }

  // nullptr when there is no such file or it is not well-formed XML.
  const Prefab* Prefab_At(std::string_view path);
  const Prefab* Scene_At(std::string_view name);

  // Builds the prefab's objects under parent; returns the root (0 on failure).
  View Instantiate(Scene& scene, const Prefab& prefab, View parent);
  // A prefab instance in two halves: its root alone (its transform, switch
  // and asset), and later what is below and on it (parts, children, the
  // animator playing its first state), as Instantiate would have made them
  // at once. Only for a prefab that Deferral_Of allows.
  View Instantiate_Root(Scene& scene, const Prefab& prefab, View parent);
  void Complete_Root(Scene& scene, const Prefab& prefab, View root);
  // Whether a prefab's build may be put off, and the names of the objects
  // below its root (so that a search by name need not build it); nullptr
  // when it may not: it holds colliders, timers, cameras or canvases, or
  // instances or targets that do not resolve.
  struct Deferral {
    bool ok = false;
    std::vector<std::string> names;  // sorted
    // How many animators the instance holds; the table of a lone one, and
    // whether it is the root's own.
    int animators = 0;
    const Anim_Table* table = nullptr;
    bool table_on_root = false;
  };
  const Deferral* Deferral_Of(const Prefab& prefab);
  // Builds a scene file's root objects; returns them.
  std::vector<View> Instantiate_Scene(Scene& scene, const Prefab& prefab);

  // Problems met while instantiating (missing instanced assets, animator
  // targets that name no object, reference cycles).
  const std::vector<std::string>& Instance_Errors() const { return instance_errors_; }

 private:
  std::string assets_dir_;
  std::map<std::string, std::unique_ptr<Prefab>, std::less<>> prefabs_, scenes_;
  std::vector<std::string> instance_errors_;
  std::vector<std::string> instancing_;  // the chain being built, to stop cycles
  const Prefab* Load(std::string_view key, bool scene);
  std::map<const Prefab*, Deferral> deferrals_;
  View Build(Scene& scene, const Prefab_Node& node, View parent, const std::string& where);
  View New_Bare_Node(Scene& scene, const Prefab_Node& pn, View parent);
  void Fill_Node(Scene& scene, const Prefab_Node& pn, View id, const std::string& where);
  bool Node_Deferrable(const Prefab_Node& pn, std::vector<std::string>& chain,
                       std::vector<std::string>& names,
                       std::vector<std::pair<const Anim_Table*, bool>>& tables);
};

// Parses prefab XML text (exposed for tests of the format).
// nullptr when the text is not XML; then `why` (if given) says where it broke.
std::unique_ptr<Prefab> Parse_Prefab(std::string_view text, std::string path, bool scene,
                                     std::string* why = nullptr);

// Every prefab path under assets_dir/prefabs ("Hero", "Alien/Alien_01_1"), sorted.
std::vector<std::string> Load_Prefab_Paths(const std::string& assets_dir);
// Every scene name under assets_dir/scenes, sorted.
std::vector<std::string> Load_Scene_Names(const std::string& assets_dir);
// The animator state names of a prefab and of everything it instances, by
// object path inside the prefab ("" is the root).
std::map<std::string, std::vector<std::string>> Prefab_Animator_States(Prefab_Library& library,
                                                                       std::string_view path);
// Checks one instantiated prefab: every state's next names a state of the
// same table, keys are in time order with the right number of values, and
// every track's target exists. Returns the problems (empty when sound).
// With `scene` set, checks the scene file of that name instead.
std::vector<std::string> Validate_Prefab(Prefab_Library& library, std::string_view path,
                                         bool scene = false);

// The numbers of an attribute ("1 2.5", "1,2,3"), separated by spaces or
// commas, up to the first that does not read.
std::vector<float> Parse_Numbers(std::string_view s);

// The default asset folder of this build.
std::string Default_Assets_Dir();

}  // namespace engine
