// The view operations the game logic asks of the screen. The logic never
// touches the engine directly: it creates views from asset paths, shows and
// hides them, tints, sizes, orders and animates them, sets texts and queues
// sounds. Nothing it decides depends on what these return, except the
// darkness overlay's opacity (read back through Color()).
//
// Two implementations: Engine_View (engine/engine_view.h) on top of our
// engine's scene graph, and Recording_View (presentation/recording_view.h)
// for tests, which logs every call.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A handle to a scene object; 0 is "none". Handles are never reused within a
// run, so a stale handle simply refers to nothing.
using View = uint32_t;

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  bool operator==(const Color&) const = default;
};

struct View_Position {
  float x = 0, y = 0, z = 0;
};

class View_Service {
 public:
  virtual ~View_Service() = default;

  // Scene objects -------------------------------------------------------
  // Instantiates the prefab at `asset_path` under `parent` (0: scene root)
  // at world position (x, y, z). Returns 0 if the asset does not exist.
  virtual View Create(std::string_view asset_path, View parent, float x, float y, float z = 0) = 0;
  // As Create, then switched off (Set_Active false). A view that may stay
  // hidden for long, or for good, is made this way: its parts may be made
  // only when it is first used.
  virtual View Create_Hidden(std::string_view asset_path, View parent, float x, float y,
                             float z = 0) {
    View v = Create(asset_path, parent, x, y, z);
    if (v) Set_Active(v, false);
    return v;
  }
  // A new empty object (no asset).
  virtual View Create_Empty(std::string_view name, View parent) = 0;
  // The first active-or-not object with this name in the current scene.
  virtual View Find(std::string_view name) = 0;
  // The first descendant of `v` with this name (depth first).
  virtual View Child(View v, std::string_view name) = 0;
  virtual bool Exists(View v) = 0;
  virtual void Destroy(View v) = 0;
  virtual void Set_Active(View v, bool active) = 0;
  virtual bool Active(View v) = 0;
  virtual void Set_Parent(View v, View parent) = 0;

  // Transforms (world space unless named local) -------------------------
  virtual void Set_Position(View v, float x, float y, float z = 0) = 0;
  virtual View_Position Position(View v) = 0;
  virtual void Set_Local_Position(View v, float x, float y, float z = 0) = 0;
  virtual View_Position Local_Position(View v) = 0;
  virtual void Set_Rotation(View v, float degrees) = 0;  // about z
  virtual float Rotation(View v) = 0;
  virtual void Set_Scale(View v, float sx, float sy, float sz = 1) = 0;
  virtual View_Position Scale(View v) = 0;

  // Sprites -------------------------------------------------------------
  // Colour of the sprite on `v` itself.
  virtual void Set_Color(View v, Color c) = 0;
  virtual Color Get_Color(View v) = 0;
  // Colour of every sprite in the subtree of `v`.
  virtual void Set_Color_All(View v, Color c) = 0;
  virtual void Set_Size(View v, float w, float h) = 0;
  virtual void Set_Sorting_Order(View v, int order) = 0;
  // Sorts the whole piece rooted at `v` (a created asset) on a named layer
  // ("Default", or "GUI" above everything on the map) at `order`, instead
  // of by its parts' lowest order; its parts keep their order among
  // themselves.
  virtual void Set_Sorting_Layer(View v, std::string_view layer, int order) = 0;
  virtual void Set_Sprite_Enabled(View v, bool enabled) = 0;

  // Animators -----------------------------------------------------------
  // Plays a named state on the animator of `v` (normalised start time 0..1).
  virtual void Play(View v, std::string_view state, float normalized_time = 0) = 0;
  // Plays a named state on every animator in the subtree of `v`.
  virtual void Play_All(View v, std::string_view state) = 0;
  virtual std::string Current_State(View v) = 0;
  virtual void Set_Animator_Speed(View v, float speed) = 0;

  // Text ----------------------------------------------------------------
  virtual void Set_Text(View v, std::string_view text) = 0;
  virtual std::string Text(View v) = 0;

  // Sound: one-shot positional playback of clip `clip` at world (x, y).
  virtual void Play_Sound(int clip, float x, float y) = 0;

  // Touch ---------------------------------------------------------------
  // The instance id of the collider on `v` (0 if none), which the windows'
  // and controls' tap tests compare; a view without colliders has none.
  virtual int Collider_Id(View /*v*/) { return 0; }

  // A hint that v's transform is about to be read or written: a pass over
  // thousands of views asks for the next ones a little ahead, so their
  // memory is on its way. Changes nothing.
  virtual void Prefetch(View /*v*/) {}
  // The same hint, further ahead: only where v is found is fetched, so that
  // Prefetch's own look-up finds it near.
  virtual void Prefetch_Lookup(View /*v*/) {}
  // While held, a pass that moves and turns thousands of views under one
  // parent lets the service work out that parent's place in the world once
  // rather than for every view. Between holding and letting go, views are
  // only moved and turned, and read (what else changes a parent lets the
  // frames go). Changes nothing that is read or drawn.
  virtual void Hold_Parent_Frames(bool /*hold*/) {}
};
