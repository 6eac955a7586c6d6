// Fuzzing the game's drain of server messages: an online game that has
// joined and loaded the open world gets the packets of the input, read as
// its link reads them (the codec, the table and the channel each form goes
// on), and runs its fixed steps,
// which check each message against the grid and dispatch it.
#include <cstdint>
#include <memory>
#include <string>

#include "core/game.h"
#include "core/seeded_random.h"
#include "net/room_packets.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

class Quiet_Console : public Console {
 public:
  void Log(std::string_view) override {}
};

// Loading the world costs far more than an input's packets, so one game
// serves a few hundred inputs before it is built anew.
struct Fuzz_Game {
  Seeded_Random random{1};
  Quiet_Console console;
  std::unique_ptr<GAME> g;
  int inputs = 0;

  Fuzz_Game() {
    Game_Services services;
    services.random = &random;
    services.console = &console;
    g = std::make_unique<GAME>(services);
    g->On_Scene_Entered("Game");
    g->my_userid = "anna";
    // What "c" starts: the open world's scene, as the engine would load it.
    g->Dispatch(Message("c"));
    g->On_Scene_Entered("Game1");
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::unique_ptr<Fuzz_Game> f;
  if (!f || ++f->inputs > 256) f = std::make_unique<Fuzz_Game>();
  GAME& g = *f->g;
  for (const Fuzz_Packet& p : Split_Fuzz_Input(data, size)) {
    Message m;
    std::string why;
    // The top bit says the packet came on the unreliable channel.
    uint8_t channel = p.from_second ? net::unreliable_channel : net::reliable_channel;
    if (net::Read_Message(p.bytes, net::Direction::To_Client, channel, &m, &why))
      g.msgList.push_back(m);
    for (int i = 0; i <= p.steps_after; ++i) g.Fixed_Step(0.02f);
  }
  return 0;
}
