// The server's shared world: heroes joining, leaving and coming back, and
// client requests acted on only for the sender's own hero.
#include "server/server_world.h"

#include <gtest/gtest.h>

#include "app/adapters.h"
#include "fixture.h"

namespace {

// Drives a Server_World directly, with no network: tests join players by name, pass client
// messages to Handle, advance time with Fixed_Step and read the results from the game itself.
// Every test gets a fresh world on a generator seeded the same way. Handle's outcome carries a
// refusal text, empty when the request was taken, and the messages meant for the room. Tests that
// place heroes run a few steps before sending requests.
struct Server_Fixture : ::testing::Test {
  Seeded_Random random{7};
  Capture_Console console;
  // Declared after random and console because the world is given pointers to both; members are
  // destroyed in reverse order, so it goes first.
  std::unique_ptr<Server_World> world;

  Server_Fixture() {
    Game_Services s;
    s.random = &random;
    s.console = &console;
    Server_World_Options o;
    // The advert tests must send this same number back: 99 is accepted, 98 is not.
    o.ad_token = 99;
    world = std::make_unique<Server_World>(o, s);
  }
  GAME& g() { return world->Game(); }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) world->Fixed_Step();
  }
  float Metal(VARS* hero) { return g().Get_Inventory_Value(hero, iron_R); }
  Physics_Object* Body(VARS* v) { return v->physics_Object; }
  // Puts the hero on a cell of his own, away from the centre's deposits.
  void Stand_At(VARS* hero, int cx, int cy) {
    // Position and its _temp copy are set together so the two agree after the jump. The half puts
    // the hero mid-cell: with cells of 0.5, cell 300 gives 300.5 * 0.5 = 150.25.
    Body(hero)->x = Body(hero)->x_temp = (cx + 0.5f) * g().map_cell_size;
    Body(hero)->y = Body(hero)->y_temp = (cy + 0.5f) * g().map_cell_size;
  }
  // A cell holds its building and its floor separately, so a wall can stand on a floor; either
  // pointer is null when there is none.
  VARS* Building_At(int cx, int cy) { return g().map(cx, cy).building; }
  VARS* Floor_At(int cx, int cy) { return g().map(cx, cy).floor; }
};

TEST_F(Server_Fixture, AJoiningPlayerGetsAHeroAtTheCentreWithTheOfflineStartingMetal) {
  VARS* a = world->Join("anna");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->userid, "anna");
  EXPECT_TRUE(a->player_Control);
  EXPECT_FLOAT_EQ(Body(a)->x, g().map_center_X);
  EXPECT_FLOAT_EQ(Body(a)->y, g().map_center_Y);
  EXPECT_FLOAT_EQ(Metal(a), 600);
  VARS* b = world->Join("boris");
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a->index, b->index);
  EXPECT_EQ(world->Join("anna"), a) << "a second join of a player in play is the same hero";
  EXPECT_EQ(g().players_DATA.size(), 2u);
}

TEST_F(Server_Fixture, AHeroWhoLeftIsKeptWholeAndComesBackWithEverything) {
  VARS* a = world->Join("anna");
  g().Add_Inventory_Value(a, iron_R, 1234);
  a->level = 3;
  a->experience = 321;
  // Copied now, so that the later checks compare against the value from before he left.
  uint32_t id = a->index;
  Stand_At(a, 300, 300);
  Steps(5);

  world->Leave("anna");
  EXPECT_EQ(world->Hero("anna"), nullptr);
  EXPECT_EQ(world->Away_Hero("anna"), a);
  // Find_Id gives -1 for an id not in the list and a position from 0 up otherwise, hence the
  // matching check for 0 or more after the return.
  EXPECT_EQ(GAME::Find_Id(g().all_Units_id_DATA, id), -1) << "an away hero is out of the world";
  EXPECT_TRUE(std::find(g().all_ground_Units_DATA.begin(), g().all_ground_Units_DATA.end(),
                        Body(a)) == g().all_ground_Units_DATA.end());
  Steps(50);  // the world goes on without him

  VARS* back = world->Join("anna");
  EXPECT_EQ(back, a);
  EXPECT_EQ(back->index, id);
  EXPECT_EQ(back->level, 3);
  EXPECT_FLOAT_EQ(back->experience, 321);
  // 600 from the first join plus 1234 makes 1834; a hero made anew would hold only 600.
  EXPECT_FLOAT_EQ(Metal(back), 600 + 1234);
  EXPECT_EQ(world->Away_Hero("anna"), nullptr);
  EXPECT_GE(GAME::Find_Id(g().all_Units_id_DATA, id), 0);
  EXPECT_EQ(g().players_DATA.size(), 1u);
}

