// The message table and the checks derived from it: which layout a message
// has, whether its values match it, and the limits the decoder applies.
#include "net/protocol.h"

#include <algorithm>
#include <cmath>

#include "core/constants.h"

namespace net {

namespace {

// Keeps one static table of message layouts and answers questions from it. Small builders make the
// fields, and a row joins them into a fixed lead, a repeated group and a fixed trail; a type may
// have several rows in one direction. Match() picks rows by type and direction, then by value
// count, then checks the values, and returns the row that fits; Validate() keeps only the yes or
// no. Limits_For() gives bounds from the type alone, before the values are known. Pack_Positions()
// and Unpack_Positions() are a pair and must agree on the bit layout of "P".
constexpr Field I(std::string_view n) { return Field{n, Wire::Int}; }
// Both ends are allowed values: Check_Value() refuses only x < lo and x > hi. The 0 fills the
// string limit, which an int does not use.
constexpr Field I(std::string_view n, int64_t lo, int64_t hi) {
  return Field{n, Wire::Int, 0, lo, hi};
}
// Unsigned values get a type check but no range check, so a handler cannot take an id that passed
// Validate() as one that exists.
constexpr Field U(std::string_view n) { return Field{n, Wire::UInt}; }
constexpr Field F(std::string_view n) { return Field{n, Wire::Float}; }
// The limit counts bytes, not characters, so text with multi-byte characters reaches it sooner.
constexpr Field S(std::string_view n, uint32_t max_bytes) {
  return Field{n, Wire::String, max_bytes};
}
constexpr Field B(std::string_view n) { return Field{n, Wire::Bool}; }
constexpr Field L(std::string_view n) { return Field{n, Wire::Long}; }
constexpr Field Unread(std::string_view n) { return Field{n, Wire::Any, max_unread_string_bytes}; }

// Catalogue ids index the 600-entry tables, slots the equipment arrays:
// both are checked here so that no handler indexes with a bad one.
constexpr Field Catalogue_Id(std::string_view n) { return I(n, 0, catalogue_Size - 1); }
constexpr Field Slot(std::string_view n) { return I(n, 0, device_slot_2); }
constexpr Field Nick(std::string_view n) { return S(n, max_nickname_bytes); }
constexpr Field Ad_Destination(std::string_view n) { return I(n, 1, 3); }

// ---- values of the layouts, by message ----

// To the server.
constexpr Field move_angle[] = {F("moving_Angle")};
constexpr Field stick[] = {B("moving_multiplayer"), B("shooting_multiplayer"), F("moving_Angle"),
                           F("shooting_Angle")};
constexpr Field point[] = {F("x"), F("y")};
constexpr Field shoot[] = {F("shooting_Angle")};
constexpr Field place[] = {Nick("userid"), F("x"), F("y"), I("race"), Catalogue_Id("building_type"),
                           I("team")};
constexpr Field recycle[] = {Nick("userid"), F("x"), F("y")};
constexpr Field put_in_slot[] = {Slot("target_slot"), Slot("chosen_slot"), U("item_id")};
constexpr Field ping[] = {I("ping", 0, 99999)};
constexpr Field craft[] = {Catalogue_Id("item_type")};
constexpr Field unit_id[] = {U("unit_id")};
constexpr Field chat_out[] = {S("text", max_chat_bytes)};
constexpr Field want_ad[] = {Ad_Destination("ad_destination")};
constexpr Field ad_watch[] = {L("ad_token"), Ad_Destination("ad_destination")};
constexpr Field ad_reward[] = {L("ad_token"), I("reward_kind")};

// To the client.
constexpr Field seconds_back[] = {I("seconds", 0, 24 * 60 * 60)};
constexpr Field position[] = {U("id"), F("x"), F("y")};
constexpr Field sequence[] = {U("sequence")};
// These four values are the 4 that Pack_Positions() subtracts from Count() and that
// Unpack_Positions() skips. Adding or moving one means changing both functions.
constexpr Field packed_lead[] = {U("sequence"), U("first_id"), I("origin_x"), I("origin_y")};
constexpr Field packed_position[] = {U("step_x_y")};
constexpr Field health[] = {U("id"), F("health")};
constexpr Field progress[] = {U("id"), F("build_Progress")};
constexpr Field level_up[] = {Nick("nickname"), F("health_MAX"),   I("level"),
                              F("speed"),       I("rate_of_fire"), F("next_Level_Exp")};
constexpr Field experience[] = {F("experience")};
constexpr Field nick_direction[] = {Nick("nickname"), F("direction")};
constexpr Field gather[] = {U("unit_id"), F("x"), F("y")};
constexpr Field start_build[] = {U("author_id"), U("building_id")};
constexpr Field spawn_building[] = {
    U("id"), F("x"), F("y"), Catalogue_Id("building_type"), I("team"), F("health"), U("owner_id")};
constexpr Field cell[] = {I("mapX"), I("mapY")};
constexpr Field capacity[] = {I("mapX"), I("mapY"), F("capacity")};
constexpr Field take_item[] = {Catalogue_Id("item_type"), U("item_id")};
constexpr Field inventory_value[] = {U("unit_id"), Catalogue_Id("item_type"), F("amount")};
constexpr Field new_inventory_value[] = {Catalogue_Id("item_type"), F("amount")};
constexpr Field limits[] = {F("takes_up_Limit"), F("building_Limit")};
constexpr Field clock[] = {I("hours", 0, 23), I("minutes", 0, 59)};
constexpr Field booster[] = {Nick("nickname"), F("factor"), I("duration")};
constexpr Field chat_in[] = {Nick("nickname"), S("text", max_chat_bytes)};
constexpr Field notice[] = {S("text", max_notice_bytes)};
constexpr Field spawn_item[] = {Catalogue_Id("item_type"), U("item_id"), F("x"), F("y")};
constexpr Field object_id[] = {U("id")};
constexpr Field unread[] = {Unread("unread")};

// The detailed record of a unit, building or floor ("i", 47 values).
constexpr Field unit_record[] = {
    U("id"),
    F("health"),
    F("health_MAX"),
    F("health_Regeneration"),
    F("experience"),
    F("next_Level_Exp"),
    F("next_Level_Exp_Addition"),
    F("next_Level_Exp_Addition_Base"),
    I("level"),
    F("lower_exp_limit"),
    F("exp_Cost"),
    F("x_velocity"),
    F("y_velocity"),
    F("vision"),
    U("owner_id"),
    F("unused_15"),
    I("unused_16"),
    F("unused_17"),
    I("unused_18"),
    I("reloading"),
    Nick("chase_target_userid"),
    U("attack_target_id"),
    I("fire_On_Me_Damage"),
    I("fire_On_Me_Time"),
    F("move_Point_x"),
    F("move_Point_y"),
    B("build_repair"),
    F("building_Limit"),
    Catalogue_Id("unit_type"),
    F("speed"),
    B("moving_to_Point"),
    B("gathering"),
    F("rate_of_fire_Buff"),
    I("rate_of_fire_Buff_Timer"),
    F("damage_Buff"),
    I("damage_Buff_Timer"),
    I("team"),
    B("player_Control"),
    Nick("userid"),
    F("x"),
    F("y"),
    F("radius"),
    F("mass"),
    B("moving"),
    F("build_Progress"),
    F("food"),
    F("food_MAX"),
};
// Values are read by position, so the order of the fields is the wire format. The assertion
// catches a field added or lost, but not two that have changed places.
static_assert(std::size(unit_record) == 47);

constexpr Field deposit_record[] = {I("mapX"), I("mapY"), F("capacity"), U("deposit_id")};
constexpr Field item_record[] = {U("item_id"), Catalogue_Id("item_type"), F("x"), F("y")};
constexpr Field unit_snapshot[] = {
    U("id"),
    Nick("userid"),
    F("x"),
    F("y"),
    I("race"),
    Catalogue_Id("unit_Type"),
    I("team"),
    F("health"),
    F("health_MAX"),
    U("owner_id"),
    B("build_repair"),
    B("gathering"),
    F("shield_Buff"),
    I("acid_On_Me_Time"),
    I("stun_On_Me_Time"),
    I("fire_On_Me_Time"),
};
static_assert(std::size(unit_snapshot) == 16);
constexpr Field building_snapshot[] = {
    U("id"), F("x"), F("y"), Catalogue_Id("building_type"), I("team"), F("health"), U("owner_id")};

// The most groups of a repeated message. The server splits what would not
// fit; these bound what a reader may have to hold from one packet.
constexpr uint32_t max_positions = 8192;
// These limits count groups, not values: 4096 inventory triples are 12288 values, and 1024 unit
// records of 47 are 48128.
constexpr uint32_t max_pairs = 8192;
constexpr uint32_t max_cells = 8192;
constexpr uint32_t max_inventory_triples = 4096;
constexpr uint32_t max_unit_records = 1024;
constexpr uint32_t max_snapshot_records = 4096;
constexpr uint32_t max_clarify_ids = 1024;
constexpr uint32_t max_unread_values = 16;

constexpr std::span<const Field> none{};

// With no group, Count_Fits() accepts exactly as many values as the layout has fields.
constexpr Message_Entry Plain(std::string_view type, uint8_t dirs, std::span<const Field> values) {
  return Message_Entry{type, dirs, values, none, none, 0, 0, false, false};
}
// A server message of repeated groups, read in complete groups only.
constexpr Message_Entry Repeated(std::string_view type, std::span<const Field> lead,
                                 std::span<const Field> group, std::span<const Field> trail,
                                 uint32_t max_groups) {
  // No minimum of groups is set, so a message with none is accepted. A count that ends inside a
  // group is accepted too: seven values of "cd", which has three to a group, make two groups and
  // one leftover value, which is still checked, as a mapX.
  return Message_Entry{type, to_client, lead, group, trail, 0, max_groups, true, false};
}

// Rows that share a type and a direction are alternatives, tried in this order, and the first that
// fits wins. The same type may mean different things each way: "m" carries an angle to the server,
// but a nickname and a direction to the client.
const Message_Entry table[] = {
    // ---- to the server ----
    Plain("", to_server, none),  // heartbeat
    Plain("L", to_server, none),
    Plain("I_am_Connected", to_server, none),
    Plain("m", to_server, move_angle),
    Plain("s", to_server, none),
    Plain("C", to_server, stick),
    Plain("t", to_server, point),
    Plain("G", to_server, none),
    Plain("Sht", to_server, shoot),
    Plain("b", to_server, place),
    Plain("br", to_server, point),
    Plain("r", to_server, recycle),
    Plain("p", both_ways, put_in_slot),
    // The server answers a ping with the same number (the ping meter).
    Plain("p", both_ways, ping),
    Plain("f", to_server, craft),
    Message_Entry{"i", to_server, none, unit_id, none, 1, max_clarify_ids, false, false},
    Plain("i", to_server, unit_id),
    Plain("h", to_server, chat_out),
    Plain("y", to_server, none),
    Plain("close", to_server, none),
    Plain("ad", to_server, want_ad),
    Plain("a", to_server, none),
    Plain("a", to_server, ad_watch),
    Plain("A", to_server, ad_watch),
    Plain("w", to_server, ad_reward),

    // ---- to the client ----
    Plain("c", to_client, none),
    Plain("nb", to_client, none),
    Plain("f", to_client, seconds_back),
    Repeated("", none, position, none, max_positions),
    // Units on the move, packed (see Pack_Position), unreliable; and units
    // come to rest, exact. Each after the tick number it was sent at.
    Message_Entry{"P", to_client, packed_lead, packed_position, none, 1, max_positions, false,
                  true},
    Message_Entry{"R", to_client, sequence, position, none, 1, max_positions, false, false},
    Repeated("H", none, health, none, max_pairs),
    Repeated("bp", none, progress, none, max_pairs),
    Plain("d", to_client, object_id),
    Plain("Respawn_to_C", to_client, object_id),
    Plain("Respawn_to_C_save_stats", to_client, object_id),
    Plain("level_up_to_C", to_client, level_up),
    Plain("e", to_client, experience),
    Plain("m", to_client, nick_direction),
    Plain("Sht_to_C", to_client, nick_direction),
    Plain("G", to_client, gather),
    Plain("g", to_client, object_id),
    Plain("sb", to_client, start_build),
    Plain("Spawn_Building_to_C", to_client, spawn_building),
    Plain("hole_to_C", to_client, cell),
    Plain("ds", to_client, cell),
    Repeated("cd", none, capacity, none, max_cells),
    Plain("k", to_client, take_item),
    Repeated("v", none, inventory_value, none, max_inventory_triples),
    Plain("New_Iventory_Value_to_C", to_client, new_inventory_value),
    Plain("New_Limit_Values_to_C", to_client, limits),
    Plain("limit_exceeded_to_C", to_client, none),
    Plain("q", to_client, clock),
    Plain("rate_of_fire_Booster_to_C", to_client, booster),
    Plain("h", to_client, chat_in),
    Plain("M", to_client, notice),
    Repeated("i", none, unit_record, none, max_unit_records),
    Repeated("u", none, deposit_record, none, max_cells),
    Repeated("Items_Data", unread, item_record, none, max_cells),
    Repeated("Start_Units_Data", none, unit_snapshot, unread, max_snapshot_records),
    Repeated("Start_Buildings_Data", none, building_snapshot, unread, max_cells),
    Plain("Spawn_Item", to_client, spawn_item),
    Plain("o", to_client, object_id),
    // Sent by other servers of the game and read by nobody: any values.
    Message_Entry{"chat_s", to_client, none, unread, none, 0, max_unread_values, false, false},
    Message_Entry{"ad", to_client, none, unread, none, 0, max_unread_values, false, false},
    Message_Entry{"C", to_client, none, unread, none, 0, max_unread_values, false, false},
    Message_Entry{"attack_target_change_to_C", to_client, none, unread, none, 0, max_unread_values,
                  false, false},
    Message_Entry{"user_left_from_server", to_client, none, unread, none, 0, max_unread_values,
                  false, false},
};

// Relies on Wire listing its kinds in the order of the alternatives of Message_Value: int32_t,
// uint32_t, float, string, bool, int64_t. Reordering either one alone would make values be checked
// as the wrong type.
Wire Wire_Of(const Message_Value& v) { return static_cast<Wire>(v.index()); }

// Words the accepted counts for an error text. The "a" rows to the server give "0 or 2"; "R", with
// one lead value and at least one group of three, gives "4+ (groups of 3)".
std::string Describe_Counts(const std::vector<const Message_Entry*>& forms) {
  std::string s;
  for (size_t i = 0; i < forms.size(); ++i) {
    const Message_Entry& e = *forms[i];
    if (i) s += i + 1 == forms.size() ? " or " : ", ";
    if (e.group.empty()) {
      s += std::to_string(e.Fixed());
    } else {
      s += std::to_string(e.Fixed() + e.min_groups * e.group.size()) + "+";
      if (e.group.size() > 1) s += " (groups of " + std::to_string(e.group.size()) + ")";
    }
  }
  return s;
}

// Checks value i against the field it sits in; the reason names both.
bool Check_Value(const Message_Value& v, const Field& f, size_t i, std::string* why) {
  auto fail = [&](const std::string& what) {
    if (why) *why = "value " + std::to_string(i) + " (" + std::string(f.name) + ") " + what;
    return false;
  };
  Wire w = Wire_Of(v);
  // Has to come before the type comparison, since no actual value has the kind Any and each would
  // be refused there. Only the length of a string is limited here.
  if (f.wire == Wire::Any) {
    if (const auto* s = std::get_if<std::string>(&v); s && s->size() > f.max_bytes)
      return fail("string too long: " + std::to_string(s->size()) + " bytes, at most " +
                  std::to_string(f.max_bytes));
    return true;
  }
  if (w != f.wire)
    return fail(std::string("is ") + Wire_Name(w) + ", expected " + Wire_Name(f.wire));
  switch (w) {
    case Wire::Int:
    case Wire::Long: {
      // Widening to 64 bits lets one comparison serve both integer kinds.
      int64_t x = w == Wire::Int ? std::get<int32_t>(v) : std::get<int64_t>(v);
      if (x < f.lo || x > f.hi)
        return fail(std::to_string(x) + " out of range [" + std::to_string(f.lo) + ", " +
                    std::to_string(f.hi) + "]");
      return true;
    }
    case Wire::Float:
      // No value of the game is infinite or not a number; one that is would
      // poison every sum it enters.
      if (!std::isfinite(std::get<float>(v))) return fail("is not a finite number");
      return true;
    case Wire::String: {
      size_t n = std::get<std::string>(v).size();
      if (n > f.max_bytes)
        return fail("string too long: " + std::to_string(n) + " bytes, at most " +
                    std::to_string(f.max_bytes));
      return true;
    }
    default:
      return true;
  }
}

// Call only after Count_Fits() has accepted the count: At() relies on it to place each value, and
// with an empty group a surplus value would mean a division by zero.
bool Check_Values(const Message& m, const Message_Entry& e, std::string* why) {
  size_t n = m.values.size();
  for (size_t i = 0; i < n; ++i)
    if (!Check_Value(m.values[i], e.At(i, n), i, why)) return false;
  return true;
}

}  // namespace

const char* Wire_Name(Wire w) {
  switch (w) {
    case Wire::Int:
      return "int";
    case Wire::UInt:
      return "uint";
    case Wire::Float:
      return "float";
    case Wire::String:
      return "string";
    case Wire::Bool:
      return "bool";
    case Wire::Long:
      return "long";
    case Wire::Any:
      return "any";
  }
  return "?";
}

// The largest count that Count_Fits() can accept. For "cd" that is 8192 * 3 = 24576, plus 2 for an
// unfinished group, so 24578. The test of g keeps g - 1 from wrapping around when there is no
// group.
size_t Message_Entry::Max_Values() const {
  size_t g = group.size();
  return Fixed() + max_groups * g + (partial_group && g ? g - 1 : 0);
}

bool Message_Entry::Count_Fits(size_t n) const {
  // Comes first because the subtraction below is unsigned and would wrap to a huge count.
  if (n < Fixed()) return false;
  size_t rest = n - Fixed();
  size_t g = group.size();
  if (g == 0) return rest == 0;
  if (rest % g != 0 && !partial_group) return false;
  size_t groups = rest / g;
  return groups >= min_groups && groups <= max_groups;
}

// Rounds down, so a loop over the result leaves out an unfinished last group. n must be at least
// Fixed(), as it is once Count_Fits() has accepted it.
size_t Message_Entry::Groups(size_t n) const {
  return group.empty() ? 0 : (n - Fixed()) / group.size();
}

// Finds the field for value i out of n. The trail is located from the end because the number of
// groups varies: in a "Start_Units_Data" of 33 values, value 16 is the id of the second unit and
// value 32 is the trail.
const Field& Message_Entry::At(size_t i, size_t n) const {
  if (i < lead.size()) return lead[i];
  if (i >= n - trail.size()) return trail[i - (n - trail.size())];
  return group[(i - lead.size()) % group.size()];
}

std::span<const Message_Entry> Table() { return table; }

namespace {
// One step and two offsets fill a uint32_t exactly: 10 + 11 + 11 = 32 bits. So a step is at most
// 1023, and an offset runs from -1024 to 1023, stored with 1024 added so that it is not negative.
constexpr int32_t step_bits = 10, offset_bits = 11;
constexpr int32_t most_step = (1 << step_bits) - 1, offset_bias = 1 << (offset_bits - 1);
}  // namespace

// Packs units near the origin into as many "P" messages as needed and appends to *out and *left
// without clearing them. Units that cannot be packed go to *left, and the caller has to send them
// some other way.
void Pack_Positions(uint32_t sequence, float origin_x, float origin_y,
                    std::vector<Unit_Position> units, size_t per_message, std::vector<Message>* out,
                    std::vector<Unit_Position>* left) {
  // Ascending ids keep each difference from the previous id non-negative and small, which the
  // unsigned step needs.
  std::sort(units.begin(), units.end(),
            [](const Unit_Position& a, const Unit_Position& b) { return a.id < b.id; });
  // Sixty-fourths of a unit, as a whole number; false where it is not one
  // an int holds.
  auto sixty_fourths = [](float v, int64_t* q) {
    float r = std::round(v / position_quantum);
    if (!(std::fabs(r) < float(1 << 30))) return false;  // also refuses NaN
    *q = static_cast<int64_t>(r);
    return true;
  };
  int64_t ox = 0, oy = 0;
  // Each offset is measured from the origin, so without a usable one no unit can be packed.
  if (!sixty_fourths(origin_x, &ox) || !sixty_fourths(origin_y, &oy)) {
    left->insert(left->end(), units.begin(), units.end());
    return;
  }
  Message* batch = nullptr;
  uint32_t last_id = 0;
  for (const Unit_Position& u : units) {
    int64_t qx, qy;
    if (!sixty_fourths(u.x, &qx) || !sixty_fourths(u.y, &qy) || qx - ox < -offset_bias ||
        qx - ox >= offset_bias || qy - oy < -offset_bias || qy - oy >= offset_bias) {
      // last_id stays as it is, so the next step is counted from the last unit actually packed, as
      // the reader will count it.
      left->push_back(u);
      continue;
    }
    // A step too long for its bits, or a full message, starts the next.
    if (!batch || u.id - last_id > uint32_t(most_step) || batch->Count() - 4 >= per_message) {
      // The casts decide the wire type: an int64_t would be stored as a long and fail the layout
      // of "P". The first unit's id goes into the lead, so its own step is 0.
      out->push_back(
          Message("P", sequence, u.id, static_cast<int32_t>(ox), static_cast<int32_t>(oy)));
      // Taken again after each push_back, which may move the messages in *out.
      batch = &out->back();
      last_id = u.id;
    }
    // Step 3 with offsets +5 and -2 becomes 3 << 22 | 1029 << 11 | 1022, which is 14691326.
    // Unpack_Positions() takes the same three parts out again.
    uint32_t v = (u.id - last_id) << (2 * offset_bits) |
                 uint32_t(qx - ox + offset_bias) << offset_bits | uint32_t(qy - oy + offset_bias);
    batch->values.emplace_back(v);
    last_id = u.id;
  }
}

// Meant for a message that already matched "P": a value of the wrong type reads as 0 here instead
// of being refused. The sequence number in value 0 is not returned, so the caller reads it itself.
std::vector<Unit_Position> Unpack_Positions(const Message& m) {
  std::vector<Unit_Position> units;
  if (m.Count() < 4) return units;
  uint32_t id = m.Get_UInt(1).value_or(0);
  int64_t ox = m.Get_Int(2).value_or(0), oy = m.Get_Int(3).value_or(0);
  constexpr uint32_t offset_mask = (1u << offset_bits) - 1;
  for (size_t i = 4; i < m.Count(); ++i) {
    uint32_t v = m.Get_UInt(i).value_or(0);
    // The id is a running sum, so entries have to be read in order and none can be skipped.
    id += v >> (2 * offset_bits);
    int64_t dx = int64_t((v >> offset_bits) & offset_mask) - offset_bias;
    int64_t dy = int64_t(v & offset_mask) - offset_bias;
    units.push_back({id, static_cast<float>(ox + dx) * position_quantum,
                     static_cast<float>(oy + dy) * position_quantum});
  }
  return units;
}

// The pointers lead into the static table and stay valid. An empty result means the type is
// unknown in this direction.
std::vector<const Message_Entry*> Entries(std::string_view type, Direction d) {
  std::vector<const Message_Entry*> out;
  for (const Message_Entry& e : table)
    if (e.type == type && e.Sent(d)) out.push_back(&e);
  return out;
}

// Returns the row that fits, or null with a reason; *why is left alone on success. When several
// rows fit the count but none the values, the reason comes from the first of them. A "p" to the
// server with one float is therefore reported against the ping layout, not as a wrong count.
const Message_Entry* Match(const Message& m, Direction d, std::string* why) {
  std::vector<const Message_Entry*> forms = Entries(m.type, d);
  if (forms.empty()) {
    if (why)
      *why = "unknown type \"" + m.type.substr(0, max_type_bytes) + "\" " +
             (d == Direction::To_Server ? "to the server" : "to the client");
    return nullptr;
  }
  const Message_Entry* counted = nullptr;
  std::string first_reason;
  for (const Message_Entry* e : forms) {
    if (!e->Count_Fits(m.values.size())) continue;
    std::string reason;
    if (Check_Values(m, *e, &reason)) return e;
    if (!counted) {
      counted = e;
      first_reason = std::move(reason);
    }
  }
  if (why) {
    if (counted)
      *why = "\"" + m.type + "\": " + first_reason;
    else
      *why = "\"" + m.type + "\": wrong count: " + std::to_string(m.values.size()) +
             " values, expected " + Describe_Counts(forms);
  }
  return nullptr;
}

bool Validate(const Message& m, Direction d, std::string* why) {
  return Match(m, d, why) != nullptr;
}

namespace {
int Index_In(std::span<const Field> fields, std::string_view name) {
  for (size_t i = 0; i < fields.size(); ++i)
    if (fields[i].name == name) return static_cast<int>(i);
  return -1;
}
}  // namespace

int Lead_Index(const Message_Entry& e, std::string_view name) { return Index_In(e.lead, name); }
int Group_Index(const Message_Entry& e, std::string_view name) { return Index_In(e.group, name); }
// Counts from the end, because the position from the front depends on the number of groups. The
// last trail field gives 1, so its value sits at n - 1: value 32 of a "Start_Units_Data" with 33.
// -1 means there is no such field.
int Trail_Index(const Message_Entry& e, std::string_view name) {
  int i = Index_In(e.trail, name);
  return i < 0 ? -1 : static_cast<int>(e.trail.size()) - i;
}

// Takes the largest limits over all rows of the type, so it is looser than any single row and does
// not replace Match(). For "p" to the server, the rows of three values and of one give a maximum
// of 3. For an unknown type it returns false and leaves the defaults in *out, which may be null.
bool Limits_For(std::string_view type, Direction d, Type_Limits* out) {
  Type_Limits l;
  bool any = false;
  for (const Message_Entry& e : table) {
    if (e.type != type || !e.Sent(d)) continue;
    any = true;
    l.max_values = std::max(l.max_values, e.Max_Values());
    for (auto part : {e.lead, e.group, e.trail})
      for (const Field& f : part)
        if (f.wire == Wire::String || f.wire == Wire::Any)
          l.max_string_bytes = std::max(l.max_string_bytes, f.max_bytes);
  }
  if (out) *out = l;
  return any;
}

}  // namespace net
