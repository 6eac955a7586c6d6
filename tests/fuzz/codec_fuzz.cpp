// Fuzzing the wire: the message decoder with the table's checks, and the
// handshake readers, on arbitrary bytes. The first byte picks the direction;
// the rest is one packet. Whatever decodes must encode back to the same
// bytes, and a refusal must say why.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "net/codec.h"
#include "net/protocol.h"
#include "net/room_packets.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void Walk_Layout(const Message& m, const net::Message_Entry& e) {
  // Every position has a field, and the field's type is the value's.
  size_t n = m.values.size();
  Check(e.Count_Fits(n));
  Check(e.Groups(n) <= e.max_groups);
  for (size_t i = 0; i < n; ++i) {
    const net::Field& f = e.At(i, n);
    Check(f.wire == net::Wire::Any || static_cast<size_t>(f.wire) == m.values[i].index());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const net::Direction d = data[0] & 1 ? net::Direction::To_Client : net::Direction::To_Server;
  std::span<const uint8_t> packet(data + 1, size - 1);

  Message m;
  std::string why;
  if (net::Decode(packet, d, &m, &why)) {
    std::vector<uint8_t> again;
    Check(net::Encode(m, &again, &why));
    Check(again.size() == packet.size() && std::equal(again.begin(), again.end(), packet.begin()));
    if (const net::Message_Entry* e = net::Match(m, d, &why))
      Walk_Layout(m, *e);
    else
      Check(!why.empty());
  } else {
    Check(!why.empty());
  }

  // The room service's packets: the same bytes through every reader.
  Message in_packet;
  why.clear();
  if (!net::Read_Message(packet, d, &in_packet, &why)) Check(!why.empty());
  net::Auth_Request auth;
  if (net::Read_Auth(packet, &auth, &why) && auth.version == net::service_version) {
    std::vector<uint8_t> again = net::Auth_Packet(auth);
    Check(again.size() == packet.size() && std::equal(again.begin(), again.end(), packet.begin()));
  }
  net::Join_Request join;
  if (net::Read_Join(packet, &join, &why)) {
    std::vector<uint8_t> again = net::Join_Packet(join);
    Check(again.size() == packet.size() && std::equal(again.begin(), again.end(), packet.begin()));
  }
  net::Verdict v;
  if (net::Read_Answer(packet, net::Packet_Kind::Auth_Answer, &v, &why)) {
    std::vector<uint8_t> again = net::Answer_Packet(net::Packet_Kind::Auth_Answer, v);
    Check(again.size() == packet.size() && std::equal(again.begin(), again.end(), packet.begin()));
  }
  return 0;
}
