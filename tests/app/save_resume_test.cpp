// Saving and resuming the real program headless: a scripted game cut at
// moments that matter and taken up again ends exactly where the run that
// never stopped ends; a snapshot that cannot be read stops the run with
// status 2; and a program killed while saving never leaves a save that does
// not load.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "fixture.h"
#include "save/snapshot.h"

namespace fs = std::filesystem;

namespace {

struct Run_Result {
  int exit_code = -1;
  std::string output;
};

Run_Result Run_Headless(const std::string& args) {
  std::string command = std::string(BRUMVALE_BINARY) + " --headless " + args + " 2>&1";
  Run_Result r;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf{};
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.output.append(buf.data(), n);
  int status = pclose(p);
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class Save_Resume : public ::testing::Test {
 protected:
  fs::path dir =
      fs::temp_directory_path() / ("brumvale-resume-" + std::to_string(::getpid()) + "-" +
                                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override { fs::remove_all(dir); }
};

// The world a snapshot holds, loaded into a test world to look at.
struct Loaded {
  Test_World w;
  explicit Loaded(const std::string& bytes) {
    save::Snapshot_Summary s;
    EXPECT_EQ(save::Read_Summary(bytes, s), "");
    w.game->On_Scene_Entered("Game");
    w.game->map_Code = s.map_Code;
    w.game->world_restore = [&bytes](GAME& g) {
      save::Snapshot_Extra extra;
      return save::Read_Snapshot(g, bytes, extra).empty();
    };
    w.game->Play_Offline();
    w.Apply_Scene_Requests();
  }
};

// A moment is looked for among snapshots taken every 50 steps of a stretch
// of the game; the first that shows it is where the game is cut.
struct Cut {
  const char* moment;
  long from, to;
  bool (*holds)(const GAME&);
};

bool Any_Chasing(const GAME& g) {
  return std::any_of(g.mobs_DATA.begin(), g.mobs_DATA.end(),
                     [](const VARS* m) { return m->chase_target != nullptr; });
}

// The first base of mission 2 through two nights (examples/flame_night).
const Cut cuts[] = {
    {"mid-day while a floor goes up", 1999, 2999,
     [](const GAME& g) { return g.hours >= 8 && g.hours < 18 && !g.build_repair_authors.empty(); }},
    {"a hole releasing aliens", 12499, 13999,
     [](const GAME& g) {
       return std::any_of(g.holes_DATA.begin(), g.holes_DATA.end(),
                          [](const Hole* h) { return !h->units_to_Spawn.empty(); });
     }},
    {"a repair tower at work in the morning", 18999, 20999,
     [](const GAME& g) { return !g.repair_Towers_in_Process.empty() && g.hours >= 6; }},
    {"night: aliens chasing, shots and flames", 32999, 34999,
     [](const GAME& g) {
       return g.night_Attack && Any_Chasing(g) && !g.burning_Units.empty() &&
              std::any_of(g.mobs_DATA.begin(), g.mobs_DATA.end(),
                          [](const VARS* m) { return m->fire_On_Me_Time > 0; });
     }},
};

TEST_F(Save_Resume, AGameCutAtAnyMomentEndsWhereTheUncutGameEnds) {
  const std::string script = std::string(BRUMVALE_SOURCE_DIR) + "/examples/flame_night.script";
  const long total = 36000;
  // How far each resumed game is played and compared: what the uncut game
  // holds at that point, dump and snapshot, is written by the uncut run
  // (a dump runs before its step, a save after it).
  const long further = 1500;
  auto file = [&](const char* kind, long step) {
    return (dir / (std::string(kind) + "_" + std::to_string(step))).string();
  };
  fs::path cut_script = dir / "with_cuts.script";
  {
    std::ofstream out(cut_script);
    out << Read(script);
    for (const Cut& c : cuts)
      for (long step = c.from; step <= c.to; step += 50) {
        out << step << " save " << file("cut", step) << "\n";
        out << step + further << " save " << file("later", step) << "\n";
        out << step + further + 1 << " dump " << file("later_dump", step) << "\n";
      }
  }
  Run_Result uncut = Run_Headless(
      "--map 2 --seed 12345 --steps " + std::to_string(total) + " --script " + cut_script.string() +
      " --dump " + (dir / "uncut.json").string() + " --save " + (dir / "uncut.save").string());
  ASSERT_EQ(uncut.exit_code, 0) << uncut.output;

  for (const Cut& c : cuts) {
    SCOPED_TRACE(c.moment);
    long step = c.from;
    for (; step <= c.to; step += 50) {
      const std::string bytes = Read(file("cut", step));
      save::Snapshot_Summary summary;
      ASSERT_EQ(save::Read_Summary(bytes, summary), "");
      EXPECT_EQ(summary.fixed_step, static_cast<uint64_t>(step + 1));
      Loaded l(bytes);
      if (c.holds(*l.w.game)) break;
    }
    ASSERT_LE(step, c.to) << "the moment never came in its stretch of the game";
    // Played on for a while, and the last moment to the uncut game's end.
    const bool to_the_end = &c == &cuts[std::size(cuts) - 1];
    const long rest = to_the_end ? total - (step + 1) : further;
    Run_Result resumed =
        Run_Headless("--load " + file("cut", step) + " --script " + script + " --steps " +
                     std::to_string(rest) + " --dump " + (dir / "resumed.json").string() +
                     " --save " + (dir / "resumed.save").string());
    ASSERT_EQ(resumed.exit_code, 0) << resumed.output;
    const std::string dump =
        Read(to_the_end ? (dir / "uncut.json").string() : file("later_dump", step));
    ASSERT_FALSE(dump.empty());
    EXPECT_EQ(Read(dir / "resumed.json"), dump);
    // The snapshot holds every field, not only what the dump shows.
    EXPECT_TRUE(Read(dir / "resumed.save") ==
                Read(to_the_end ? (dir / "uncut.save").string() : file("later", step)))
        << "the worlds differ past the dump";
  }
}

TEST_F(Save_Resume, ASnapshotThatCannotBeReadStopsTheRunWithStatusTwo) {
  ASSERT_EQ(Run_Headless("--map 2 --seed 5 --steps 50 --save " + (dir / "good").string()).exit_code,
            0);
  const std::string good = Read(dir / "good");
  auto write = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return (dir / name).string();
  };
  std::string other_version = good;
  other_version[8] = static_cast<char>(other_version[8] + 1);
  std::string flipped = good;
  flipped[good.size() / 2] = static_cast<char>(flipped[good.size() / 2] ^ 1);
  fs::create_directories(dir / "a_directory");
  struct Case {
    const char* name;
    std::string path, reason;
  };
  const Case cases[] = {
      {"missing", (dir / "nothing_here").string(), "No such file"},
      {"a directory", (dir / "a_directory").string(), "directory"},
      {"empty", write("empty", ""), "empty"},
      {"cut short", write("short", good.substr(0, good.size() - 100)), "cut short"},
      {"another version", write("version", other_version), "another version"},
      {"a flipped byte", write("flipped", flipped), "damaged"},
  };
  for (const Case& c : cases) {
    Run_Result r = Run_Headless("--load " + c.path + " --steps 10");
    EXPECT_EQ(r.exit_code, 2) << c.name << "\n" << r.output;
    EXPECT_NE(r.output.find("cannot load the snapshot"), std::string::npos) << c.name << r.output;
    EXPECT_NE(r.output.find(c.reason), std::string::npos) << c.name << "\n" << r.output;
  }
  Run_Result other_map = Run_Headless("--load " + (dir / "good").string() + " --map 3 --steps 10");
  EXPECT_EQ(other_map.exit_code, 2) << other_map.output;
}

// SIGKILL lands at a random moment of a run that saves on every step: the
// save left behind is always the last whole one, never a torn file.
TEST_F(Save_Resume, AProgramKilledWhileSavingAlwaysLeavesASaveThatLoads) {
  const fs::path target = dir / "kill.save";
  fs::path script = dir / "saves.script";
  {
    std::ofstream out(script);
    for (int step = 0; step < 20000; ++step) out << step << " save " << target.string() << "\n";
  }
  std::mt19937 rng(4242);
  std::uniform_int_distribution<int> delay_ms(0, 60);
  int loaded = 0, torn_temporaries = 0;
  for (int round = 0; round < 24; ++round) {
    fs::remove(target);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int null = ::open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execl(BRUMVALE_BINARY, BRUMVALE_BINARY, "--headless", "--map", "1", "--seed", "9", "--script",
            script.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // Once the first save is whole the program is saving all the time; the
    // kill comes a little after (a start-up may be slow, so it is waited
    // for, within bounds).
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(target) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms(rng)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    torn_temporaries += fs::exists(dir / "kill.save.tmp");
    ASSERT_TRUE(fs::exists(target)) << "round " << round << ": no save came within the time";
    std::string why = save::Check_Snapshot(Read(target));
    EXPECT_EQ(why, "") << "round " << round;
    loaded += why.empty();
  }
  EXPECT_EQ(loaded, 24);
  RecordProperty("rounds_killed_mid_write", torn_temporaries);
}

}  // namespace
