// Sound: clips synthesised in code by clip id, and their positional
// playback through SDL2_mixer (pan and volume from the distance to the
// camera). The mixer and the codec libraries under it are opened when the
// sound is, so a run without sound (headless) never loads them.
#pragma once

#include <SDL_mixer.h>

#include <map>
#include <set>
#include <vector>

namespace engine {

constexpr int sound_rate = 44100;

// The mono samples (-1..1, at sound_rate) of clip `id`; empty for an id we
// have no sound for. The same id always gives the same samples.
std::vector<float> Synthesize_Clip(int id);
// Every id Synthesize_Clip knows.
std::vector<int> Known_Clips();

// Left/right gains (0..1) for a sound at (x, y) heard from the camera at
// (cam_x, cam_y), whose view is `half_width` world units to either side.
struct Pan_Volume {
  float left = 0, right = 0;
};
Pan_Volume Positional_Gain(float x, float y, float cam_x, float cam_y, float half_width);

class Audio {
 public:
  // Opens the mixer; Ready() tells whether that worked (no device: silent).
  Audio();
  ~Audio();
  Audio(const Audio&) = delete;
  Audio& operator=(const Audio&) = delete;
  bool Ready() const { return ready_; }
  // True when the clip started on a channel.
  bool Play(int clip, Pan_Volume gain);
  // Every channel's volume, 0..100.
  void Set_Volume(int percent);
  struct Mixer_Calls;  // the mixer's entry points (audio.cpp)

 private:
  const Mixer_Calls* mix_ = nullptr;  // set once the mixer is open
  bool ready_ = false;
  std::map<int, Mix_Chunk*> chunks_;
  std::set<int> missing_;
  Mix_Chunk* Chunk(int clip);
};

}  // namespace engine
