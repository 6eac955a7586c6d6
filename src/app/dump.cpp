/*
 * Writes a snapshot of the game world as one JSON document. Dump_World_Json walks the game's lists
 * in a fixed order and feeds each record to a small writer, which places commas, quotes and
 * escapes itself; the caller must pair each Begin with its End and follow each key with one value.
 * Write_World_Dump puts the text in a temporary file and renames it, so a failed write leaves the
 * earlier dump in place.
 */
#include "app/dump.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "core/game.h"

namespace {

class Json {
 public:
  std::string str() const { return out_.str(); }
  Json& Begin_Object() { return Open('{'); }
  Json& End_Object() { return Close('}'); }
  Json& Begin_Array() { return Open('['); }
  Json& End_Array() { return Close(']'); }
  Json& Key(const char* k) {
    Comma();
    String(k);
    out_ << ':';
    after_key_ = true;
    return *this;
  }
  Json& Value(float v) {
    Comma();
    if (!std::isfinite(v)) {
      out_ << "null";
    } else {
      char buf[32];
      // Nine significant digits bring any finite float back exactly; 0.1f prints as 0.100000001.
      std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
      out_ << buf;
    }
    return *this;
  }
  Json& Value(long long v) {
    Comma();
    out_ << v;
    return *this;
  }
  Json& Value(bool v) {
    Comma();
    out_ << (v ? "true" : "false");
    return *this;
  }
  Json& Value(const std::string& s) {
    Comma();
    String(s);
    return *this;
  }
  template <class T>
  Json& Field(const char* k, T v) {
    Key(k);
    // bool is tested first because it is an integral type too and would print as 1 or 0. The casts
    // pick one overload, as a plain int would fit several equally well.
    if constexpr (std::is_same_v<T, bool>)
      return Value(v);
    else if constexpr (std::is_floating_point_v<T>)
      return Value(static_cast<float>(v));
    else if constexpr (std::is_integral_v<T>)
      return Value(static_cast<long long>(v));
    else
      return Value(std::string(v));
  }

 private:
  std::ostringstream out_;
  bool first_ = true;
  bool after_key_ = false;
  // Runs before each key, value and opening bracket. For {"a":[1,2]} the key clears first_,
  // after_key_ lets the bracket follow the colon, Open sets first_ again so 1 gets no comma, and 2
  // gets one.
  void Comma() {
    if (after_key_) {
      after_key_ = false;
      return;
    }
    if (!first_) out_ << ',';
    first_ = false;
  }
  Json& Open(char c) {
    Comma();
    out_ << c;
    first_ = true;
    return *this;
  }
  Json& Close(char c) {
    out_ << c;
    // The container just closed counts as an entry of its parent, so one flag serves any depth of
    // nesting.
    first_ = false;
    return *this;
  }
  void String(const std::string& s) {
    out_ << '"';
    for (unsigned char c : s) {
      if (c == '"' || c == '\\') {
        out_ << '\\' << c;
      } else if (c < 0x20) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04x", c);
        out_ << buf;
      } else {
        out_ << c;
      }
    }
    out_ << '"';
  }
};

// Adds fields to an object the caller has opened, so players and buildings can append their own. A
// record without a physics object reports 0, 0 as its place.
void Record_Fields(Json& j, const VARS* v) {
  const Physics_Object* p = v->physics_Object;
  j.Field("index", v->index)
      .Field("unit_Type", v->unit_Type)
      .Field("x", p ? p->x : 0.0f)
      .Field("y", p ? p->y : 0.0f)
      .Field("health", v->health)
      .Field("health_MAX", v->health_MAX)
      .Field("dead", v->dead);
}

void Inventory(Json& j, const VARS* v) {
  j.Key("inventory").Begin_Array();
  for (const Item* it : v->inventory) {
    if (!it) continue;
    j.Begin_Object().Field("type", it->type).Field("amount", it->amount).End_Object();
  }
  j.End_Array();
}

}  // namespace

std::string Dump_World_Json(GAME& g) {
  Json j;
  j.Begin_Object();
  j.Key("clock").Begin_Object();
  j.Field("days", g.days).Field("hours", g.hours).Field("minutes", g.minutes);
  j.End_Object();
  j.Field("map_Code", g.map_Code);

  j.Key("players").Begin_Array();
  for (const VARS* p : g.players_DATA) {
    j.Begin_Object();
    Record_Fields(j, p);
    j.Field("userid", p->userid)
        .Field("food", p->food)
        .Field("level", p->level)
        .Field("experience", p->experience)
        .Field("building_Limit", p->building_Limit);
    Inventory(j, p);
    j.End_Object();
  }
  j.End_Array();

  j.Key("mobs").Begin_Array();
  for (const VARS* m : g.mobs_DATA) {
    j.Begin_Object();
    Record_Fields(j, m);
    j.End_Object();
  }
  j.End_Array();

  j.Key("buildings").Begin_Array();
  for (const VARS* b : g.buildings_DATA) {
    j.Begin_Object();
    Record_Fields(j, b);
    j.Field("owner_id", b->owner_id)
        .Field("finished", b->finished)
        .Field("build_Progress", b->build_Progress);
    j.End_Object();
  }
  j.End_Array();

  j.Key("items").Begin_Array();
  for (const Item* it : g.items_DATA) {
    j.Begin_Object()
        .Field("id", it->id)
        .Field("type", it->type)
        .Field("amount", it->amount)
        .Field("x", it->x)
        .Field("y", it->y)
        .End_Object();
  }
  j.End_Array();

  j.Key("sources").Begin_Array();
  for (const Source* s : g.sources_DATA) {
    j.Begin_Object()
        .Field("id", s->id)
        .Field("mapX", s->mapX)
        .Field("mapY", s->mapY)
        .Field("capacity", s->capacity)
        .End_Object();
  }
  j.End_Array();

  j.Key("holes").Begin_Array();
  for (const Hole* h : g.holes_DATA) {
    j.Begin_Object();
    // Only the first cell of a hole is written, or 0 when the list is empty.
    j.Field("map_X", h->map_X.empty() ? 0 : h->map_X[0]);
    j.Field("map_Y", h->map_Y.empty() ? 0 : h->map_Y[0]);
    j.Key("units_to_Spawn").Begin_Array();
    for (int t : h->units_to_Spawn) j.Value(static_cast<long long>(t));
    j.End_Array();
    j.End_Object();
  }
  j.End_Array();

  // How far the rules' stream has run: a run with or without a view must
  // agree on it (the view's own stream is not the world's).
  j.Key("random").Begin_Object();
  j.Field("draws", g.services.random ? g.services.random->Draws() : 0);
  j.End_Object();

  // The chat's lines on screen, oldest first, as drawn (markup included).
  j.Key("chat").Begin_Array();
  // Without a view the array stays empty, so this part can differ between runs with and without
  // one.
  if (View_Service* v = g.view())
    for (View line : g.chat_messages)
      if (v->Exists(line)) j.Value(v->Text(line));
  j.End_Array();

  j.End_Object();
  return j.str() + "\n";
}

bool Write_World_Dump(GAME& game, const std::string& path) {
  std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << Dump_World_Json(game);
    // The flush brings out write errors while the old dump still stands; the block's end closes
    // the file before the rename.
    if (!out.flush()) return false;
  }
  return std::rename(tmp.c_str(), path.c_str()) == 0;
}
