// Scene drawing: sprites as cached pictures (rasterised here from their
// triangles, blended straight onto a software screen from pixel runs or
// copied as textures), rich text through SDL2_ttf with textures cached per
// string and size.
#include "engine/render.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <iostream>
#include <optional>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "core/lanes.h"
#include "engine/shapes.h"
#include "engine/text_image_libs.h"

namespace engine {

namespace {
std::atomic<bool> plain_lanes{Plain_Lanes_Asked()};
}  // namespace

void Set_Plain_Lanes(bool plain) { plain_lanes.store(plain, std::memory_order_relaxed); }
bool Plain_Lanes() { return plain_lanes.load(std::memory_order_relaxed); }

Vec2 Screen_Frame::World_To_Screen(Vec2 w) const {
  float ppu = Pixels_Per_Unit();
  return {width * 0.5f + (w.x - cam_x) * ppu, height * 0.5f - (w.y - cam_y) * ppu};
}

Vec2 Screen_Frame::Screen_To_World(Vec2 s) const {
  float ppu = Pixels_Per_Unit();
  return {cam_x + (s.x - width * 0.5f) / ppu, cam_y - (s.y - height * 0.5f) / ppu};
}

float Canvas_Scale_For(int width, int height) {
  if (width <= 0 || height <= 0) return 1;
  float lw = std::log2(width / 1920.0f), lh = std::log2(height / 1080.0f);
  return std::exp2(lw + (lh - lw) * 0.5f);
}

Screen_Frame Frame_For(Scene& scene, int width, int height) {
  Screen_Frame f;
  f.width = std::max(1, width);
  f.height = std::max(1, height);
  f.canvas_scale = Canvas_Scale_For(f.width, f.height);
  scene.Set_Canvas_Size(f.width / f.canvas_scale, f.height / f.canvas_scale);
  if (View cam = scene.Main_Camera()) {
    f.camera = cam;
    Affine m = scene.World_Matrix(cam);
    f.cam_x = m.tx;
    f.cam_y = m.ty;
    float size = scene.Get(cam)->camera->orthographic_size;
    f.ortho = size > 0.001f ? size : 0.001f;  // a zero size would divide by zero
  }
  return f;
}

std::vector<Draw_Item> Draw_List(Scene& scene, bool colliders) {
  Draw_List_Buffers buffers;
  std::vector<Draw_Item> out;
  Build_Draw_List(scene, colliders, nullptr, buffers, out);
  return out;
}

namespace {
// Whether a world object lies far outside the view (generously: a sprite's
// shadows and soft edges reach past its box).
bool Off_Screen(const Draw_Item& d, const Screen_Frame& frame) {
  float ppu = frame.Pixels_Per_Unit();
  Affine world_to_screen{ppu,
                         0,
                         0,
                         -ppu,
                         frame.width * 0.5f - frame.cam_x * ppu,
                         frame.height * 0.5f + frame.cam_y * ppu};
  Affine total = world_to_screen * d.matrix;
  float pixel_scale = std::sqrt(std::fabs(total.a * total.d - total.b * total.c));
  if (pixel_scale <= 1e-6f) return true;
  Vec2 c = total.Apply({0, 0});
  const Sprite* sp = d.node->sprite.get();
  float reach = pixel_scale * (sp ? std::max(std::fabs(sp->w), std::fabs(sp->h)) * 2 + 1 : 50);
  return c.x < -reach || c.y < -reach || c.x > frame.width + reach || c.y > frame.height + reach;
}
}  // namespace

void Build_Draw_List(Scene& scene, bool colliders, const Screen_Frame* cull, Draw_List_Buffers& buf,
                     std::vector<Draw_Item>& out) {
  Apply_Due_Tints(scene);
  using Frame = Draw_List_Buffers::Frame;
  using Group = Draw_List_Buffers::Group;
  auto& items = buf.items;
  auto& groups = buf.groups;
  auto& group_of_item = buf.group_of_item;
  auto& canvas_seq_of_item = buf.canvas_seq_of_item;
  auto& stack = buf.stack;
  items.clear(), groups.clear(), group_of_item.clear(), canvas_seq_of_item.clear(), stack.clear();
  buf.culled.clear();
  out.clear();
  int seq = 0;
  // A prefab instance (its outermost root in the world) sorts as one piece:
  // by its lowest layer and order, then its height, and only then its own
  // parts by their orders, so a unit's hands never slip under its body as
  // it turns.
  const auto& roots = scene.Roots();
  for (auto it = roots.rbegin(); it != roots.rend(); ++it)
    stack.push_back({*it, {}, false, 0, 0, false, -1, Rgba{}});
  while (!stack.empty()) {
    Frame f = stack.back();
    stack.pop_back();
    Node* n = scene.Get(f.id);
    if (!n || !n->active) continue;
    Affine m;
    bool on_canvas = f.on_canvas;
    int canvas_order = f.canvas_order, canvas_seq = f.canvas_seq;
    bool is_canvas = n->Is_Screen_Canvas();
    if (is_canvas) {
      m = Affine{};
      on_canvas = true;
      canvas_order = n->canvas->order;
      canvas_seq = seq;
    } else {
      Affine local = f.parent_is_canvas ? n->Local_Matrix(scene.Canvas_W(), scene.Canvas_H())
                                        : n->Local_Matrix(0, 0);
      m = f.parent * local;
    }
    ++seq;
    Rgba tint = f.tint * n->anim_tint;
    int group = f.group;
    if (group < 0 && !on_canvas && n->asset_path && !n->asset_path->empty()) {
      group = static_cast<int>(groups.size());
      groups.push_back(n->piece_sorted ? Group{n->piece_layer, n->piece_order, m.ty, seq, true}
                                       : Group{1 << 30, 1 << 30, m.ty, seq, false});
    }
    bool wanted = colliders ? (n->collider && n->collider->enabled)
                            : ((n->sprite && n->sprite->enabled) || (n->text && n->text->enabled));
    if (wanted) {
      Draw_Item d;
      d.node = n;
      d.matrix = m;
      d.tint = tint;
      d.on_canvas = on_canvas;
      d.canvas_order = canvas_order;
      d.layer = n->sprite ? n->sprite->layer : 0;
      d.order = n->sprite ? n->sprite->order : (n->text ? n->text->order : 0);
      d.y = m.ty;
      d.seq = seq;
      items.push_back(d);
      canvas_seq_of_item.push_back(canvas_seq);
      group_of_item.push_back(on_canvas ? -1 : group);
      // A culled part still counts towards its group's place.
      if (group >= 0 && !on_canvas && !groups[group].fixed) {
        groups[group].layer = std::min(groups[group].layer, d.layer);
        groups[group].order = std::min(groups[group].order, d.order);
      }
      buf.culled.push_back(cull && !on_canvas && Off_Screen(d, *cull));
    }
    for (auto c = n->children.rbegin(); c != n->children.rend(); ++c)
      stack.push_back(
          {*c, m, on_canvas, canvas_order, canvas_seq, is_canvas, on_canvas ? -1 : group, tint});
  }
  // What sorts an item in the world: its group's key, or its own.
  struct Key {
    int layer, order;
    float y;
    int seq;
  };
  auto key_of = [&](size_t i) {
    const Draw_Item& d = items[i];
    int g = group_of_item[i];
    if (g < 0) return Key{d.layer, d.order, d.y, d.seq};
    return Key{groups[g].layer, groups[g].order, groups[g].y, groups[g].seq};
  };
  auto& idx = buf.idx;
  idx.clear();
  auto& seen = buf.seen;
  seen.assign(items.size(), 0);
  // Last frame's order first (so far as its places still hold something
  // shown), then whatever is new in walk order.
  for (size_t i : buf.last_order)
    if (i < items.size() && !buf.culled[i] && !seen[i]) idx.push_back(i), seen[i] = 1;
  for (size_t i = 0; i < items.size(); ++i)
    if (!buf.culled[i] && !seen[i]) idx.push_back(i);
  bool from_last = !buf.last_order.empty();
  auto before = [&](size_t l, size_t r) {
    const Draw_Item &a = items[l], &b = items[r];
    if (a.on_canvas != b.on_canvas) return !a.on_canvas;
    if (!a.on_canvas) {
      Key ka = key_of(l), kb = key_of(r);
      if (ka.layer != kb.layer) return ka.layer < kb.layer;
      if (ka.order != kb.order) return ka.order < kb.order;
      if (ka.y != kb.y) return ka.y > kb.y;  // lower on screen is nearer
      if (ka.seq != kb.seq) return ka.seq < kb.seq;
      if (a.layer != b.layer) return a.layer < b.layer;
      if (a.order != b.order) return a.order < b.order;
      return a.seq < b.seq;
    }
    if (a.canvas_order != b.canvas_order) return a.canvas_order < b.canvas_order;
    if (canvas_seq_of_item[l] != canvas_seq_of_item[r])
      return canvas_seq_of_item[l] < canvas_seq_of_item[r];
    if (a.order != b.order) return a.order < b.order;
    return a.seq < b.seq;
  };
  // Every two items differ in their hierarchy order at the end, so there is
  // one right order whatever the order started from. Most frames change
  // little: last frame's order is put right by moving the few items that
  // changed places, unless that turns out to be a lot of moving.
  auto fix_up = [&] {
    size_t moves_left = idx.size() * 8 + 64;
    for (size_t i = 1; i < idx.size(); ++i) {
      size_t item = idx[i], j = i;
      for (; j > 0 && before(item, idx[j - 1]); --j) {
        if (moves_left-- == 0) {
          idx[j] = item;
          return false;
        }
        idx[j] = idx[j - 1];
      }
      idx[j] = item;
    }
    return true;
  };
  if (from_last ? !fix_up() : !std::is_sorted(idx.begin(), idx.end(), before))
    std::stable_sort(idx.begin(), idx.end(), before);
  buf.last_order.assign(idx.begin(), idx.end());
  out.reserve(idx.size());
  for (size_t i : idx) out.push_back(items[i]);
}

std::vector<View> Colliders_At(Scene& scene, const Screen_Frame& frame, float sx, float sy) {
  std::vector<View> hits;
  auto list = Draw_List(scene, true);
  Vec2 world = frame.Screen_To_World({sx, sy});
  Vec2 canvas = frame.Screen_To_Canvas({sx, sy});
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    const Collider& c = *it->node->collider;
    Vec2 p = it->matrix.Inverse().Apply(it->on_canvas ? canvas : world);
    float dx = p.x - c.x, dy = p.y - c.y;
    bool in = c.circle ? dx * dx + dy * dy <= c.radius * c.radius
                       : std::fabs(dx) <= c.w * 0.5f && std::fabs(dy) <= c.h * 0.5f;
    if (in) hits.push_back(it->node->id);
  }
  return hits;
}

// Rich text -------------------------------------------------------------

namespace {
std::optional<Rgba> Tag_Color(std::string_view v) {
  static const std::pair<const char*, Rgba> names[] = {
      {"white", {1, 1, 1, 1}},         {"black", {0, 0, 0, 1}},
      {"red", {1, 0, 0, 1}},           {"green", {0, 1, 0, 1}},
      {"blue", {0, 0, 1, 1}},          {"yellow", {1, 0.92f, 0.016f, 1}},
      {"grey", {0.5f, 0.5f, 0.5f, 1}}, {"orange", {1, 0.65f, 0, 1}}};
  for (auto& [n, c] : names)
    if (v == n) return c;
  if (v.empty() || v[0] != '#' || (v.size() != 7 && v.size() != 9)) return std::nullopt;
  float out[4] = {1, 1, 1, 1};
  for (size_t i = 1; i + 1 < v.size(); i += 2) {
    int value = 0;
    for (size_t j = i; j < i + 2; ++j) {
      char ch = v[j];
      int d = ch >= '0' && ch <= '9'   ? ch - '0'
              : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
              : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10
                                       : -1;
      if (d < 0) return std::nullopt;
      value = value * 16 + d;
    }
    out[i / 2] = value / 255.0f;
  }
  return Rgba{out[0], out[1], out[2], out[3]};
}
}  // namespace

