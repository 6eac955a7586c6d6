// Fuzzing the server's handling of client messages: two players in one
// room, the packets of the input read as the host reads a joined client's
// (the codec and the table), then handed to the room, with fixed steps in
// between. Whatever the room sends back must match the table and encode,
// for a client of this build to read it, and go the way its form goes.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/seeded_random.h"
#include "net/codec.h"
#include "net/enet_room_host.h"
#include "net/room_packets.h"
#include "server/room.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

class Checking_Transport : public Room_Transport {
 public:
  void Send(uint32_t, const Message& m) override { Check(m, false); }
  // Only the table's unreliable forms go unreliably, each within what one
  // unreliable packet holds.
  void Send_Unreliable(uint32_t, const Message& m) override { Check(m, true); }
  static void Check(const Message& m, bool unreliable) {
    std::string why;
    std::vector<uint8_t> bytes;
    const net::Message_Entry* e = net::Match(m, net::Direction::To_Client, &why);
    if (!e || e->unreliable != unreliable || !net::Message_Packet(m, &bytes, &why) ||
        (unreliable && bytes.size() > net::max_unreliable_bytes))
      std::abort();
  }
  void Close(uint32_t) override {}
};

class Quiet_Console : public Console {
 public:
  void Log(std::string_view) override {}
};

// Building a world costs far more than an input's packets, so one world
// serves many inputs (its players leave at each input's end and come back
// at the next) and is built anew every few hundred.
struct Fuzz_Room {
  Seeded_Random random{1};
  Quiet_Console console;
  Checking_Transport transport;
  std::unique_ptr<Server_World> world;
  std::unique_ptr<Server_Room> room;
  uint32_t next_peer = 1;
  int inputs = 0;

  Fuzz_Room() {
    Game_Services services;
    services.random = &random;
    services.console = &console;
    world = std::make_unique<Server_World>(Server_World_Options{}, services);
    room = std::make_unique<Server_Room>(*world, transport, Room_Options{}, &console);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::unique_ptr<Fuzz_Room> f;
  if (!f || ++f->inputs > 256) f = std::make_unique<Fuzz_Room>();
  Server_Room& room = *f->room;
  uint32_t peers[2];
  for (int i = 0; i < 2; ++i) {
    uint32_t peer = peers[i] = f->next_peer++;
    std::string nick = i == 0 ? "anna" : "boris";
    room.Join(peer, "room1", "BRUMVALE", {{"userId", nick}, {"version", "0.0.2.2"}}, nick);
    room.Joined(peer);
    room.On_Message(peer, Message("L"));
  }
  for (const Fuzz_Packet& p : Split_Fuzz_Input(data, size)) {
    uint32_t peer = peers[p.from_second];
    Message m;
    std::string why;
    if (room.Admit_Packet(peer) && net::Read_Message(p.bytes, net::Direction::To_Server, &m, &why))
      room.On_Message(peer, m);
    else
      room.On_Dropped(peer);
    for (int i = 0; i < p.steps_after * 5; ++i) room.Fixed_Step();
  }
  for (uint32_t peer : peers) room.On_Leave(peer);
  for (int i = 0; i < 5; ++i) room.Fixed_Step();
  return 0;
}
