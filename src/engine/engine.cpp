// The engine's loop, backends, scene loading and control interface.
#include "engine/engine.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <string>

#include "engine/audio.h"
#include "engine/render.h"
#include "engine/text_image_libs.h"

namespace engine {

// Drives a scene through time: it loads scenes, runs fixed steps, animates, draws and paces
// frames, on a window or on an off-screen surface. The game steers it through Control_Impl, whose
// setters only write engine fields that later frames read. A scene load is likewise just noted,
// and Apply_Pending_Scene carries it out at the start of the next frame. Nodes due to go are
// gathered in doomed_ and destroyed once the walk that found them is over, so that the walk never
// loses a node under its feet.
class Engine::Control_Impl : public Engine_Control {
 public:
  explicit Control_Impl(Engine& e) : e_(e) {}
  // If called twice before the next frame, the last name wins.
  void Load_Scene(const std::string& name) override {
    e_.pending_scene_ = name;
    e_.scene_pending_ = true;
  }
  std::string Current_Scene() const override { return e_.current_scene_; }
  // Zero pauses the fixed steps; a negative scale would run time backwards, so it becomes zero.
  void Set_Time_Scale(float scale) override { e_.time_scale_ = std::max(0.0f, scale); }
  float Time_Scale() const override { return e_.time_scale_; }
  float Fixed_Delta_Time() const override { return e_.config_.fixed_dt; }
  void Set_Target_Frame_Rate(int fps) override { e_.target_fps_ = fps; }
  int Screen_Width() const override { return e_.width_; }
  int Screen_Height() const override { return e_.height_; }
  float Canvas_Scale() const override { return e_.Canvas_Scale(); }
  void Screen_To_Canvas(float sx, float sy, float& cx, float& cy) const override {
    float s = e_.Canvas_Scale();
    if (s <= 0) s = 1;
    // Canvas origin is the screen centre with y up: on a 1280x720 screen at scale 1, pixel (0, 0)
    // maps to (-640, 360).
    cx = (sx - static_cast<float>(e_.Screen_Width()) / 2) / s;
    cy = (static_cast<float>(e_.Screen_Height()) / 2 - sy) / s;
  }
  void Screen_To_World(float sx, float sy, float& wx, float& wy) const override {
    e_.Screen_To_World(sx, sy, wx, wy);
  }
  std::string Application_Version() const override { return e_.config_.version; }

 private:
  Engine& e_;
};

namespace {
int ttf_users = 0;

// Whether a renderer that calls itself accelerated in fact rasterises on
// the processor: SDL's own software renderer, or a GL driver without a
// card behind it (Mesa's llvmpipe and softpipe, the older swrast), as under
// a virtual X server or in a plain virtual machine.
bool Rasterises_On_The_Processor(SDL_Renderer* r) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(r, &info) != 0 || (info.flags & SDL_RENDERER_SOFTWARE)) return true;
  std::string name = info.name ? info.name : "";
  if (name.rfind("opengl", 0) != 0) return false;
  // The renderer made its GL context current on this thread.
  using Get_String = const unsigned char* (*)(unsigned);
  auto get = reinterpret_cast<Get_String>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned GL_RENDERER_NAME = 0x1F01;
  const unsigned char* text = get ? get(GL_RENDERER_NAME) : nullptr;
  std::string gl = text ? reinterpret_cast<const char*>(text) : "";
  for (const char* soft : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR"})
    if (gl.find(soft) != std::string::npos) return true;
  return false;
}

// The frame surface's pixels come zeroed from the system and stay
// untouched until a frame is drawn into them, so a run that takes no
// screenshot never holds them (SDL's own surfaces clear theirs when made).
SDL_Surface* New_Frame_Surface(int w, int h) {
  const size_t pitch = static_cast<size_t>(w) * 4;
  void* pixels = std::calloc(static_cast<size_t>(h), pitch);
  if (!pixels) return nullptr;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(pixels, w, h, 32, static_cast<int>(pitch),
                                                      SDL_PIXELFORMAT_RGBA32);
  if (!s) std::free(pixels);
  return s;
}

void Free_Frame_Surface(SDL_Surface* s) {
  if (!s) return;
  void* pixels = s->pixels;
  SDL_FreeSurface(s);  // a surface over given pixels leaves them to their owner
  std::free(pixels);
}

double Seconds_Since(uint64_t counter) {
  return static_cast<double>(SDL_GetPerformanceCounter() - counter) /
         static_cast<double>(SDL_GetPerformanceFrequency());
}
}  // namespace