std::vector<std::vector<Rich_Run>> Parse_Rich_Text(std::string_view text, Rgba base, bool bold) {
  std::vector<std::vector<Rich_Run>> lines(1);
  std::vector<Rgba> colors{base};
  int bold_depth = bold ? 1 : 0;
  std::string cur;
  auto flush = [&] {
    if (!cur.empty()) lines.back().push_back({cur, colors.back(), bold_depth > 0});
    cur.clear();
  };
  // The next '>' at or after the scan, found once and reused by every '<'
  // before it, so text full of '<' with no '>' (news from a server) parses
  // in one pass rather than one search per '<'.
  size_t next_close = 0;
  bool close_known = false;
  // No tag we read is longer than this; a longer "<...>" is plain text.
  constexpr size_t longest_tag = 32;
  for (size_t i = 0; i < text.size();) {
    char ch = text[i];
    if (ch == '\n') {
      flush();
      lines.emplace_back();
      ++i;
      continue;
    }
    if (ch == '<') {
      if (!close_known || (next_close != std::string_view::npos && next_close < i)) {
        next_close = text.find('>', i);
        close_known = true;
      }
      size_t close = next_close;
      if (close != std::string_view::npos && close - i <= longest_tag) {
        std::string_view tag = text.substr(i + 1, close - i - 1);
        bool handled = true;
        if (tag == "b") {
          flush();
          ++bold_depth;
        } else if (tag == "/b") {
          flush();
          if (bold_depth > 0) --bold_depth;
        } else if (tag.substr(0, 6) == "color=") {
          std::string_view v = tag.substr(6);
          if (v.size() >= 2 && (v.front() == '"' || v.front() == '\''))
            v = v.substr(1, v.size() - 2);
          if (auto c = Tag_Color(v)) {
            flush();
            colors.push_back(Rgba{c->r, c->g, c->b, c->a * base.a});
          } else {
            handled = false;
          }
        } else if (tag == "/color") {
          flush();
          if (colors.size() > 1) colors.pop_back();
        } else {
          handled = false;
        }
        if (handled) {
          i = close + 1;
          continue;
        }
      }
    }
    cur += ch;
    ++i;
  }
  flush();
  return lines;
}

// Pixel runs ------------------------------------------------------------

namespace {
// x / 255, rounded, for x up to 255 * 255.
inline uint32_t Div_255(uint32_t x) {
  x += 128;
  return (x + (x >> 8)) >> 8;
}
// Source over destination for premultiplied words: d = s + d (255 - a) / 255,
// two channels at a time.
inline uint32_t Over(uint32_t s, uint32_t d) {
  uint32_t inv = 255 - (s >> 24);
  uint32_t rb = (d & 0x00ff00ffu) * inv + 0x00800080u;
  uint32_t ga = ((d >> 8) & 0x00ff00ffu) * inv + 0x00800080u;
  rb = ((rb + ((rb >> 8) & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
  ga = (ga + ((ga >> 8) & 0x00ff00ffu)) & 0xff00ff00u;
  return s + (rb | ga);
}

// The span loops below blend whole vectors only (a lone pixel aside). Where
// the screen row has room, the last vector runs past the span's end with
// its extra lanes clear (the *_Whole kernels). Else a span whose length is
// not a multiple of the vector has its last vector overlap the one before:
// that vector is worked out from the destination as it was, before the rest
// is written, and stored last, so the overlapped pixels get the same value
// twice rather than being blended twice. Each channel's d * inv / 255 is
// rounded as Over rounds it: (x + (x >> 8)) >> 8 with x = d * inv + 128 is
// exactly the high half of x * 257, one multiply instead of two shifts and
// an add.
// One pixel at a time, everywhere: what the wider kernels must match.
struct Blend_1 {
  static void Blend(const uint32_t* from, uint32_t* to, int n) {
    for (int k = 0; k < n; ++k) to[k] = Over(from[k], to[k]);
  }
  static void Blend_One(uint32_t colour, uint32_t* to, int n) {
    for (int k = 0; k < n; ++k) to[k] = Over(colour, to[k]);
  }
  static constexpr int width = 1;
  static void Blend_Whole(const uint32_t* from, uint32_t* to, int n) { Blend(from, to, n); }
  static void Blend_One_Whole(uint32_t colour, uint32_t* to, int n) { Blend_One(colour, to, n); }
};

#ifdef BRUMVALE_SSE2_LANES
// Four premultiplied pixels over four.
inline __m128i Over_4(__m128i src, __m128i dst) {
  const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi32(255), half = _mm_set1_epi16(128),
                round = _mm_set1_epi16(257);
  __m128i inv = _mm_sub_epi32(full, _mm_srli_epi32(src, 24));
  inv = _mm_or_si128(inv, _mm_slli_epi32(inv, 16));
  __m128i lo = _mm_mullo_epi16(_mm_unpacklo_epi8(dst, zero), _mm_unpacklo_epi32(inv, inv));
  __m128i hi = _mm_mullo_epi16(_mm_unpackhi_epi8(dst, zero), _mm_unpackhi_epi32(inv, inv));
  lo = _mm_mulhi_epu16(_mm_add_epi16(lo, half), round);
  hi = _mm_mulhi_epu16(_mm_add_epi16(hi, half), round);
  return _mm_add_epi8(src, _mm_packus_epi16(lo, hi));
}
// One colour over four pixels; `inv` is 255 - its alpha in every 16-bit lane.
inline __m128i Over_One_4(__m128i src, __m128i inv, __m128i dst) {
  const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(128), round = _mm_set1_epi16(257);
  __m128i lo = _mm_mulhi_epu16(
      _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(dst, zero), inv), half), round);
  __m128i hi = _mm_mulhi_epu16(
      _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(dst, zero), inv), half), round);
  return _mm_add_epi8(src, _mm_packus_epi16(lo, hi));
}
inline __m128i Load_4(const uint32_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void Store_4(uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline __m128i Load_2(const uint32_t* p) {
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}
inline void Store_2(uint32_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }

// Spans of up to seven pixels, four or two at a time (overlapping).
inline void Blend_Short(const uint32_t* from, uint32_t* to, int n) {
  if (n >= 4) {
    __m128i last = Over_4(Load_4(from + n - 4), Load_4(to + n - 4));
    Store_4(to, Over_4(Load_4(from), Load_4(to)));
    Store_4(to + n - 4, last);
  } else if (n >= 2) {
    __m128i last = Over_4(Load_2(from + n - 2), Load_2(to + n - 2));
    Store_2(to, Over_4(Load_2(from), Load_2(to)));
    Store_2(to + n - 2, last);
  } else if (n == 1) {
    to[0] = Over(from[0], to[0]);
  }
}
inline void Blend_One_Short(__m128i src, __m128i inv, uint32_t* to, int n) {
  if (n >= 4) {
    __m128i last = Over_One_4(src, inv, Load_4(to + n - 4));
    Store_4(to, Over_One_4(src, inv, Load_4(to)));
    Store_4(to + n - 4, last);
  } else if (n >= 2) {
    __m128i last = Over_One_4(src, inv, Load_2(to + n - 2));
    Store_2(to, Over_One_4(src, inv, Load_2(to)));
    Store_2(to + n - 2, last);
  } else if (n == 1) {
    to[0] = Over(static_cast<uint32_t>(_mm_cvtsi128_si32(src)), to[0]);
  }
}
inline __m128i Inverse_Alpha_4(uint32_t colour) {
  return _mm_set1_epi16(static_cast<short>(255 - (colour >> 24)));
}
// All ones in the first `lanes` (1..8) 32-bit lanes of a vector read here.
alignas(64) constexpr int32_t lane_masks[16] = {-1, -1, -1, -1, -1, -1, -1, -1,
                                                0,  0,  0,  0,  0,  0,  0,  0};
inline __m128i Lane_Mask_4(int lanes) {
  return Load_4(reinterpret_cast<const uint32_t*>(lane_masks + 8 - lanes));
}

// Four pixels at a time.
struct Blend_4 {
  static void Blend(const uint32_t* from, uint32_t* to, int n) {
    if (n < 8) return Blend_Short(from, to, n);
    __m128i last{};
    if (n & 3) last = Over_4(Load_4(from + n - 4), Load_4(to + n - 4));
    int k = 0;
    for (; k + 4 <= n; k += 4) Store_4(to + k, Over_4(Load_4(from + k), Load_4(to + k)));
    if (n & 3) Store_4(to + n - 4, last);
  }
  static void Blend_One(uint32_t colour, uint32_t* to, int n) {
    const __m128i src = _mm_set1_epi32(static_cast<int>(colour)), inv = Inverse_Alpha_4(colour);
    if (n < 8) return Blend_One_Short(src, inv, to, n);
    __m128i last{};
    if (n & 3) last = Over_One_4(src, inv, Load_4(to + n - 4));
    int k = 0;
    for (; k + 4 <= n; k += 4) Store_4(to + k, Over_One_4(src, inv, Load_4(to + k)));
    if (n & 3) Store_4(to + n - 4, last);
  }
  // With room on the screen for whole vectors: the last one blends clear
  // pixels past the span's end, which leaves those screen pixels as they
  // were (the source pixels are read past the span, into the padding at
  // the end, and masked off).
  static constexpr int width = 4;
  static void Blend_Whole(const uint32_t* from, uint32_t* to, int n) {
    int k = 0;
    for (; k + 4 <= n; k += 4) Store_4(to + k, Over_4(Load_4(from + k), Load_4(to + k)));
    if (k < n)
      Store_4(to + k, Over_4(_mm_and_si128(Load_4(from + k), Lane_Mask_4(n - k)), Load_4(to + k)));
  }
  static void Blend_One_Whole(uint32_t colour, uint32_t* to, int n) {
    const __m128i src = _mm_set1_epi32(static_cast<int>(colour)), inv = Inverse_Alpha_4(colour);
    int k = 0;
    for (; k + 4 <= n; k += 4) Store_4(to + k, Over_One_4(src, inv, Load_4(to + k)));
    // Past the end the alpha is 0, so the general blend keeps those.
    if (k < n) Store_4(to + k, Over_4(_mm_and_si128(src, Lane_Mask_4(n - k)), Load_4(to + k)));
  }
};
#else
using Blend_4 = Blend_1;
#endif

#if defined(__x86_64__) && defined(__GNUC__)
// Eight pixels at a time where the processor has AVX2 (the same sums, lane
// for lane); the night's cover blends most of the screen every frame.
__attribute__((target("avx2"))) inline __m256i Over_8(__m256i src, __m256i dst) {
  const __m256i zero = _mm256_setzero_si256(), full = _mm256_set1_epi32(255),
                half = _mm256_set1_epi16(128), round = _mm256_set1_epi16(257);
  __m256i inv = _mm256_sub_epi32(full, _mm256_srli_epi32(src, 24));
  inv = _mm256_or_si256(inv, _mm256_slli_epi32(inv, 16));
  __m256i lo = _mm256_mullo_epi16(_mm256_unpacklo_epi8(dst, zero), _mm256_unpacklo_epi32(inv, inv));
  __m256i hi = _mm256_mullo_epi16(_mm256_unpackhi_epi8(dst, zero), _mm256_unpackhi_epi32(inv, inv));
  lo = _mm256_mulhi_epu16(_mm256_add_epi16(lo, half), round);
  hi = _mm256_mulhi_epu16(_mm256_add_epi16(hi, half), round);
  return _mm256_add_epi8(src, _mm256_packus_epi16(lo, hi));
}
__attribute__((target("avx2"))) inline __m256i Over_One_8(__m256i src, __m256i inv, __m256i dst) {
  const __m256i zero = _mm256_setzero_si256(), half = _mm256_set1_epi16(128),
                round = _mm256_set1_epi16(257);
  __m256i lo = _mm256_mulhi_epu16(
      _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(dst, zero), inv), half), round);
  __m256i hi = _mm256_mulhi_epu16(
      _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(dst, zero), inv), half), round);
  return _mm256_add_epi8(src, _mm256_packus_epi16(lo, hi));
}
__attribute__((target("avx2"))) inline __m256i Load_8(const uint32_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
__attribute__((target("avx2"))) inline void Store_8(uint32_t* p, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}
__attribute__((target("avx2"))) inline __m256i Lane_Mask_8(int lanes) {
  return Load_8(reinterpret_cast<const uint32_t*>(lane_masks + 8 - lanes));
}
struct Blend_8 {
  __attribute__((target("avx2"))) static void Blend(const uint32_t* from, uint32_t* to, int n) {
    if (n < 8) return Blend_Short(from, to, n);
    __m256i last{};
    if (n & 7) last = Over_8(Load_8(from + n - 8), Load_8(to + n - 8));
    int k = 0;
    for (; k + 8 <= n; k += 8) Store_8(to + k, Over_8(Load_8(from + k), Load_8(to + k)));
    if (n & 7) Store_8(to + n - 8, last);
  }
  __attribute__((target("avx2"))) static void Blend_One(uint32_t colour, uint32_t* to, int n) {
    if (n < 8)
      return Blend_One_Short(_mm_set1_epi32(static_cast<int>(colour)), Inverse_Alpha_4(colour), to,
                             n);
    const __m256i src = _mm256_set1_epi32(static_cast<int>(colour)),
                  inv = _mm256_set1_epi16(static_cast<short>(255 - (colour >> 24)));
    __m256i last{};
    if (n & 7) last = Over_One_8(src, inv, Load_8(to + n - 8));
    int k = 0;
    for (; k + 8 <= n; k += 8) Store_8(to + k, Over_One_8(src, inv, Load_8(to + k)));
    if (n & 7) Store_8(to + n - 8, last);
  }
  // As Blend_4's: whole vectors, clear past the end.
  static constexpr int width = 8;
  __attribute__((target("avx2"))) static void Blend_Whole(const uint32_t* from, uint32_t* to,
                                                          int n) {
    int k = 0;
    for (; k + 8 <= n; k += 8) Store_8(to + k, Over_8(Load_8(from + k), Load_8(to + k)));
    if (k < n)
      Store_8(to + k,
              Over_8(_mm256_and_si256(Load_8(from + k), Lane_Mask_8(n - k)), Load_8(to + k)));
  }
  __attribute__((target("avx2"))) static void Blend_One_Whole(uint32_t colour, uint32_t* to,
                                                              int n) {
    const __m256i src = _mm256_set1_epi32(static_cast<int>(colour)),
                  inv = _mm256_set1_epi16(static_cast<short>(255 - (colour >> 24)));
    int k = 0;
    for (; k + 8 <= n; k += 8) Store_8(to + k, Over_One_8(src, inv, Load_8(to + k)));
    if (k < n) Store_8(to + k, Over_8(_mm256_and_si256(src, Lane_Mask_8(n - k)), Load_8(to + k)));
  }
};
// Asked once; the features must be read in before the first question, as
// this may run before the runtime's own constructors.
const bool has_avx2 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();
#define BRUMVALE_WIDE_BLEND 1
#endif

// The rows y0..y1 of a picture onto the surface with its corner at (at_x,
// at_y), its columns lo..hi landing on it, with the span kernels of K.
template <class K>
void Blit_Rows(const Pixel_Runs& r, SDL_Surface* dst, int at_x, int at_y, int y0, int y1, int lo,
               int hi) {
  for (int y = y0; y < y1; ++y) {
    auto* out = reinterpret_cast<uint32_t*>(static_cast<Uint8*>(dst->pixels) +
                                            static_cast<size_t>(y + at_y) * dst->pitch) +
                at_x;
    for (uint32_t i = r.rows[y]; i < r.rows[y + 1]; ++i) {
      const Pixel_Runs::Span& sp = r.spans[i];
      int x = sp.x, n = sp.len;
      const uint32_t* from = r.pixels.data() + sp.at;
      int cut = x < lo ? lo - x : 0;
      x += cut, n -= cut;
      if (x + n > hi) n = hi - x;
      if (n <= 0) continue;
      uint32_t* to = out + x;
      // Whole vectors fit before the screen's edge.
      bool room = x + ((n + K::width - 1) & -K::width) <= hi;
      switch (sp.kind) {
        case Pixel_Runs::copy:
          std::memcpy(to, from + cut, static_cast<size_t>(n) * 4);
          break;
        case Pixel_Runs::blend:
          room ? K::Blend_Whole(from + cut, to, n) : K::Blend(from + cut, to, n);
          break;
        case Pixel_Runs::copy_one:
          std::fill_n(to, n, *from);
          break;
        case Pixel_Runs::blend_one:
          room ? K::Blend_One_Whole(*from, to, n) : K::Blend_One(*from, to, n);
          break;
      }
    }
  }
}
#ifdef BRUMVALE_WIDE_BLEND
// Everything inlined into one AVX2 body, so a span costs no call.
__attribute__((target("avx2"), flatten)) void Blit_Rows_8(const Pixel_Runs& r, SDL_Surface* dst,
                                                          int at_x, int at_y, int y0, int y1,
                                                          int lo, int hi) {
  Blit_Rows<Blend_8>(r, dst, at_x, at_y, y0, y1, lo, hi);
}
#endif

// Asks for the cache lines of a block ahead of use.
inline void Prefetch_Range(const void* p, size_t bytes) {
  auto at = reinterpret_cast<uintptr_t>(p);
  for (uintptr_t line = at & ~uintptr_t{63}; line < at + bytes; line += 64)
    __builtin_prefetch(reinterpret_cast<const void*>(line));
}
// Pictures up to this many pixels are fetched whole before blending.
constexpr size_t prefetched_pixels = 4096;
}  // namespace

