// Reading prefab and scene files, caching them, and building their objects.
#include "engine/prefab.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <pugixml.hpp>
#include <set>
#include <sstream>

namespace engine {

namespace fs = std::filesystem;

// Read as a C-locale stream would read them one by one (a prefab load
// reads thousands of these, and a stream's set-up cost more than the
// numbers): each number the longest run of a sign, digits, a point, digits
// and, after a digit, an exponent, which must read whole and in range.
std::vector<float> Parse_Numbers(std::string_view s) {
  // Holds the numbers read before the first piece that does not read. No error is given here, so
  // callers judge the text by the count they get. "1 2e 3" yields only 1: the run "2e" takes in
  // the exponent letter, from_chars stops after the 2, short of the run's end, and the loop ends.
  std::vector<float> out;
  const char* p = s.data();
  const char* const end = p + s.size();
  auto digits = [&](const char* q) {
    while (q < end && *q >= '0' && *q <= '9') ++q;
    return q;
  };
  // Commas and white space are skipped alike and in any amount, so "1,2" and "1 , 2" both give two
  // numbers.
  for (;;) {
    while (p < end && (*p == ',' || *p == ' ' || (*p >= '\t' && *p <= '\r'))) ++p;
    if (p == end) break;
    const char* q = p;
    if (*q == '+' || *q == '-') ++q;
    const char* const mantissa = q;
    q = digits(q);
    // Digits on either side of the point will do, so "5." and ".5" qualify. A lone point does not,
    // and an 'e' after it is then not taken for an exponent.
    bool any_digit = q > mantissa;
    if (q < end && *q == '.') {
      const char* const after = q + 1;
      q = digits(after);
      any_digit = any_digit || q > after;
    }
    if (any_digit && q < end && (*q == 'e' || *q == 'E')) {
      ++q;
      if (q < end && (*q == '+' || *q == '-')) ++q;
      q = digits(q);
    }
    // from_chars takes no leading '+'.
    const char* const from = p < end && *p == '+' ? p + 1 : p;
    float f = 0;
    const auto [stop, error] = std::from_chars(from, q, f);
    // An empty run, as at a letter or after a lone '+', ends the reading, and so does a run that
    // from_chars leaves partly unread.
    if (from == q || stop != q) break;
    if (error == std::errc::result_out_of_range) {
      // A stream takes a number too small for a float as its rounding,
      // and stops at one too large.
      const float near = std::strtof(std::string(p, q).c_str(), nullptr);
      // On a range error from_chars leaves f unwritten, so the value comes from strtof: "1e-50"
      // becomes 0 and is kept, while "1e50" becomes infinity and ends the list.
      if (std::isinf(near)) break;
      f = near;
    } else if (error != std::errc()) {
      break;
    }
    out.push_back(f);
    p = q;
  }
  return out;
}

namespace {

// Gives -1 for a character that is no hex digit, which Parse_Color tests for before it combines a
// pair.
int Hex_Digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "#RRGGBB", "#RRGGBBAA" or "r g b [a]" in 0..1.
std::optional<Rgba> Parse_Color(std::string_view s) {
  if (!s.empty() && s[0] == '#') {
    if (s.size() != 7 && s.size() != 9) return std::nullopt;
    // Alpha starts at 1 and stays there for the seven-character form, which has no fourth pair.
    float v[4] = {1, 1, 1, 1};
    // i steps over the digit pairs behind the '#'. For "#FF8000", i = 0 reads FF as 1, i = 2 reads
    // 80 as 128 / 255 (about 0.5) and i = 4 reads 00 as 0.
    for (size_t i = 0; i + 1 < s.size(); i += 2) {
      int hi = Hex_Digit(s[i + 1]), lo = i + 2 < s.size() ? Hex_Digit(s[i + 2]) : -1;
      if (hi < 0 || lo < 0) return std::nullopt;
      v[i / 2] = (hi * 16 + lo) / 255.0f;
    }
    return Rgba{v[0], v[1], v[2], v[3]};
  }
  // Plain numbers are taken as read, with no clamping to 0..1. A count other than three or four
  // gives no colour, and the caller reports it.
  auto n = Parse_Numbers(s);
  if (n.size() == 3) return Rgba{n[0], n[1], n[2], 1};
  if (n.size() == 4) return Rgba{n[0], n[1], n[2], n[3]};
  return std::nullopt;
}

// Fills one Prefab from its XML. A mistake in the content does not stop the reading: it adds a
// line to prefab.errors, a fallback or default stands in, and one pass gathers the mistakes of the
// whole file. The prefab's path must be set first, since Error starts each line with it.
struct Reader {
  Prefab& prefab;
  void Error(const pugi::xml_node& el, const std::string& what) {
    prefab.errors.push_back(prefab.path + ": <" + el.name() + "> " + what);
  }
  // A missing attribute gives the fallback silently, a bad one gives it with an error. The
  // fallback itself is not range-checked.
  float Num(const pugi::xml_node& el, const char* attr, float fallback) {
    pugi::xml_attribute a = el.attribute(attr);
    if (!a) return fallback;
    auto n = Parse_Numbers(a.value());
    if (n.size() != 1) {
      Error(el, std::string("bad number in ") + attr);
      return fallback;
    }
    // Our scenes span a few thousand units; a number far beyond that is a
    // damaged file, and would overflow the drawing's pixel arithmetic.
    if (!std::isfinite(n[0]) || std::fabs(n[0]) > 1e6f) {
      Error(el, std::string("number out of range in ") + attr);
      return fallback;
    }
    return n[0];
  }
  // The four spellings are matched exactly, so "True" is reported and the fallback used.
  bool Flag(const pugi::xml_node& el, const char* attr, bool fallback) {
    pugi::xml_attribute a = el.attribute(attr);
    if (!a) return fallback;
    std::string v = a.value();
    if (v == "true" || v == "1") return true;
    if (v == "false" || v == "0") return false;
    Error(el, std::string("bad flag in ") + attr);
    return fallback;
  }
  Rgba Col(const pugi::xml_node& el, const char* attr, Rgba fallback) {
    pugi::xml_attribute a = el.attribute(attr);
    if (!a) return fallback;
    auto c = Parse_Color(a.value());
    if (!c) {
      Error(el, std::string("bad colour in ") + attr);
      return fallback;
    }
    return *c;
  }
  // Accepts the attributes of `allowed` only, so a typo is reported.
  void Check_Attrs(const pugi::xml_node& el, std::initializer_list<std::string_view> allowed) {
    for (auto a : el.attributes())
      if (std::find(allowed.begin(), allowed.end(), std::string_view(a.name())) == allowed.end())
        Error(el, std::string("unknown attribute ") + a.name());
  }