TEST_F(Server_Fixture, AFloorAndAWallGoUpWhereTheSendersHeroStandsWhateverTheMessageNames) {
  VARS* a = world->Join("anna");
  VARS* b = world->Join("boris");
  Stand_At(a, 300, 300);
  Stand_At(b, 320, 320);
  Steps(5);
  // Anna's message names Boris, a far-off place and the aliens' team.
  world->Handle("anna", Message("b", std::string("boris"), 10.0f, 10.0f, int32_t{1},
                                int32_t{floor_1}, int32_t{aliens_Team}));
  VARS* floor = Floor_At(300, 300);
  ASSERT_NE(floor, nullptr);
  EXPECT_EQ(floor->owner_id, a->index);
  EXPECT_EQ(floor->team, humans_Team);
  // The place named in the message: with cells of 0.5, 10.0 falls in cell 20. The next check
  // covers the cell of the hero it named.
  EXPECT_EQ(Floor_At(20, 20), nullptr);
  EXPECT_EQ(Floor_At(320, 320), nullptr);

  Steps(400);  // Anna raises her floor
  // Stops the test here if the floor is not raised, as the wall request below is meant for a
  // finished floor.
  ASSERT_TRUE(floor->finished);
  world->Handle("anna", Message("b", std::string("anna"), 0.0f, 0.0f, int32_t{1}, int32_t{wall_1},
                                int32_t{humans_Team}));
  ASSERT_NE(Building_At(300, 300), nullptr);
  EXPECT_EQ(Building_At(300, 300)->owner_id, a->index);
}

TEST_F(Server_Fixture, TheBaseOfAPlayerWhoIsAwayCannotBeRecycledByAnother) {
  VARS* a = world->Join("anna");
  VARS* b = world->Join("boris");
  Stand_At(a, 300, 300);
  Stand_At(b, 320, 320);
  Steps(5);
  world->Handle("anna", Message("b", std::string("anna"), 0.0f, 0.0f, int32_t{1}, int32_t{floor_1},
                                int32_t{humans_Team}));
  Steps(400);
  VARS* floor = Floor_At(300, 300);
  ASSERT_NE(floor, nullptr);
  ASSERT_TRUE(floor->finished);
  // Boris stands on the very cell of the floor, so distance cannot be what protects it.
  Stand_At(b, 300, 300);
  Steps(2);

  // While Anna plays, her floor is hers; once she is away it must stay
  // for her return, not be cleared for metal by whoever stands on it.
  float metal = Metal(b);
  world->Handle("boris", Message("r", std::string("anna"), 0.0f, 0.0f));
  Steps(5);
  // Comparing pointers shows that it is the same floor, not another one put in its place.
  EXPECT_EQ(Floor_At(300, 300), floor);
  world->Leave("anna");
  // This time the message names Boris himself, so the refusal cannot come from a mismatched name.
  Request_Outcome out = world->Handle("boris", Message("r", std::string("boris"), 0.0f, 0.0f));
  Steps(5);
  EXPECT_FALSE(out.refusal.empty());
  EXPECT_EQ(Floor_At(300, 300), floor);
  EXPECT_FLOAT_EQ(Metal(b), metal);

  // Back in play, she may recycle it herself.
  world->Join("anna");
  // The old pointer still serves because a returning player gets the same hero object back.
  Stand_At(a, 300, 300);
  Steps(2);
  world->Handle("anna", Message("r", std::string("anna"), 0.0f, 0.0f));
  Steps(5);
  EXPECT_EQ(Floor_At(300, 300), nullptr);
}

TEST_F(Server_Fixture, RequestsThatMustNotActAreRefusedWithAReason) {
  VARS* a = world->Join("anna");
  Stand_At(a, 300, 300);
  Steps(5);
  struct Case {
    const char* what;
    Message m;
  };
  // All cases run against one world with no steps between them, so the checks after the loop cover
  // their combined effect. The advert case carries the right token, 99, and must fail only because
  // no advert was requested first.
  const Case cases[] = {
      {"a building type out of the build list",
       Message("b", std::string("anna"), 0.0f, 0.0f, int32_t{1}, int32_t{slug_1}, int32_t{1})},
      {"a type past the catalogue",
       Message("b", std::string("anna"), 0.0f, 0.0f, int32_t{1}, int32_t{100000}, int32_t{1})},
      {"crafting away from a constructor", Message("f", int32_t{pistol_I})},
      {"crafting what is no item", Message("f", int32_t{wall_1})},
      {"a walk to nowhere", Message("t", NAN, 1.0f)},
      {"a direction that is no number", Message("m", INFINITY)},
      {"an item the hero does not hold", Message("p", int32_t{1}, int32_t{0}, uint32_t{777777})},
      {"a respawn of a living hero", Message("y")},
      {"an advert reward never asked for", Message("A", int64_t{99}, int32_t{2})},
      {"an empty chat line", Message("h", std::string())},
      {"a chat line past its limit", Message("h", std::string(201, 'x'))},
      {"a type the server does not take", Message("xyz")},
  };
  float metal = Metal(a);
  for (const Case& c : cases) {
    Request_Outcome out = world->Handle("anna", c.m);
    EXPECT_FALSE(out.refusal.empty()) << c.what;
    EXPECT_TRUE(out.to_room.empty()) << c.what;
  }
  EXPECT_FLOAT_EQ(Metal(a), metal);
  EXPECT_EQ(g().buildings_DATA.size(), 0u);
  EXPECT_FALSE(a->moving_to_Point);
  // A sender who never joined has no hero to act for, and is refused with a reason as well.
  EXPECT_FALSE(world->Handle("nobody", Message("G")).refusal.empty());
}