namespace {
// A row of straight-alpha pixels times a tint (each channel times tint /
// 255, rounded down), premultiplied by the alpha that gives (rounded).
void Premultiply_Row(const Uint8* row, int w, SDL_Color tint, uint32_t* out) {
  int x = 0;
#ifdef BRUMVALE_SSE2_LANES
  if (!Plain_Lanes()) {
    // Four pixels at a time in 16-bit lanes, the same sums: v / 255 rounded
    // down is the high half of v * 0x8081 shifted by 7 more, and rounded
    // (as Div_255) the high half of (v + 128) * 257.
    const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(128),
                  round = _mm_set1_epi16(257), down = _mm_set1_epi16(static_cast<short>(0x8081)),
                  alpha = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    const __m128i t = _mm_set_epi16(tint.a, tint.b, tint.g, tint.r, tint.a, tint.b, tint.g, tint.r);
    auto half_of = [&](__m128i v) {
      v = _mm_srli_epi16(_mm_mulhi_epu16(_mm_mullo_epi16(v, t), down), 7);
      __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xff), 0xff);
      __m128i c = _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(v, a), half), round);
      return _mm_or_si128(_mm_andnot_si128(alpha, c), _mm_and_si128(alpha, v));
    };
    for (; x + 4 <= w; x += 4) {
      __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x * 4));
      __m128i lo = half_of(_mm_unpacklo_epi8(p, zero)), hi = half_of(_mm_unpackhi_epi8(p, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(lo, hi));
    }
  }
#endif
  for (; x < w; ++x) {
    const Uint8* p = row + x * 4;
    uint32_t a = p[3] * tint.a / 255u;
    uint32_t c[3] = {p[0] * tint.r / 255u, p[1] * tint.g / 255u, p[2] * tint.b / 255u};
    for (uint32_t& v : c) v = Div_255(v * a);
    out[x] = c[0] | c[1] << 8 | c[2] << 16 | a << 24;
  }
}
}  // namespace

namespace {
Pixel_Runs Encode_Runs(const Uint8* px, int w, int h, int pitch, SDL_Color tint, bool keep_source);
}  // namespace

Pixel_Runs Pixel_Runs::Encode(const Uint8* px, int w, int h, int pitch, SDL_Color tint) {
  return Encode_Runs(px, w, h, pitch, tint, false);
}

Pixel_Runs Pixel_Runs::Encode_Retintable(const Uint8* px, int w, int h, int pitch) {
  return Encode_Runs(px, w, h, pitch, SDL_Color{255, 255, 255, 255}, true);
}

void Pixel_Runs::Retint(SDL_Color tint) {
  Premultiply_Row(reinterpret_cast<const Uint8*>(source.data()), static_cast<int>(source.size()),
                  tint, pixels.data());
  for (Span& sp : spans) {
    sp.kind = sp.untinted;
    if (tint.a != 255 && sp.kind == copy) sp.kind = blend;
    if (tint.a != 255 && sp.kind == copy_one) sp.kind = blend_one;
  }
}

namespace {
Pixel_Runs Encode_Runs(const Uint8* px, int w, int h, int pitch, SDL_Color tint, bool keep_source) {
  using Kind = Pixel_Runs::Kind;
  constexpr Kind blend = Pixel_Runs::blend, copy = Pixel_Runs::copy,
                 blend_one = Pixel_Runs::blend_one, copy_one = Pixel_Runs::copy_one;
  // Blending a clear or opaque pixel gives the right answer too, so the
  // spans are long: short gaps are bridged, and only long stretches of
  // opaque pixels (copied) or of one colour (kept once) are split off. Each
  // span costs a little on its own, and most pictures are small.
  constexpr int bridged_gap = 4, least_split = 16, longest = 0xffff;
  Pixel_Runs r;
  r.w = w, r.h = h;
  r.rows.reserve(static_cast<size_t>(h) + 1);
  std::vector<uint32_t> row_px(static_cast<size_t>(std::max(w, 0))), src_px;
  const uint32_t* row_src = nullptr;  // this row's straight pixels, kept with keep_source
  auto add = [&](int from, int to, Kind kind) {
    for (int x0 = from; x0 < to; x0 += longest) {
      int x1 = std::min(to, x0 + longest);
      uint32_t at = static_cast<uint32_t>(r.pixels.size());
      int stored = kind == blend_one || kind == copy_one ? 1 : x1 - x0;
      r.pixels.insert(r.pixels.end(), row_px.begin() + x0, row_px.begin() + x0 + stored);
      if (keep_source) r.source.insert(r.source.end(), row_src + x0, row_src + x0 + stored);
      r.spans.push_back(
          {static_cast<uint16_t>(x0), static_cast<uint16_t>(x1 - x0), at, kind, kind});
    }
  };
  auto alpha = [&](int x) { return row_px[x] >> 24; };
  // Blended, with long opaque stretches copied.
  auto add_mixed = [&](int from, int to) {
    int blend_from = from;
    for (int i = from; i < to;) {
      if (alpha(i) != 255) {
        ++i;
        continue;
      }
      int j = i;
      while (j < to && alpha(j) == 255) ++j;
      if (j - i >= least_split) {
        if (i > blend_from) add(blend_from, i, blend);
        add(i, j, copy);
        blend_from = j;
      }
      i = j;
    }
    if (to > blend_from) add(blend_from, to, blend);
  };
  for (int y = 0; y < h; ++y) {
    r.rows.push_back(static_cast<uint32_t>(r.spans.size()));
    const Uint8* row = px + static_cast<size_t>(y) * pitch;
    Premultiply_Row(row, w, tint, row_px.data());
    if (keep_source) {
      src_px.resize(static_cast<size_t>(w));
      std::memcpy(src_px.data(), row, static_cast<size_t>(w) * 4);
      row_src = src_px.data();
    }
    int x = 0;
    while (x < w) {
      if (alpha(x) == 0) {
        ++x;
        continue;
      }
      // One stretch of shown pixels, gaps of a few clear ones included.
      int start = x, end = x + 1;
      for (int gap = 0; x < w && gap < bridged_gap; ++x) {
        if (alpha(x) != 0)
          gap = 0, end = x + 1;
        else
          ++gap;
      }
      x = end;
      int mixed_from = start;
      for (int i = start; i < end;) {
        int j = i + 1;
        while (j < end && row_px[j] == row_px[i]) ++j;
        if (j - i >= least_split) {
          if (i > mixed_from) add_mixed(mixed_from, i);
          add(i, j, alpha(i) == 255 ? copy_one : blend_one);
          mixed_from = j;
        }
        i = j;
      }
      if (end > mixed_from) add_mixed(mixed_from, end);
    }
  }
  r.rows.push_back(static_cast<uint32_t>(r.spans.size()));
  // Clear pixels after the last span, for the blends in whole vectors
  // that read past a span's end.
  if (!r.spans.empty()) r.pixels.resize(r.pixels.size() + 8, 0);
  if (keep_source) r.source.resize(r.pixels.size(), 0);
  return r;
}
}  // namespace