  void Transform(const pugi::xml_node& el, Prefab_Node& n) {
    n.x = Num(el, "x", 0);
    n.y = Num(el, "y", 0);
    n.z = Num(el, "z", 0);
    n.rotation = Num(el, "rot", 0);
    // The common scale is only the default for each axis: scale="2" with sx="3" gives 3, 2, 2.
    float s = Num(el, "scale", 1);
    n.sx = Num(el, "sx", s);
    n.sy = Num(el, "sy", s);
    n.sz = Num(el, "sz", s);
    n.active = Flag(el, "active", true);
    if (pugi::xml_attribute a = el.attribute("anchor")) {
      auto v = Parse_Numbers(a.value());
      if (v.size() == 2) {
        n.anchored = true;
        n.anchor_x = v[0];
        n.anchor_y = v[1];
      } else {
        Error(el, "anchor takes two numbers");
      }
    }
  }

  // Reads one shape against the sprite it belongs to. The sprite's base size and pivot must be set
  // by now, because the default box is worked out from them.
  Shape Read_Shape(const pugi::xml_node& el, const Sprite& sp) {
    Check_Attrs(el,
                {"type", "x", "y", "w", "h", "r", "corner", "thickness", "rot", "points", "fill",
                 "fill2", "outline", "outline_width", "shadow", "soft", "alpha", "color"});
    Shape s;
    std::string type = el.attribute("type").as_string("rect");
    static const std::pair<const char*, Shape_Kind> kinds[] = {
        {"rect", Shape_Kind::Rect},       {"round_rect", Shape_Kind::Round_Rect},
        {"circle", Shape_Kind::Circle},   {"ellipse", Shape_Kind::Ellipse},
        {"polygon", Shape_Kind::Polygon}, {"ring", Shape_Kind::Ring},
        {"line", Shape_Kind::Line}};
    // An unknown type is reported and the shape keeps its default kind; it still goes into the
    // sprite.
    bool known = false;
    for (auto& [name, kind] : kinds)
      if (type == name) s.kind = kind, known = true;
    if (!known) Error(el, "unknown shape type " + type);
    // Without geometry a shape fills the sprite's box.
    s.w = sp.base_w;
    s.h = sp.base_h;
    // The centre of the box as seen from the pivot. With a width of 2, a pivot of 0.5 gives x = 0
    // and a pivot of 0 gives x = 1.
    s.x = (0.5f - sp.pivot_x) * sp.base_w;
    s.y = (0.5f - sp.pivot_y) * sp.base_h;
    s.x = Num(el, "x", s.x);
    s.y = Num(el, "y", s.y);
    s.w = Num(el, "w", s.w);
    s.h = Num(el, "h", s.h);
    // A radius overrides w and h: r="0.4" makes both 0.8. It has to come before corner and
    // thickness, whose defaults are taken from the final size.
    if (el.attribute("r")) s.w = s.h = 2 * Num(el, "r", 0.5f);
    // By default a fifth of the shorter side, so a 2 by 1 shape gets 0.2.
    s.corner = Num(el, "corner", std::min(s.w, s.h) * 0.2f);
    // A ring's default band grows with its width (0.3 for a width of 2); the other kinds get a
    // fixed 0.08.
    s.thickness = Num(el, "thickness", s.kind == Shape_Kind::Ring ? s.w * 0.15f : 0.08f);
    s.rotation = Num(el, "rot", 0);
    if (pugi::xml_attribute a = el.attribute("points")) {
      auto v = Parse_Numbers(a.value());
      // An odd last number is reported and left out: five numbers make two points.
      if (v.size() % 2 != 0) Error(el, "points take x,y pairs");
      for (size_t i = 0; i + 1 < v.size(); i += 2) s.points.push_back({v[i], v[i + 1]});
    }
    if ((s.kind == Shape_Kind::Polygon && s.points.size() < 3) ||
        (s.kind == Shape_Kind::Line && s.points.size() < 2))
      Error(el, "too few points for " + type);
    // "none" is tested before Col is called, which would report it as a bad colour.
    if (std::string_view(el.attribute("fill").as_string()) == "none") {
      s.has_fill = false;
    } else {
      s.fill = Col(el, "fill", s.fill);
    }
    // fill2 alone switches the gradient on. Its fallback is the top colour, so fill has to be read
    // first.
    if (el.attribute("fill2")) {
      s.gradient = true;
      s.fill_bottom = Col(el, "fill2", s.fill);
    }
    s.outline = Col(el, "outline", s.outline);
    // Naming an outline colour is enough to get an outline, as the width then defaults to 0.03
    // instead of 0.
    s.outline_width = Num(el, "outline_width", el.attribute("outline") ? 0.03f : 0.0f);
    // "true" keeps the Shape's default offsets, blur and alpha, while four numbers replace them.
    // Anything else but "false" is reported and leaves the shadow as it was.
    if (pugi::xml_attribute a = el.attribute("shadow")) {
      std::string v = a.value();
      if (v == "true") {
        s.shadow = true;
      } else if (v != "false") {
        auto n = Parse_Numbers(v);
        if (n.size() == 4) {
          s.shadow = true;
          s.shadow_dx = n[0], s.shadow_dy = n[1], s.shadow_blur = n[2], s.shadow_alpha = n[3];
        } else {
          Error(el, "shadow is true, false or \"dx dy blur alpha\"");
        }
      }
    }
    // The attribute's presence turns softness on; its value is only the width.
    if (el.attribute("soft")) {
      s.soft = true;
      s.soft_width = Num(el, "soft", 0.2f);
    }
    // One opacity, or one colour, over the whole shape (highlights, glows).
    Rgba over = Col(el, "color", Rgba{});
    // alpha multiplies the alpha already in color, so a colour with alpha 0.5 and alpha="0.5"
    // gives 0.25. The result scales both fills and the outline, but not shadow_alpha.
    over.a *= Num(el, "alpha", 1);
    s.fill = s.fill * over;
    s.fill_bottom = s.fill_bottom * over;
    s.outline = s.outline * over;
    return s;
  }