TEST_F(Server_Fixture, ChatGoesToTheRoomUnderTheSendersNickAtAboutOneLineASecond) {
  world->Join("anna");
  Request_Outcome first = world->Handle("anna", Message("h", std::string("привет")));
  ASSERT_EQ(first.to_room.size(), 1u);
  EXPECT_EQ(first.to_room[0], Message("h", std::string("anna"), std::string("привет")));
  // No step has run since the first line, so this one falls inside the wait between lines.
  EXPECT_FALSE(world->Handle("anna", Message("h", std::string("again"))).refusal.empty());
  Steps(50);
  EXPECT_EQ(world->Handle("anna", Message("h", std::string("later"))).to_room.size(), 1u);
  Steps(50);
  // The limit is in characters: 200 Cyrillic letters pass, 201 do not.
  std::string line;
  // Each of these letters takes two bytes in UTF-8, so the line is 400 bytes long but 200
  // characters; a limit counted in bytes would refuse it.
  for (int i = 0; i < 200; ++i) line += "ж";
  EXPECT_EQ(world->Handle("anna", Message("h", line)).to_room.size(), 1u);
  // Without this wait the refusal below could come from the pace limit and would prove nothing
  // about length.
  Steps(50);
  EXPECT_FALSE(world->Handle("anna", Message("h", line + "ж")).refusal.empty());
}

TEST_F(Server_Fixture, AWatchedAdvertGrantsItsBoosterOnceWithTheRightToken) {
  VARS* a = world->Join("anna");
  float metal = Metal(a);
  // The request has to come first: it opens the reward that the token then claims.
  world->Handle("anna", Message("ad", int32_t{metal_Reward}));
  EXPECT_FALSE(world->Handle("anna", Message("A", int64_t{98}, int32_t{2})).refusal.empty())
      << "a wrong token grants nothing";
  // Succeeds after the wrong token, so a failed try does not use up the pending reward.
  EXPECT_TRUE(world->Handle("anna", Message("A", int64_t{99}, int32_t{2})).refusal.empty());
  EXPECT_FLOAT_EQ(Metal(a), metal + 3000);
  // Sent under the other message type, "w", to show that changing the type does not reopen a
  // reward already paid.
  EXPECT_FALSE(world->Handle("anna", Message("w", int64_t{99}, int32_t{2})).refusal.empty())
      << "the same advert does not pay twice";
  EXPECT_FLOAT_EQ(Metal(a), metal + 3000);
}

TEST_F(Server_Fixture, MovementRequestsSteerOnlyTheSendersHero) {
  VARS* a = world->Join("anna");
  VARS* b = world->Join("boris");
  Request_Outcome out = world->Handle("anna", Message("m", 90.0f));
  EXPECT_TRUE(a->moving);
  EXPECT_FLOAT_EQ(a->moving_Angle, 90);
  EXPECT_FALSE(b->moving);
  EXPECT_TRUE(out.to_room.empty()) << "the others hear of it from their mirrors";
  float y = Body(a)->y;
  Steps(25);
  // An angle of 90 points along growing y, so 25 steps must leave her with a larger y than before.
  EXPECT_GT(Body(a)->y, y);
  world->Handle("anna", Message("s"));
  EXPECT_FALSE(a->moving);
  // Both coordinates lie off the map and are clamped, not refused: -50 becomes 0 and 1e9 becomes
  // the map's height.
  world->Handle("boris", Message("t", -50.0f, 1e9f));
  EXPECT_TRUE(b->moving_to_Point);
  EXPECT_FLOAT_EQ(b->move_Point_x, 0);
  EXPECT_FLOAT_EQ(b->move_Point_y, g().map_Height_world);
}

}  // namespace
