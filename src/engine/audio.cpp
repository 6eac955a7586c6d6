// The game's sounds, made from noise, sweeps and envelopes, and played
// through the mixer with pan and distance falloff.
#include "engine/audio.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>

#include "engine/shared_library.h"

namespace engine {

namespace {

// Builds each sound as mono float samples from noise, swept sines and decaying envelopes, then
// turns it into a mixer chunk the first time it is played. Synthesize_Clip picks a recipe by id
// and has Finish level it; Audio::Chunk converts the result to the device's format and caches it.
// Audio::Play starts the chunk and sets left and right gains such as Positional_Gain returns. The
// mixer is reached through a table of function pointers, and playback does nothing unless the
// constructor got through every step.
constexpr float two_pi = 6.2831853f;

// A small deterministic noise source, so a clip sounds the same every run.
struct Noise {
  uint32_t state;
  // Zero is replaced by 1 because the shifts and xors in Next would keep a zero state at zero for
  // good.
  explicit Noise(uint32_t seed) : state(seed ? seed : 1) {}
  float Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    // The low 24 bits, 0 to 0xffffff, are scaled to about 0..2 and shifted to about -1..1.
    return (state & 0xffffff) / float(0x7fffff) - 1.0f;
  }
};

// One-pole low-pass, cutoff in Hz.
struct Low_Pass {
  // Output carried from sample to sample, so each filtered signal needs its own instance.
  float y = 0;
  float Run(float x, float cutoff) {
    // The share of the gap to the input closed per sample; at 3000 Hz it is about 0.35.
    // Recomputing it on each call lets callers sweep the cutoff.
    float a = 1 - std::exp(-two_pi * cutoff / sound_rate);
    y += a * (x - y);
    return y;
  }
};

// A zero-filled sample buffer whose length is the duration times sound_rate, rounded down; T gives
// a sample's time in seconds.
struct Clip {
  std::vector<float> s;
  explicit Clip(float seconds) : s(static_cast<size_t>(seconds * sound_rate)) {}
  size_t size() const { return s.size(); }
  static float T(size_t i) { return static_cast<float>(i) / sound_rate; }
};

// A shot: a bright crack, a noisy body and a falling thump.
std::vector<float> Shot(float seconds, float crack_decay, float body_decay, float body_cut,
                        float thump_from, float thump_to, float thump_decay, float ping_hz,
                        uint32_t seed) {
  Clip c(seconds);
  Noise n(seed);
  Low_Pass body_lp, crack_lp;
  float phase = 0, ping_phase = 0;
  for (size_t i = 0; i < c.size(); ++i) {
    float t = Clip::T(i);
    float w = n.Next();
    // Noise minus its own low-passed copy leaves the part above roughly 3 kHz.
    float crack = (w - crack_lp.Run(w, 3000)) * std::exp(-t / crack_decay);
    float body = body_lp.Run(w, body_cut) * 2.5f * std::exp(-t / body_decay);
    // The thump glides from thump_from to thump_to with a 30 ms time constant: from 170 to 60 Hz,
    // it is near 100 Hz after 30 ms.
    float f = thump_to + (thump_from - thump_to) * std::exp(-t / 0.03f);
    // Phase is summed sample by sample because the frequency changes; computing it as frequency
    // times t would distort the sweep.
    phase += two_pi * f / sound_rate;
    float thump = std::sin(phase) * std::exp(-t / thump_decay);
    ping_phase += two_pi * ping_hz / sound_rate;
    // A ping_hz of 0 turns the ping off.
    float ping = ping_hz > 0 ? std::sin(ping_phase) * 0.18f * std::exp(-t / 0.025f) : 0;
    c.s[i] = 0.55f * crack + 0.6f * body + 0.75f * thump + ping;
  }
  return c.s;
}

// An energy bolt: a buzzing downward sweep over a short burst of noise.
std::vector<float> Zap() {
  Clip c(0.32f);
  Noise n(303);
  Low_Pass lp;
  float phase = 0, sub = 0;
  for (size_t i = 0; i < c.size(); ++i) {
    float t = Clip::T(i);
    float f = 240 + 1300 * std::exp(-t / 0.06f);
    phase += two_pi * f / sound_rate;
    // tanh flattens the peaks of the sine, which adds the harmonics that make it buzz.
    float tone = std::tanh(2.5f * std::sin(phase)) * 0.5f * std::exp(-t / 0.1f);
    float burst = lp.Run(n.Next(), 4000) * 1.2f * std::exp(-t / 0.02f);
    sub += two_pi * (70 + 60 * std::exp(-t / 0.04f)) / sound_rate;
    c.s[i] = tone + burst + 0.6f * std::sin(sub) * std::exp(-t / 0.06f);
  }
  return c.s;
}

// A blade through the air: band-limited noise whose pitch sweeps, swelling
// and fading, with a soft wet tail.
std::vector<float> Slice(float seconds, float from_hz, float to_hz, uint32_t seed) {
  Clip c(seconds);
  Noise n(seed);
  Low_Pass a, b;
  float wet = 0;
  for (size_t i = 0; i < c.size(); ++i) {
    float t = Clip::T(i), u = t / seconds;
    float centre = from_hz + (to_hz - from_hz) * u;
    float w = n.Next();
    // Subtracting a lower low-pass from a higher one leaves a band around the moving centre, so
    // the two filters must see the same noise sample.
    float band = a.Run(w, centre * 1.5f) - b.Run(w, centre * 0.6f);
    // The swell peaks at about 38% of the clip and ends at about 77%; the cap at 1 stops the
    // squared sine from rising a second time.
    float env = std::pow(std::sin(3.14159f * std::min(1.0f, u * 1.3f)), 2.0f);
    wet += two_pi * (180 + 120 * u) / sound_rate;
    float squelch =
        u > 0.45f ? std::sin(wet) * 0.25f * std::exp(-(t - 0.45f * seconds) / 0.04f) : 0;
    c.s[i] = band * 3.0f * env + squelch;
  }
  return c.s;
}

// A wet blast: rumbling noise that darkens, a sub drop, and bubbles popping.
std::vector<float> Acid_Blast() {
  Clip c(0.95f);
  Noise n(150150);
  Low_Pass lp, lp2;
  float sub = 0;
  struct Bubble {
    float at, hz, phase = 0;
  };
  std::vector<Bubble> bubbles;
  // A separate generator with its own seed keeps the bubble draws from shifting the rumble's noise
  // sequence.
  Noise pick(77);
  // Each bubble takes two draws, in order: a start between about 0.08 and 0.68 s, then a pitch
  // between about 320 and 820 Hz.
  for (int k = 0; k < 14; ++k)
    bubbles.push_back(
        {0.08f + 0.6f * (pick.Next() * 0.5f + 0.5f), 320 + 500 * (pick.Next() * 0.5f + 0.5f)});
  for (size_t i = 0; i < c.size(); ++i) {
    float t = Clip::T(i);
    float env = std::min(1.0f, t / 0.006f) * std::exp(-t / 0.26f);
    float cut = 300 + 2200 * std::exp(-t / 0.12f);
    // Two filters in series cut the highs more steeply than one, while the falling cutoff darkens
    // the rumble.
    float rumble = lp2.Run(lp.Run(n.Next(), cut), cut) * 4.0f * env;
    sub += two_pi * (45 + 40 * std::exp(-t / 0.1f)) / sound_rate;
    float s = rumble + 0.7f * std::sin(sub) * std::exp(-t / 0.22f);
    for (auto& bb : bubbles) {
      if (t < bb.at) continue;
      float bt = t - bb.at;
      if (bt > 0.06f) continue;
      // The pitch climbs as the bubble ages, to 1.72 times its start at the 60 ms limit.
      bb.phase += two_pi * bb.hz * (1 + bt * 12) / sound_rate;
      s += std::sin(bb.phase) * 0.22f * std::exp(-bt / 0.018f);
    }
    c.s[i] = s;
  }
  return c.s;
}

// Scales the clip in place to a peak of 0.85, then fades its ends. A silent clip skips the
// scaling, which would divide by zero.
void Finish(std::vector<float>& s) {
  float peak = 0;
  for (float v : s) peak = std::max(peak, std::fabs(v));
  if (peak > 0)
    for (float& v : s) v *= 0.85f / peak;
  // Short fades at both ends so that no clip starts or stops with a click.
  size_t in = std::min<size_t>(s.size(), sound_rate / 1000),
         out = std::min<size_t>(s.size(), sound_rate / 100);
  // At 44100 Hz the fade-in covers 44 samples and the fade-out 441, or the whole clip if it is
  // shorter; the first and last samples become exactly zero.
  for (size_t i = 0; i < in; ++i) s[i] *= float(i) / in;
  for (size_t i = 0; i < out; ++i) s[s.size() - 1 - i] *= float(i) / out;
}

}  // namespace