  Sprite Read_Sprite(const pugi::xml_node& el) {
    // The shape attributes are allowed here as well, for the shorthand form below.
    Check_Attrs(el, {"w",       "h",       "order",         "layer",  "color",  "pivot",
                     "texture", "enabled", "bake",          "type",   "x",      "y",
                     "r",       "corner",  "thickness",     "rot",    "points", "fill",
                     "fill2",   "outline", "outline_width", "shadow", "soft",   "alpha"});
    Sprite sp;
    // Both sizes start out equal. Read_Shape and Read_Collider take their defaults from the base
    // size, so it must be settled before either runs.
    sp.base_w = sp.w = Num(el, "w", 1);
    sp.base_h = sp.h = Num(el, "h", 1);
    // r gives a square box, 0.8 on a side for r="0.4", and replaces any h; a w on the sprite takes
    // precedence over it.
    if (el.attribute("r") && !el.attribute("w"))
      sp.base_w = sp.base_h = sp.w = sp.h = 2 * Num(el, "r", 0.5f);
    // The cast drops the fraction, so 1.9 becomes 1. The range limit in Num keeps the value well
    // inside an int.
    sp.order = static_cast<int>(Num(el, "order", 0));
    sp.layer = static_cast<int>(Num(el, "layer", 0));
    sp.color = Col(el, "color", Rgba{});
    sp.enabled = Flag(el, "enabled", true);
    sp.bake = Flag(el, "bake", false);
    if (const std::string_view texture = el.attribute("texture").as_string(); !texture.empty())
      sp.texture = Kept_Texture_Path(texture);
    if (pugi::xml_attribute a = el.attribute("pivot")) {
      auto v = Parse_Numbers(a.value());
      if (v.size() == 2)
        sp.pivot_x = v[0], sp.pivot_y = v[1];
      else
        Error(el, "pivot takes two numbers");
    }
    // Shorthand: the shape's attributes on the sprite itself.
    if (el.attribute("type")) {
      // The shorthand is turned into a real shape element, so that Read_Shape handles both forms.
      // The document is temporary, which is fine because the Shape keeps no node of it.
      pugi::xml_document tmp;
      pugi::xml_node shape = tmp.append_child("shape");
      for (auto a : el.attributes()) {
        // The sprite's own attributes stay behind. Read_Shape would report order, layer, pivot,
        // texture, enabled and bake as unknown; w and h reach the shape through the sprite's box,
        // and color is already in sp.color.
        std::string_view n = a.name();
        if (n == "w" || n == "h" || n == "order" || n == "layer" || n == "color" || n == "pivot" ||
            n == "texture" || n == "enabled" || n == "bake")
          continue;
        shape.append_attribute(a.name()) = a.value();
      }
      sp.shapes.push_back(Read_Shape(shape, sp));
    }
    // Child shapes are added after the shorthand one, in file order. Comments and text between
    // them are skipped.
    for (auto c : el.children()) {
      if (c.type() != pugi::node_element) continue;
      if (std::string_view(c.name()) == "shape")
        sp.shapes.push_back(Read_Shape(c, sp));
      else
        Error(c, "is not a part of a sprite");
    }
    // Each sprite read takes a new key, with or without shapes.
    sp.shape_key = Sprite::New_Shape_Key();
    return sp;
  }

  Text Read_Text(const pugi::xml_node& el) {
    Check_Attrs(el, {"value", "size", "color", "align", "valign", "box", "bold", "order", "shadow",
                     "enabled"});
    Text t;
    // A value attribute wins over the element's text, even when it is empty.
    t.text = el.attribute("value") ? el.attribute("value").as_string() : el.text().as_string();
    t.font_size = Num(el, "size", 36);
    t.color = Col(el, "color", Rgba{});
    std::string align = el.attribute("align").as_string("center");
    if (align == "left")
      t.align = Align::Left;
    else if (align == "right")
      t.align = Align::Right;
    else if (align == "center")
      t.align = Align::Center;
    else
      Error(el, "align is left, center or right");
    std::string valign = el.attribute("valign").as_string("center");
    if (valign == "top")
      t.top = true;
    else if (valign != "center")
      Error(el, "valign is top or center");
    if (pugi::xml_attribute a = el.attribute("box")) {
      auto v = Parse_Numbers(a.value());
      if (v.size() == 2)
        t.box_w = v[0], t.box_h = v[1];
      else
        Error(el, "box takes two numbers");
    }
    t.bold = Flag(el, "bold", false);
    t.order = static_cast<int>(Num(el, "order", 0));
    t.shadow = Flag(el, "shadow", false);
    t.enabled = Flag(el, "enabled", true);
    return t;
  }

