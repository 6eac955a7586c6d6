// Drawing a scene onto an SDL_Renderer: the world through the main camera,
// sorted by layer, order and height, then the screen canvases on top. Also
// the draw-order walk that point queries share, so that what is picked is
// what is seen on top.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "engine/scene.h"

namespace engine {

// Where the screen is: its size in pixels and what the main camera sees.
struct Screen_Frame {
  int width = 1280, height = 720;
  float cam_x = 0, cam_y = 0, ortho = 5;
  float canvas_scale = 1;  // canvas units to pixels
  View camera = 0;         // the main camera it was taken from (0: none)
  float Pixels_Per_Unit() const { return height / (2 * ortho); }
  Vec2 World_To_Screen(Vec2 w) const;
  Vec2 Screen_To_World(Vec2 s) const;
  // Canvas units: the screen's centre is the origin, y up.
  Vec2 Canvas_To_Screen(Vec2 c) const {
    return {width * 0.5f + c.x * canvas_scale, height * 0.5f - c.y * canvas_scale};
  }
  Vec2 Screen_To_Canvas(Vec2 s) const {
    return {(s.x - width * 0.5f) / canvas_scale, (height * 0.5f - s.y) / canvas_scale};
  }
};

// Canvas scale against the 1920 x 1080 reference, matching width and height
// half and half.
float Canvas_Scale_For(int width, int height);
// The frame of the scene's main camera on a screen of this size; also tells
// the scene the canvas rectangle.
Screen_Frame Frame_For(Scene& scene, int width, int height);

// One drawable (or pickable) object in draw order.
struct Draw_Item {
  Node* node = nullptr;
  Affine matrix;  // local to world (or canvas) units
  Rgba tint;      // the animators' colour, down from every ancestor
  bool on_canvas = false;
  int canvas_order = 0;
  int layer = 0, order = 0;
  float y = 0;
  int seq = 0;  // hierarchy order
};
// Every active object with a visible sprite or text (or, with
// `colliders`, an enabled collider), back to front.
std::vector<Draw_Item> Draw_List(Scene& scene, bool colliders);

// The working storage of a draw list, kept from frame to frame so that a
// frame allocates nothing once the scene has settled.
struct Draw_List_Buffers {
  struct Frame {
    View id;
    Affine parent;
    bool on_canvas;
    int canvas_order;
    int canvas_seq;
    bool parent_is_canvas;
    int group;
    Rgba tint;
  };
  struct Group {
    int layer, order;
    float y;
    int seq;
    bool fixed;  // its place was set for the whole piece
  };
  std::vector<Frame> stack;
  std::vector<Group> groups;
  std::vector<Draw_Item> items;
  std::vector<int> group_of_item, canvas_seq_of_item;
  std::vector<char> culled, seen;
  std::vector<size_t> idx;
  // The walk places of last frame's list in draw order: the next sort
  // starts from there.
  std::vector<size_t> last_order;
};
// The same list into `out`; with `cull`, world objects far outside that
// frame are left out before sorting (their groups still sort as before).
void Build_Draw_List(Scene& scene, bool colliders, const Screen_Frame* cull,
                     Draw_List_Buffers& buffers, std::vector<Draw_Item>& out);

// Colliders under a screen point, top-most first.
std::vector<View> Colliders_At(Scene& scene, const Screen_Frame& frame, float sx, float sy);

// A picture kept as the runs of its visible pixels, premultiplied by their
// alpha, for blending straight onto a software screen: clear pixels cost
// nothing and opaque runs are plain copies.
struct Pixel_Runs {
  int w = 0, h = 0;
  // A row's stretch of visible pixels: blended, or copied when all opaque;
  // a stretch of one colour keeps that colour once.
  enum Kind : uint8_t { blend, copy, blend_one, copy_one };
  struct Span {
    uint16_t x, len;
    uint32_t at;  // its first pixel in `pixels`
    Kind kind;
    Kind untinted;  // its kind in no tint (a see-through tint makes copies blends)
  };
  std::vector<uint32_t> pixels;  // RGBA32 words (bytes r g b a in memory)
  std::vector<Span> spans;
  std::vector<uint32_t> rows;  // h + 1 starts into spans
  // Kept for Retint: the straight-alpha pixels that `pixels` were made from.
  std::vector<uint32_t> source;
  size_t Bytes() const {
    return (pixels.size() + source.size()) * 4 + spans.size() * sizeof(Span) + rows.size() * 4;
  }
  // From straight-alpha RGBA32 pixels, `pitch` bytes a row, times a tint
  // (each channel times tint / 255, rounded down, as a tinted texture is).
  static Pixel_Runs Encode(const Uint8* px, int w, int h, int pitch, SDL_Color tint);
  // Untinted, keeping what Retint needs.
  static Pixel_Runs Encode_Retintable(const Uint8* px, int w, int h, int pitch);
  // The same picture in another tint, without encoding it again: the spans
  // stay (every pixel that shows in some tint shows untinted) and only the
  // kept pixels are worked out again, which for a big cover of one colour
  // with soft edges is a small part of it. Blends what it shows exactly as
  // Encode in that tint would: blending an opaque pixel is copying it, a
  // clear one changes nothing. Only after Encode_Retintable.
  void Retint(SDL_Color tint);
  // Blends the picture over an RGBA32 surface with its top-left corner at
  // (x, y), cut to the surface.
  void Blit(SDL_Surface* dst, int x, int y) const;
  // Asks for the memory that Blit at (x, y) will read (small pictures
  // only), so that the fetches overlap; Blit does so itself.
  void Prefetch(const SDL_Surface* dst, int x, int y) const;
  // Blit cut to the surface's rows top..bottom - 1 as well: one band of a
  // screen drawn band by band. The picture's own memory is asked for
  // first (small pictures only); the band's rows are expected in cache.
  void Blit_Band(SDL_Surface* dst, int x, int y, int top, int bottom) const;
};

// Blend and rasterise one pixel at a time even where SSE2 or AVX2 is there
// (the same bytes either way; tests run both). Set for the whole program;
// BRUMVALE_PLAIN_LANES in the environment sets it from the start.
void Set_Plain_Lanes(bool plain);
bool Plain_Lanes();

// Rasterises coloured triangles (pixel positions, y down, cut to whole
// pixels as SDL's software renderer cuts them; each pixel is covered when
// its centre is inside) into `out`: w x h straight-alpha
// RGBA32 pixels, each triangle blended over those before it as onto a clear
// target. Colours are interpolated across each triangle. `scratch` is
// working storage kept by the caller.
void Rasterise_Triangles(const SDL_Vertex* verts, size_t count, int w, int h,
                         std::vector<Uint8>& out, std::vector<float>& scratch);

// Splits rich text (<color=#RRGGBB>..</color>, <b>..</b>) into runs per line.
struct Rich_Run {
  std::string text;
  Rgba color;
  bool bold = false;
};
std::vector<std::vector<Rich_Run>> Parse_Rich_Text(std::string_view text, Rgba base, bool bold);

class Renderer {
 public:
  // fonts_dir holds DejaVuSans.ttf and DejaVuSans-Bold.ttf; assets_dir is
  // where sprite textures are looked up.
  Renderer(SDL_Renderer* renderer, std::string fonts_dir, std::string assets_dir);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  void Draw(Scene& scene, const Screen_Frame& frame);
  // A line of plain text in the top-left corner over everything drawn (the
  // frame-time readout); call after Draw.
  void Draw_Overlay(const std::string& line);
  SDL_Renderer* Sdl() const { return renderer_; }
  size_t Cached_Texts() const { return texts_.size(); }
  // Rich text is parsed once per distinct text and kept while it is shown;
  // how many parses ran so far.
  uint64_t Rich_Text_Parses() const { return rich_parses_; }
  // A label lays out at most this many lines (news from a server may be
  // one endless word); the rest is left off. No piece of a line is wider
  // than max_line_pixels, box or not: a longer word breaks between letters.
  static constexpr size_t max_text_lines = 200;
  static constexpr int max_line_pixels = 4096;
  // Sprite pictures: one texture per prefab sprite, size and zoom step,
  // shared by every copy; tints and fades are colour and alpha modulation.
  size_t Cached_Sprites() const { return sprites_.size(); }
  size_t Sprite_Texture_Bytes() const { return sprite_bytes_; }
  // How many sprite pictures were rasterised so far (a cache miss each).
  uint64_t Sprite_Renders() const { return sprite_renders_; }
  // Drops every cached picture (a new scene draws other things).
  void Clear_Caches();
  // The most the sprite pictures may hold before the least recently drawn go.
  static constexpr size_t sprite_budget_bytes = 64u << 20;
  // The surface a software renderer draws into (null: none known). Sprite
  // pictures are then blended straight onto it from run copies, which skip
  // their clear pixels and copy the solid ones without blending: several
  // times quicker than a blended copy of every pixel.
  void Set_Software_Target(SDL_Surface* target) { Run_Blits(), target_ = target; }
  // How many sprite pictures were drawn by a direct blit so far.
  uint64_t Direct_Blits() const { return direct_blits_; }
  // Direct blits wait in draw order until something else is drawn (or the
  // frame ends), then run one band of this many screen rows at a time, so
  // that the rows being blended stay in cache: every pixel still gets the
  // same blends in the same order. 0 blits each picture at once.
  void Set_Band_Rows(int rows) { Run_Blits(), band_rows_ = std::max(0, rows); }
  static constexpr int default_band_rows = 64;