void Pixel_Runs::Prefetch(const SDL_Surface* dst, int at_x, int at_y) const {
  // Big pictures stream well enough by themselves.
  if (pixels.size() > prefetched_pixels) return;
  int y0 = std::max(0, -at_y), y1 = std::min(h, dst->h - at_y);
  int c0 = std::max(0, at_x), c1 = std::min(dst->w, at_x + w);
  if (y0 >= y1 || c0 >= c1) return;
  Prefetch_Range(rows.data() + y0, static_cast<size_t>(y1 - y0 + 1) * 4);
  Prefetch_Range(spans.data(), spans.size() * sizeof(Span));
  Prefetch_Range(pixels.data(), pixels.size() * 4);
  for (int y = y0; y < y1; ++y)
    Prefetch_Range(static_cast<const Uint8*>(dst->pixels) +
                       static_cast<size_t>(y + at_y) * dst->pitch + static_cast<size_t>(c0) * 4,
                   static_cast<size_t>(c1 - c0) * 4);
}

void Pixel_Runs::Blit(SDL_Surface* dst, int at_x, int at_y) const {
  // Most pictures are small and cold: asking for all their lines at once
  // lets the fetches overlap instead of waiting for each in turn.
  Prefetch(dst, at_x, at_y);
  int y0 = std::max(0, -at_y), y1 = std::min(h, dst->h - at_y);
  int lo = -at_x, hi = dst->w - at_x;  // the picture's columns that land on the surface
  if (y0 >= y1 || lo >= w || hi <= 0) return;
  if (Plain_Lanes()) return Blit_Rows<Blend_1>(*this, dst, at_x, at_y, y0, y1, lo, hi);
#ifdef BRUMVALE_WIDE_BLEND
  if (has_avx2) return Blit_Rows_8(*this, dst, at_x, at_y, y0, y1, lo, hi);
#endif
  Blit_Rows<Blend_4>(*this, dst, at_x, at_y, y0, y1, lo, hi);
}

void Pixel_Runs::Blit_Band(SDL_Surface* dst, int at_x, int at_y, int top, int bottom) const {
  int y0 = std::max({0, -at_y, top - at_y}), y1 = std::min({h, dst->h - at_y, bottom - at_y});
  int lo = -at_x, hi = dst->w - at_x;
  if (y0 >= y1 || lo >= w || hi <= 0) return;
  if (pixels.size() <= prefetched_pixels) {
    Prefetch_Range(rows.data() + y0, static_cast<size_t>(y1 - y0 + 1) * 4);
    Prefetch_Range(spans.data(), spans.size() * sizeof(Span));
    Prefetch_Range(pixels.data(), pixels.size() * 4);
  }
  if (Plain_Lanes()) return Blit_Rows<Blend_1>(*this, dst, at_x, at_y, y0, y1, lo, hi);
#ifdef BRUMVALE_WIDE_BLEND
  if (has_avx2) return Blit_Rows_8(*this, dst, at_x, at_y, y0, y1, lo, hi);
#endif
  Blit_Rows<Blend_4>(*this, dst, at_x, at_y, y0, y1, lo, hi);
}

// Renderer --------------------------------------------------------------

Renderer::Renderer(SDL_Renderer* renderer, std::string fonts_dir, std::string assets_dir)
    : renderer_(renderer), fonts_dir_(std::move(fonts_dir)), assets_dir_(std::move(assets_dir)) {
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}

Renderer::~Renderer() {
  for (auto& [k, t] : texts_) SDL_DestroyTexture(t.texture);
  for (auto& [k, t] : images_)
    if (t) SDL_DestroyTexture(t);
  Clear_Caches();
  for (auto& [k, f] : fonts_)
    if (f) Fonts()->close_font(f);
}

TTF_Font* Renderer::Font(int px, bool bold) {
  auto key = std::make_pair(px, bold);
  if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
  std::string file = fonts_dir_ + (bold ? "/DejaVuSans-Bold.ttf" : "/DejaVuSans.ttf");
  const Font_Calls* lib = Fonts();
  TTF_Font* f = lib ? lib->open_font(file.c_str(), px) : nullptr;
  if (!f && lib && fonts_.empty())
    std::cerr << "engine: cannot open font " << file << ": " << SDL_GetError() << '\n';
  fonts_[key] = f;
  return f;
}

Renderer::Text_Texture* Renderer::Text_Tex(const std::string& s, int px, bool bold) {
  auto key = std::make_tuple(s, px, bold);
  if (auto it = texts_.find(key); it != texts_.end()) {
    it->second.last_used = frame_;
    return it->second.texture ? &it->second : nullptr;
  }
  Text_Texture t;
  t.last_used = frame_;
  if (TTF_Font* f = Font(px, bold)) {
    // White glyphs: the colour comes from the texture's colour mod, so one
    // texture serves every colour the string is shown in.
    if (SDL_Surface* surf =
            Fonts()->render_utf8_blended(f, s.c_str(), SDL_Color{255, 255, 255, 255})) {
      t.texture = SDL_CreateTextureFromSurface(renderer_, surf);
      t.w = surf->w;
      t.h = surf->h;
      SDL_FreeSurface(surf);
      if (t.texture) SDL_SetTextureBlendMode(t.texture, SDL_BLENDMODE_BLEND);
    }
  }
  auto& slot = texts_[key] = t;
  return slot.texture ? &slot : nullptr;
}

SDL_Texture* Renderer::Image(const std::string& path) {
  if (auto it = images_.find(path); it != images_.end()) return it->second;
  std::string file = assets_dir_ + "/" + path;
  SDL_Texture* t = Images() ? Images()->load_texture(renderer_, file.c_str()) : nullptr;
  if (!t) std::cerr << "engine: cannot load image " << file << '\n';
  images_[path] = t;
  return t;
}

void Renderer::Queue_Blit(const Pixel_Runs& runs, int x, int y) {
  ++direct_blits_;
  if (band_rows_ > 0) {
    queued_.push_back({&runs, x, y});
    return;
  }
  // Whatever SDL has queued lies under this picture.
  SDL_RenderFlush(renderer_);
  runs.Blit(target_, x, y);
}

void Renderer::Run_Blits() {
  if (queued_.empty()) return;
  SDL_Surface* dst = target_;
  SDL_RenderFlush(renderer_);
  const int rows = band_rows_ > 0 ? band_rows_ : dst->h;
  const int bands = (dst->h + rows - 1) / rows;
  // Each blit is listed under every band it crosses, in draw order.
  band_starts_.assign(static_cast<size_t>(bands) + 1, 0);
  auto bands_of = [&](const Queued_Blit& q, int& b0, int& b1) {
    int top = std::max(q.y, 0), bottom = std::min(q.y + q.runs->h, dst->h);
    if (top >= bottom || q.x >= dst->w || q.x + q.runs->w <= 0) return false;
    b0 = top / rows, b1 = (bottom - 1) / rows;
    return true;
  };
  int b0 = 0, b1 = 0;
  for (const Queued_Blit& q : queued_)
    if (bands_of(q, b0, b1))
      for (int b = b0; b <= b1; ++b) ++band_starts_[b + 1];
  for (int b = 0; b < bands; ++b) band_starts_[b + 1] += band_starts_[b];
  band_items_.resize(band_starts_[bands]);
  band_fill_.assign(band_starts_.begin(), band_starts_.end() - 1);
  for (size_t i = 0; i < queued_.size(); ++i)
    if (bands_of(queued_[i], b0, b1))
      for (int b = b0; b <= b1; ++b) band_items_[band_fill_[b]++] = static_cast<uint32_t>(i);
  for (int b = 0; b < bands; ++b) {
    int top = b * rows, bottom = std::min(dst->h, top + rows);
    for (uint32_t k = band_starts_[b]; k < band_starts_[b + 1]; ++k) {
      const Queued_Blit& q = queued_[band_items_[k]];
      q.runs->Blit_Band(dst, q.x, q.y, top, bottom);
    }
  }
  queued_.clear();
}

void Renderer::Flush() {
  if (batch_.empty()) return;
  Run_Blits();
  SDL_RenderGeometry(renderer_, nullptr, batch_.data(), static_cast<int>(batch_.size()), nullptr,
                     0);
  batch_.clear();
}

namespace {
Uint8 To_Byte(float v) { return static_cast<Uint8>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }
SDL_Color To_Sdl(Rgba c) { return {To_Byte(c.r), To_Byte(c.g), To_Byte(c.b), To_Byte(c.a)}; }
float Pixel_Scale(const Affine& m) { return std::sqrt(std::fabs(m.a * m.d - m.b * m.c)); }
}  // namespace

void Renderer::Draw_Sprite(Node& n, const Affine& total, float units_per_pixel, Rgba anim) {
  Sprite& sp = *n.sprite;
  Rgba tint = sp.color * anim;
  if (tint.a <= 0.002f) return;
  float aa = units_per_pixel;
  // Big baked pictures (the ground) keep their own texture, drawn edge to
  // edge so tiles meet without a seam; everything else shares pictures.
  bool tile = sp.bake && std::max(std::fabs(sp.w), std::fabs(sp.h)) / units_per_pixel > 128;
  bool drawn = tile && Draw_Baked(n, total, 1.0f / units_per_pixel, tint);
  if (!drawn && !sp.shapes.empty()) drawn = Draw_Picture(n, total, 1.0f / units_per_pixel, tint);
  if (!drawn && !sp.shapes.empty()) {
    if (!sp.cache_valid || std::fabs(aa - sp.cache_aa) > 0.3f * sp.cache_aa) {
      sp.cache.clear();
      Tessellate(sp, aa, sp.cache);
      sp.cache_valid = true;
      sp.cache_aa = aa;
    }
    for (const Sprite_Vertex& v : sp.cache) {
      Vec2 p = total.Apply({v.x, v.y});
      batch_.push_back(SDL_Vertex{{p.x, p.y}, To_Sdl(v.color * tint), {0, 0}});
    }
  }
  if (sp.texture && !sp.texture->empty()) {
    if (SDL_Texture* tex = Image(*sp.texture)) {
      Flush();
      Run_Blits();
      float x0 = -sp.pivot_x * sp.w, y0 = -sp.pivot_y * sp.h, x1 = x0 + sp.w, y1 = y0 + sp.h;
      SDL_Color c = To_Sdl(tint);
      Vec2 q[4] = {total.Apply({x0, y1}), total.Apply({x1, y1}), total.Apply({x1, y0}),
                   total.Apply({x0, y0})};
      SDL_Vertex v[4] = {{{q[0].x, q[0].y}, c, {0, 0}},
                         {{q[1].x, q[1].y}, c, {1, 0}},
                         {{q[2].x, q[2].y}, c, {1, 1}},
                         {{q[3].x, q[3].y}, c, {0, 1}}};
      int idx[6] = {0, 1, 2, 0, 2, 3};
      SDL_RenderGeometry(renderer_, tex, v, 4, idx, 6);
    }
  }
}