Engine::Engine(Config config)
    : config_(std::move(config)),
      library_(config_.assets_dir.empty() ? Default_Assets_Dir() : config_.assets_dir),
      width_(std::max(1, config_.width)),
      height_(std::max(1, config_.height)) {
  if (config_.fixed_dt <= 0) config_.fixed_dt = 0.02f;  // a zero step would never advance
  view_ = std::make_unique<Engine_View>(
      scene_, library_, [this](int clip, float x, float y) { Play_Sound(clip, x, y); });
  control_ = std::make_unique<Control_Impl>(*this);
  // The font library starts with the first text drawn (Fonts()).
  ++ttf_users;

  if (!config_.headless) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER) != 0) {
      std::cerr << "engine: SDL video: " << SDL_GetError() << '\n';
      ok_ = false;
      return;
    }
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    window_ = SDL_CreateWindow(config_.title.c_str(), SDL_WINDOWPOS_CENTERED,
                               SDL_WINDOWPOS_CENTERED, width_, height_, SDL_WINDOW_RESIZABLE);
    if (!window_) {
      std::cerr << "engine: no window: " << SDL_GetError() << '\n';
      ok_ = false;
      return;
    }
    // On a graphics card the renderer draws the frame itself. Without one
    // the frame is drawn whole in memory, and the window's own framebuffer
    // (shared memory with the X server, a bitmap on Windows) shows it with
    // one copy. SDL would otherwise draw the framebuffer as a texture,
    // which without a graphics card is a full-screen pass of a software
    // rasteriser, dearer than the rest of the frame; the environment may
    // still ask for that. With no framebuffer of its own (no such thing on
    // some platforms) a renderer on the window gets the frame streamed to
    // it as a texture.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    if (config_.screen != "software") {
      gpu_renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
      if (gpu_renderer_ && config_.screen != "gpu" && Rasterises_On_The_Processor(gpu_renderer_)) {
        SDL_DestroyRenderer(gpu_renderer_);
        gpu_renderer_ = nullptr;
      }
    }
    if (!gpu_renderer_ && !SDL_GetWindowSurface(window_)) {
      present_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
      if (!present_) present_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
      if (!present_) {
        std::cerr << "engine: no renderer: " << SDL_GetError() << '\n';
        ok_ = false;
        return;
      }
    }
    Shown_Size(width_, height_);
    audio_ = std::make_unique<Audio>();
  }
  Make_Screen();
  if (!renderer_) std::cerr << "engine: no renderer to draw with: " << SDL_GetError() << '\n';
  if (present_ && !frame_texture_) {
    std::cerr << "engine: no frame texture: " << SDL_GetError() << '\n';
    ok_ = false;
    return;
  }
  last_counter_ = SDL_GetPerformanceCounter();
  headless_frame_start_ = last_counter_;
  stats_ = Frame_Stats(std::max(1, static_cast<int>(0.1f / config_.fixed_dt + 0.5f)));
}

Engine::~Engine() {
  Drop_Screen();
  if (present_) SDL_DestroyRenderer(present_);
  if (gpu_renderer_) SDL_DestroyRenderer(gpu_renderer_);
  audio_.reset();
  if (window_) SDL_DestroyWindow(window_);
  if (!config_.headless)
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER);
  if (--ttf_users == 0) Fonts_Quit();
}

Engine_Control& Engine::Control() { return *control_; }

void Engine::Keep_Across_Loads(View v) {
  if (!scene_.Get(v)) return;
  scene_.Attach(v, 0);
  // A view is listed once, however often it is passed in.
  if (std::find(kept_.begin(), kept_.end(), v) == kept_.end()) kept_.push_back(v);
}

void Engine::Apply_Pending_Scene() {
  if (!scene_pending_) return;
  // Cleared before the load, so that a load requested from on_scene_entered stays pending for the
  // next frame.
  scene_pending_ = false;
  std::string name = pending_scene_;
  const Prefab* p = library_.Scene_At(name);
  if (!p) {
    std::cerr << "engine: no scene \"" << name << "\"\n";
    // An unknown name leaves the current scene untouched.
    return;
  }
  // Drop kept views that were destroyed since, so that only live ones reach Clear_Except.
  kept_.erase(std::remove_if(kept_.begin(), kept_.end(), [&](View v) { return !scene_.Get(v); }),
              kept_.end());
  scene_.Clear_Except(kept_);
  if (renderer_) renderer_->Clear_Caches();
  library_.Instantiate_Scene(scene_, *p);
  // Set before the callback, which can then already read the new name.
  current_scene_ = name;
  if (on_scene_entered) on_scene_entered(name);
}

