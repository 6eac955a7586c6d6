// brumserv killed outright at random moments while bots build: each time it
// comes back from its last world file, which always loads, and what is lost
// is never more than the time since the last save.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <regex>
#include <thread>

#include "tests/server/processes.h"

namespace fs = std::filesystem;

namespace {

TEST(Brumserv_Crash, KilledAtRandomItRestartsFromItsLastSaveEveryTime) {
  fs::path dir = fs::temp_directory_path() / ("brumserv_crash_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string world = (dir / "world.brumsave").string();
  const int save_seconds = 1;
  auto server_args = [&](int port) {
    return std::vector<std::string>{BRUMSERV_BINARY,
                                    "--port",
                                    std::to_string(port),
                                    "--bind",
                                    "127.0.0.1",
                                    "--seed",
                                    "3",
                                    "--world",
                                    world,
                                    "--save-seconds",
                                    std::to_string(save_seconds)};
  };

  Test_Process server;
  ASSERT_TRUE(server.Start(server_args(0), (dir / "server0.log").string()));
  ASSERT_TRUE(server.Wait_For_Output("listening on port", 20)) << server.Output();
  std::smatch m;
  std::string out = server.Output();
  ASSERT_TRUE(std::regex_search(out, m, std::regex("listening on port (\\d+)")));
  const int port = std::stoi(m[1]);
  // A few bots that build the whole time; they come back by themselves
  // after each crash, as players would.
  Test_Process bots;
  ASSERT_TRUE(bots.Start({BRUMBOTS_BINARY, "127.0.0.1:" + std::to_string(port), "--count", "4",
                          "--seconds", "60", "--seed", "9"},
                         (dir / "bots.log").string()));

  std::mt19937 random(20);
  std::uniform_int_distribution<int> wait_ms(save_seconds * 1000 + 300, save_seconds * 3000);
  long last_step = -1;
  const int rounds = 4;
  for (int round = 1; round <= rounds; ++round) {
    ASSERT_TRUE(server.Wait_For_Output("saved the world", 20)) << server.Output();
    std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms(random)));
    // Whatever the server was doing, the last save is this recent.
    auto killed_at = fs::file_time_type::clock::now();
    server.Kill();
    std::error_code ec;
    auto saved_at = fs::last_write_time(world, ec);
    ASSERT_FALSE(ec) << "no world file after round " << round;
    EXPECT_LT(killed_at - saved_at, std::chrono::seconds(save_seconds + 2))
        << "more than a save interval lost in round " << round;

    std::string log = (dir / ("server" + std::to_string(round) + ".log")).string();
    ASSERT_TRUE(server.Start(server_args(port), log));
    ASSERT_TRUE(server.Wait_For_Output("listening on port", 20)) << server.Output();
    out = server.Output();
    ASSERT_TRUE(std::regex_search(out, m, std::regex("loaded the world from .* \\(step (\\d+)")))
        << "round " << round << ": " << out;
    long step = std::stol(m[1]);
    EXPECT_GT(step, last_step) << "round " << round << " went back in time";
    last_step = step;
    EXPECT_EQ(out.find("cannot be read"), std::string::npos) << out;
  }
  // The bots joined again after the crashes, and built.
  EXPECT_TRUE(server.Wait_For_Output("join bot", 20)) << server.Output();
  bots.Kill();
  server.Signal(SIGTERM);
  EXPECT_EQ(server.Wait(20), 0) << server.Output();
  fs::remove_all(dir);
}

}  // namespace
