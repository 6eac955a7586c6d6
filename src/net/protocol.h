// The protocol between the game and the server, declared once: every message
// type in each direction, its values by position with their wire types, the
// repeated groups and the limits. The codec, the validation and both sides'
// readers take their layouts from this table and nowhere else.
//
// What the table cannot check is left to the handlers: map cells are checked
// against the grid (its size is the world's, not the protocol's), ids against
// the registries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "net/message.h"

namespace net {

enum class Direction { To_Server, To_Client };

// A value's type on the wire. The order is that of Message_Value's
// alternatives; Any is for the few values no reader looks at, whose type the
// other side may choose.
enum class Wire : uint8_t { Int, UInt, Float, String, Bool, Long, Any };

const char* Wire_Name(Wire w);

// One value of a layout. Strings carry their most bytes (UTF-8 bytes, not
// characters); ints and longs an inclusive range where the game gives one.
struct Field {
  std::string_view name;
  Wire wire = Wire::Any;
  uint32_t max_bytes = 0;
  int64_t lo = std::numeric_limits<int64_t>::min();
  int64_t hi = std::numeric_limits<int64_t>::max();
};

// Which ways an entry's layout is sent.
inline constexpr uint8_t to_server = 1, to_client = 2, both_ways = 3;

// One layout of one message type: `lead` values first, then `min_groups` to
// `max_groups` repetitions of `group`, then `trail` values last. A type with
// two forms in one direction ("p", "i", "a" to the server) has two entries,
// told apart by the number of values.
//
// `partial_group` is set where the game's reader takes only complete groups
// and drops the rest (the server's repeated messages: a 7-value position
// message applies two triples). The left-over values sit between the last
// complete group and the trail and must be a prefix of a group.
struct Message_Entry {
  std::string_view type;
  uint8_t directions = 0;
  std::span<const Field> lead;
  std::span<const Field> group;
  std::span<const Field> trail;
  uint32_t min_groups = 0;
  uint32_t max_groups = 0;
  bool partial_group = false;
  // Sent unreliable and sequenced, on a channel of its own: a packet may be
  // lost or come late, and what the next one says replaces it. Only such
  // forms travel that way, and they never travel the reliable channel.
  bool unreliable = false;

  bool Sent(Direction d) const {
    return directions & (d == Direction::To_Server ? to_server : to_client);
  }
  size_t Fixed() const { return lead.size() + trail.size(); }
  // Most values a message of this layout may carry.
  size_t Max_Values() const;
  // True when n values fit this layout's count (types aside).
  bool Count_Fits(size_t n) const;
  // Complete groups in a message of n values (n must fit).
  size_t Groups(size_t n) const;
  // The field that position i of an n-value message holds (n must fit).
  const Field& At(size_t i, size_t n) const;
};

// Longest strings the protocol carries, in UTF-8 bytes. A chat line is sent
// as typed; 800 bytes hold 200 characters of any script (the server keeps
// its own, stricter rule on characters).
inline constexpr uint32_t max_nickname_bytes = 64;
inline constexpr uint32_t max_chat_bytes = 800;
inline constexpr uint32_t max_notice_bytes = 1024;
inline constexpr uint32_t max_unread_string_bytes = 64;
inline constexpr size_t max_type_bytes = 32;

// Positions of units on the move ("P" to the client) go packed, 5 bytes a
// unit: after the tick number, the first unit's id and an origin (the
// hero's position) in 1/64 units, one uint a unit holding its id's step
// from the one before (10 bits) and its x and y from the origin (11 bits
// each, so 16 units either way). Where the unit comes to rest the server
// tells it exactly ("R"). Both carry the tick number, so a late "P" that an
// exact or newer position has overtaken is dropped.
inline constexpr float position_quantum = 1.0f / 64;
struct Unit_Position {
  uint32_t id = 0;
  float x = 0, y = 0;
  bool operator==(const Unit_Position&) const = default;
};
// Appends to *out the "P" messages that hold `units` (in order of id, at
// most `per_message` a message), each a position rounded to 1/64, and to
// *left the units they cannot hold (further than 16 units from the origin,
// or not a finite number), to be told exactly.
void Pack_Positions(uint32_t sequence, float origin_x, float origin_y,
                    std::vector<Unit_Position> units, size_t per_message, std::vector<Message>* out,
                    std::vector<Unit_Position>* left);
// The units of a "P" message that matched the table, in its order.
std::vector<Unit_Position> Unpack_Positions(const Message& m);
// True when tick number `seq` comes after `last` (modulo 2^32, so a server
// up for more than 13 years still orders its ticks).
inline bool Sequence_After(uint32_t seq, uint32_t last) {
  return static_cast<int32_t>(seq - last) > 0;
}

// Every entry of the table.
std::span<const Message_Entry> Table();

// The entries of `type` sent in direction d, in table order (empty when the
// type is not sent that way).
std::vector<const Message_Entry*> Entries(std::string_view type, Direction d);

// The entry whose layout m matches in direction d, or null with a one-line
// reason in *why (why may be null).
const Message_Entry* Match(const Message& m, Direction d, std::string* why);

// True when m matches the table for its type in that direction; else false
// with a one-line reason (unknown type, wrong count, value i of wrong type,
// string too long...).
bool Validate(const Message& m, Direction d, std::string* why);

// The position of the field called `name`: within lead from 0, within a
// group from 0 (add lead size + group * group size), -1 when there is none.
// Trail fields are found from the end: Trail_Index gives their offset from
// the end (1 = last value).
int Lead_Index(const Message_Entry& e, std::string_view name);
int Group_Index(const Message_Entry& e, std::string_view name);
int Trail_Index(const Message_Entry& e, std::string_view name);

// The limits a decoder applies before it knows which form it reads: the most
// values and the longest string any entry of the type allows in direction d.
// False when the type is not sent that way.
struct Type_Limits {
  size_t max_values = 0;
  uint32_t max_string_bytes = 0;
};
bool Limits_For(std::string_view type, Direction d, Type_Limits* out);

}  // namespace net