// Kept by hand: an id added to or removed from the switch in Synthesize_Clip must be changed here
// too.
std::vector<int> Known_Clips() { return {1, 2, 3, 101, 102, 103, 150}; }

std::vector<float> Synthesize_Clip(int id) {
  std::vector<float> s;
  switch (id) {
    case 1:
      s = Shot(0.24f, 0.012f, 0.05f, 1600, 170, 60, 0.05f, 0, 101);
      break;  // pistol
    case 2:
      s = Shot(0.13f, 0.007f, 0.028f, 2600, 210, 90, 0.025f, 2300, 202);
      break;  // machine gun
    case 3:
      s = Zap();
      break;  // turret
    case 101:
      s = Slice(0.22f, 900, 3000, 1011);
      break;
    case 102:
      s = Slice(0.26f, 700, 2300, 1022);
      break;
    case 103:
      s = Slice(0.19f, 1300, 3800, 1033);
      break;
    case 150:
      s = Acid_Blast();
      break;
    default:
      // Returns before Finish; Chunk takes the empty result to mean an unknown id.
      return {};
  }
  Finish(s);
  return s;
}

Pan_Volume Positional_Gain(float x, float y, float cam_x, float cam_y, float half_width) {
  // Keeps the divisions below away from zero.
  half_width = std::max(half_width, 0.01f);
  float dx = x - cam_x, dy = y - cam_y;
  float dist = std::sqrt(dx * dx + dy * dy);
  // Falls linearly to silence at 2.5 half-widths. With half_width 10 and a source 10 to the right,
  // fall is 0.6, volume 0.36, left about 0 and right about 0.51.
  float fall = std::clamp(1 - dist / (half_width * 2.5f), 0.0f, 1.0f);
  float volume = fall * fall;
  float p = std::clamp(dx / half_width, -1.0f, 1.0f);
  // Maps pan -1..1 to 0..90 degrees. Cosine and sine keep the combined power steady across the
  // pan, and the factor of root two gives both sides full gain at the centre.
  float angle = (p + 1) * 0.7853982f;
  return {std::min(1.0f, volume * std::cos(angle) * 1.4142135f),
          std::min(1.0f, volume * std::sin(angle) * 1.4142135f)};
}