size_t Renderer::Sprite_Key_Hash::operator()(const Sprite_Key& k) const {
  auto mix = [](size_t h, size_t v) {
    return h ^ (v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2));
  };
  auto bits = [](float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return static_cast<size_t>(u);
  };
  size_t h = std::hash<uint64_t>{}(k.shapes);
  h = mix(h, bits(k.w));
  h = mix(h, bits(k.h));
  h = mix(h, bits(k.pivot_x));
  h = mix(h, bits(k.pivot_y));
  h = mix(h, static_cast<size_t>(k.zoom_step));
  h = mix(h, static_cast<size_t>(k.turn_step));
  h = mix(h, static_cast<size_t>(k.stretch_step));
  return mix(h, k.flip);
}

namespace {
// Texture pictures bigger than this each way are drawn another way.
constexpr int max_picture_side = 2048;
constexpr float zoom_steps_per_doubling = 32;

// Where the texture's axes go on screen: x along (ax, ay), y (down in the
// texture) along (cx, cy), both in screen pixels per local unit.
struct Placement {
  float sx, sy;   // pixels per local unit along each axis
  float degrees;  // clockwise on screen
  bool flip;      // mirrored: the texture is flipped vertically first
  bool skewed;    // not a turn, a mirror and a stretch: cannot be copied
};
Placement Place(const Affine& m) {
  Placement p{};
  float ax = m.a, ay = m.b, cx = -m.c, cy = -m.d;
  p.sx = std::hypot(ax, ay);
  p.sy = std::hypot(cx, cy);
  p.flip = ax * cy - ay * cx < 0;
  if (p.flip) cx = -cx, cy = -cy;
  p.degrees = std::atan2(ay, ax) * 57.2957795f;
  p.skewed = p.sx > 0 && p.sy > 0 && std::fabs(ax * cx + ay * cy) > 0.01f * p.sx * p.sy;
  return p;
}
}  // namespace

bool Renderer::Rasterise_Pixels(const std::vector<Sprite_Vertex>& tris, const Affine& to_px, int w,
                                int h) {
  ++sprite_renders_;
  verts_.clear();
  for (const auto& v : tris) {
    Vec2 p = to_px.Apply({v.x, v.y});
    verts_.push_back(SDL_Vertex{{p.x, p.y}, To_Sdl(v.color), {0, 0}});
  }
  Rasterise_Triangles(verts_.data(), verts_.size(), w, h, pixels_, coverage_);
  // A screen-sized picture's working floats are not worth keeping.
  if (coverage_.size() > (1u << 20)) std::vector<float>().swap(coverage_);
  return true;
}

SDL_Texture* Renderer::Rasterise(const std::vector<Sprite_Vertex>& tris, const Affine& to_px, int w,
                                 int h) {
  if (!Rasterise_Pixels(tris, to_px, w, h)) return nullptr;
  SDL_Texture* tex = Picture_Texture(pixels_, w, h);
  if (tex) SDL_SetTextureScaleMode(tex, SDL_ScaleModeLinear);
  return tex;
}

namespace {
// Spreads a key's hash over all 64 bits (Fibonacci hashing): the top bits
// pick the slot, the low ones are the tag.
uint64_t Spread(size_t hash) { return static_cast<uint64_t>(hash) * 0x9e3779b97f4a7c15ull; }
}  // namespace

void Renderer::Reindex_Pictures() {
  size_t cap = 1024;
  while (cap < sprites_.size() * 2 + 2) cap *= 2;
  picture_index_.assign(cap, Picture_Slot{});
  index_shift_ = 64;
  for (size_t c = cap; c > 1; c /= 2) --index_shift_;
  picture_index_used_ = 0;
  indexed_epoch_ = picture_epoch_;
  for (auto& entry : sprites_) Index_Picture(&entry);
}

void Renderer::Index_Picture(Picture_Entry* entry) {
  if (indexed_epoch_ != picture_epoch_) return;  // rebuilt, with it, when next asked
  if ((picture_index_used_ + 1) * 2 > picture_index_.size()) {
    Reindex_Pictures();  // puts this entry in as well, being in sprites_
    return;
  }
  uint64_t h = Spread(Sprite_Key_Hash{}(entry->first));
  size_t mask = picture_index_.size() - 1;
  size_t i = static_cast<size_t>(h >> index_shift_);
  while (picture_index_[i].entry) i = (i + 1) & mask;
  picture_index_[i] = {static_cast<uint32_t>(h), entry};
  ++picture_index_used_;
}

Renderer::Picture_Entry* Renderer::Find_Picture(const Sprite_Key& key) {
  if (indexed_epoch_ != picture_epoch_) Reindex_Pictures();
  uint64_t h = Spread(Sprite_Key_Hash{}(key));
  uint32_t tag = static_cast<uint32_t>(h);
  size_t mask = picture_index_.size() - 1;
  for (size_t i = static_cast<size_t>(h >> index_shift_);; i = (i + 1) & mask) {
    const Picture_Slot& slot = picture_index_[i];
    if (!slot.entry) return nullptr;
    if (slot.tag == tag && slot.entry->first == key) return slot.entry;
  }
}

Renderer::Sprite_Memo& Renderer::Memo_For(const Sprite& sp) {
  // The sprites come in the same order frame after frame: the memo found at
  // this place in the order last time is most likely this sprite's.
  size_t slot = next_memo_slot_++;
  if (slot >= memo_slots_.size()) memo_slots_.resize(slot + 1);
  auto& [sprite, memo] = memo_slots_[slot];
  if (sprite != &sp || !memo) sprite = &sp, memo = &memo_[&sp];
  return *memo;
}

bool Renderer::Draw_Picture(Node& n, const Affine& total, float pixel_scale, Rgba tint) {
  Sprite& sp = *n.sprite;
  // A sprite whose shapes were edited in place gets a picture of its own.
  if (sp.shape_key == 0) sp.shape_key = Sprite::New_Shape_Key();
  Sprite_Memo& memo = Memo_For(sp);
  memo.last_used = frame_;
  if (memo.epoch != picture_epoch_) {
    memo = Sprite_Memo{};
    memo.epoch = picture_epoch_, memo.last_used = frame_;
  }
  // Turned, zoomed and stretched exactly as when last drawn, with the same
  // shapes, size and pivot: the same picture, without working out the key.
  if (memo.shown >= 0) {
    const auto& e = memo.entries[memo.shown];
    if (e.pic && total.a == memo.shown_linear[0] && total.b == memo.shown_linear[1] &&
        total.c == memo.shown_linear[2] && total.d == memo.shown_linear[3] &&
        e.asked.shapes == sp.shape_key && e.asked.w == sp.w && e.asked.h == sp.h &&
        e.asked.pivot_x == sp.pivot_x && e.asked.pivot_y == sp.pivot_y) {
      e.pic->last_used = frame_;
      return Show_Picture(n, e.asked, *e.pic, total, tint);
    }
  }
  Placement place = Place(total);
  if (place.sx <= 1e-6f || place.sy <= 1e-6f) return true;  // squashed flat: nothing shows
  if (place.skewed) return false;
  Sprite_Key key{sp.shape_key,
                 sp.w,
                 sp.h,
                 sp.pivot_x,
                 sp.pivot_y,
                 static_cast<int>(std::lround(std::log2(pixel_scale) * zoom_steps_per_doubling))};
  key.stretch_step =
      static_cast<int>(std::lround(std::log2(place.sy / place.sx) * zoom_steps_per_doubling));
  key.turn_step = static_cast<int>(std::lround(place.degrees / 2)) % 180;
  if (key.turn_step < 0) key.turn_step += 180;
  key.flip = place.flip;
  auto remember = [&](int entry) {
    memo.shown = entry;
    memo.shown_linear[0] = total.a, memo.shown_linear[1] = total.b;
    memo.shown_linear[2] = total.c, memo.shown_linear[3] = total.d;
  };
  for (int i = 0; i < memo_looks; ++i) {
    const auto& e = memo.entries[i];
    if (e.pic && e.asked == key) {
      e.pic->last_used = frame_;
      remember(i);
      return Show_Picture(n, key, *e.pic, total, tint);
    }
  }
  Picture_Entry* it = Find_Picture(key);
  if (!it) {
    // A turn or zoom that drifts (a swinging arm, a breathing body) would
    // render a new picture nearly every frame: a neighbouring step that is
    // drawn already serves instead.
    for (int d : {1, -1}) {
      for (int which = 0; which < 3 && !it; ++which) {
        Sprite_Key near = key;
        if (which == 0) near.turn_step = (key.turn_step + d + 180) % 180;
        if (which == 1) near.zoom_step += d;
        if (which == 2) near.stretch_step += d;
        it = Find_Picture(near);
      }
      if (it) break;
    }
  }
  bool fresh = !it;
  if (fresh) {
    it = &*sprites_.try_emplace(key).first;
    Index_Picture(it);
  }
  Sprite_Picture& pic = it->second;
  pic.last_used = frame_;
  memo.entries[memo.older] = {key, &pic};
  remember(memo.older);
  memo.older = (memo.older + 1) % memo_looks;
  if (fresh) {
    Flush();
    // Local units to texture pixels (y down), as the key says.
    float ps = std::exp2(key.zoom_step / zoom_steps_per_doubling);
    float stretch = std::exp2(key.stretch_step / zoom_steps_per_doubling * 0.5f);
    float sx = ps / stretch, sy = ps * stretch;
    float turn = key.turn_step * 2 * 0.017453292f, cs = std::cos(turn), sn = std::sin(turn);
    float f = key.flip ? 1 : -1;
    Affine to_px{sx * cs, sx * sn, f * sy * -sn, f * sy * cs, 0, 0};
    Sprite_Key shape_only = key;
    shape_only.turn_step = shape_only.stretch_step = 0;
    shape_only.flip = false;
    if (triangles_.size() > 4096) triangles_.clear();
    auto [tri, made] = triangles_.try_emplace(shape_only);
    // The same one-pixel feather at the edges as triangles drawn directly.
    if (made) Tessellate(sp, 1.0f / ps, tri->second);
    const std::vector<Sprite_Vertex>& tris = tri->second;
    if (tris.empty()) return true;
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    for (const auto& v : tris) {
      Vec2 p = to_px.Apply({v.x, v.y});
      x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y),
      y1 = std::max(y1, p.y);
    }
    // Far outside any screen (or not a number at all): nothing to draw,
    // and the casts below would overflow.
    constexpr float far_px = 1 << 24;
    const bool in_range = x0 > -far_px && x1 < far_px && y0 > -far_px && y1 < far_px;
    // A pixel of room each way so a feathered edge is never cut.
    int ix0 = 0, iy0 = 0, ix1 = 0, iy1 = 0;
    if (in_range) {
      ix0 = static_cast<int>(std::floor(x0)) - 1, iy0 = static_cast<int>(std::floor(y0)) - 1;
      ix1 = static_cast<int>(std::ceil(x1)) + 1, iy1 = static_cast<int>(std::ceil(y1)) + 1;
    }
    if (!in_range || ix1 - ix0 > max_picture_side || iy1 - iy0 > max_picture_side) {
      pic.too_big = true;
    } else {
      pic.w = ix1 - ix0, pic.h = iy1 - iy0;
      pic.ox = ix0, pic.oy = iy0;
      to_px.tx = static_cast<float>(-ix0), to_px.ty = static_cast<float>(-iy0);
      // Drawn by direct blits, the picture needs no texture unless a blit
      // cannot be had; then one is made from the pixels.
      bool made = target_ ? Rasterise_Pixels(tris, to_px, pic.w, pic.h)
                          : (pic.texture = Rasterise(tris, to_px, pic.w, pic.h)) != nullptr;
      if (!made) {
        sprites_.erase(key);
        ++picture_epoch_;
        return false;
      }
      pic.plain = pixels_;
      sprite_bytes_ += pic.plain.size();
      if (pic.texture) sprite_bytes_ += pic.plain.size();
    }
  }
  return Show_Picture(n, key, pic, total, tint);
}