void Engine::Play_Sound(int clip, float x, float y) {
  if (config_.headless || !audio_) {
    sound_log_.push_back({clip, x, y});
    return;
  }
  Screen_Frame f = Frame_For(scene_, width_, height_);
  // ortho is half the view's height, so 5 on a 1280x720 screen gives a half width of about 8.9.
  float half_width = f.ortho * width_ / static_cast<float>(height_);
  audio_->Play(clip, Positional_Gain(x, y, f.cam_x, f.cam_y, half_width));
}

void Engine::Set_Volume(int percent) {
  if (audio_) audio_->Set_Volume(percent);
}

void Engine::Advance(float dt) {
  Animate(scene_, dt, doomed_);
  Destroy_Doomed();
}

// With a timer of 0.05 and steps of 0.02, a node goes on the third step. A negative timer means
// none is set, and such nodes leave the tracked list.
void Engine::Tick_Destroy_Timers(float dt) {
  std::vector<View> gone;
  for (View id : scene_.Timed()) {
    Node* n = scene_.Get(id);
    if (!n || n->destroy_timer < 0) {
      gone.push_back(id);
      continue;
    }
    n->destroy_timer -= dt;
    if (n->destroy_timer <= 0) doomed_.push_back(id);
  }
  // Done after the loop, since untracking would change the list being walked.
  for (View id : gone) scene_.Untrack_Destroy_Timer(id);
  Destroy_Doomed();
}

void Engine::Destroy_Doomed() {
  if (doomed_.empty()) return;
  std::vector<View> doomed;
  // Swapping empties doomed_ first, so anything added while destroying waits for the next round
  // instead of upsetting this loop.
  doomed.swap(doomed_);
  for (View v : doomed) scene_.Destroy(v);
}

void Engine::Render() {
  if (!renderer_) return;
  renderer_->Draw(scene_, Frame_For(scene_, width_, height_));
  if (show_stats_) renderer_->Draw_Overlay(stats_line_.empty() ? "measuring..." : stats_line_);
}

bool Engine::Run_Frame() {
  if (config_.headless) {
    Step_Headless();
    return true;
  }
  if (!ok_) return false;
  uint64_t frame_start = SDL_GetPerformanceCounter();
  Apply_Pending_Scene();
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (e.type == SDL_QUIT) return false;
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
      int w = 0, h = 0;
      Shown_Size(w, h);
      if (w != width_ || h != height_) width_ = w, height_ = h, Make_Screen();
    }
    if (on_event) on_event(e);
  }
  uint64_t now = SDL_GetPerformanceCounter();
  float real_dt = static_cast<float>(now - last_counter_) / SDL_GetPerformanceFrequency();
  last_counter_ = now;
  real_dt = std::clamp(real_dt, 0.0f, 0.25f);
  float dt = real_dt * time_scale_;
  accumulator_ += dt;
  int steps = 0;
  while (accumulator_ >= config_.fixed_dt && steps < 5) {
    uint64_t step_start = Measuring() ? SDL_GetPerformanceCounter() : 0;
    if (on_fixed_step) on_fixed_step(config_.fixed_dt);
    Tick_Destroy_Timers(config_.fixed_dt);
    if (Measuring()) stats_.Add_Step(Seconds_Since(step_start));
    accumulator_ -= config_.fixed_dt;
    ++steps;
  }
  if (steps == 5) accumulator_ = std::min(accumulator_, config_.fixed_dt);
  if (on_frame) on_frame(dt);
  Advance(dt);
  Render();
  Present();
  if (Measuring()) {
    stats_.Add_Frame(Seconds_Since(frame_start));
    Report_Stats();
  }
  if (target_fps_ > 0) {
    double spent = static_cast<double>(SDL_GetPerformanceCounter() - frame_start) /
                   SDL_GetPerformanceFrequency();
    double left = 1.0 / target_fps_ - spent;
    if (left > 0.001) SDL_Delay(static_cast<Uint32>(left * 1000));
  }
  return true;
}

void Engine::Step_Headless() {
  Apply_Pending_Scene();
  if (time_scale_ > 0) {
    uint64_t step_start = Measuring() ? SDL_GetPerformanceCounter() : 0;
    if (on_fixed_step) on_fixed_step(config_.fixed_dt);
    Tick_Destroy_Timers(config_.fixed_dt);
    Advance(config_.fixed_dt * time_scale_);
    if (Measuring()) stats_.Add_Step(Seconds_Since(step_start));
  }
  if (++steps_ % 3 == 0) {
    if (on_frame) on_frame(time_scale_ / 60.0f);
    // Headless, a frame is the three steps it follows and its own callback.
    if (Measuring()) {
      stats_.Add_Frame(Seconds_Since(headless_frame_start_));
      headless_frame_start_ = SDL_GetPerformanceCounter();
      Report_Stats();
    }
  }
}