 private:
  struct Run {
    std::string text;
    Rgba color;
    bool bold;
  };
  struct Text_Texture {
    SDL_Texture* texture = nullptr;
    int w = 0, h = 0;
    uint64_t last_used = 0;
  };
  SDL_Renderer* renderer_;
  std::string fonts_dir_, assets_dir_;
  std::map<std::pair<int, bool>, TTF_Font*> fonts_;
  std::map<std::tuple<std::string, int, bool>, Text_Texture> texts_;
  // A label's text parsed and broken into lines of pieces at one font size
  // and box width, kept while it is shown so a frame only looks up textures.
  struct Laid_Piece {
    std::string text;
    Rgba color;
    bool bold;
    float x;
  };
  struct Text_Layout {
    std::vector<std::vector<Laid_Piece>> lines;
    std::vector<float> widths;
    uint64_t last_used = 0;
  };
  std::map<std::tuple<std::string, bool, int, int>, Text_Layout> layouts_;
  uint64_t rich_parses_ = 0;
  const Text_Layout& Layout(const Text& t, int px, float box_w);
  std::map<std::string, SDL_Texture*> images_;
  struct Baked {
    SDL_Texture* texture = nullptr;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the box it covers, local units
    float pixel_scale = 0;                 // pixels per local unit it was drawn at
    const Sprite* sprite = nullptr;        // to notice a node's sprite being replaced
    uint64_t last_used = 0;
    // With a software screen: the pixels, and their runs in the tint last
    // drawn, copied straight on while the view's zoom is the baked one.
    std::vector<Uint8> plain;
    int w = 0, h = 0;
    Pixel_Runs runs;
    bool encoded = false;
    SDL_Color runs_tint{255, 255, 255, 255};
  };
  std::map<View, Baked> baked_;
  struct Sprite_Key {
    uint64_t shapes;
    float w, h, pivot_x, pivot_y;
    int zoom_step;  // the pixel scale, in steps of 1/32 of a doubling
    // How the picture lies on screen, so that drawing it is a plain copy:
    // the turn in steps of 2 degrees, the stretch of y against x in zoom
    // steps, and mirrored or not.
    int turn_step = 0, stretch_step = 0;
    bool flip = false;
    bool operator==(const Sprite_Key&) const = default;
  };
  struct Sprite_Key_Hash {
    size_t operator()(const Sprite_Key& k) const;
  };
  struct Sprite_Picture {
    SDL_Texture* texture = nullptr;  // null: nothing to draw (no triangles)
    int w = 0, h = 0;
    int ox = 0, oy = 0;  // the texture's top-left corner from the object's origin, pixels
    uint64_t last_used = 0;
    bool too_big = false;  // over the texture limit: drawn another way
    // The software blitter is many times slower with colour or alpha
    // modulation, so a tinted copy is made from these pixels (a multiply,
    // not a new rasterisation) and kept for the few tints in use.
    std::vector<Uint8> plain;
    // The run copy for direct blits, made on first use.
    Pixel_Runs runs;
    bool encoded = false;
    // Either copy of a tint is made when first wanted.
    struct Tinted {
      uint32_t rgba;
      SDL_Texture* texture;
      uint64_t last_used;
      Pixel_Runs runs{};
      bool encoded = false;
    };
    std::vector<Tinted> tinted;
  };
  static constexpr size_t max_tints_per_picture = 8;
  SDL_Texture* Tinted_Texture(Sprite_Picture& pic, SDL_Color c);
  // The run copy of the picture in this tint; null when there is none to
  // be had (then the texture is copied).
  const Pixel_Runs* Tinted_Runs(Sprite_Picture& pic, SDL_Color c);
  // Whether pictures may be blended straight onto target_ now.
  bool Direct_Target() const;
  // The picture's entry for a tint (kept, or made in place of the least
  // recently used); null when the picture has no pixels to tint.
  Sprite_Picture::Tinted* Tint_Entry(Sprite_Picture& pic, SDL_Color c);
  void Drop_Tint(const Sprite_Picture& pic, Sprite_Picture::Tinted& t);
  void Multiply(const Sprite_Picture& pic, SDL_Color c, Uint8* out, int out_pitch) const;
  SDL_Texture* Picture_Texture(const std::vector<Uint8>& pixels, int w, int h);
  SDL_Surface* target_ = nullptr;
  uint64_t direct_blits_ = 0;
  // The direct blits waiting to be run, in draw order. What they point to
  // must hold still until then: anything that would change or move a
  // picture's runs runs them first.
  struct Queued_Blit {
    const Pixel_Runs* runs;
    int x, y;
  };
  std::vector<Queued_Blit> queued_;
  std::vector<uint32_t> band_starts_, band_fill_, band_items_;
  int band_rows_ = default_band_rows;
  void Queue_Blit(const Pixel_Runs& runs, int x, int y);
  // Runs the waiting blits band by band (after what SDL has queued, which
  // lies under them); called before anything else touches the screen.
  void Run_Blits();
  void Drop_Picture(Sprite_Picture& pic);
  std::unordered_map<Sprite_Key, Sprite_Picture, Sprite_Key_Hash> sprites_;
  // Finding a picture by its key: open addressing over the entries of
  // sprites_ (whose addresses hold), each with a tag of its hash so that a
  // miss seldom reads an entry. Rebuilt whenever a picture has been dropped
  // (the epoch moved) and when it fills up to half.
  using Picture_Entry = std::pair<const Sprite_Key, Sprite_Picture>;
  struct Picture_Slot {
    uint32_t tag = 0;
    Picture_Entry* entry = nullptr;  // null: free
  };
  std::vector<Picture_Slot> picture_index_;
  size_t picture_index_used_ = 0;
  int index_shift_ = 64;
  uint64_t indexed_epoch_ = 0;
  Picture_Entry* Find_Picture(const Sprite_Key& key);
  void Index_Picture(Picture_Entry* entry);
  void Reindex_Pictures();
  // The pictures each sprite was last drawn from, under the keys it asked
  // for: a sprite that asks again for one of those keys skips the search of
  // neighbouring steps. Entries are checked against the key, so a sprite
  // made at a freed one's address only ever gets its own picture; any
  // picture dropped bumps the epoch, which voids them all.
  // Four looks are kept: a part that swings or breathes steps back and
  // forth through a few neighbouring keys.
  static constexpr int memo_looks = 4;
  struct Sprite_Memo {
    struct Entry {
      Sprite_Key asked{};
      Sprite_Picture* pic = nullptr;
    } entries[memo_looks];
    int older = 0;  // the entry a new look replaces
    uint64_t epoch = 0;
    uint64_t last_used = 0;
    // The entry last drawn and the turn, zoom and stretch (the linear part
    // of the matrix to the screen) it was drawn with.
    int shown = -1;
    float shown_linear[4] = {0, 0, 0, 0};
  };
  std::unordered_map<const Sprite*, Sprite_Memo> memo_;
  // The memo each place in the draw order had last frame (kept while no
  // memo is dropped), so most sprites find theirs without hashing.
  std::vector<std::pair<const Sprite*, Sprite_Memo*>> memo_slots_;
  size_t next_memo_slot_ = 0;
  Sprite_Memo& Memo_For(const Sprite& sp);
  uint64_t picture_epoch_ = 1;
  size_t sprite_bytes_ = 0;
  uint64_t sprite_renders_ = 0;
  // Pictures far bigger than the screen (the night overlay): the part in
  // and around the view, re-rendered only when the view leaves it.
  struct Window_Picture {
    SDL_Texture* texture = nullptr;  // made when first copied (direct blits need none)
    bool made = false;               // its pixels were drawn
    Sprite_Key key{};
    int w = 0, h = 0;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the local window it covers
    float pixel_scale = 0;
    uint64_t last_used = 0;
    // The untinted pixels, so a new tint is applied without rasterising.
    std::vector<Uint8> plain;
    SDL_Color tint{255, 255, 255, 255};
    // Drawn straight onto a software screen: the tinted runs.
    Pixel_Runs runs;
    bool encoded = false;
    SDL_Color runs_tint{255, 255, 255, 255};
  };
  std::unordered_map<View, Window_Picture> windows_;
  std::vector<Sprite_Vertex> tess_;
  // Triangles by shapes, size and zoom (the turn does not change them), so
  // a sprite seen at a new angle is only rasterised.
  std::unordered_map<Sprite_Key, std::vector<Sprite_Vertex>, Sprite_Key_Hash> triangles_;
  std::vector<SDL_Vertex> verts_;
  std::vector<Uint8> pixels_;
  Draw_List_Buffers list_buffers_;
  std::vector<Draw_Item> list_;
  std::vector<SDL_Vertex> batch_;
  uint64_t frame_ = 0;