// The mixer calls we make, found in the library once it is open.
struct Audio::Mixer_Calls {
  int (*open_audio)(int frequency, Uint16 format, int channels, int chunk_size);
  int (*allocate_channels)(int count);
  int (*halt_channel)(int channel);
  void (*free_chunk)(Mix_Chunk* chunk);
  void (*close_audio)();
  int (*query_spec)(int* frequency, Uint16* format, int* channels);
  Mix_Chunk* (*quick_load_raw)(Uint8* mem, Uint32 len);
  int (*play_channel_timed)(int channel, Mix_Chunk* chunk, int loops, int ticks);
  int (*set_panning)(int channel, Uint8 left, Uint8 right);
  int (*volume)(int channel, int volume);
};

namespace {

// Opened once and kept to the end of the program; null when the library or
// one of its calls is missing (the game is then silent).
const Audio::Mixer_Calls* Open_Mixer() {
  static Audio::Mixer_Calls calls;
  // The lambda runs on the first call only, so a failed load is remembered as well and not tried
  // again.
  static const Audio::Mixer_Calls* loaded = []() -> const Audio::Mixer_Calls* {
    // The ABI our header describes.
    void* lib = Open_Shared_Library({"libSDL2_mixer-2.0.so.0"});
    if (!lib) return nullptr;
    auto find = [&](auto& call, const char* name) { return Find_Call(lib, call, name); };
    bool all =
        find(calls.open_audio, "Mix_OpenAudio") &&
        find(calls.allocate_channels, "Mix_AllocateChannels") &&
        find(calls.halt_channel, "Mix_HaltChannel") && find(calls.free_chunk, "Mix_FreeChunk") &&
        find(calls.close_audio, "Mix_CloseAudio") && find(calls.query_spec, "Mix_QuerySpec") &&
        find(calls.quick_load_raw, "Mix_QuickLoad_RAW") &&
        find(calls.play_channel_timed, "Mix_PlayChannelTimed") &&
        find(calls.set_panning, "Mix_SetPanning") && find(calls.volume, "Mix_Volume");
    return all ? &calls : nullptr;
  }();
  return loaded;
}

}  // namespace