bool Renderer::Show_Picture(Node& n, const Sprite_Key& key, Sprite_Picture& pic,
                            const Affine& total, Rgba tint) {
  if (pic.too_big) return Draw_Window(n, key, total, tint);
  if (!pic.texture && pic.plain.empty()) return true;
  Flush();
  Vec2 o = total.Apply({0, 0});
  SDL_FRect dst{std::floor(o.x + 0.5f) + pic.ox, std::floor(o.y + 0.5f) + pic.oy,
                static_cast<float>(pic.w), static_cast<float>(pic.h)};
  SDL_Color col = To_Sdl(tint);
  if (Direct_Target()) {
    if (const Pixel_Runs* direct = Tinted_Runs(pic, col)) {
      Queue_Blit(*direct, static_cast<int>(dst.x), static_cast<int>(dst.y));
      return true;
    }
  }
  Run_Blits();
  if (!pic.texture) {
    pic.texture = Picture_Texture(pic.plain, pic.w, pic.h);
    if (!pic.texture) return true;
    sprite_bytes_ += pic.plain.size();
  }
  SDL_Texture* tex = Tinted_Texture(pic, col);
  if (tex) {
    SDL_RenderCopyF(renderer_, tex, nullptr, &dst);
  } else {
    SDL_SetTextureColorMod(pic.texture, col.r, col.g, col.b);
    SDL_SetTextureAlphaMod(pic.texture, col.a);
    SDL_RenderCopyF(renderer_, pic.texture, nullptr, &dst);
    SDL_SetTextureColorMod(pic.texture, 255, 255, 255);
    SDL_SetTextureAlphaMod(pic.texture, 255);
  }
  return true;
}

SDL_Texture* Renderer::Picture_Texture(const std::vector<Uint8>& pixels, int w, int h) {
  SDL_Texture* tex =
      SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, w, h);
  if (!tex) return nullptr;
  SDL_UpdateTexture(tex, nullptr, pixels.data(), w * 4);
  SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
  return tex;
}

namespace {
uint32_t Tint_Code(SDL_Color c) {
  return static_cast<uint32_t>(c.r) << 24 | c.g << 16 | c.b << 8 | c.a;
}
bool Is_White(SDL_Color c) { return c.r == 255 && c.g == 255 && c.b == 255 && c.a == 255; }
}  // namespace

void Renderer::Multiply(const Sprite_Picture& pic, SDL_Color c, Uint8* out, int out_pitch) const {
  for (int y = 0; y < pic.h; ++y) {
    const Uint8* from = pic.plain.data() + static_cast<size_t>(y) * pic.w * 4;
    Uint8* to = out + static_cast<size_t>(y) * out_pitch;
    for (int x = 0; x < pic.w * 4; x += 4) {
      to[x] = static_cast<Uint8>(from[x] * c.r / 255);
      to[x + 1] = static_cast<Uint8>(from[x + 1] * c.g / 255);
      to[x + 2] = static_cast<Uint8>(from[x + 2] * c.b / 255);
      to[x + 3] = static_cast<Uint8>(from[x + 3] * c.a / 255);
    }
  }
}

Renderer::Sprite_Picture::Tinted* Renderer::Tint_Entry(Sprite_Picture& pic, SDL_Color c) {
  uint32_t rgba = Tint_Code(c);
  for (auto& t : pic.tinted)
    if (t.rgba == rgba) {
      t.last_used = frame_;
      return &t;
    }
  if (pic.plain.empty()) return nullptr;
  // Dropping or moving a tint's runs would pull them from under a waiting
  // blit.
  if (pic.tinted.size() >= max_tints_per_picture ||
      (!pic.tinted.empty() && pic.tinted.size() == pic.tinted.capacity()))
    Run_Blits();
  if (pic.tinted.size() >= max_tints_per_picture) {
    auto oldest =
        std::min_element(pic.tinted.begin(), pic.tinted.end(),
                         [](const auto& l, const auto& r) { return l.last_used < r.last_used; });
    Drop_Tint(pic, *oldest);
    pic.tinted.erase(oldest);
  }
  pic.tinted.push_back({rgba, nullptr, frame_});
  return &pic.tinted.back();
}

void Renderer::Drop_Tint(const Sprite_Picture& pic, Sprite_Picture::Tinted& t) {
  if (t.texture) {
    SDL_DestroyTexture(t.texture);
    sprite_bytes_ -= static_cast<size_t>(pic.w) * pic.h * 4;
  }
  if (t.encoded) sprite_bytes_ -= t.runs.Bytes();
  t.texture = nullptr;
  t.runs = Pixel_Runs{};
  t.encoded = false;
}

SDL_Texture* Renderer::Tinted_Texture(Sprite_Picture& pic, SDL_Color c) {
  if (Is_White(c)) return pic.texture;
  Sprite_Picture::Tinted* t = Tint_Entry(pic, c);
  if (!t) return nullptr;
  if (t->texture) return t->texture;
  pixels_.resize(pic.plain.size());
  Multiply(pic, c, pixels_.data(), pic.w * 4);
  t->texture = Picture_Texture(pixels_, pic.w, pic.h);
  if (t->texture) sprite_bytes_ += static_cast<size_t>(pic.w) * pic.h * 4;
  return t->texture;
}

const Pixel_Runs* Renderer::Tinted_Runs(Sprite_Picture& pic, SDL_Color c) {
  if (pic.plain.empty()) return nullptr;
  bool white = Is_White(c);
  Sprite_Picture::Tinted* t = white ? nullptr : Tint_Entry(pic, c);
  if (!white && !t) return nullptr;
  Pixel_Runs& runs = white ? pic.runs : t->runs;
  bool& encoded = white ? pic.encoded : t->encoded;
  if (!encoded) {
    runs = Pixel_Runs::Encode(pic.plain.data(), pic.w, pic.h, pic.w * 4, c);
    encoded = true;
    sprite_bytes_ += runs.Bytes();
  }
  return &runs;
}

bool Renderer::Direct_Target() const {
  return target_ && target_->format->format == SDL_PIXELFORMAT_RGBA32 &&
         !SDL_GetRenderTarget(renderer_);
}

void Renderer::Drop_Picture(Sprite_Picture& pic) {
  if (pic.texture) {
    SDL_DestroyTexture(pic.texture);
    sprite_bytes_ -= static_cast<size_t>(pic.w) * pic.h * 4;
  }
  sprite_bytes_ -= pic.plain.size();
  if (pic.encoded) sprite_bytes_ -= pic.runs.Bytes();
  for (auto& t : pic.tinted) Drop_Tint(pic, t);
  pic.texture = nullptr;
  pic.runs = Pixel_Runs{};
  pic.encoded = false;
  pic.plain.clear();
  pic.tinted.clear();
}

bool Renderer::Draw_Window(Node& n, const Sprite_Key& key, const Affine& total, Rgba tint) {
  Placement place = Place(total);
  // Only unturned and unmirrored, evenly scaled: that is how such a cover
  // is used; anything else goes back to triangles.
  if (place.flip || std::fabs(std::remainder(place.degrees, 360.0f)) > 0.05f ||
      std::fabs(place.sx - place.sy) > 0.01f * place.sx)
    return false;
  int sw = 0, sh = 0;
  SDL_GetRendererOutputSize(renderer_, &sw, &sh);
  Affine inv = total.Inverse();
  // The screen in local units (y up), with room around it so small moves
  // of the view against the picture reuse it.
  Vec2 tl = inv.Apply({-sw * 0.25f, -sh * 0.25f});
  Vec2 vis_tl = inv.Apply({0, 0}),
       vis_br = inv.Apply({static_cast<float>(sw), static_cast<float>(sh)});
  Window_Picture& win = windows_[n.id];
  win.last_used = frame_;
  float ps = place.sx;
  // Drawn at exactly the view's zoom, so the copy is pixel for pixel.
  bool fits = win.made && win.key == key && std::fabs(ps - win.pixel_scale) <= 1e-4f * ps &&
              vis_tl.x >= win.x0 && vis_br.x <= win.x1 && vis_br.y >= win.y0 && vis_tl.y <= win.y1;
  if (!fits) {
    Flush();
    Run_Blits();
    if (win.texture) SDL_DestroyTexture(win.texture);
    win.texture = nullptr;
    win.key = key;
    win.pixel_scale = ps;
    float kps = ps;
    tess_.clear();
    Tessellate(*n.sprite, 1.0f / kps, tess_);
    win.w = static_cast<int>(std::ceil(sw * 1.5f)), win.h = static_cast<int>(std::ceil(sh * 1.5f));
    win.x0 = tl.x, win.y1 = tl.y;
    win.x1 = win.x0 + win.w / kps, win.y0 = win.y1 - win.h / kps;
    // Blitted straight onto a software screen, the picture needs no
    // texture (a screen and a half of one to make and fill); one is made
    // from the pixels if it is ever copied.
    Affine to_px{kps, 0, 0, -kps, -win.x0 * kps, win.y1 * kps};
    win.made = Direct_Target() ? Rasterise_Pixels(tess_, to_px, win.w, win.h)
                               : (win.texture = Rasterise(tess_, to_px, win.w, win.h)) != nullptr;
    if (!win.made) {
      windows_.erase(n.id);
      return false;
    }
    win.plain = pixels_;
    win.tint = SDL_Color{255, 255, 255, 255};
    win.runs = Pixel_Runs{};
    win.encoded = false;
  }
  Flush();
  Vec2 at = total.Apply({win.x0, win.y1});
  SDL_FRect dst{std::floor(at.x + 0.5f), std::floor(at.y + 0.5f), static_cast<float>(win.w),
                static_cast<float>(win.h)};
  // The tint goes into the pixels (it changes seldom) so that the copy,
  // a whole screen of it, takes the blitter's fast path.
  SDL_Color col = To_Sdl(tint);
  if (Direct_Target()) {
    // The night's cover fades through many tints: each is a retint of the
    // one encoding, not a new one.
    if (!win.encoded || Tint_Code(col) != Tint_Code(win.runs_tint)) {
      Run_Blits();
      if (!win.encoded)
        win.runs = Pixel_Runs::Encode_Retintable(win.plain.data(), win.w, win.h, win.w * 4);
      win.runs.Retint(col);
      win.encoded = true;
      win.runs_tint = col;
    }
    Queue_Blit(win.runs, static_cast<int>(dst.x), static_cast<int>(dst.y));
    return true;
  }
  Run_Blits();
  if (!win.texture) {
    win.texture = Picture_Texture(win.plain, win.w, win.h);
    if (!win.texture) return true;
    SDL_SetTextureScaleMode(win.texture, SDL_ScaleModeLinear);
    win.tint = SDL_Color{255, 255, 255, 255};
  }
  if (col.r != win.tint.r || col.g != win.tint.g || col.b != win.tint.b || col.a != win.tint.a) {
    pixels_.resize(win.plain.size());
    for (size_t i = 0; i < pixels_.size(); i += 4) {
      pixels_[i] = static_cast<Uint8>(win.plain[i] * col.r / 255);
      pixels_[i + 1] = static_cast<Uint8>(win.plain[i + 1] * col.g / 255);
      pixels_[i + 2] = static_cast<Uint8>(win.plain[i + 2] * col.b / 255);
      pixels_[i + 3] = static_cast<Uint8>(win.plain[i + 3] * col.a / 255);
    }
    SDL_UpdateTexture(win.texture, nullptr, pixels_.data(), win.w * 4);
    win.tint = col;
  }
  SDL_SetTextureColorMod(win.texture, 255, 255, 255);
  SDL_SetTextureAlphaMod(win.texture, 255);
  SDL_RenderCopyF(renderer_, win.texture, nullptr, &dst);
  return true;
}

