// Engine_View: the game's View_Service over our scene graph. Handles are the
// scene's node ids (never reused); a destroyed or unknown handle is ignored
// by setters and reads as empty or zero.
//
// Coordinates: objects in the world use world units (y up); objects under a
// screen canvas use canvas units (1920 x 1080 reference pixels scaled to the
// screen, origin at the centre of the screen, y up). Set_Scale and Scale are local, as in
// every engine of this kind; positions and rotations are world unless named
// local.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/prefab.h"
#include "engine/scene.h"
#include "presentation/view.h"

namespace engine {

class Engine_View : public View_Service {
 public:
  using Sound_Sink = std::function<void(int clip, float x, float y)>;
  using Log_Sink = std::function<void(std::string_view line)>;
  // log defaults to standard error.
  Engine_View(Scene& scene, Prefab_Library& library, Sound_Sink sound, Log_Sink log = {});

  View Create(std::string_view asset_path, View parent, float x, float y, float z = 0) override;
  // The root alone is made (switched off); what is below and on it is
  // made, exactly as Create would have made it, when it is switched on or
  // anything but its transform is used. Until then a Play_All or Play is
  // noted on the root (a switched-off animator's time stands still, so the
  // last state asked for is all there is to know).
  View Create_Hidden(std::string_view asset_path, View parent, float x, float y,
                     float z = 0) override;
  View Create_Empty(std::string_view name, View parent) override;
  View Find(std::string_view name) override;
  View Child(View v, std::string_view name) override;
  bool Exists(View v) override;
  void Destroy(View v) override;
  void Set_Active(View v, bool active) override;
  bool Active(View v) override;
  void Set_Parent(View v, View parent) override;

  void Set_Position(View v, float x, float y, float z = 0) override;
  View_Position Position(View v) override;
  void Set_Local_Position(View v, float x, float y, float z = 0) override;
  View_Position Local_Position(View v) override;
  void Set_Rotation(View v, float degrees) override;
  float Rotation(View v) override;
  void Set_Scale(View v, float sx, float sy, float sz = 1) override;
  View_Position Scale(View v) override;

  void Set_Color(View v, Color c) override;
  Color Get_Color(View v) override;
  void Set_Color_All(View v, Color c) override;
  void Set_Size(View v, float w, float h) override;
  void Set_Sorting_Order(View v, int order) override;
  void Set_Sorting_Layer(View v, std::string_view layer, int order) override;
  void Set_Sprite_Enabled(View v, bool enabled) override;

  void Play(View v, std::string_view state, float normalized_time = 0) override;
  void Play_All(View v, std::string_view state) override;
  std::string Current_State(View v) override;
  void Set_Animator_Speed(View v, float speed) override;

  // On an object without a text of its own (a button), the first text
  // below it, depth first.
  void Set_Text(View v, std::string_view text) override;
  std::string Text(View v) override;

  void Play_Sound(int clip, float x, float y) override;
  int Collider_Id(View v) override;
  void Prefetch(View v) override;
  void Prefetch_Lookup(View v) override { scene_.Prefetch_Slot(v); }
  void Hold_Parent_Frames(bool hold) override {
    held_.hold = hold;
    held_.valid = false;
  }

  // Beyond View_Service -------------------------------------------------
  // Binds the canvas on v to the main camera (a screen canvas draws over
  // the world whether bound or not).
  void Bind_Canvas_To_Camera(View v);
  // The asset an instance root was made from ("" otherwise).
  std::string Asset(View v);
  std::string Name(View v);

 private:
  Scene& scene_;
  Prefab_Library& library_;
  Sound_Sink sound_;
  Log_Sink log_;
  std::set<std::string, std::less<>> reported_missing_;
  // The roots made by Create_Hidden and not yet whole, each in a slot that
  // its node names, with the state their lone animator has been asked to
  // play while put off (kept only where there is one animator; with more, a
  // play makes the view whole). A crowd holds thousands: a slot is small,
  // its prefab and what may be put off of it kept once per prefab.
  struct Put_Off {
    View root = 0;
    uint16_t kind = 0;
    int16_t state = -1;  // in the lone animator's table; -1 none
    float normalized_time = 0;
  };
  struct Put_Off_Kind {
    const Prefab* prefab = nullptr;
    const Prefab_Library::Deferral* deferral = nullptr;
  };
  std::vector<Put_Off> put_off_;
  std::vector<uint32_t> free_slots_;
  size_t slots_held_ = 0, put_off_prune_at_ = 1024;
  std::vector<Put_Off_Kind> put_off_kinds_;
  std::map<const Prefab*, uint16_t> kind_of_prefab_;
  Put_Off* Off_Of(const Node& n) { return n.put_off ? &put_off_[n.put_off - 1] : nullptr; }
  const Put_Off_Kind& Kind_Of(const Put_Off& off) const { return put_off_kinds_[off.kind]; }
  const Anim_State* State_Of(const Put_Off& off) const;
  void Free_Slot(Node& n);
  // v's node, made whole first when put off.
  Node* Whole(View v);
  void Make_Whole(Node& n);
  // Noted on a put-off root; false when it must be made whole instead.
  bool Note_Play(Node& n, std::string_view state, float normalized_time, bool whole_branch);
  engine::Text* Label_Of(View v);
  // What a parent's place in the world is, for the views under it: its
  // matrix and that matrix's inverse, its turn and its height.
  struct Parent_Values {
    Affine frame, inverse;
    float rotation = 0, z = 0;
  };
  // While the frames are held: the last parent's values, and the nodes they
  // were worked out from (the parent and those above it), whose change lets
  // them go.
  struct Held_Parent {
    bool hold = false, valid = false;
    View parent = 0;
    Parent_Values values;
    std::vector<View> chain;
  } held_;
  // The held values for n's parent (worked out now if need be), or null
  // where they do not serve: nothing held, no parent, or a parent that is a
  // screen canvas (whose anchored children see it each their own way).
  const Parent_Values* Held_Parent_Of(const Node& n);
  void Let_Go_If_Held(View v);
};

}  // namespace engine
