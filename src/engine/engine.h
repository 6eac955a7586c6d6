// engine::Engine: the scene, the prefab library, the view service and the
// control interface the game uses, with one of two backends:
//  - windowed: a resizable SDL2 window, SDL2_mixer sound, a 60 fps loop
//    paced with SDL_Delay; each frame is drawn as headless screenshots are
//    and then copied onto the window's surface (or, where there is none,
//    streamed as a texture to a renderer on the window);
//  - headless: no window and no audio; the caller steps it one fixed step
//    at a time, sound requests are recorded, and screenshots are rendered
//    on demand.
// Either way the scene is drawn by a software renderer onto an RGBA32
// surface, where sprites are blended straight on from their pixel runs:
// far fewer passes over the screen than textured copies through a driver
// (which, with no graphics card, rasterises every one in software too).
//
// Screen coordinates (Pick_Collider, Screen_To_World) are window pixels
// with the origin at the top-left, y down, as SDL reports them.
#pragma once

#include <SDL.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/platform.h"
#include "engine/engine_view.h"
#include "engine/frame_stats.h"
#include "engine/prefab.h"
#include "engine/scene.h"
#include "presentation/view.h"

namespace engine {

struct Config {
  bool headless = false;
  int width = 1280, height = 720;  // window size; in headless mode the screen size
  std::string assets_dir;          // empty: Default_Assets_Dir()
  std::string fonts_dir = "/usr/share/fonts/truetype/dejavu";
  std::string title = "BRUMVALE";
  float fixed_dt = 0.02f;
  std::string version = "0.0.2.2";  // Application_Version()
  // How a window's frames are drawn: "gpu" through the graphics card's
  // renderer, "software" on the processor and copied to the window once,
  // "auto" the card unless its driver itself rasterises on the processor.
  std::string screen = "auto";
};

struct Sound_Request {
  int clip;
  float x, y;
};

class Renderer;
class Audio;

class Engine {
 public:
  explicit Engine(Config config);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // False when the windowed backend could not open a window (Run_Frame
  // then returns false at once).
  bool Ok() const { return ok_; }

  Engine_View& Views() { return *view_; }
  Engine_Control& Control();
  Scene& Scene_Graph() { return scene_; }
  Prefab_Library& Prefabs() { return library_; }
  const Config& Settings() const { return config_; }
  // The window (null headless or when none could be opened).
  SDL_Window* Window() const { return window_; }

  std::function<void(float dt)> on_fixed_step;
  std::function<void(float frame_dt)> on_frame;
  std::function<void(const std::string& scene)> on_scene_entered;
  std::function<void(const SDL_Event&)> on_event;
  // Once a second of real time, the frame and tick times of that second
  // (windowed and headless alike); unset: nothing is measured.
  std::function<void(const Frame_Stats_Summary&)> on_stats;
  // The same figures drawn in the top-left corner of every frame (and of
  // screenshots) while on; measured whether or not on_stats is set.
  void Show_Stats(bool on) { show_stats_ = on; }
  bool Showing_Stats() const { return show_stats_; }

  // The object survives scene loads (it is moved to the scene root).
  void Keep_Across_Loads(View v);

  // Windowed: events, the fixed steps due by real time x time scale (at
  // most 5 per frame; a longer stall is dropped), the frame callback,
  // animation, drawing, presenting, pacing. False once the window closed.
  bool Run_Frame();
  // Headless: pending scene load, one fixed step (when the time scale is
  // above 0), animation by the step, and every third step the frame
  // callback at 1/60 s.
  void Step_Headless();
  // A headless run that goes on from a saved game after `steps` steps: its
  // frames fall on the same steps as in the run that saved.
  void Resume_Headless_At(uint64_t steps) { steps_ = steps; }
  // Applies a requested scene load now (Run_Frame and Step_Headless do it
  // first thing).
  void Apply_Pending_Scene();

  // A PNG of the current scene at the screen size.
  bool Screenshot(const std::string& png_path);
  // The top-most active collider under a screen point (screen canvases
  // first), 0 if none; and every one under it, top-most first.
  View Pick_Collider(float screen_x, float screen_y);
  std::vector<View> Pick_Colliders(float screen_x, float screen_y);
  int Collider_Id(View v) { return view_->Collider_Id(v); }

  // Every sound channel's volume, 0..100 (nothing without sound).
  void Set_Volume(int percent);
  // Headless: the sounds asked for so far.
  const std::vector<Sound_Request>& Sound_Log() const { return sound_log_; }
  void Clear_Sound_Log() { sound_log_.clear(); }

  int Screen_Width() const { return width_; }
  int Screen_Height() const { return height_; }
  void Set_Screen_Size(int w, int h);  // headless: the screen size for frames
  float Canvas_Scale() const;
  void Screen_To_World(float sx, float sy, float& wx, float& wy);

 private:
  class Control_Impl;
  friend class Control_Impl;

  Config config_;
  bool ok_ = true;
  Frame_Stats stats_;
  bool show_stats_ = false;
  std::string stats_line_;  // the last second's figures, as shown
  bool Measuring() const { return on_stats || show_stats_; }
  uint64_t headless_frame_start_ = 0;
  void Report_Stats();
  Scene scene_;
  Prefab_Library library_;
  std::unique_ptr<Engine_View> view_;
  std::unique_ptr<Control_Impl> control_;
  SDL_Window* window_ = nullptr;
  // Windowed on a graphics card: the window's renderer, drawn on directly.
  SDL_Renderer* gpu_renderer_ = nullptr;
  SDL_Renderer* sdl_renderer_ = nullptr;  // the software renderer onto surface_
  SDL_Surface* surface_ = nullptr;        // the frame, drawn
  // Windowed without a window surface: a renderer on the window and the
  // texture the frame is streamed into each frame.
  SDL_Renderer* present_ = nullptr;
  SDL_Texture* frame_texture_ = nullptr;
  // The surface, its renderers and the frame texture at the screen size
  // (made again when the window changes size: every cached picture goes).
  void Make_Screen();
  void Drop_Screen();
  void Present();
  // The size of what the window shows, in pixels (at least 1 x 1).
  void Shown_Size(int& w, int& h);
  std::unique_ptr<Renderer> renderer_;
  std::unique_ptr<Audio> audio_;
  std::vector<View> kept_;
  std::string current_scene_, pending_scene_;
  bool scene_pending_ = false;
  float time_scale_ = 1;
  int target_fps_ = 60;
  int width_, height_;
  float accumulator_ = 0;
  uint64_t last_counter_ = 0;
  uint64_t steps_ = 0;
  std::vector<Sound_Request> sound_log_;
  std::vector<View> doomed_;

  void Play_Sound(int clip, float x, float y);
  void Advance(float dt);  // animators
  void Tick_Destroy_Timers(float dt);
  void Destroy_Doomed();
  void Render();
};

}  // namespace engine