namespace {
// Whether `pixels` of a baked picture cover its box `on_screen` pixels wide
// with at most a pixel to spare.
bool Covers(int pixels, float on_screen) {
  return pixels >= on_screen - 0.01f && pixels <= on_screen + 1;
}

// Gives each clear pixel next to a visible one the colour of its visible
// neighbours (weighted by their cover), keeping it clear. A texture drawn
// scaled or between pixels is filtered, and the filter mixes a clear
// pixel's colour into the edge: black there showed as a dark hairline
// wherever a tile's ground ends inside its picture (a mark reaching past
// the tile widens the picture) and lies over the tile next to it.
void Bleed_Into_Clear(std::vector<Uint8>& px, int w, int h) {
  if (w <= 0 || h <= 0) return;
  const size_t row = static_cast<size_t>(w) * 4;
  // The pixels as words, three rows at a time, and per column whether those
  // rows show anything: most clear pixels are far from any colour and are
  // passed over on that alone.
  constexpr uint32_t opaque_bits = SDL_BYTEORDER == SDL_LIL_ENDIAN ? 0xff000000u : 0xffu;
  std::vector<uint32_t> above(w, 0), here(w), below(w, 0), near(static_cast<size_t>(w) + 2, 0);
  std::memcpy(here.data(), px.data(), row);
  for (int y = 0; y < h; ++y) {
    if (y + 1 < h) {
      std::memcpy(below.data(), px.data() + static_cast<size_t>(y + 1) * row, row);
    } else {
      std::fill(below.begin(), below.end(), 0u);
    }
    for (int x = 0; x < w; ++x) near[x + 1] = (above[x] | here[x] | below[x]) & opaque_bits;
    Uint8* line = px.data() + static_cast<size_t>(y) * row;
    for (int x = 0; x < w; ++x) {
      if ((here[x] & opaque_bits) || !(near[x] | near[x + 1] | near[x + 2])) continue;
      unsigned sum[3] = {0, 0, 0}, weight = 0;
      for (int ny = std::max(0, y - 1); ny <= std::min(h - 1, y + 1); ++ny)
        for (int nx = std::max(0, x - 1); nx <= std::min(w - 1, x + 1); ++nx) {
          const Uint8* q = px.data() + static_cast<size_t>(ny) * row + static_cast<size_t>(nx) * 4;
          for (int k = 0; k < 3; ++k) sum[k] += q[k] * q[3];
          weight += q[3];
        }
      for (int k = 0; k < 3; ++k)
        line[x * 4 + k] = static_cast<Uint8>((sum[k] + weight / 2) / weight);
    }
    std::swap(above, here);
    std::swap(here, below);
  }
}
}  // namespace

bool Renderer::Draw_Baked(Node& n, const Affine& total, float pixel_scale, Rgba tint) {
  if (!SDL_RenderTargetSupported(renderer_)) return false;
  Sprite& sp = *n.sprite;
  Baked& b = baked_[n.id];
  b.last_used = frame_;
  bool stale = !b.texture || !sp.cache_valid || b.sprite != &sp ||
               std::fabs(pixel_scale - b.pixel_scale) > 0.15f * b.pixel_scale;
  if (stale) {
    Flush();
    Run_Blits();
    if (b.texture) SDL_DestroyTexture(b.texture);
    b.texture = nullptr;
    sp.cache.clear();
    // No feather: the picture's edge is the texture's edge, and a soft
    // border there shows as a seam where two baked tiles meet. Small
    // pictures are drawn at twice the size instead, which smooths their
    // edges when the texture is scaled down.
    Tessellate(sp, 0, sp.cache);
    sp.cache_valid = true;
    sp.cache_aa = 1.0f / pixel_scale;
    b.sprite = &sp;
    b.pixel_scale = pixel_scale;
    if (sp.cache.empty()) return true;
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    for (const auto& v : sp.cache)
      x0 = std::min(x0, v.x), x1 = std::max(x1, v.x), y0 = std::min(y0, v.y),
      y1 = std::max(y1, v.y);
    // Big pictures are baked at a lower resolution rather than not at all.
    float ps = std::min(pixel_scale, 2048.0f / std::max(x1 - x0, y1 - y0));
    if ((x1 - x0) * ps * (y1 - y0) * ps <= 256.0f * 256.0f) ps *= 2;
    int w = std::max(1, static_cast<int>(std::ceil((x1 - x0) * ps)));
    int h = std::max(1, static_cast<int>(std::ceil((y1 - y0) * ps)));
    SDL_Texture* target =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET, w, h);
    if (!target) {
      baked_.erase(n.id);
      return false;
    }
    // The content spans the texture exactly, edge pixel to edge pixel.
    b.x0 = x0, b.y0 = y0, b.x1 = x1, b.y1 = y1;
    float psx = w / std::max(x1 - x0, 1e-6f), psy = h / std::max(y1 - y0, 1e-6f);
    SDL_Texture* previous = SDL_GetRenderTarget(renderer_);
    SDL_SetRenderTarget(renderer_, target);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
    SDL_RenderClear(renderer_);
    std::vector<SDL_Vertex> verts;
    verts.reserve(sp.cache.size());
    for (const auto& v : sp.cache)
      verts.push_back(SDL_Vertex{{(v.x - x0) * psx, (y1 - v.y) * psy}, To_Sdl(v.color), {0, 0}});
    SDL_RenderGeometry(renderer_, nullptr, verts.data(), static_cast<int>(verts.size()), nullptr,
                       0);
    // Blending onto a clear target leaves the colours multiplied by their
    // coverage; divide it out, or every see-through part would come out dark.
    std::vector<Uint8> pixels(static_cast<size_t>(w) * h * 4);
    bool read =
        SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, pixels.data(), w * 4) == 0;
    SDL_SetRenderTarget(renderer_, previous);
    SDL_DestroyTexture(target);
    if (!read) {
      baked_.erase(n.id);
      return false;
    }
    for (size_t i = 0; i < pixels.size(); i += 4) {
      Uint8 a = pixels[i + 3];
      if (a == 0 || a == 255) continue;
      for (size_t k = 0; k < 3; ++k)
        pixels[i + k] = static_cast<Uint8>(std::min(255, pixels[i + k] * 255 / a));
    }
    Bleed_Into_Clear(pixels, w, h);
    b.texture =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, w, h);
    if (!b.texture) {
      baked_.erase(n.id);
      return false;
    }
    SDL_UpdateTexture(b.texture, nullptr, pixels.data(), w * 4);
    SDL_SetTextureBlendMode(b.texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(b.texture, SDL_ScaleModeLinear);
    b.w = w, b.h = h;
    b.runs = Pixel_Runs{};
    b.encoded = false;
    if (target_) b.plain = std::move(pixels);
  }
  if (!b.texture) return true;
  Flush();
  SDL_Color c = To_Sdl(tint);
  // At the zoom it was baked at, a tile is copied on pixel for pixel rather
  // than stretched: its edges land on whole pixels, each tile at least as
  // wide as its box, so neighbours meet without a gap, and nothing is
  // filtered (a filtered copy blurs the ground's edge wherever it lies
  // inside the picture, and the screen shows through there). On a software
  // screen an opaque tile goes row by row, without blending.
  const bool unturned = total.b == 0 && total.c == 0 && total.a > 0 && total.d < 0;
  const bool as_baked =
      unturned && Covers(b.w, (b.x1 - b.x0) * total.a) && Covers(b.h, (b.y1 - b.y0) * -total.d);
  if (as_baked && Direct_Target() && !b.plain.empty()) {
    if (!b.encoded || Tint_Code(c) != Tint_Code(b.runs_tint)) {
      Run_Blits();
      if (!b.encoded) b.runs = Pixel_Runs::Encode_Retintable(b.plain.data(), b.w, b.h, b.w * 4);
      b.runs.Retint(c);
      b.encoded = true;
      b.runs_tint = c;
    }
    Vec2 tl = total.Apply({b.x0, b.y1});
    Queue_Blit(b.runs, static_cast<int>(std::floor(tl.x + 0.5f)),
               static_cast<int>(std::floor(tl.y + 0.5f)));
    return true;
  }
  Run_Blits();
  // Unturned and unmirrored: a plain copy, which every backend does fastest.
  if (unturned) {
    Vec2 tl = total.Apply({b.x0, b.y1}), br = total.Apply({b.x1, b.y0});
    // Zoomed away from the bake, half a pixel more each way: rounding would
    // otherwise leave hairline gaps where two tiles meet.
    SDL_FRect dst{tl.x - 0.5f, tl.y - 0.5f, br.x - tl.x + 1, br.y - tl.y + 1};
    if (as_baked)
      dst = {std::floor(tl.x + 0.5f), std::floor(tl.y + 0.5f), static_cast<float>(b.w),
             static_cast<float>(b.h)};
    SDL_SetTextureColorMod(b.texture, c.r, c.g, c.b);
    SDL_SetTextureAlphaMod(b.texture, c.a);
    SDL_RenderCopyF(renderer_, b.texture, nullptr, &dst);
    return true;
  }
  SDL_SetTextureColorMod(b.texture, 255, 255, 255);
  SDL_SetTextureAlphaMod(b.texture, 255);
  Vec2 q[4] = {total.Apply({b.x0, b.y1}), total.Apply({b.x1, b.y1}), total.Apply({b.x1, b.y0}),
               total.Apply({b.x0, b.y0})};
  SDL_Vertex v[4] = {{{q[0].x, q[0].y}, c, {0, 0}},
                     {{q[1].x, q[1].y}, c, {1, 0}},
                     {{q[2].x, q[2].y}, c, {1, 1}},
                     {{q[3].x, q[3].y}, c, {0, 1}}};
  int idx[6] = {0, 1, 2, 0, 2, 3};
  SDL_RenderGeometry(renderer_, b.texture, v, 4, idx, 6);
  return true;
}

