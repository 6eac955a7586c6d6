// The room service's packets over ENet, shared by the game's link and the
// server's room host: the handshake (authenticate, then create or join a
// room), its answers, and the packet that carries one game message.
//
// Every packet starts with one kind byte; numbers are little-endian; a
// string is a u16 byte length and UTF-8 bytes; string pairs are a u8 count
// and that many (key, value) strings.
//
//   kind 1, auth, client to server:
//     "BRMV", u16 service version, game identifier, connection identifier,
//     authentication arguments (pairs)
//   kind 2, auth answer, server to client:
//     u8 1 (accepted), or u8 0 (refused), i32 error code, error text
//   kind 3, join, client to server:
//     room id, room type, join data (pairs)
//   kind 4, join answer, server to client: as kind 2
//   kind 5, message, both ways: one message as codec.h lays it out
//
// The client sends kind 1 first and nothing but kind 3 until it is accepted,
// and nothing but kind 5 after its join is accepted; the server sends kind 5
// only to a joined client. The auth packet's first seven bytes (kind, magic,
// service version) and the layout of the auth answer must never change: they
// are how a server of any later build refuses an older client with a reason
// that client can still read.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "net/multiplayer_service.h"
#include "net/protocol.h"

namespace net {

enum class Packet_Kind : uint8_t {
  Auth = 1,
  Auth_Answer = 2,
  Join = 3,
  Join_Answer = 4,
  Message = 5
};

// 2: a second channel for the unreliable forms.
inline constexpr uint16_t service_version = 2;

// A link's two ENet channels. The handshake and every message go reliable
// and ordered on the first; the table's unreliable forms (units on the
// move) go unreliable and sequenced on the second, so that a lost position
// holds up nothing behind it. A message on the wrong one is refused.
inline constexpr uint8_t reliable_channel = 0, unreliable_channel = 1, channel_count = 2;
inline constexpr size_t max_handshake_string_bytes = 256;
inline constexpr size_t max_handshake_pairs = 16;

struct Auth_Request {
  uint16_t version = service_version;
  std::string game_id;
  std::string connection_id;
  String_Pairs args;
};

struct Join_Request {
  std::string room_id;
  std::string room_type;
  String_Pairs join_data;
};

// An answer to auth or join: accepted, or refused with the service's error.
struct Verdict {
  bool accepted = true;
  Service_Error error;
  static Verdict Accept() { return {}; }
  static Verdict Refuse(int code, std::string text) { return {false, {code, std::move(text)}}; }
};

// The number an ENet disconnect carries, saying why the link was closed.
// ENet's own timeout reports 0, so no deliberate close uses it.
enum Close_Reason : uint32_t {
  close_timed_out = 0,
  close_by_server = 1,       // the server ended the session ("f", "nb", its own rules)
  close_refused = 2,         // the handshake was refused (the answer says why)
  close_protocol_error = 3,  // a packet out of place or malformed
  close_server_stopping = 4,
  close_by_client = 5,
};

// The value of `key` in pairs, or empty.
std::string Pair_Value(const String_Pairs& pairs, std::string_view key);

std::vector<uint8_t> Auth_Packet(const Auth_Request& r);
std::vector<uint8_t> Join_Packet(const Join_Request& r);
std::vector<uint8_t> Answer_Packet(Packet_Kind kind, const Verdict& v);
// Kind 5 around a message; false when the codec refuses to encode it.
bool Message_Packet(const Message& m, std::vector<uint8_t>* out, std::string* why);

// The kind of a packet, read from its first byte; false for an empty packet
// or an unknown kind.
bool Read_Kind(std::span<const uint8_t> packet, Packet_Kind* kind);

// Each reads a whole packet of its kind (kind byte included). False with a
// reason when it is malformed. The auth reader stops after the version when
// it is not ours (a later layout may follow it), so the caller can still
// answer with the refusal that version can read.
bool Read_Auth(std::span<const uint8_t> packet, Auth_Request* out, std::string* why);
bool Read_Join(std::span<const uint8_t> packet, Join_Request* out, std::string* why);
bool Read_Answer(std::span<const uint8_t> packet, Packet_Kind kind, Verdict* out, std::string* why);
// A kind 5 packet, decoded and checked against the table for direction d.
bool Read_Message(std::span<const uint8_t> packet, Direction d, Message* out, std::string* why);
// The same for a packet that came on `channel`: also refused when its form
// belongs on the other channel.
bool Read_Message(std::span<const uint8_t> packet, Direction d, uint8_t channel, Message* out,
                  std::string* why);

}  // namespace net