Audio::Audio() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    std::cerr << "engine: no audio: " << SDL_GetError() << '\n';
    return;
  }
  mix_ = Open_Mixer();
  if (!mix_) {
    std::cerr << "engine: no mixer: " << dlerror() << '\n';
    return;
  }
  // The mixer reports through SDL's error text.
  if (mix_->open_audio(sound_rate, AUDIO_S16SYS, 2, 1024) != 0) {
    std::cerr << "engine: no mixer: " << SDL_GetError() << '\n';
    return;
  }
  mix_->allocate_channels(24);
  // Set last, so any earlier return leaves Play and Set_Volume inert and the destructor away from
  // the mixer.
  ready_ = true;
}

Audio::~Audio() {
  if (ready_) {
    // Channels stop before their chunks are freed, and the chunks go before the mixer closes.
    mix_->halt_channel(-1);
    for (auto& [id, c] : chunks_) mix_->free_chunk(c);
    mix_->close_audio();
  }
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void Audio::Set_Volume(int percent) {
  // Multiplies before dividing so integer division keeps the fraction: 50 gives 64 of 128. Channel
  // -1 means all channels.
  if (ready_) mix_->volume(-1, percent * MIX_MAX_VOLUME / 100);
}

// Returns the cached chunk for a clip, building it on first use. It calls through mix_ unchecked,
// so callers must test ready_ first, as Play does.
Mix_Chunk* Audio::Chunk(int clip) {
  if (auto it = chunks_.find(clip); it != chunks_.end()) return it->second;
  // A clip that failed before is neither rebuilt nor reported again.
  if (missing_.count(clip)) return nullptr;
  std::vector<float> mono = Synthesize_Clip(clip);
  if (mono.empty()) {
    missing_.insert(clip);
    std::cerr << "engine: no sound for clip " << clip << '\n';
    return nullptr;
  }
  std::vector<int16_t> stereo(mono.size() * 2);
  for (size_t i = 0; i < mono.size(); ++i)
    stereo[2 * i] = stereo[2 * i + 1] =
        static_cast<int16_t>(std::clamp(mono[i], -1.0f, 1.0f) * 32000);
  int freq = 0, channels = 0;
  Uint16 format = 0;
  // The device may run at another rate, format or channel count than requested, so the conversion
  // targets what the mixer reports.
  mix_->query_spec(&freq, &format, &channels);
  SDL_AudioCVT cvt;
  int len = static_cast<int>(stereo.size() * sizeof(int16_t));
  if (SDL_BuildAudioCVT(&cvt, AUDIO_S16SYS, 2, sound_rate, format, static_cast<Uint8>(channels),
                        freq) < 0) {
    missing_.insert(clip);
    return nullptr;
  }
  cvt.len = len;
  // SDL converts in place, so the buffer must have room for the largest intermediate size, len
  // times len_mult.
  cvt.buf = static_cast<Uint8*>(SDL_malloc(static_cast<size_t>(len) * std::max(1, cvt.len_mult)));
  if (!cvt.buf) return nullptr;
  std::memcpy(cvt.buf, stereo.data(), len);
  if (cvt.needed) SDL_ConvertAudio(&cvt);
  // The mixer plays straight from this buffer without copying it, so it must outlive the chunk.
  Mix_Chunk* chunk =
      mix_->quick_load_raw(cvt.buf, static_cast<Uint32>(cvt.needed ? cvt.len_cvt : len));
  if (!chunk) {
    SDL_free(cvt.buf);
    missing_.insert(clip);
    return nullptr;
  }
  chunk->allocated = 1;  // the mixer frees the buffer with the chunk
  chunks_[clip] = chunk;
  return chunk;
}

bool Audio::Play(int clip, Pan_Volume gain) {
  // Inaudible sounds stop here, before a clip is synthesized or a channel taken.
  if (!ready_ || (gain.left <= 0.001f && gain.right <= 0.001f)) return false;
  Mix_Chunk* chunk = Chunk(clip);
  if (!chunk) return false;
  // Takes any free channel, plays once and sets no time limit; a negative result includes the case
  // where all channels are busy.
  int channel = mix_->play_channel_timed(-1, chunk, 0, -1);
  if (channel < 0) return false;
  // The channel is known only once playback starts. Setting both sides each time also replaces the
  // pan left by its previous sound; gains must lie in 0..1 to fit a byte.
  mix_->set_panning(channel, static_cast<Uint8>(gain.left * 255),
                    static_cast<Uint8>(gain.right * 255));
  return true;
}

}  // namespace engine
