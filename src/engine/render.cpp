// Scene drawing: sprites as cached triangles through SDL_RenderGeometry,
// rich text through SDL2_ttf with textures cached per string and size.
#include "engine/render.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <optional>

#include "engine/shapes.h"

namespace engine {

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
  Affine world_to_screen{ppu, 0, 0, -ppu, frame.width * 0.5f - frame.cam_x * ppu,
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
    if (group < 0 && !on_canvas && !n->asset.empty()) {
      group = static_cast<int>(groups.size());
      groups.push_back(Group{1 << 30, 1 << 30, m.ty, seq});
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
      if (group >= 0 && !on_canvas) {
        groups[group].layer = std::min(groups[group].layer, d.layer);
        groups[group].order = std::min(groups[group].order, d.order);
      }
      buf.culled.push_back(cull && !on_canvas && Off_Screen(d, *cull));
    }
    for (auto c = n->children.rbegin(); c != n->children.rend(); ++c)
      stack.push_back({*c, m, on_canvas, canvas_order, canvas_seq, is_canvas, on_canvas ? -1 : group,
                       tint});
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
  for (size_t i = 0; i < items.size(); ++i)
    if (!buf.culled[i]) idx.push_back(i);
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
  // Most frames change little: skip the sort when the walk came out in order.
  if (!std::is_sorted(idx.begin(), idx.end(), before)) std::stable_sort(idx.begin(), idx.end(), before);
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
      {"white", {1, 1, 1, 1}}, {"black", {0, 0, 0, 1}},      {"red", {1, 0, 0, 1}},
      {"green", {0, 1, 0, 1}}, {"blue", {0, 0, 1, 1}},       {"yellow", {1, 0.92f, 0.016f, 1}},
      {"grey", {0.5f, 0.5f, 0.5f, 1}}, {"orange", {1, 0.65f, 0, 1}}};
  for (auto& [n, c] : names)
    if (v == n) return c;
  if (v.empty() || v[0] != '#' || (v.size() != 7 && v.size() != 9)) return std::nullopt;
  float out[4] = {1, 1, 1, 1};
  for (size_t i = 1; i + 1 < v.size(); i += 2) {
    int value = 0;
    for (size_t j = i; j < i + 2; ++j) {
      char ch = v[j];
      int d = ch >= '0' && ch <= '9' ? ch - '0'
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
  for (size_t i = 0; i < text.size();) {
    char ch = text[i];
    if (ch == '\n') {
      flush();
      lines.emplace_back();
      ++i;
      continue;
    }
    if (ch == '<') {
      size_t close = text.find('>', i);
      if (close != std::string_view::npos) {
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
          if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'')) v = v.substr(1, v.size() - 2);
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

// Renderer --------------------------------------------------------------

Renderer::Renderer(SDL_Renderer* renderer, std::string fonts_dir, std::string assets_dir)
    : renderer_(renderer), fonts_dir_(std::move(fonts_dir)), assets_dir_(std::move(assets_dir)) {
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}

Renderer::~Renderer() {
  for (auto& [k, t] : texts_) SDL_DestroyTexture(t.texture);
  for (auto& [k, t] : images_)
    if (t) SDL_DestroyTexture(t);
  for (auto& [k, b] : baked_)
    if (b.texture) SDL_DestroyTexture(b.texture);
  for (auto& [k, f] : fonts_)
    if (f) TTF_CloseFont(f);
}

TTF_Font* Renderer::Font(int px, bool bold) {
  auto key = std::make_pair(px, bold);
  if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
  std::string file = fonts_dir_ + (bold ? "/DejaVuSans-Bold.ttf" : "/DejaVuSans.ttf");
  TTF_Font* f = TTF_OpenFont(file.c_str(), px);
  if (!f && fonts_.empty()) std::cerr << "engine: cannot open font " << file << ": " << TTF_GetError() << '\n';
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
    if (SDL_Surface* surf = TTF_RenderUTF8_Blended(f, s.c_str(), SDL_Color{255, 255, 255, 255})) {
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
  SDL_Texture* t = IMG_LoadTexture(renderer_, file.c_str());
  if (!t) std::cerr << "engine: cannot load image " << file << '\n';
  images_[path] = t;
  return t;
}

void Renderer::Flush() {
  if (batch_.empty()) return;
  SDL_RenderGeometry(renderer_, nullptr, batch_.data(), static_cast<int>(batch_.size()), nullptr, 0);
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
  if (sp.bake && Draw_Baked(n, total, 1.0f / units_per_pixel, tint)) return;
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
  if (!sp.texture.empty()) {
    if (SDL_Texture* tex = Image(sp.texture)) {
      Flush();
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

bool Renderer::Draw_Baked(Node& n, const Affine& total, float pixel_scale, Rgba tint) {
  if (!SDL_RenderTargetSupported(renderer_)) return false;
  Sprite& sp = *n.sprite;
  Baked& b = baked_[n.id];
  b.last_used = frame_;
  bool stale = !b.texture || !sp.cache_valid || b.sprite != &sp ||
               std::fabs(pixel_scale - b.pixel_scale) > 0.15f * b.pixel_scale;
  if (stale) {
    Flush();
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
      x0 = std::min(x0, v.x), x1 = std::max(x1, v.x), y0 = std::min(y0, v.y), y1 = std::max(y1, v.y);
    // Big pictures are baked at a lower resolution rather than not at all.
    float ps = std::min(pixel_scale, 2048.0f / std::max(x1 - x0, y1 - y0));
    if ((x1 - x0) * ps * (y1 - y0) * ps <= 256.0f * 256.0f) ps *= 2;
    int w = std::max(1, static_cast<int>(std::ceil((x1 - x0) * ps)));
    int h = std::max(1, static_cast<int>(std::ceil((y1 - y0) * ps)));
    SDL_Texture* target = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET, w, h);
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
    SDL_RenderGeometry(renderer_, nullptr, verts.data(), static_cast<int>(verts.size()), nullptr, 0);
    // Blending onto a clear target leaves the colours multiplied by their
    // coverage; divide it out, or every see-through part would come out dark.
    std::vector<Uint8> pixels(static_cast<size_t>(w) * h * 4);
    bool read = SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, pixels.data(), w * 4) == 0;
    SDL_SetRenderTarget(renderer_, previous);
    SDL_DestroyTexture(target);
    if (!read) {
      baked_.erase(n.id);
      return false;
    }
    for (size_t i = 0; i < pixels.size(); i += 4) {
      Uint8 a = pixels[i + 3];
      if (a == 0 || a == 255) continue;
      for (size_t k = 0; k < 3; ++k) pixels[i + k] = static_cast<Uint8>(std::min(255, pixels[i + k] * 255 / a));
    }
    b.texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, w, h);
    if (!b.texture) {
      baked_.erase(n.id);
      return false;
    }
    SDL_UpdateTexture(b.texture, nullptr, pixels.data(), w * 4);
    SDL_SetTextureBlendMode(b.texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(b.texture, SDL_ScaleModeLinear);
  }
  if (!b.texture) return true;
  Flush();
  SDL_Color c = To_Sdl(tint);
  // Unturned and unmirrored: a plain copy, which every backend does fastest.
  if (total.b == 0 && total.c == 0 && total.a > 0 && total.d < 0) {
    Vec2 tl = total.Apply({b.x0, b.y1}), br = total.Apply({b.x1, b.y0});
    // Half a pixel more each way: rounding would otherwise leave hairline
    // gaps where two tiles meet.
    SDL_FRect dst{tl.x - 0.5f, tl.y - 0.5f, br.x - tl.x + 1, br.y - tl.y + 1};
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
  auto lines = Parse_Rich_Text(t.text, Rgba{1, 1, 1, 1}, t.bold);
  TTF_Font* font = Font(px, false);
  if (!font) return;
  int skip = TTF_FontLineSkip(font);
  // Measure; wrap at spaces when a box width is given.
  float box_w = t.box_w * pixels_per_unit;
  struct Piece {
    Text_Texture* tex;
    Rgba color;
    float x;
  };
  std::vector<std::vector<Piece>> laid;
  std::vector<float> widths;
  for (const auto& line : lines) {
    laid.emplace_back();
    float x = 0;
    for (const auto& run : line) {
      // Split into words so that a long line can wrap inside its box.
      size_t start = 0;
      while (start < run.text.size()) {
        size_t sp = run.text.find(' ', start);
        size_t end = sp == std::string::npos ? run.text.size() : sp + 1;
        std::string word = run.text.substr(start, end - start);
        start = end;
        Text_Texture* tex = Text_Tex(word, px, run.bold);
        if (!tex) continue;
        if (box_w > 0 && x > 0 && x + tex->w > box_w + 1) {
          widths.push_back(x);
          laid.emplace_back();
          x = 0;
        }
        laid.back().push_back({tex, run.color, x});
        x += tex->w;
      }
    }
    widths.push_back(x);
  }
  Vec2 origin = total.Apply({0, 0});
  float total_h = static_cast<float>(skip * laid.size());
  float y = origin.y - total_h * 0.5f;
  int shadow_off = std::max(1, px / 18);
  for (size_t li = 0; li < laid.size(); ++li, y += skip) {
    float w = widths[li];
    float x0 = origin.x - w * 0.5f;
    if (t.align == Align::Left) x0 = box_w > 0 ? origin.x - box_w * 0.5f : origin.x;
    if (t.align == Align::Right) x0 = box_w > 0 ? origin.x + box_w * 0.5f - w : origin.x - w;
    for (int pass = t.shadow ? 0 : 1; pass < 2; ++pass) {
      for (const Piece& p : laid[li]) {
        Rgba c = pass == 0 ? Rgba{0, 0, 0, 0.6f * tint.a * p.color.a} : p.color * tint;
        SDL_SetTextureColorMod(p.tex->texture, To_Byte(c.r), To_Byte(c.g), To_Byte(c.b));
        SDL_SetTextureAlphaMod(p.tex->texture, To_Byte(c.a));
        float off = pass == 0 ? static_cast<float>(shadow_off) : 0;
        SDL_FRect dst{x0 + p.x + off, y + off, static_cast<float>(p.tex->w), static_cast<float>(p.tex->h)};
        SDL_RenderCopyF(renderer_, p.tex->texture, nullptr, &dst);
      }
    }
  }
}

void Renderer::Trim_Text_Cache() {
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
  Rgba bg{0.06f, 0.07f, 0.09f, 1};
  if (View cam = scene.Main_Camera()) bg = scene.Get(cam)->camera->background;
  SDL_SetRenderDrawColor(renderer_, To_Byte(bg.r), To_Byte(bg.g), To_Byte(bg.b), 255);
  SDL_RenderClear(renderer_);
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  float ppu = frame.Pixels_Per_Unit();
  Affine world_to_screen{ppu, 0, 0, -ppu, frame.width * 0.5f - frame.cam_x * ppu,
                         frame.height * 0.5f + frame.cam_y * ppu};
  float s = frame.canvas_scale;
  Affine canvas_to_screen{s, 0, 0, -s, frame.width * 0.5f, frame.height * 0.5f};
  for (const Draw_Item& d : Draw_List(scene, false)) {
    Affine total = (d.on_canvas ? canvas_to_screen : world_to_screen) * d.matrix;
    float pixel_scale = Pixel_Scale(total);
    if (pixel_scale <= 1e-6f) continue;
    if (!d.on_canvas) {
      // Cull what lies far outside the view.
      Vec2 c = total.Apply({0, 0});
      float reach = pixel_scale * (d.node->sprite ? std::max(std::fabs(d.node->sprite->w),
                                                             std::fabs(d.node->sprite->h)) * 2 + 1
                                                  : 50);
      if (c.x < -reach || c.y < -reach || c.x > frame.width + reach || c.y > frame.height + reach)
        continue;
    }
    if (d.node->sprite && d.node->sprite->enabled)
      Draw_Sprite(*d.node, total, 1.0f / pixel_scale, d.tint);
    if (d.node->text && d.node->text->enabled) Draw_Text(*d.node, total, pixel_scale, d.tint);
  }
  Flush();
  Trim_Text_Cache();
}

}  // namespace engine