  // n is the node being filled, of which only the sprite is looked at. Read_Node goes in file
  // order, so a collider gets its size from the sprite only if the sprite element stands before
  // it.
  Collider Read_Collider(const pugi::xml_node& el, const Prefab_Node& n) {
    Check_Attrs(el, {"type", "x", "y", "w", "h", "r", "enabled"});
    Collider c;
    c.enabled = Flag(el, "enabled", true);
    std::string type = el.attribute("type").as_string("box");
    if (type == "circle")
      c.circle = true;
    else if (type != "box")
      Error(el, "collider type is box or circle");
    // A node without a sprite so far gets a 1 by 1 box.
    float w = n.sprite ? n.sprite->base_w : 1, h = n.sprite ? n.sprite->base_h : 1;
    c.x = Num(el, "x", 0);
    c.y = Num(el, "y", 0);
    c.w = Num(el, "w", w);
    c.h = Num(el, "h", h);
    // The default radius is half the longer side of the sprite, not of the collider's own w and h:
    // a 2 by 1 sprite gives 1.
    c.radius = Num(el, "r", std::max(w, h) * 0.5f);
    return c;
  }

  // Reads the states, their tracks and keys into one table, which is shared by the nodes later
  // built from this prefab. Tracks name their target by an index into target_paths, and Fill_Node
  // resolves those paths in the same order.
  std::shared_ptr<Anim_Table> Read_Animator(const pugi::xml_node& el) {
    Check_Attrs(el, {"default"});
    auto table = std::make_shared<Anim_Table>();
    table->default_state = el.attribute("default").as_string();
    // Gives each distinct path one index. With index 0 taken below, tracks on "a", "b" and "a" get
    // 1, 2 and 1.
    auto target_index = [&](const std::string& path) {
      auto it = std::find(table->target_paths.begin(), table->target_paths.end(), path);
      if (it != table->target_paths.end())
        return static_cast<int>(it - table->target_paths.begin());
      table->target_paths.push_back(path);
      return static_cast<int>(table->target_paths.size() - 1);
    };
    // Takes index 0 ahead of every track's target.
    target_index("");
    for (auto st : el.children()) {
      if (st.type() != pugi::node_element) continue;
      if (std::string_view(st.name()) != "state") {
        Error(st, "is not a part of an animator");
        continue;
      }
      Check_Attrs(st, {"name", "length", "loop", "next", "on_end"});
      Anim_State s;
      s.name = st.attribute("name").as_string();
      if (s.name.empty()) Error(st, "state without a name");
      // The state is added to the table only at the end of this loop, so Find sees just the
      // earlier ones. A repeated state is reported but still added.
      if (table->Find(s.name)) Error(st, "state " + s.name + " twice");
      s.loop = Flag(st, "loop", false);
      s.next = st.attribute("next").as_string();
      std::string end = st.attribute("on_end").as_string("none");
      if (end == "destroy")
        s.on_end = End_Action::Destroy;
      else if (end == "destroy_parent")
        s.on_end = End_Action::Destroy_Parent;
      else if (end != "none")
        Error(st, "on_end is none, destroy or destroy_parent");
      // The latest key time over all tracks of the state, used as its default length.
      float last_key = 0;
      for (auto tr : st.children()) {
        if (tr.type() != pugi::node_element) continue;
        if (std::string_view(tr.name()) != "track") {
          Error(tr, "is not a part of a state");
          continue;
        }
        Check_Attrs(tr, {"target", "property"});
        Anim_Track track;
        track.target = target_index(tr.attribute("target").as_string());
        std::string prop = tr.attribute("property").as_string();
        // How many values a key of this property must carry.
        size_t want = 0;
        if (prop == "offset")
          track.property = Anim_Property::Offset, want = 2;
        else if (prop == "rotation")
          track.property = Anim_Property::Rotation, want = 1;
        else if (prop == "scale")
          track.property = Anim_Property::Scale, want = 2;
        else if (prop == "color")
          track.property = Anim_Property::Color, want = 4;
        else if (prop == "alpha")
          track.property = Anim_Property::Alpha, want = 1;
        else
          Error(tr, "unknown property " + prop);
        for (auto k : tr.children()) {
          if (k.type() != pugi::node_element) continue;
          Check_Attrs(k, {"t", "v"});
          Anim_Key key;
          key.t = Num(k, "t", 0);
          std::vector<float> v;
          // Colour keys take the same forms as other colours, hex included. One that does not
          // parse leaves v empty and is reported by the count check below.
          if (track.property == Anim_Property::Color) {
            auto c = Parse_Color(k.attribute("v").as_string());
            if (c) v = {c->r, c->g, c->b, c->a};
          } else {
            v = Parse_Numbers(k.attribute("v").as_string());
          }
          // One number scales both axes, so "2" becomes 2, 2. This must come before the count is
          // checked.
          if (track.property == Anim_Property::Scale && v.size() == 1) v.push_back(v[0]);
          if (v.size() != want) {
            Error(k, "key of " + prop + " needs " + std::to_string(want) + " values");
          }
          // A key with the wrong count is reported but kept: up to four of its values are copied
          // and the rest stay at their defaults.
          for (size_t i = 0; i < v.size() && i < 4; ++i) key.v[i] = v[i];
          // Equal times are allowed; only a step back is reported. Keys stay in file order and are
          // not sorted.
          if (!track.keys.empty() && key.t < track.keys.back().t)
            Error(k, "keys out of time order in state " + s.name);
          last_key = std::max(last_key, key.t);
          track.keys.push_back(key);
        }
        if (track.keys.empty()) Error(tr, "track without keys in state " + s.name);
        s.tracks.push_back(std::move(track));
      }
      // Without a length the state ends at its last key: tracks ending at 0.4 and 0.7 give 0.7.
      // When no key lies after time 0 it is 1.
      s.length = Num(st, "length", last_key > 0 ? last_key : 1.0f);
      if (s.length < 0) {
        Error(st, "negative length");
        s.length = 0;
      }
      table->states.push_back(std::move(s));
    }
    if (table->states.empty()) Error(el, "animator without states");
    // Names are looked up only once all states are read, so that a state may go on to one further
    // down the file.
    if (!table->default_state.empty() && !table->Find(table->default_state))
      Error(el, "default state " + table->default_state + " does not exist");
    for (const auto& s : table->states)
      if (!s.next.empty() && !table->Find(s.next))
        Error(el, "state " + s.name + " goes to missing state " + s.next);
    return table;
  }

