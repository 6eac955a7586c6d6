// The message table: the positions the game's readers rely on, and what
// Validate accepts and refuses, above all for the types with two forms.
#include "net/protocol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using net::Direction;

namespace {

// Returns the single form of a type in one direction, or nullptr when the table has none or
// several. A type with two forms, such as "p" to the server, therefore gives nullptr here, and its
// forms are told apart through Match instead.
const net::Message_Entry* Only(std::string_view type, Direction d) {
  auto forms = net::Entries(type, d);
  return forms.size() == 1 ? forms[0] : nullptr;
}

// Builds a message from a list, for cases whose values are assembled at run time or are too many
// to write as constructor arguments.
Message Values(std::string type, std::vector<Message_Value> v) {
  Message m(std::move(type));
  m.values = std::move(v);
  return m;
}

// Appends whole copies of the group in order, so the result holds group.size() * times values: a
// triple repeated twice gives 6, and zero times gives an empty list.
std::vector<Message_Value> Repeat(const std::vector<Message_Value>& group, size_t times) {
  std::vector<Message_Value> out;
  for (size_t i = 0; i < times; ++i) out.insert(out.end(), group.begin(), group.end());
  return out;
}

// One detailed record ("i" to the client) of a hero, as the server sends it.
std::vector<Message_Value> Hero_Record(uint32_t id, const std::string& nick) {
  // Seven values to a row, so the value at row r and column c, both from 0, has index 7r + c: the
  // unit type opens the fifth row at 28, and the nickname is the fourth value of the sixth row at
  // 38. The literal forms matter as much as the numbers, since 0u, 0.f and int32_t{0} are
  // different wire types and Validate refuses one where another is expected.
  return {id,          100.f,      100.f,      1.f,   0.f,        50.f,       30.f,
          30.f,        int32_t{1}, 0.f,        10.f,  0.f,        0.f,        6.f,
          0u,          0.f,        int32_t{0}, 0.f,   int32_t{0}, int32_t{0}, std::string(),
          0u,          int32_t{0}, int32_t{0}, 71.f,  71.f,       false,      28.f,
          int32_t{10}, 3.f,        false,      false, 1.f,        int32_t{0}, 1.f,
          int32_t{0},  int32_t{1}, true,       nick,  71.f,       71.f,       0.25f,
          1.f,         false,      0.f,        100.f, 100.f};
}

}  // namespace

// Pins each listed name to a number, because inserting or removing a field earlier in a record
// would shift every later one without any compile error.
TEST(ProtocolTable, NamedValuesSitWhereTheReadersLookForThem) {
  struct Case {
    const char* type;
    Direction d;
    const char* name;
    // A group index counts from the start of one record, not of the message. In "Items_Data" one
    // leading value comes first, so item_type at group index 1 is value 2 of the message for the
    // first item.
    int lead, group, trail;  // -1 where the name is not in that part
  };
  const Case cases[] = {
      {"b", Direction::To_Server, "userid", 0, -1, -1},
      {"b", Direction::To_Server, "building_type", 4, -1, -1},
      {"b", Direction::To_Server, "team", 5, -1, -1},
      {"r", Direction::To_Server, "y", 2, -1, -1},
      {"C", Direction::To_Server, "shooting_Angle", 3, -1, -1},
      {"w", Direction::To_Server, "reward_kind", 1, -1, -1},
      {"level_up_to_C", Direction::To_Client, "next_Level_Exp", 5, -1, -1},
      {"Spawn_Building_to_C", Direction::To_Client, "owner_id", 6, -1, -1},
      {"i", Direction::To_Client, "owner_id", -1, 14, -1},
      {"i", Direction::To_Client, "reloading", -1, 19, -1},
      {"i", Direction::To_Client, "chase_target_userid", -1, 20, -1},
      {"i", Direction::To_Client, "build_repair", -1, 26, -1},
      {"i", Direction::To_Client, "unit_type", -1, 28, -1},
      {"i", Direction::To_Client, "player_Control", -1, 37, -1},
      {"i", Direction::To_Client, "userid", -1, 38, -1},
      {"i", Direction::To_Client, "x", -1, 39, -1},
      {"i", Direction::To_Client, "food_MAX", -1, 46, -1},
      {"u", Direction::To_Client, "deposit_id", -1, 3, -1},
      {"Items_Data", Direction::To_Client, "item_type", -1, 1, -1},
      {"Start_Units_Data", Direction::To_Client, "unit_Type", -1, 5, -1},
      {"Start_Units_Data", Direction::To_Client, "owner_id", -1, 9, -1},
      {"Start_Units_Data", Direction::To_Client, "fire_On_Me_Time", -1, 15, -1},
      {"Start_Units_Data", Direction::To_Client, "unread", -1, -1, 1},
      {"Start_Buildings_Data", Direction::To_Client, "owner_id", -1, 6, -1},
      {"v", Direction::To_Client, "amount", -1, 2, -1},
      {"cd", Direction::To_Client, "capacity", -1, 2, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + "." + c.name);
    const net::Message_Entry* e = Only(c.type, c.d);
    ASSERT_NE(e, nullptr);
    // All three parts are asked for each name, so a field that moved from the group to the lead
    // fails even if its number stayed the same.
    EXPECT_EQ(net::Lead_Index(*e, c.name), c.lead);
    EXPECT_EQ(net::Group_Index(*e, c.name), c.group);
    // The trailing index counts back from the end of the message: "unread" is the only trailing
    // value of "Start_Units_Data" and has index 1, the last value.
    EXPECT_EQ(net::Trail_Index(*e, c.name), c.trail);
  }
  // The group size is also the stride from one record to the next. A field added after the last
  // name checked above would leave those indices right but put every record after the first out of
  // step.
  EXPECT_EQ(Only("i", Direction::To_Client)->group.size(), 47u);
  EXPECT_EQ(Only("Start_Units_Data", Direction::To_Client)->group.size(), 16u);
  EXPECT_EQ(Only("Start_Buildings_Data", Direction::To_Client)->group.size(), 7u);
  EXPECT_EQ(Only("Items_Data", Direction::To_Client)->lead.size(), 1u);
}