void Renderer::Draw_Text(Node& n, const Affine& total, float pixels_per_unit, Rgba anim) {
  Text& t = *n.text;
  if (t.text.empty()) return;
  int px = static_cast<int>(std::lround(t.font_size * pixels_per_unit));
  if (px < 3) return;
  px = std::min(px, 400);
  Rgba tint = t.color * anim;
  if (tint.a <= 0.002f) return;
  Flush();
  Run_Blits();
  TTF_Font* font = Font(px, false);
  if (!font) return;
  int skip = Fonts()->font_line_skip(font);
  float box_w = t.box_w * pixels_per_unit;
  const Text_Layout& layout = Layout(t, px, box_w);
  const std::vector<float>& widths = layout.widths;
  Vec2 origin = total.Apply({0, 0});
  float total_h = static_cast<float>(skip * layout.lines.size());
  float y = origin.y - total_h * 0.5f;
  // Text taller than its box starts at the box's top and runs on down,
  // rather than rising over whatever sits above the box.
  float box_h = t.box_h * pixels_per_unit;
  if (box_h > 0 && (t.top || total_h > box_h)) y = origin.y - box_h * 0.5f;
  int shadow_off = std::max(1, px / 18);
  int screen_h = 0;
  SDL_GetRendererOutputSize(renderer_, nullptr, &screen_h);
  for (size_t li = 0; li < layout.lines.size(); ++li, y += skip) {
    // A top-aligned box is a page: lines past its bottom are left off; and
    // no line off the screen is looked up or drawn.
    if (t.top && y + skip > origin.y + box_h * 0.5f + 1) break;
    if (y > screen_h) break;
    if (y + skip < 0) continue;
    float w = widths[li];
    float x0 = origin.x - w * 0.5f;
    if (t.align == Align::Left) x0 = box_w > 0 ? origin.x - box_w * 0.5f : origin.x;
    if (t.align == Align::Right) x0 = box_w > 0 ? origin.x + box_w * 0.5f - w : origin.x - w;
    for (int pass = t.shadow ? 0 : 1; pass < 2; ++pass) {
      for (const Laid_Piece& p : layout.lines[li]) {
        Text_Texture* tex = Text_Tex(p.text, px, p.bold);
        if (!tex) continue;
        Rgba c = pass == 0 ? Rgba{0, 0, 0, 0.6f * tint.a * p.color.a} : p.color * tint;
        SDL_SetTextureColorMod(tex->texture, To_Byte(c.r), To_Byte(c.g), To_Byte(c.b));
        SDL_SetTextureAlphaMod(tex->texture, To_Byte(c.a));
        float off = pass == 0 ? static_cast<float>(shadow_off) : 0;
        SDL_FRect dst{x0 + p.x + off, y + off, static_cast<float>(tex->w),
                      static_cast<float>(tex->h)};
        SDL_RenderCopyF(renderer_, tex->texture, nullptr, &dst);
      }
    }
  }
}

namespace {
// Wider than any line when it is too long to be worth measuring.
constexpr int too_wide = 1 << 30;
int Measure(TTF_Font* f, const std::string& s) {
  if (s.size() > 4096) return too_wide;
  int w = 0, h = 0;
  return Fonts()->size_utf8(f, s.c_str(), &w, &h) == 0 ? w : too_wide;
}
// How many bytes of `word` (whole UTF-8 characters, at least one) fit in
// `room` pixels; the search looks no further than the first 1024 characters.
size_t Fitting_Prefix(TTF_Font* f, const std::string& word, float room) {
  std::vector<size_t> ends;
  for (size_t i = 1; i <= word.size() && ends.size() < 1024; ++i)
    if (i == word.size() || (static_cast<unsigned char>(word[i]) & 0xC0) != 0x80) ends.push_back(i);
  size_t lo = 0, hi = ends.size() - 1;  // ends[lo] is known to be kept
  while (lo < hi) {
    size_t mid = (lo + hi + 1) / 2;
    if (Measure(f, word.substr(0, ends[mid])) <= room)
      lo = mid;
    else
      hi = mid - 1;
  }
  return ends[lo];
}
}  // namespace

const Renderer::Text_Layout& Renderer::Layout(const Text& t, int px, float box_w) {
  auto key = std::make_tuple(t.text, t.bold, px, static_cast<int>(std::lround(box_w)));
  if (auto it = layouts_.find(key); it != layouts_.end()) {
    it->second.last_used = frame_;
    return it->second;
  }
  ++rich_parses_;
  Text_Layout& out = layouts_[key];
  out.last_used = frame_;
  const float room = box_w > 0 ? std::min(box_w, float(max_line_pixels)) : float(max_line_pixels);
  float x = 0;
  bool cut = false;
  out.lines.emplace_back();
  auto next_line = [&] {
    out.widths.push_back(x);
    x = 0;
    if (out.lines.size() >= max_text_lines) return !(cut = true);
    out.lines.emplace_back();
    return true;
  };
  auto lines = Parse_Rich_Text(t.text, Rgba{1, 1, 1, 1}, t.bold);
  for (size_t li = 0; li < lines.size() && !cut; ++li) {
    if (li > 0 && !next_line()) break;
    for (const Rich_Run& run : lines[li]) {
      TTF_Font* f = Font(px, run.bold);
      if (!f) continue;
      // Split into words so that a long line can wrap inside its box.
      for (size_t start = 0; start < run.text.size() && !cut;) {
        size_t sp = run.text.find(' ', start);
        size_t end = sp == std::string::npos ? run.text.size() : sp + 1;
        std::string word = run.text.substr(start, end - start);
        start = end;
        int w = Measure(f, word);
        if ((box_w > 0 || w > room + 1) && x > 0 && x + w > room + 1 && !next_line()) break;
        // A word wider than a whole line is broken between its letters.
        while (w > room + 1) {
          size_t n = Fitting_Prefix(f, word, room);
          out.lines.back().push_back({word.substr(0, n), run.color, run.bold, 0});
          x = static_cast<float>(Measure(f, word.substr(0, n)));
          word.erase(0, n);
          w = Measure(f, word);
          if (word.empty() || !next_line()) break;
        }
        if (cut || word.empty()) continue;
        out.lines.back().push_back({word, run.color, run.bold, x});
        x += w;
      }
    }
  }
  if (cut)
    std::cerr << "engine: a text of " << t.text.size() << " bytes shows only its first "
              << max_text_lines << " lines\n";
  else
    out.widths.push_back(x);
  return out;
}

void Renderer::Clear_Caches() {
  Run_Blits();
  for (auto& [k, p] : sprites_) Drop_Picture(p);
  sprites_.clear();
  memo_.clear();
  memo_slots_.clear();
  ++picture_epoch_;
  sprite_bytes_ = 0;
  triangles_.clear();
  for (auto& [k, w] : windows_)
    if (w.texture) SDL_DestroyTexture(w.texture);
  windows_.clear();
  for (auto& [k, b] : baked_)
    if (b.texture) SDL_DestroyTexture(b.texture);
  baked_.clear();
}

void Renderer::Trim_Sprite_Cache() {
  Run_Blits();
  auto drop = [&](auto it) {
    Drop_Picture(it->second);
    ++picture_epoch_;
    return sprites_.erase(it);
  };
  // Pictures not drawn for ten seconds go (looked for once a second); past
  // the budget, the least recently drawn go first (never one drawn this
  // frame).
  if (frame_ % 60 == 0) {
    for (auto it = sprites_.begin(); it != sprites_.end();)
      it = frame_ - it->second.last_used > 600 ? drop(it) : std::next(it);
    // Sprites not drawn for a while (most of them destroyed) forget theirs.
    if (std::erase_if(memo_, [&](const auto& m) { return frame_ - m.second.last_used > 120; }))
      memo_slots_.clear();
  }
  if (sprite_bytes_ > sprite_budget_bytes) {
    std::vector<std::pair<uint64_t, Sprite_Key>> by_age;
    for (auto& [k, p] : sprites_)
      if (p.last_used != frame_) by_age.push_back({p.last_used, k});
    std::sort(by_age.begin(), by_age.end(),
              [](const auto& l, const auto& r) { return l.first < r.first; });
    for (const auto& [used, k] : by_age) {
      if (sprite_bytes_ <= sprite_budget_bytes * 3 / 4) break;
      drop(sprites_.find(k));
    }
  }
  for (auto it = windows_.begin(); it != windows_.end();) {
    if (frame_ - it->second.last_used > 240) {
      if (it->second.texture) SDL_DestroyTexture(it->second.texture);
      it = windows_.erase(it);
    } else {
      ++it;
    }
  }
}

void Renderer::Trim_Text_Cache() {
  if (frame_ % 60 == 0)
    std::erase_if(layouts_, [&](const auto& l) { return frame_ - l.second.last_used > 300; });
  // Baked pictures out of sight for a few seconds give their memory back.
  for (auto it = baked_.begin(); it != baked_.end();) {
    if (frame_ - it->second.last_used > 240) {
      if (it->second.texture) SDL_DestroyTexture(it->second.texture);
      it = baked_.erase(it);
    } else {
      ++it;
    }
  }
  if (texts_.size() < 1024) return;
  for (auto it = texts_.begin(); it != texts_.end();) {
    if (frame_ - it->second.last_used > 300) {
      if (it->second.texture) SDL_DestroyTexture(it->second.texture);
      it = texts_.erase(it);
    } else {
      ++it;
    }
  }
}

void Renderer::Draw(Scene& scene, const Screen_Frame& frame) {
  ++frame_;
  next_memo_slot_ = 0;
  Rgba bg{0.06f, 0.07f, 0.09f, 1};
  // The frame names its camera; looking it up again walks the whole scene.
  const Node* cam = frame.camera ? scene.Get(frame.camera) : nullptr;
  if (!cam || !cam->camera) cam = scene.Get(scene.Main_Camera());
  if (cam && cam->camera) bg = cam->camera->background;
  SDL_SetRenderDrawColor(renderer_, To_Byte(bg.r), To_Byte(bg.g), To_Byte(bg.b), 255);
  SDL_RenderClear(renderer_);
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  float ppu = frame.Pixels_Per_Unit();
  Affine world_to_screen{ppu,
                         0,
                         0,
                         -ppu,
                         frame.width * 0.5f - frame.cam_x * ppu,
                         frame.height * 0.5f + frame.cam_y * ppu};
  float s = frame.canvas_scale;
  Affine canvas_to_screen{s, 0, 0, -s, frame.width * 0.5f, frame.height * 0.5f};
  // What lies far outside the view is left out before the sort.
  Build_Draw_List(scene, false, &frame, list_buffers_, list_);
  for (size_t i = 0; i < list_.size(); ++i) {
    const Draw_Item& d = list_[i];
    // The objects a little further on, and their memos, are fetched while
    // this one is drawn.
    if (i + 2 < list_.size()) __builtin_prefetch(list_[i + 2].node);
    if (i + 1 < list_.size()) {
      if (const Sprite* next = list_[i + 1].node->sprite.get()) __builtin_prefetch(next);
      if (next_memo_slot_ + 1 < memo_slots_.size())
        __builtin_prefetch(memo_slots_[next_memo_slot_ + 1].second);
    }
    Affine total = (d.on_canvas ? canvas_to_screen : world_to_screen) * d.matrix;
    float pixel_scale = Pixel_Scale(total);
    if (pixel_scale <= 1e-6f) continue;
    if (d.node->sprite && d.node->sprite->enabled)
      Draw_Sprite(*d.node, total, 1.0f / pixel_scale, d.tint);
    if (d.node->text && d.node->text->enabled) Draw_Text(*d.node, total, pixel_scale, d.tint);
  }
  Flush();
  Run_Blits();
  Trim_Text_Cache();
  Trim_Sprite_Cache();
}

void Renderer::Draw_Overlay(const std::string& line) {
  Run_Blits();
  Text_Texture* t = Text_Tex(line, 16, false);
  if (!t) return;
  SDL_Rect back{4, 4, t->w + 8, t->h + 4};
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 160);
  SDL_RenderFillRect(renderer_, &back);
  SDL_SetTextureColorMod(t->texture, 255, 255, 255);
  SDL_SetTextureAlphaMod(t->texture, 255);
  SDL_Rect at{8, 6, t->w, t->h};
  SDL_RenderCopy(renderer_, t->texture, nullptr, &at);
}

}  // namespace engine