  TTF_Font* Font(int px, bool bold);
  Text_Texture* Text_Tex(const std::string& s, int px, bool bold);
  SDL_Texture* Image(const std::string& path);
  void Flush();
  void Draw_Sprite(Node& n, const Affine& to_screen, float units_per_pixel, Rgba anim);
  void Draw_Text(Node& n, const Affine& to_screen, float pixels_per_unit, Rgba anim);
  void Trim_Text_Cache();
  // Draws a baked sprite; false when baking is not possible here.
  bool Draw_Baked(Node& n, const Affine& total, float pixel_scale, Rgba tint);
  // Draws the sprite's shapes from its cached picture; false when that is
  // not possible here (then the triangles are drawn).
  bool Draw_Picture(Node& n, const Affine& total, float pixel_scale, Rgba tint);
  // Copies a picture found or made for `key` onto the screen.
  bool Show_Picture(Node& n, const Sprite_Key& key, Sprite_Picture& pic, const Affine& total,
                    Rgba tint);
  bool Draw_Window(Node& n, const Sprite_Key& key, const Affine& total, Rgba tint);
  // Rasterises triangles (local units, mapped to texture pixels by `to_px`)
  // into pixels_, and from there into a new static texture (null when none
  // could be made).
  bool Rasterise_Pixels(const std::vector<Sprite_Vertex>& tris, const Affine& to_px, int w, int h);
  SDL_Texture* Rasterise(const std::vector<Sprite_Vertex>& tris, const Affine& to_px, int w, int h);
  std::vector<float> coverage_;
  void Trim_Sprite_Cache();
};

}  // namespace engine