TEST(ProtocolTable, EveryEntryIsWellFormed) {
  for (const net::Message_Entry& e : net::Table()) {
    SCOPED_TRACE("\"" + std::string(e.type) + "\"");
    EXPECT_NE(e.directions, 0);
    EXPECT_LE(e.type.size(), net::max_type_bytes);
    EXPECT_LE(e.min_groups, e.max_groups);
    // The group and its count limits must agree: no repeated fields means no groups allowed, and
    // repeated fields that could never occur would be a dead part of the entry.
    if (e.group.empty()) {
      EXPECT_EQ(e.max_groups, 0u);
    } else {
      EXPECT_GT(e.max_groups, 0u);
    }
    for (auto part : {e.lead, e.group, e.trail})
      for (const net::Field& f : part) {
        EXPECT_FALSE(f.name.empty());
        // Any may hold a string too, so both kinds need a byte limit; a limit left at 0 would
        // leave no room for text.
        if (f.wire == net::Wire::String || f.wire == net::Wire::Any) {
          EXPECT_GT(f.max_bytes, 0u);
        }
        // With the bounds swapped no number would lie in the range, and every message with this
        // field would be refused.
        EXPECT_LE(f.lo, f.hi);
      }
    // Two forms of one type in one direction must differ in count, or the
    // reader could not tell them apart.
    for (Direction d : {Direction::To_Server, Direction::To_Client}) {
      if (!e.Sent(d)) continue;
      for (const net::Message_Entry* other : net::Entries(e.type, d)) {
        // The entry itself is recognised by address, which works because Entries points into the
        // same table this loop walks. Pairs where either form has a group are passed over, as a
        // repeated form has no single count to compare.
        if (other == &e || !other->group.empty() || !e.group.empty()) continue;
        EXPECT_NE(other->Fixed(), e.Fixed()) << "two fixed forms of one count";
      }
    }
  }
}

