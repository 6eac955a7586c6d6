// The sound queue: the simulation asks for sounds at world points during a
// fixed step; at the end of the step at most four plays are taken, spread
// 25 ms apart, so a volley of identical hits does not blast one clip.
#include "core/game.h"

namespace {
constexpr int plays_per_step = 4;
constexpr float play_spacing = 0.025f;
}  // namespace

void GAME::Add_Sound(int clip, float x, float y) {
  for (Sound_for_Preparation& p : sounds_for_Preparation)
    if (p.sound.clip == clip) {
      ++p.count;
      return;
    }
  Sound_for_Preparation p;
  p.sound = Sound_to_Play{clip, 0, x, y};
  p.count = 1;
  sounds_for_Preparation.push_back(p);
}

void GAME::SOUND() {
  if (!sounds_for_Preparation.empty()) {
    bool repeats = false;
    for (const Sound_for_Preparation& p : sounds_for_Preparation) repeats |= p.count >= 2;
    int taken = 0;
    for (int pass = 0; pass < (repeats ? 2 : 1) && taken < plays_per_step; ++pass)
      for (Sound_for_Preparation& p : sounds_for_Preparation) {
        if (taken >= plays_per_step) break;
        if (p.count <= 0) continue;
        --p.count;
        Sound_to_Play s = p.sound;
        s.timestamp = play_spacing * static_cast<float>(taken);
        sounds_to_Play.push_back(s);
        ++taken;
      }
    sounds_for_Preparation.clear();
  }

  // An entry is dropped only once it has played: dropping every entry whose
  // delay ran out would lose a play that crossed zero in this very step.
  const float step = Fixed_Step_Length();
  View_Service* v = view();
  size_t kept = 0;
  for (size_t i = 0; i < sounds_to_Play.size(); ++i) {
    Sound_to_Play s = sounds_to_Play[i];
    if (s.timestamp <= 0) {
      int clip = s.clip;
      if (clip == slice_1) {
        // The claws have three slices, picked at random.
        int r = services.view_random ? services.view_random->Range(0, 30) : 0;
        clip = r < 10 ? slice_1 : (r < 20 ? slice_2 : slice_3);
      }
      if (v) v->Play_Sound(clip, s.x, s.y);
      continue;
    }
    s.timestamp -= step;
    sounds_to_Play[kept++] = s;
  }
  sounds_to_Play.resize(kept);
}
