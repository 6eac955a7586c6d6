// The server's world file: a saved world comes back with every hero away
// and whole, nicknames stay bound to their installs, and a file that cannot
// be read is kept aside while a new world starts.
#include "server/world_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fixture.h"

namespace fs = std::filesystem;

namespace {

// Saves a running server's world to disk and loads it into a newly built one, then checks what
// survived. Server_On_Disk ties a world, its room and its file together, while the transport only
// records what each peer was sent, so tests can read the replies. Loading comes before any join on
// the new server. World_File_Test gives every test a directory of its own, emptied before and
// removed after.
struct Null_Transport : Room_Transport {
  std::map<uint32_t, std::vector<Message>> sent;
  void Send(uint32_t peer, const Message& m) override { sent[peer].push_back(m); }
  void Close(uint32_t) override {}
};

// One server: its world, room and generator, and its world file.
struct Server_On_Disk {
  Seeded_Random random{5};
  Capture_Console console;
  Null_Transport transport;
  // The room is built on references to the world and the transport, so it is declared after both
  // and destroyed before them.
  std::unique_ptr<Server_World> world;
  std::unique_ptr<Server_Room> room;
  World_File file;

  explicit Server_On_Disk(const fs::path& path) : file(path.string(), &console) {
    Game_Services s;
    s.random = &random;
    s.console = &console;
    world = std::make_unique<Server_World>(Server_World_Options{}, s);
    room = std::make_unique<Server_Room>(*world, transport, Room_Options{}, &console);
  }
  // Entry takes two calls, Join to be admitted and Joined to complete it. A failed ASSERT_TRUE
  // returns from this helper only, so the calling test carries on with the failure recorded.
  void Join(uint32_t peer, const std::string& nick, const std::string& token) {
    ASSERT_TRUE(
        room->Join(peer, "room1", "BRUMVALE", {{"userId", nick}, {"version", "0.0.2.2"}}, token)
            .accepted);
    room->Joined(peer);
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) room->Fixed_Step();
  }
  bool Logged(const std::string& text) const {
    for (const std::string& l : console.lines)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
};

struct World_File_Test : ::testing::Test {
  // The process id and test name keep tests running side by side out of each other's files.
  fs::path dir =
      fs::temp_directory_path() / ("world_file_test_" + std::to_string(getpid()) + "_" +
                                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::path path = dir / "world.brumsave";
  void SetUp() override {
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
};

TEST_F(World_File_Test, ASavedWorldComesBackWithEveryHeroAwayAndWhole) {
  // Kept outside the block below, because the first server and all its objects are gone when it
  // ends.
  uint32_t floor_id = 0, anna_id = 0;
  uint64_t steps = 0;
  {
    Server_On_Disk s(path);
    s.Join(1, "anna", "phone-a");
    s.Join(2, "boris", "phone-b");
    VARS* anna = s.world->Hero("anna");
    anna_id = anna->index;
    anna->physics_Object->x = anna->physics_Object->x_temp = 150.25f;
    anna->physics_Object->y = anna->physics_Object->y_temp = 150.25f;
    anna->level = 3;
    s.world->Game().Add_Inventory_Value(anna, iron_R, 1000);
    s.Steps(5);
    s.world->Handle("anna", Message("b", std::string("anna"), 0.0f, 0.0f, int32_t{1},
                                    int32_t{floor_1}, int32_t{1}));
    s.Steps(400);
    ASSERT_NE(s.world->Game().map(300, 300).floor, nullptr);
    floor_id = s.world->Game().map(300, 300).floor->index;
    s.room->On_Leave(2);  // boris is away when the world is saved, anna playing
    steps = s.world->Steps();
    ASSERT_TRUE(s.file.Save(*s.world, *s.room, s.random));
  }
  ASSERT_TRUE(fs::exists(path));

  Server_On_Disk back(path);
  ASSERT_TRUE(back.file.Load(*back.world, *back.room, back.random));
  GAME& g = back.world->Game();
  EXPECT_EQ(back.world->Steps(), steps);
  EXPECT_TRUE(g.players_DATA.empty()) << "nobody is connected after a restart";
  // Anna was playing at the save, yet she loads as away just like Boris, since no connection
  // outlives the server.
  ASSERT_NE(back.world->Away_Hero("anna"), nullptr);
  ASSERT_NE(back.world->Away_Hero("boris"), nullptr);
  ASSERT_NE(g.map(300, 300).floor, nullptr);
  EXPECT_EQ(g.map(300, 300).floor->index, floor_id);
  EXPECT_TRUE(g.map(300, 300).floor->finished);

  // A new peer number with the old token: the hero is found by nickname and install, not by
  // connection.
  back.Join(7, "anna", "phone-a");
  VARS* anna = back.world->Hero("anna");
  ASSERT_NE(anna, nullptr);
  EXPECT_EQ(anna->index, anna_id);
  EXPECT_EQ(anna->level, 3);
  // A lower bound, since the balance also includes the starting metal and whatever building
  // changed.
  EXPECT_GT(g.Get_Inventory_Value(anna, iron_R), 1000);
  EXPECT_EQ(back.transport.sent[7], std::vector<Message>{Message("c")});

  // Boris's nickname stays his install's.
  back.Join(8, "boris", "someone-else");
  // The room accepts the connection itself, as the helper asserts; the nickname is turned down by
  // this one message afterwards.
  EXPECT_EQ(back.transport.sent[8], std::vector<Message>{Message("nb")});
  back.Steps(50);  // the world goes on from where it was
}

TEST_F(World_File_Test, AFileThatCannotBeReadIsKeptAsideAndANewWorldStarts) {
  std::string good;
  {
    Server_On_Disk s(path);
    s.Join(1, "anna", "t");
    s.Steps(20);
    ASSERT_TRUE(s.file.Save(*s.world, *s.room, s.random));
    std::ifstream in(path, std::ios::binary);
    good.assign(std::istreambuf_iterator<char>(in), {});
  }
  // Makes sure the cut at half and the flip at a third land inside real content.
  ASSERT_GT(good.size(), 100u);
  struct Case {
    const char* what;
    std::function<void()> damage;
  };
  const Case cases[] = {
      {"cut short",
       [&] { std::ofstream(path, std::ios::binary) << good.substr(0, good.size() / 2); }},
      {"one byte flipped",
       [&] {
         std::string bad = good;
         // Flips a single bit and leaves the length alone, so only a check of the content can
         // notice. In a file of 300 bytes, byte 100 changes.
         bad[bad.size() / 3] ^= 0x20;
         std::ofstream(path, std::ios::binary) << bad;
       }},
      {"empty", [&] { std::ofstream(path, std::ios::binary); }},
      {"a directory in its place", [&] { fs::create_directories(path); }},
  };
  for (const Case& c : cases) {
    // Clears what the previous case set aside, which would otherwise satisfy the search for a kept
    // file.
    fs::remove_all(dir);
    fs::create_directories(dir);
    c.damage();
    Server_On_Disk s(path);
    // Load reports success here too, because a new world did start; the console line is what tells
    // the two outcomes apart.
    EXPECT_TRUE(s.file.Load(*s.world, *s.room, s.random)) << c.what;
    EXPECT_TRUE(s.Logged("cannot be read")) << c.what;
    EXPECT_TRUE(s.world->Game().deactivated_Players_DATA.empty()) << c.what << ": a new world";
    EXPECT_FALSE(s.world->Game().sources_DATA.empty()) << c.what << ": with its deposits";
    bool kept = false;
    // Only the start of the name is compared, so any ending may follow ".bad". Directories are
    // listed as well, which the last case relies on.
    for (const auto& e : fs::directory_iterator(dir))
      kept = kept || e.path().filename().string().find("world.brumsave.bad") == 0;
    EXPECT_TRUE(kept) << c.what;
    // The next save writes a good file where the bad one was.
    EXPECT_TRUE(s.file.Save(*s.world, *s.room, s.random)) << c.what;
    // Reading the file back on another server proves that the save is usable, not merely that Save
    // returned true.
    Server_On_Disk again(path);
    EXPECT_TRUE(again.file.Load(*again.world, *again.room, again.random));
    EXPECT_FALSE(again.Logged("cannot be read")) << c.what;
  }
}

}  // namespace