// The count picks the form first, and only then are types and ranges checked against it. That is
// why a slot move with its id as int is reported as a wrong type at value 2, while two values,
// which fit neither the ping's 1 nor the move's 3, are a wrong count.
TEST(Validate, TwoFormTypesAreToldApartByCount) {
  struct Case {
    const char* what;
    Direction d;
    Message m;
    bool ok;
    // A part of the reason expected in the refusal; left empty for accepted messages, where it is
    // not looked at.
    const char* reason_has;
  };
  const auto S = Direction::To_Server;
  const auto C = Direction::To_Client;
  const Case cases[] = {
      {"p: slot move", S, Message("p", int32_t{1}, int32_t{0}, 7u), true, ""},
      {"p: ping", S, Message("p", int32_t{99999}), true, ""},
      {"p: ping out of range", S, Message("p", int32_t{100000}), false, "out of range"},
      {"p: negative ping", S, Message("p", int32_t{-1}), false, "out of range"},
      {"p: two values", S, Message("p", int32_t{1}, int32_t{2}), false, "wrong count"},
      {"p: slot move, id as int", S, Message("p", int32_t{1}, int32_t{0}, int32_t{7}), false,
       "value 2 (item_id) is int, expected uint"},
      {"p: slot 10", S, Message("p", int32_t{10}, int32_t{0}, 7u), false, "value 0"},
      {"p: the server echoes a ping", C, Message("p", int32_t{5}), true, ""},
      {"p: two values to the client", C, Message("p", int32_t{1}, int32_t{2}), false,
       "wrong count"},
      {"p: slot move to the client", C, Message("p", int32_t{2}, int32_t{0}, 9u), true, ""},
      {"i: one id", S, Message("i", 7u), true, ""},
      {"i: ids 7 and 9", S, Message("i", 7u, 9u), true, ""},
      {"i: no id", S, Message("i"), false, "wrong count"},
      {"i: an id as int", S, Message("i", 7u, int32_t{9}), false, "value 1 (unit_id) is int"},
      {"i: too many ids", S, Values("i", std::vector<Message_Value>(1025, 1u)), false,
       "wrong count"},
      {"a: advert starts", S, Message("a"), true, ""},
      {"a: advert watched", S, Message("a", int64_t{-5}, int32_t{3}), true, ""},
      {"a: one value", S, Message("a", int64_t{-5}), false, "wrong count"},
      {"a: token as int", S, Message("a", int32_t{5}, int32_t{1}), false,
       "value 0 (ad_token) is int"},
      {"a: destination 4", S, Message("a", int64_t{5}, int32_t{4}), false, "out of range"},
      {"a: never sent by the server", C, Message("a"), false, "unknown type"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string why;
    EXPECT_EQ(net::Validate(c.m, c.d, &why), c.ok) << why;
    if (!c.ok) {
      EXPECT_NE(why.find(c.reason_has), std::string::npos) << why;
    }
  }
  // The form found is the one whose count matched.
  EXPECT_EQ(net::Match(Message("p", int32_t{5}), S, nullptr)->lead[0].name, "ping");
  // The number of leading fields shows which form was found: 3 for the slot move against 1 for the
  // ping.
  EXPECT_EQ(net::Match(Message("p", int32_t{1}, int32_t{0}, 7u), S, nullptr)->lead.size(), 3u);
  EXPECT_EQ(net::Match(Message("a", int64_t{1}, int32_t{1}), S, nullptr)->lead.size(), 2u);
}

// To the client, the number of groups is what remains after the fixed values, divided by the group
// size and rounded down. A remainder is dropped but must still have the right types.
TEST(Validate, RepeatedServerMessagesKeepOnlyCompleteGroups) {
  const auto C = Direction::To_Client;
  const std::vector<Message_Value> triple = {7u, 1.5f, 2.5f};
  struct Case {
    const char* what;
    Message m;
    bool ok;
    // Compared only when the message is accepted; the refused cases carry 0 as a filler.
    size_t groups;
  };
  // 7 values over a group of 3 give 2 groups and one value left over, here a uint as the next id
  // would be.
  std::vector<Message_Value> seven = Repeat(triple, 2);
  seven.push_back(9u);
  // The same count as above, but the left-over value is a float. The refusal shows that a partial
  // group is checked before it is dropped.
  std::vector<Message_Value> seven_bad = Repeat(triple, 2);
  seven_bad.push_back(9.f);
  std::vector<Message_Value> two_heroes = Hero_Record(3, "Вася");
  auto second = Hero_Record(4, "Petya");
  two_heroes.insert(two_heroes.end(), second.begin(), second.end());
  // A copy, so the good pair stays intact for its own case. The fault is put in the second record
  // to show that checking does not stop after the first; the number stays 10 and only its type
  // changes.
  std::vector<Message_Value> hero_mistyped = two_heroes;
  hero_mistyped[47 + 28] = 10u;  // the second record's unit type as uint
  // Exactly one group of 16 values, without the trailing one: the unit type is at 5, the owner at
  // 9 and the fire time at 15, as the positions test expects.
  std::vector<Message_Value> snapshot = {5u,         std::string("Вася"),
                                         1.f,        2.f,
                                         int32_t{1}, int32_t{10},
                                         int32_t{1}, 100.f,
                                         100.f,      0u,
                                         false,      true,
                                         0.f,        int32_t{0},
                                         int32_t{0}, int32_t{0}};
  // 17 values less 1 trailing leave 16, one whole group. Without the trailer only 15 remain, which
  // is no whole group, and an empty message lacks even the trailing value and is refused.
  std::vector<Message_Value> snapshot_with_trailer = snapshot;
  snapshot_with_trailer.push_back(std::string("any"));
  // The first 0u is the leading value; the item starts at 3u, with its type 301 at group index 1.
  std::vector<Message_Value> items = {0u, 3u, int32_t{301}, 4.f, 5.f};
  const Case cases[] = {
      {"positions: two triples", Values("", Repeat(triple, 2)), true, 2},
      {"positions: seven values, the last dropped", Values("", seven), true, 2},
      {"positions: a left-over float where an id goes", Values("", seven_bad), false, 0},
      {"positions: none", Message(""), true, 0},
      {"positions: past the most triples", Values("", Repeat(triple, 8193)), false, 0},
      {"i: two records", Values("i", two_heroes), true, 2},
      {"i: a mistyped unit type in the second", Values("i", hero_mistyped), false, 0},
      {"Start_Units_Data: one record and the trailer",
       Values("Start_Units_Data", snapshot_with_trailer), true, 1},
      // Without its trailer the last value is taken for it: the record is not read.
      {"Start_Units_Data: the trailer forgotten", Values("Start_Units_Data", snapshot), true, 0},
      {"Start_Units_Data: empty", Message("Start_Units_Data"), false, 0},
      {"Items_Data: the leading value and one item", Values("Items_Data", items), true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string why;
    // Match returns nullptr on refusal and fills in the reason, so acceptance and the group count
    // are both read from one call.
    const net::Message_Entry* e = net::Match(c.m, C, &why);
    EXPECT_EQ(e != nullptr, c.ok) << why;
    if (e) {
      EXPECT_EQ(e->Groups(c.m.Count()), c.groups);
    }
  }
  // The server is strict with what clients send: no partial groups there.
  std::string why;
  EXPECT_TRUE(net::Validate(Message("i", 1u, 2u, 3u), Direction::To_Server, &why)) << why;
}

// Most cases sit one step past a limit, such as 65 bytes or hour 24, so a bound that is off by one
// shows up. A known type sent in the wrong direction is refused as unknown, because lookup is by
// type and direction together.
TEST(Validate, RefusesValuesNoGameStateCouldHold) {
  const auto S = Direction::To_Server;
  const auto C = Direction::To_Client;
  // NaN compares false with every bound, so a plain test for below the lowest or above the highest
  // would let it through; finiteness has to be checked on its own.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    Direction d;
    Message m;
    const char* reason_has;
  };
  const Case cases[] = {
      {"unknown type", S, Message("xyz"), "unknown type \"xyz\""},
      {"a client's message sent to a client", C, Message("L"), "unknown type"},
      {"a server's message sent to the server", S, Message("c"), "unknown type"},
      {"NaN direction", S, Message("m", nan), "not a finite number"},
      {"infinite tap point", S, Message("t", 1.f, -inf), "value 1 (y) is not a finite number"},
      {"a catalogue id past the tables", S, Message("f", int32_t{600}), "out of range"},
      {"a negative catalogue id", C, Message("k", int32_t{-1}, 4u), "out of range"},
      {"nickname of 65 bytes", S,
       Message("b", std::string(65, 'a'), 1.f, 1.f, int32_t{1}, int32_t{201}, int32_t{1}),
       "string too long: 65 bytes, at most 64"},
      {"chat of 801 bytes", S, Message("h", std::string(801, 'x')), "string too long"},
      {"the clock at 24:00", C, Message("q", int32_t{24}, int32_t{0}), "value 0 (hours)"},
      {"heartbeat with a value", S, Message("", 1u), "wrong count: 1 values, expected 0"},
      {"chat from a player without the text", C, Message("h", std::string("Вася")), "wrong count"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string why;
    EXPECT_FALSE(net::Validate(c.m, c.d, &why));
    EXPECT_NE(why.find(c.reason_has), std::string::npos) << why;
  }
  // At the limits themselves everything passes: 64 bytes of Cyrillic
  // (32 letters) and an 800-byte chat line.
  std::string nick;
  // Each of these letters takes two bytes in UTF-8, so this fills the limit exactly; the limit
  // counts bytes, not letters.
  for (int i = 0; i < 32; ++i) nick += "ж";
  std::string why;
  EXPECT_TRUE(
      net::Validate(Message("b", nick, 1.f, 1.f, int32_t{1}, int32_t{599}, int32_t{1}), S, &why))
      << why;
  EXPECT_TRUE(net::Validate(Message("h", std::string(800, 'x')), S, &why)) << why;
  EXPECT_TRUE(net::Validate(Message("q", int32_t{23}, int32_t{59}), C, &why)) << why;
}

// Values the game does not read may also be absent, as the empty "ad" shows, but their number and
// string lengths stay limited, so they cannot be used to send data of any size.
TEST(Validate, UnreadValuesMayBeOfAnyTypeButStayBounded) {
  const auto C = Direction::To_Client;
  std::string why;
  EXPECT_TRUE(
      net::Validate(Message("user_left_from_server", std::string("Вася"), 3u, true), C, &why))
      << why;
  EXPECT_TRUE(net::Validate(Message("ad"), C, &why)) << why;
  EXPECT_FALSE(net::Validate(Message("chat_s", std::string(65, 'x')), C, &why));
  EXPECT_FALSE(net::Validate(Values("C", std::vector<Message_Value>(17, 1u)), C, &why));
  // The decoder's limits for a type cover every form of it.
  net::Type_Limits l;
  ASSERT_TRUE(net::Limits_For("p", Direction::To_Server, &l));
  // The larger of the two forms: 1 value for the ping, 3 for the slot move.
  EXPECT_EQ(l.max_values, 3u);
  ASSERT_TRUE(net::Limits_For("h", C, &l));
  EXPECT_EQ(l.max_string_bytes, net::max_chat_bytes);
  ASSERT_TRUE(net::Limits_For("", C, &l));
  // The 2 extra values are the longest remainder a group of 3 can leave. The decoder must let them
  // in for Match to drop them, while 8193 whole triples, 24579 values, exceed this 24578.
  EXPECT_EQ(l.max_values, 8192u * 3 + 2);
  EXPECT_FALSE(net::Limits_For("xyz", C, &l));
}

TEST(PackedPositions, HoldEveryIdWholeAndEachPositionTo1Over64WithinTheirReach) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Around an origin at (100.3, 50.1): ids close together and far apart,
  // positions on the 1/64 grid and between, at the edges of the reach and
  // past them.
  const std::vector<net::Unit_Position> units = {
      {40, 101.5f, 50.25f},           // on the grid: exact
      {7, 100.31f, 50.1f},            // out of order: packing sorts by id
      {41, 90.004f, 39.9f},           // rounded to the nearest 1/64
      {1064, 100.3f, 50.1f},          // a step of 1023: still one message
      {2088, 100.3f, 50.1f},          // a step of 1024: starts the next
      {2089, 100.3f - 16, 50.1f},     // 16 units off: the far edge
      {2090, 100.3f + 16, 50.1f},     // 16 units the other way: out of reach
      {2091, 100.3f, 50.1f + 16.5f},  // out of reach
      {2092, nan, 50},                // no number
      {2093, 100, inf},
      {0xffffffffu, 110, 45},  // the highest id
  };
  std::vector<Message> out;
  std::vector<net::Unit_Position> left;
  // Tick 9, the origin, and at most 260 units in a message. Units that cannot be expressed from
  // this origin go to left instead of being clamped to a false position.
  net::Pack_Positions(9, 100.3f, 50.1f, units, 260, &out, &left);
  // Left over are 2090 to 2093. The reach is lopsided: 16 units are 1024 steps of 1/64, and an
  // offset of -1024 fits while +1024 does not, so 2089 is packed and 2090 is not.
  ASSERT_EQ(left.size(), 4u);
  for (size_t i = 0; i < left.size(); ++i) EXPECT_EQ(left[i].id, 2090 + i) << "left in id order";
  std::vector<net::Unit_Position> back;
  for (const Message& m : out) {
    std::string why;
    EXPECT_TRUE(net::Validate(m, net::Direction::To_Client, &why)) << why;
    EXPECT_EQ(m.Get_UInt(0), 9u) << "every message has the tick";
    for (const net::Unit_Position& u : net::Unpack_Positions(m)) back.push_back(u);
  }
  // The messages hold 7, 40, 41 and 1064; then 2088 and 2089; then the highest id alone.
  EXPECT_EQ(out.size(), 3u) << "steps past 1023 (1064 to 2088, 2089 to the last) start anew";
  // The grid is that of the world, not counted from the origin: 90.004 * 64 = 5760.256 rounds to
  // 5760, giving 90, and 39.9 becomes 2554 / 64 = 39.90625. Dividing by 64 is exact in a float, so
  // the results can be compared with ==.
  auto grid = [](float v) { return std::round(v * 64) / 64; };
  std::vector<net::Unit_Position> expected;
  // Listed in ascending order because that is the order packing gives, whatever the order of the
  // input.
  for (uint32_t id : {7u, 40u, 41u, 1064u, 2088u, 2089u, 0xffffffffu})
    for (const net::Unit_Position& u : units)
      if (u.id == id) expected.push_back({id, grid(u.x), grid(u.y)});
  EXPECT_EQ(back, expected);
  for (const net::Unit_Position& u : back)
    for (const net::Unit_Position& o : units)
      if (o.id == u.id) {
        EXPECT_LE(std::fabs(u.x - o.x), net::position_quantum / 2);
      }

  // A full message starts the next, and a crowd packs into 5 bytes a unit.
  std::vector<net::Unit_Position> crowd;
  // Ids go up by 3, far below the step limit, and all positions are multiples of 0.5 within reach
  // of (100, 50). So only the 260 limit can split the messages, and the crowd must come back
  // unchanged, without rounding.
  for (uint32_t i = 0; i < 600; ++i)
    crowd.push_back({100 + 3 * i, 90.0f + (i % 30) * 0.5f, 48.0f + i % 9});
  // Emptied so that the counts below belong to this call alone.
  out.clear();
  left.clear();
  net::Pack_Positions(10, 100, 50, crowd, 260, &out, &left);
  EXPECT_TRUE(left.empty());
  // 600 units split as 260, 260 and 80.
  ASSERT_EQ(out.size(), 3u);
  // Four leading values, namely the tick, the id the steps start from and the origin's x and y,
  // then a single packed uint for each unit.
  EXPECT_EQ(out[0].Count(), 4u + 260);
  back.clear();
  for (const Message& m : out)
    for (const net::Unit_Position& u : net::Unpack_Positions(m)) back.push_back(u);
  EXPECT_EQ(back, crowd);
}

// Matching the table bounds each value alone, not what the values add up to, so unpacking has to
// cope with extreme combinations.
TEST(PackedPositions, EveryMessageThatMatchesTheTableUnpacksWithoutHarm) {
  // The highest value of every field, and the lowest origin.
  Message m("P", 1u, 0xffffffffu, std::numeric_limits<int32_t>::min(),
            std::numeric_limits<int32_t>::max(), 0xffffffffu, 0u);
  std::string why;
  ASSERT_TRUE(net::Validate(m, net::Direction::To_Client, &why)) << why;
  std::vector<net::Unit_Position> back = net::Unpack_Positions(m);
  ASSERT_EQ(back.size(), 2u);
  // A step of 1023 from the highest id wraps round to 1022; unsigned overflow is defined, so the
  // result is a wrong but harmless id.
  EXPECT_EQ(back[0].id, 0xffffffffu + 1023u) << "ids wrap as uints do";
  EXPECT_TRUE(std::isfinite(back[0].x) && std::isfinite(back[0].y));
  EXPECT_FALSE(
      net::Validate(Message("P", 1u, 2u, int32_t{0}, int32_t{0}), net::Direction::To_Client, &why))
      << "a \"P\" holds one unit at least";
}