  // Fills n from the child elements, calling itself for nested nodes. The parts are read in file
  // order, which matters to a collider that takes its size from the sprite.
  void Read_Node(const pugi::xml_node& el, Prefab_Node& n) {
    for (auto c : el.children()) {
      if (c.type() != pugi::node_element) continue;
      std::string_view tag = c.name();
      if (tag == "sprite") {
        // The later sprite replaces the earlier one.
        if (n.sprite) Error(c, "second sprite on " + n.name);
        n.sprite = Read_Sprite(c);
      } else if (tag == "text") {
        n.text = Read_Text(c);
      } else if (tag == "collider") {
        n.collider = Read_Collider(c, n);
      } else if (tag == "animator") {
        n.animator = Read_Animator(c);
      } else if (tag == "canvas") {
        Check_Attrs(c, {"mode", "order"});
        Canvas cv;
        std::string mode = c.attribute("mode").as_string("screen");
        if (mode == "world")
          cv.mode = Canvas_Mode::World;
        else if (mode != "screen")
          Error(c, "canvas mode is screen or world");
        cv.order = static_cast<int>(Num(c, "order", 0));
        n.canvas = cv;
      } else if (tag == "camera") {
        Check_Attrs(c, {"size", "background", "main"});
        Camera cam;
        cam.orthographic_size = Num(c, "size", 5);
        cam.background = Col(c, "background", cam.background);
        cam.main = Flag(c, "main", true);
        n.camera = cam;
      } else if (tag == "destroy_timer") {
        Check_Attrs(c, {"seconds"});
        // At build, New_Bare_Node sets a timer for 0 and above only; a negative value means none.
        n.destroy_timer = Num(c, "seconds", 1);
      } else if (tag == "node" || tag == "instance") {
        Prefab_Node child;
        bool inst = tag == "instance";
        if (inst) {
          Check_Attrs(c, {"asset", "name", "x", "y", "z", "rot", "scale", "sx", "sy", "sz",
                          "active", "anchor", "tint"});
          child.instance_asset = c.attribute("asset").as_string();
          // Build tells an instance by its non-empty asset, so one without an asset is reported
          // here and then built as a plain node.
          if (child.instance_asset.empty()) Error(c, "instance without asset");
          if (c.attribute("tint")) {
            child.has_tint = true;
            child.tint = Col(c, "tint", Rgba{});
          }
        } else {
          Check_Attrs(
              c, {"name", "x", "y", "z", "rot", "scale", "sx", "sy", "sz", "active", "anchor"});
        }
        child.name = c.attribute("name").as_string();
        Transform(c, child);
        // Only a plain node's children are read. An instance gets its content from its asset when
        // it is built.
        if (!inst) Read_Node(c, child);
        n.children.push_back(std::move(child));
      } else {
        Error(c, "is not a known part");
      }
    }
  }
};

// "ui/panel" gives "panel"; a path without a slash is returned whole.
std::string Last_Segment(std::string_view path) {
  size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// out is left untouched when the file cannot be opened.
bool Read_File(const fs::path& p, std::string& out) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return true;
}

// Asset keys are relative paths of plain names; nothing may climb out of the
// assets folder.
bool Safe_Key(std::string_view key) {
  if (key.empty() || key.front() == '/' || key.find('\\') != std::string_view::npos) return false;
  size_t start = 0;
  // The bound is inclusive so that a trailing slash is noticed: for "a/" the second round starts
  // at 2, the size, finds an empty part and refuses the key. "a//b" fails in the same way.
  while (start <= key.size()) {
    size_t slash = key.find('/', start);
    std::string_view part =
        key.substr(start, slash == std::string_view::npos ? key.npos : slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return true;
}

// Lists the files in the form Load takes as keys: relative to dir, with forward slashes and no
// extension, so "ui/panel.xml" becomes "ui/panel". A missing folder gives an empty list.
std::vector<std::string> List_Xml(const fs::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return out;
  for (auto it = fs::recursive_directory_iterator(dir, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (!it->is_regular_file() || it->path().extension() != ".xml") continue;
    fs::path rel = fs::relative(it->path(), dir, ec);
    rel.replace_extension();
    out.push_back(rel.generic_string());
  }
  // Directory iteration has no promised order, so sorting makes the result repeatable.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

// Text that is not XML gives null, with the reason in why if the caller passed one. XML that
// parses gives a prefab, whatever is wrong in its content; callers have to look at its errors.
std::unique_ptr<Prefab> Parse_Prefab(std::string_view text, std::string path, bool scene,
                                     std::string* why) {
  pugi::xml_document doc;
  pugi::xml_parse_result ok = doc.load_buffer(text.data(), text.size());
  if (!ok) {
    if (why) *why = std::string(ok.description()) + " at byte " + std::to_string(ok.offset);
    return nullptr;
  }
  auto prefab = std::make_unique<Prefab>();
  prefab->path = std::move(path);
  prefab->scene = scene;
  pugi::xml_node root = doc.document_element();
  Reader r{*prefab};
  const char* want = scene ? "scene" : "prefab";
  // A wrong root name is reported only, and the children are read all the same.
  if (std::string_view(root.name()) != want) {
    r.Error(root, std::string("root element should be <") + want + ">");
  }
  prefab->root.name = scene ? std::string() : Last_Segment(prefab->path);
  // A scene's root is just a holder: it gets no name or transform, and Instantiate_Scene builds
  // only its children.
  if (!scene) {
    r.Check_Attrs(root, {"name", "x", "y", "z", "rot", "scale", "sx", "sy", "sz", "active"});
    if (root.attribute("name")) prefab->root.name = root.attribute("name").as_string();
    r.Transform(root, prefab->root);
  }
  r.Read_Node(root, prefab->root);
  return prefab;
}

Prefab_Library::Prefab_Library(std::string assets_dir) : assets_dir_(std::move(assets_dir)) {}

// Returns the cached prefab or reads it on first use, so problems are printed once per key. The
// library owns the result. Null means a refused key, a file that could not be opened or broken
// XML, and only the last of these prints a line.
const Prefab* Prefab_Library::Load(std::string_view key, bool scene) {
  // Scenes and prefabs have separate caches, since the same key may name one of each.
  auto& cache = scene ? scenes_ : prefabs_;
  if (auto it = cache.find(key); it != cache.end()) return it->second.get();
  std::unique_ptr<Prefab> p;
  std::string text;
  // The key is checked before a path is made from it, so a refused key never reaches the disk.
  if (Safe_Key(key) && Read_File(fs::path(assets_dir_) / (scene ? "scenes" : "prefabs") /
                                     (std::string(key) + ".xml"),
                                 text)) {
    std::string why;
    p = Parse_Prefab(text, std::string(key), scene, &why);
    // A damaged asset is refused with one line naming it, not drawn as nothing.
    if (!p)
      std::fprintf(stderr, "assets: %s/%s.xml is not readable XML (%s); it is left out\n",
                   scene ? "scenes" : "prefabs", std::string(key).c_str(), why.c_str());
    else if (!p->errors.empty())
      std::fprintf(stderr, "assets: %s (and %zu more problems)\n", p->errors.front().c_str(),
                   p->errors.size() - 1);
  }
  // Misses are cached as well, so a missing path costs one look at the disk.
  const Prefab* out = p.get();
  // Moving the unique_ptr does not move the Prefab itself, so the pointer taken above stays valid.
  cache.emplace(std::string(key), std::move(p));
  return out;
}

const Prefab* Prefab_Library::Prefab_At(std::string_view path) { return Load(path, false); }
const Prefab* Prefab_Library::Scene_At(std::string_view name) { return Load(name, true); }

// Makes the object for one prefab node and everything below it, and returns its View, or 0 if an
// instance could not be built. Instances go through Instantiate, which comes back here with the
// inner prefab's root. where only labels the errors.
View Prefab_Library::Build(Scene& scene, const Prefab_Node& pn, View parent,
                           const std::string& where) {
  View id = 0;
  if (!pn.instance_asset.empty()) {
    const Prefab* inner = Prefab_At(pn.instance_asset);
    if (!inner) {
      instance_errors_.push_back(where + ": instances missing asset " + pn.instance_asset);
      return 0;
    }
    // instancing_ holds the paths of the prefabs being built right now. If A holds B and B holds
    // A, the stack is A, B when A comes up again, and the build stops there instead of recursing
    // for ever.
    if (std::find(instancing_.begin(), instancing_.end(), pn.instance_asset) != instancing_.end()) {
      instance_errors_.push_back(where + ": instance cycle through " + pn.instance_asset);
      return 0;
    }
    id = Instantiate(scene, *inner, parent);
    // The node is looked up after the inner build, because adding nodes may rehash the scene's
    // table and leave older pointers dangling.
    Node* n = scene.Get(id);
    if (!n) return 0;
    if (!pn.name.empty()) n->name = pn.name;
    // The instance's transform is placed over the prefab root's own.
    n->x += pn.x, n->y += pn.y, n->z += pn.z;
    // Rotations add and scales multiply: a root with scale 2 under an instance with scale 0.5 ends
    // up at 1.
    n->rotation += pn.rotation;
    n->sx *= pn.sx, n->sy *= pn.sy, n->sz *= pn.sz;
    // Either side can switch the object off, and neither can switch on what the other turned off.
    n->active = n->active && pn.active;
    // The anchor is replaced, not combined, so the instance decides even when it has none.
    n->anchored = pn.anchored;
    n->anchor_x = pn.anchor_x, n->anchor_y = pn.anchor_y;
    // Multiplies the tint into each sprite of the finished subtree. Inner instances have applied
    // their own tints by then, so nested tints build up.
    if (pn.has_tint) {
      std::vector<View> stack{id};
      while (!stack.empty()) {
        Node* m = scene.Get(stack.back());
        stack.pop_back();
        if (!m) continue;
        if (m->sprite) m->sprite->color = m->sprite->color * pn.tint;
        for (View c : m->children) stack.push_back(c);
      }
    }
    return id;
  }
  id = New_Bare_Node(scene, pn, parent);
  Fill_Node(scene, pn, id, where);
  return id;
}

// Makes the node with its name, transform and timer but without parts or children. Build follows
// it with Fill_Node at once; Instantiate_Root leaves that step to Complete_Root.
View Prefab_Library::New_Bare_Node(Scene& scene, const Prefab_Node& pn, View parent) {
  const View id = scene.New_Node(pn.name, parent);
  Node& n = *scene.Get(id);
  n.active = pn.active;
  n.x = pn.x, n.y = pn.y, n.z = pn.z, n.rotation = pn.rotation;
  n.sx = pn.sx, n.sy = pn.sy, n.sz = pn.sz;
  n.anchored = pn.anchored, n.anchor_x = pn.anchor_x, n.anchor_y = pn.anchor_y;
  if (pn.destroy_timer >= 0) scene.Set_Destroy_Timer(id, pn.destroy_timer);
  return id;
}

// Adds the parts, then the children, and the animator last, since its target paths lead to
// children that must exist by then.
void Prefab_Library::Fill_Node(Scene& scene, const Prefab_Node& pn, View id,
                               const std::string& where) {
  // This reference holds only until the children are built; the animator part looks the node up
  // again.
  Node& n = *scene.Get(id);
  // Each object gets its own copy of the parts, so a tint on one leaves the prefab and other
  // objects unchanged.
  if (pn.sprite) n.sprite = std::make_unique<Sprite>(*pn.sprite);
  if (pn.text) n.text = std::make_unique<Text>(*pn.text);
  if (pn.collider) {
    n.collider = std::make_unique<Collider>(*pn.collider);
    // Ids come from the scene's running count, so the build order decides which collider gets
    // which.
    n.collider->instance_id = scene.Next_Collider_Id();
  }
  if (pn.canvas) n.canvas = std::make_unique<Canvas>(*pn.canvas);
  if (pn.camera) {
    n.camera = std::make_unique<Camera>(*pn.camera);
    scene.Cameras_Changed();
  }
  for (const auto& c : pn.children) Build(scene, c, id, where);
  if (pn.animator) {
    Node& self = *scene.Get(id);  // children may have rehashed the table
    self.animator = std::make_unique<Animator>();
    self.animator->table = pn.animator;
    for (const auto& path : pn.animator->target_paths) {
      // A missing target is reported but its 0 is still stored, so that targets stays in step with
      // target_paths and the tracks' indices remain right.
      View t = scene.Path(id, path);
      if (!t) instance_errors_.push_back(where + ": animator target " + path + " not found");
      self.animator->targets.push_back(t);
    }
    // Without a default state the first one in the file starts.
    const std::string& first = pn.animator->default_state.empty() && !pn.animator->states.empty()
                                   ? pn.animator->states.front().name
                                   : pn.animator->default_state;
    Animator_Play(scene, self, first, 0);
  }
}

// Builds the whole prefab under parent. The path stays on instancing_ during the build, which is
// what Build's cycle check relies on.
View Prefab_Library::Instantiate(Scene& scene, const Prefab& prefab, View parent) {
  instancing_.push_back(prefab.path);
  View v = Build(scene, prefab.root, parent, prefab.path);
  // The node keeps a pointer to the prefab's path, not a copy, so the prefab must outlive it.
  if (Node* n = scene.Get(v)) n->asset_path = &prefab.path;
  instancing_.pop_back();
  return v;
}

// The first half of a build in two steps: the root exists at once with its transform and asset
// path, and Complete_Root adds the content later. Deferral_Of tells which prefabs may be built
// this way.
View Prefab_Library::Instantiate_Root(Scene& scene, const Prefab& prefab, View parent) {
  const View v = New_Bare_Node(scene, prefab.root, parent);
  scene.Get(v)->asset_path = &prefab.path;
  return v;
}

void Prefab_Library::Complete_Root(Scene& scene, const Prefab& prefab, View root) {
  // The root may have been removed between the two steps, and then there is nothing to fill. Call
  // this once per root, as a second call would build the children again.
  if (!scene.Get(root)) return;
  instancing_.push_back(prefab.path);
  Fill_Node(scene, prefab.root, root, prefab.path);
  instancing_.pop_back();
}

// Walks a node and, through instances, the prefabs below it, and returns false at the first thing
// that rules out a late build. On the way it gathers names and animator tables for Deferral_Of;
// after a false they may be incomplete.
bool Prefab_Library::Node_Deferrable(const Prefab_Node& pn, std::vector<std::string>& chain,
                                     std::vector<std::string>& names,
                                     std::vector<std::pair<const Anim_Table*, bool>>& tables) {
  // What a late build would do differently from one at once: colliders
  // and timers take numbers and turns from a common count, cameras and
  // canvases change what the scene looks through.
  if (pn.collider || pn.camera || pn.canvas || pn.destroy_timer >= 0) return false;
  // For an instance this adds the instance's name, and the recursion adds the inner root's. The
  // built object carries one of the two, so both are listed.
  names.push_back(pn.name);
  if (pn.animator) tables.push_back({pn.animator.get(), false});
  if (!pn.instance_asset.empty()) {
    if (std::find(chain.begin(), chain.end(), pn.instance_asset) != chain.end()) return false;
    const Prefab* inner = Prefab_At(pn.instance_asset);
    if (!inner || !inner->root.instance_asset.empty()) return false;
    // chain holds only the assets on the way down to this node and is popped afterwards, so the
    // same asset twice side by side is not taken for a cycle.
    chain.push_back(pn.instance_asset);
    const bool ok = Node_Deferrable(inner->root, chain, names, tables);
    chain.pop_back();
    return ok;
  }
  for (const auto& c : pn.children)
    if (!Node_Deferrable(c, chain, names, tables)) return false;
  return true;
}

// Returns the facts needed to build this prefab late, or null if it must be built at once. Both
// answers are kept under the prefab's address, so the walk and the trial build run once per
// prefab.
const Prefab_Library::Deferral* Prefab_Library::Deferral_Of(const Prefab& prefab) {
  auto at = deferrals_.find(&prefab);
  if (at != deferrals_.end()) return at->second.ok ? &at->second : nullptr;
  Deferral d;
  std::vector<std::string> chain{prefab.path};
  d.ok = prefab.root.instance_asset.empty();
  // The root's own name is not searched for below it.
  std::vector<std::pair<const Anim_Table*, bool>> tables;
  // The flag marks a table on the root itself; those found further down carry false.
  if (prefab.root.animator) tables.push_back({prefab.root.animator.get(), true});
  if (d.ok)
    for (const auto& c : prefab.root.children)
      if (!Node_Deferrable(c, chain, d.names, tables)) d.ok = false;
  d.animators = static_cast<int>(tables.size());
  // The table is recorded only when there is exactly one. With two or more, only the count tells
  // of them.
  if (tables.size() == 1) d.table = tables.front().first, d.table_on_root = tables.front().second;
  if (d.ok) {
    // A target that names no object is reported when built; such a
    // prefab is built at once, so the report comes when it always did.
    Scene scratch;
    // The trial build adds its errors to the shared list. Comparing the size shows whether there
    // were any, and cutting back to it removes them, so they are not listed twice after the real
    // build.
    const size_t errors = instance_errors_.size();
    Instantiate(scratch, prefab, 0);
    if (instance_errors_.size() != errors) d.ok = false;
    instance_errors_.resize(errors);
  }
  // The root gets the same test here, as the walk above starts at its children.
  if (d.ok && (prefab.root.collider || prefab.root.camera || prefab.root.canvas ||
               prefab.root.destroy_timer >= 0))
    d.ok = false;
  // Sorted, and each name kept once.
  std::sort(d.names.begin(), d.names.end());
  d.names.erase(std::unique(d.names.begin(), d.names.end()), d.names.end());
  auto& kept = deferrals_[&prefab] = std::move(d);
  return kept.ok ? &kept : nullptr;
}

// Builds the scene's top nodes without a parent and returns them in file order, leaving out
// instances that could not be built.
std::vector<View> Prefab_Library::Instantiate_Scene(Scene& scene, const Prefab& prefab) {
  std::vector<View> out;
  // The prefix keeps scenes apart from prefabs in the cycle check: a scene "town" may hold an
  // instance of the prefab "town".
  instancing_.push_back("scene:" + prefab.path);
  for (const auto& c : prefab.root.children)
    if (View v = Build(scene, c, 0, "scene " + prefab.path)) out.push_back(v);
  instancing_.pop_back();
  return out;
}

std::vector<std::string> Load_Prefab_Paths(const std::string& assets_dir) {
  return List_Xml(fs::path(assets_dir) / "prefabs");
}

std::vector<std::string> Load_Scene_Names(const std::string& assets_dir) {
  return List_Xml(fs::path(assets_dir) / "scenes");
}

// Maps the path of each animated object below the root to its state names. An unknown prefab gives
// an empty map, the same as one without animators.
std::map<std::string, std::vector<std::string>> Prefab_Animator_States(Prefab_Library& library,
                                                                       std::string_view path) {
  std::map<std::string, std::vector<std::string>> out;
  const Prefab* p = library.Prefab_At(path);
  if (!p) return out;
  // The prefab is built in a scene of its own, so that animators inside instances are found too
  // and the paths are those of real objects.
  Scene scene;
  View root = library.Instantiate(scene, *p, 0);
  std::function<void(View, const std::string&)> walk = [&](View v, const std::string& at) {
    const Node* n = scene.Get(v);
    if (!n) return;
    if (n->animator && n->animator->table) {
      // Siblings with the same name share one entry, and their states are appended to it.
      auto& names = out[at];
      for (const auto& s : n->animator->table->states) names.push_back(s.name);
    }
    for (View c : n->children) {
      const Node* cn = scene.Get(c);
      // The root's own name is left out of the path: an arm under a body is "body/arm".
      walk(c, at.empty() ? cn->name : at + "/" + cn->name);
    }
  };
  walk(root, "");
  return out;
}

// Gathers the file's own errors, then those from a trial build, then those of the prefabs it
// instances. An empty list means none were found.
std::vector<std::string> Validate_Prefab(Prefab_Library& library, std::string_view path,
                                         bool scene_file) {
  std::vector<std::string> problems;
  const Prefab* p = scene_file ? library.Scene_At(path) : library.Prefab_At(path);
  if (!p) return {std::string(path) + ": missing or not well-formed"};
  problems = p->errors;
  // The library's list keeps errors from earlier builds, so only those added after this point are
  // taken.
  size_t before = library.Instance_Errors().size();
  Scene scene;
  std::vector<View> roots;
  if (p->scene)
    roots = library.Instantiate_Scene(scene, *p);
  else
    roots.push_back(library.Instantiate(scene, *p, 0));
  for (size_t i = before; i < library.Instance_Errors().size(); ++i)
    problems.push_back(library.Instance_Errors()[i]);
  // Errors of instanced prefabs count against this one too, once each.
  std::set<std::string> inner_assets;
  scene.For_Each([&](Node& n) {
    if (!n.Asset().empty() && n.Asset() != p->path) inner_assets.emplace(n.Asset());
  });
  for (const auto& a : inner_assets)
    if (const Prefab* inner = library.Prefab_At(a))
      problems.insert(problems.end(), inner->errors.begin(), inner->errors.end());
  return problems;
}

// The environment variable wins if it is set, then the folder fixed at compile time. The last
// resort is relative to the working directory.
std::string Default_Assets_Dir() {
  if (const char* env = std::getenv("BRUMVALE_ASSETS")) return env;
#ifdef BRUMVALE_ASSETS_DIR
  return BRUMVALE_ASSETS_DIR;
#else
  return "assets";
#endif
}

}  // namespace engine