void Engine::Report_Stats() {
  Frame_Stats_Summary s;
  double now = static_cast<double>(SDL_GetPerformanceCounter()) / SDL_GetPerformanceFrequency();
  if (!stats_.Second_Passed(now, s)) return;
  stats_line_ = Format_Frame_Stats(s);
  if (on_stats) on_stats(s);
}

bool Engine::Screenshot(const std::string& png_path) {
  if (!renderer_) return false;
  Render();
  SDL_Surface* shot =
      SDL_CreateRGBSurfaceWithFormat(0, width_, height_, 32, SDL_PIXELFORMAT_RGBA32);
  if (!shot) return false;
  bool ok = SDL_RenderReadPixels(gpu_renderer_ ? gpu_renderer_ : sdl_renderer_, nullptr,
                                 SDL_PIXELFORMAT_RGBA32, shot->pixels, shot->pitch) == 0 &&
            Images() && Images()->save_png(shot, png_path.c_str()) == 0;
  SDL_FreeSurface(shot);
  return ok;
}

void Engine::Set_Screen_Size(int w, int h) {
  w = std::max(1, w), h = std::max(1, h);
  if (!config_.headless || (w == width_ && h == height_)) return;
  width_ = w, height_ = h;
  Make_Screen();
}

void Engine::Drop_Screen() {
  renderer_.reset();  // textures before their renderer
  if (sdl_renderer_) SDL_DestroyRenderer(sdl_renderer_);
  Free_Frame_Surface(surface_);
  if (frame_texture_) SDL_DestroyTexture(frame_texture_);
  sdl_renderer_ = nullptr, surface_ = nullptr, frame_texture_ = nullptr;
}

void Engine::Make_Screen() {
  Drop_Screen();
  if (gpu_renderer_) {
    renderer_ = std::make_unique<Renderer>(gpu_renderer_, config_.fonts_dir, library_.Assets_Dir());
    return;
  }
  surface_ = New_Frame_Surface(width_, height_);
  if (surface_) sdl_renderer_ = SDL_CreateSoftwareRenderer(surface_);
  if (!sdl_renderer_) return;
  renderer_ = std::make_unique<Renderer>(sdl_renderer_, config_.fonts_dir, library_.Assets_Dir());
  renderer_->Set_Software_Target(surface_);
  // Shown, the frame is copied over whatever the window held, not blended.
  SDL_SetSurfaceBlendMode(surface_, SDL_BLENDMODE_NONE);
  if (!present_) return;
  frame_texture_ = SDL_CreateTexture(present_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING,
                                     width_, height_);
  // Every pixel of the frame is set, so it is copied over, not blended.
  if (frame_texture_) SDL_SetTextureBlendMode(frame_texture_, SDL_BLENDMODE_NONE);
}

void Engine::Shown_Size(int& w, int& h) {
  w = h = 0;
  if (gpu_renderer_ || present_) {
    SDL_GetRendererOutputSize(gpu_renderer_ ? gpu_renderer_ : present_, &w, &h);
  } else if (SDL_Surface* shown = SDL_GetWindowSurface(window_)) {
    w = shown->w, h = shown->h;
  }
  w = std::max(1, w), h = std::max(1, h);
}

void Engine::Present() {
  if (gpu_renderer_) {
    SDL_RenderPresent(gpu_renderer_);
    return;
  }
  if (!surface_) return;
  if (present_) {
    if (!frame_texture_) return;
    SDL_UpdateTexture(frame_texture_, nullptr, surface_->pixels, surface_->pitch);
    SDL_RenderCopy(present_, frame_texture_, nullptr, nullptr);
    SDL_RenderPresent(present_);
    return;
  }
  // A window surface is made again after a change of size: asked each frame.
  SDL_Surface* shown = SDL_GetWindowSurface(window_);
  if (!shown) return;
  SDL_BlitSurface(surface_, nullptr, shown, nullptr);  // into the window's pixel format
  SDL_UpdateWindowSurface(window_);
}

float Engine::Canvas_Scale() const { return Canvas_Scale_For(width_, height_); }

void Engine::Screen_To_World(float sx, float sy, float& wx, float& wy) {
  Vec2 w = Frame_For(scene_, width_, height_).Screen_To_World({sx, sy});
  wx = w.x;
  wy = w.y;
}

View Engine::Pick_Collider(float screen_x, float screen_y) {
  auto hits = Pick_Colliders(screen_x, screen_y);
  // 0 is no view, and the front hit is the top-most.
  return hits.empty() ? 0 : hits.front();
}

std::vector<View> Engine::Pick_Colliders(float screen_x, float screen_y) {
  Screen_Frame f = Frame_For(scene_, width_, height_);
  return Colliders_At(scene_, f, screen_x, screen_y);
}

}  // namespace engine
