// The per-client sync: what a client is told on loading and tick by tick,
// limited to its area of interest, and the snapshots that list only what it
// was told of.
#include "server/client_mirror.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "app/adapters.h"
#include "fixture.h"
#include "net/codec.h"
#include "net/enet_room_host.h"
#include "net/protocol.h"
#include "server/server_world.h"

namespace {

// The tests run the real game in memory and call Client_Mirror directly, with no network between.
// Its seeded random source gives each test the same sequence of numbers. The helpers below either
// drive a mirror or read its messages back into plain ids and positions.
struct Mirror_Fixture : ::testing::Test {
  Seeded_Random random{7};
  Capture_Console console;
  // Holds pointers to random and console, so it must stay declared after them: members are
  // destroyed in reverse order, and the world then goes first.
  std::unique_ptr<Server_World> world;
  // Load and Tick both refill this one gathered view. After either, it still holds that gathering,
  // which is how the snapshot test can pass it on without gathering again.
  World_Tick tick;

  Mirror_Fixture() {
    Game_Services s;
    s.random = &random;
    s.console = &console;
    world = std::make_unique<Server_World>(Server_World_Options{}, s);
  }
  GAME& g() { return world->Game(); }
  // Writes the _temp pair along with the position, so that the two agree before the first step.
  void Place(VARS* hero, float x, float y) {
    hero->physics_Object->x = hero->physics_Object->x_temp = x;
    hero->physics_Object->y = hero->physics_Object->y_temp = y;
  }
  // One server tick, then what the mirror says of it.
  std::vector<Message> Tick(Client_Mirror& m) {
    // Five fixed steps make up one tick here. Gathering has to follow them and come before Update,
    // or the mirror would be handed the state from before the steps.
    for (int i = 0; i < 5; ++i) world->Fixed_Step();
    tick.Gather(g());
    std::vector<Message> out;
    m.Update(g(), tick, out);
    return out;
  }
  // Gathers and loads without stepping the world, so units are told of where the test has just put
  // them.
  std::vector<Message> Load(Client_Mirror& m) {
    tick.Gather(g());
    std::vector<Message> out;
    m.Start_Data(g(), tick, out);
    return out;
  }
  // The spawn leaves its result in created_object, so it is read at once, before another spawn can
  // replace it.
  VARS* Mob_At(float x, float y) {
    g().Spawn_MOB(slug_1, 0, x, y, false);
    return g().created_object->vars;
  }
  // Takes the first value of each record as its id. Messages are flat lists, so with records of 47
  // values a message of 94 gives the ids at 0 and 47. Values that do not fill a whole record are
  // passed over.
  static std::vector<uint32_t> Record_Ids(const std::vector<Message>& out, const char* type,
                                          size_t record) {
    std::vector<uint32_t> ids;
    for (const Message& m : out)
      if (m.type == type)
        for (size_t i = 0; i + record <= m.Count(); i += record) ids.push_back(*m.Get_UInt(i));
    return ids;
  }
  // The positions told in "P" (packed, on the move) and "R" (exact, at
  // rest), in order, each with the update number its message carries.
  struct Told_Position {
    uint32_t id;
    float x, y;
    bool exact;
    uint32_t sequence;
  };
  static std::vector<Told_Position> Positions(const std::vector<Message>& out) {
    std::vector<Told_Position> told;
    for (const Message& m : out) {
      if (m.type != "P" && m.type != "R") continue;
      uint32_t seq = *m.Get_UInt(0);
      // After the sequence number come triples of id, x and y: a message of 7 values holds two
      // units, at 1 and 4.
      if (m.type == "R") {
        for (size_t i = 1; i + 3 <= m.Count(); i += 3)
          told.push_back({*m.Get_UInt(i), *m.Get_Float(i + 1), *m.Get_Float(i + 2), true, seq});
      } else {
        for (const net::Unit_Position& u : net::Unpack_Positions(m))
          told.push_back({u.id, u.x, u.y, false, seq});
      }
    }
    return told;
  }
  // Repeated ids are kept, so a test that expects a count of 1 also catches a unit told of twice.
  static std::vector<uint32_t> Position_Ids(const std::vector<Message>& out) {
    std::vector<uint32_t> ids;
    for (const Told_Position& t : Positions(out)) ids.push_back(t.id);
    return ids;
  }
  static int Count(const std::vector<Message>& out, const char* type) {
    int n = 0;
    for (const Message& m : out) n += m.type == type;
    return n;
  }
};

// Anna stands at 100, 100. The near mob is 5 and 3 units off, the far one 50 each way and Boris
// 100, so only the first falls within her area.
TEST_F(Mirror_Fixture, StartDataBringsTheOwnHeroFirstThenOnlyWhatIsNearAndEveryDeposit) {
  VARS* a = world->Join("anna");
  VARS* b = world->Join("boris");
  Place(a, 100, 100);
  Place(b, 200, 200);
  VARS* near = Mob_At(105, 103);
  VARS* far = Mob_At(150, 150);
  Client_Mirror mirror("anna");
  std::vector<Message> out = Load(mirror);

  std::vector<uint32_t> told = Record_Ids(out, "i", 47);
  ASSERT_FALSE(told.empty());
  EXPECT_EQ(told[0], a->index);
  EXPECT_EQ(std::count(told.begin(), told.end(), near->index), 1);
  EXPECT_EQ(std::count(told.begin(), told.end(), far->index), 0);
  EXPECT_EQ(std::count(told.begin(), told.end(), b->index), 0);
  for (const Message& m : out) {
    if (m.type == "i") {
      EXPECT_EQ(m.Count() % 47, 0u);
    }
  }

  // Deposits are not limited by distance: the records of four values, summed over however many "u"
  // messages there are, must come to the world's whole list.
  size_t deposits = 0;
  for (const Message& m : out)
    if (m.type == "u") deposits += m.Count() / 4;
  EXPECT_EQ(deposits, g().sources_DATA.size());
  EXPECT_EQ(Count(out, "Items_Data"), 1);
  EXPECT_TRUE(mirror.Loaded());
}

TEST_F(Mirror_Fixture, AFloorPlacedNearIsToldOnceAndItsRiseFollowsToTheFinish) {
  VARS* a = world->Join("anna");
  Place(a, 150.25f, 150.25f);
  Client_Mirror mirror("anna");
  Load(mirror);
  Tick(mirror);
  world->Handle("anna", Message("b", std::string("anna"), 0.0f, 0.0f, int32_t{1}, int32_t{floor_1},
                                int32_t{1}));
  // No step runs between Handle and this lookup, so the order must put the floor on the map at
  // once. Anna's 150.25 fits cell 300 at two cells to a unit: 150.25 * 2 = 300.5.
  VARS* floor = g().map(300, 300).floor;
  ASSERT_NE(floor, nullptr);

  std::vector<Message> all;
  // The limit of 100 ticks, or 500 fixed steps, keeps a floor that never finishes from hanging the
  // test.
  for (int t = 0; t < 100 && !floor->finished; ++t) {
    std::vector<Message> out = Tick(mirror);
    all.insert(all.end(), out.begin(), out.end());
  }
  ASSERT_TRUE(floor->finished);
  // One tick past the finish, so that a second telling of the floor would still be caught in the
  // count below.
  std::vector<Message> out = Tick(mirror);
  all.insert(all.end(), out.begin(), out.end());

  std::vector<uint32_t> told = Record_Ids(all, "i", 47);
  EXPECT_EQ(std::count(told.begin(), told.end(), floor->index), 1);
  // Starts below any progress, so a first value of 0 passes. If no "bp" names the floor it stays
  // -1, and the final comparison with health_MAX fails.
  float last = -1;
  for (const Message& m : all)
    if (m.type == "bp")
      for (size_t i = 0; i + 2 <= m.Count(); i += 2)
        if (*m.Get_UInt(i) == floor->index) {
          EXPECT_GE(*m.Get_Float(i + 1), last) << "progress only rises";
          last = *m.Get_Float(i + 1);
        }
  EXPECT_FLOAT_EQ(last, floor->health_MAX);
}

TEST_F(Mirror_Fixture, AMobIsToldWhenNearFollowedWhileNearAndItsDeathSaidOnce) {
  VARS* a = world->Join("anna");
  Place(a, 100, 100);
  Client_Mirror mirror("anna");
  Load(mirror);
  // The mobs are spawned after Load, so the near one can only be told of by the tick's update, not
  // by the starting data.
  VARS* mob = Mob_At(104, 100);
  VARS* far = Mob_At(140, 100);
  std::vector<Message> out = Tick(mirror);
  std::vector<uint32_t> told = Record_Ids(out, "i", 47);
  EXPECT_EQ(std::count(told.begin(), told.end(), mob->index), 1);
  EXPECT_EQ(std::count(told.begin(), told.end(), far->index), 0);

  mob->physics_Object->x = 103;
  out = Tick(mirror);
  std::vector<uint32_t> moved = Position_Ids(out);
  EXPECT_EQ(std::count(moved.begin(), moved.end(), mob->index), 1);
  EXPECT_EQ(std::count(moved.begin(), moved.end(), far->index), 0);

  // The death is staged by hand: zero health, and the body listed among the attacked units for the
  // next tick to deal with.
  mob->health = 0;
  g().attacked_Units.push_back(mob->physics_Object);
  out = Tick(mirror);
  EXPECT_EQ(Count(out, "d"), 1);
  out = Tick(mirror);
  EXPECT_EQ(Count(out, "d"), 0);
}

TEST_F(Mirror_Fixture, SnapshotsListExactlyWhatTheClientWasToldOf) {
  VARS* a = world->Join("anna");
  Place(a, 100, 100);
  VARS* near = Mob_At(102, 100);
  Mob_At(160, 100);
  Client_Mirror mirror("anna");
  Load(mirror);
  std::vector<Message> out;
  mirror.Snapshots(tick, out);
  ASSERT_EQ(out.size(), 2u);
  ASSERT_EQ(out[0].type, "Start_Units_Data");
  std::vector<uint32_t> ids;
  // The bound leaves out the trailing value. Two units make 2 * 16 + 1 = 33 values: the loop reads
  // ids at 0 and 16 and stops at 32, and 33 % 16 is the 1 checked below.
  for (size_t i = 0; i + 16 <= out[0].Count(); i += 16) ids.push_back(*out[0].Get_UInt(i));
  std::sort(ids.begin(), ids.end());
  std::vector<uint32_t> expected{a->index, near->index};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ids, expected);
  EXPECT_EQ(out[0].Count() % 16, 1u) << "one trailing value";
  EXPECT_EQ(out[1].type, "Start_Buildings_Data");
  EXPECT_EQ(out[1].Count() % 7, 1u);
}

TEST_F(Mirror_Fixture, TheOwnHeroHearsOfHisMetalExperienceAndCraftedItems) {
  VARS* a = world->Join("anna");
  Place(a, 100, 100);
  Client_Mirror mirror("anna");
  Load(mirror);
  // Lets the first tick's news pass, so that what the next one says comes from the three changes
  // made here.
  Tick(mirror);
  g().Add_Inventory_Value(a, iron_R, 50);
  a->experience = 12;
  Item* gun = g().Create_Item(shotgun_I, 0);
  g().Take_Item(gun, a, 0, 0);
  std::vector<Message> out = Tick(mirror);
  // The message carries the new total, not the amount added: 50 on top of the 600 he already had.
  EXPECT_NE(std::find(out.begin(), out.end(),
                      Message("New_Iventory_Value_to_C", int32_t{iron_R}, 650.0f)),
            out.end());
  EXPECT_NE(std::find(out.begin(), out.end(), Message("e", 12.0f)), out.end());
  EXPECT_NE(std::find(out.begin(), out.end(), Message("k", int32_t{shotgun_I}, gun->id)),
            out.end());
  EXPECT_EQ(Count(Tick(mirror), "k"), 0) << "an item is told of once";
}

}  // namespace

namespace {

TEST_F(Mirror_Fixture, AnotherPlayersWalkIsToldOnceToThoseWhoKnowHimAndNotToHimself) {
  VARS* a = world->Join("anna");
  world->Join("boris");
  Place(a, 100, 100);
  Place(world->Hero("boris"), 102, 100);
  Client_Mirror anna("anna"), boris("boris");
  Load(anna);
  Load(boris);
  world->Handle("anna", Message("m", 90.0f));
  // The steps are written out instead of calling Tick for each mirror, which would advance the
  // world twice. Both mirrors must judge the same gathered tick.
  for (int i = 0; i < 5; ++i) world->Fixed_Step();
  tick.Gather(g());
  std::vector<Message> to_anna, to_boris;
  anna.Update(g(), tick, to_anna);
  boris.Update(g(), tick, to_boris);
  EXPECT_EQ(std::count(to_boris.begin(), to_boris.end(), Message("m", std::string("anna"), 90.0f)),
            1);
  EXPECT_EQ(Count(to_anna, "m"), 0);
  EXPECT_EQ(Count(Tick(boris), "m"), 0) << "the same walk is not told again";
}

TEST_F(Mirror_Fixture, ACrowdsSmallPushesWaitButARestingUnitIsToldWhereItStands) {
  VARS* a = world->Join("anna");
  Place(a, 100, 100);
  Client_Mirror mirror("anna");
  Load(mirror);
  VARS* mob = Mob_At(104, 100);
  Tick(mirror);
  Physics_Object* body = mob->physics_Object;
  // What the mirror says of the mob in one update, without a step of the
  // world: its told position, or none.
  auto update = [&]() -> std::optional<Told_Position> {
    // With no step in between, the body moves only when the test writes to it, so two updates in a
    // row with no write are what makes it a unit at rest.
    tick.Gather(g());
    std::vector<Message> out, moving;
    mirror.Update(g(), tick, out, &moving);
    for (const Told_Position& t : Positions(out))
      if (t.id == mob->index) {
        EXPECT_TRUE(t.exact) << "the reliable messages hold only exact positions";
        return t;
      }
    for (const Told_Position& t : Positions(moving))
      if (t.id == mob->index) {
        EXPECT_FALSE(t.exact) << "only packed positions go unreliably";
        return t;
      }
    return std::nullopt;
  };
  body->x += 0.01f;  // a push of a hundredth, and still moving
  EXPECT_FALSE(update()) << "a hundredth on the move waits";
  std::optional<Told_Position> t = update();  // it stood where it was: at rest
  ASSERT_TRUE(t) << "a unit at rest is told where it stands";
  EXPECT_TRUE(t->exact);
  EXPECT_EQ(t->x, body->x) << "exactly";

  // On the move, a step past the threshold goes at once, packed; a step
  // that 1/64 cannot hold is rounded, by half of that at most.
  body->x += 0.2f + 1 / 1000.0f;
  t = update();
  ASSERT_TRUE(t) << "a step past the threshold goes at once";
  EXPECT_FALSE(t->exact);
  EXPECT_NE(t->x, body->x);
  EXPECT_LE(std::fabs(t->x - body->x), net::position_quantum / 2);
  // A coordinate that is a whole number of 1/64 steps comes through packing unchanged, as 100
  // does, being 6400 of them.
  EXPECT_EQ(t->y, body->y);
  uint32_t moving_sequence = t->sequence;
  // It stops there: the packed word may have been lost and is not exact,
  // so the rest goes exactly, once, in a later update.
  t = update();
  ASSERT_TRUE(t) << "where it stopped after a packed position is told again";
  EXPECT_TRUE(t->exact);
  EXPECT_EQ(t->x, body->x);
  // The two kinds of message travel separately, so the exact one needs the later number for a
  // packed one that arrives after it to be known as older.
  EXPECT_TRUE(net::Sequence_After(t->sequence, moving_sequence));
  EXPECT_FALSE(update()) << "a unit told exactly at rest is not told again";
}

TEST_F(Mirror_Fixture, PackedPositionsFillUnreliablePacketsAndWhatTheyCannotHoldGoesExact) {
  // Anna stands by the world's edge, among a crowd.
  VARS* a = world->Join("anna");
  Place(a, 3, 100);
  Client_Mirror mirror("anna");
  Load(mirror);
  std::vector<VARS*> crowd;
  // Twenty to a row: x runs from 1 to 10.5 and y from 96 to 103.6. Mob 45, for example, stands at
  // 1 + 5 * 0.5 = 3.5 and 96 + 2 * 0.4 = 96.8.
  for (int i = 0; i < 400; ++i) crowd.push_back(Mob_At(1 + (i % 20) * 0.5f, 96 + (i / 20) * 0.4f));
  std::vector<Message> out, moving;
  auto update = [&] {
    tick.Gather(g());
    out.clear();
    moving.clear();
    mirror.Update(g(), tick, out, &moving);
  };
  update();  // the crowd is told of whole
  for (VARS* m : crowd) m->physics_Object->x += 0.1f;
  crowd[0]->physics_Object->x = -0.25f;  // off the world's edge, yet near
  update();
  size_t packed = 0;
  for (const Message& m : moving) {
    std::string why;
    EXPECT_TRUE(net::Validate(m, net::Direction::To_Client, &why)) << why;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(net::Encode(m, &bytes, &why)) << why;
    EXPECT_LE(bytes.size() + 1, net::max_unreliable_bytes) << "the kind byte and the message";
    // A "P" message has one value for each unit and four besides, so the rest of its count is the
    // number of units. The sum must match the crowd, with nobody dropped where packets are split.
    packed += m.Count() - 4;
  }
  EXPECT_EQ(packed, crowd.size());
  EXPECT_GE(moving.size(), 2u) << "split into packets that fit";
  EXPECT_TRUE(Positions(out).empty());
  std::vector<Told_Position> told = Positions(moving);
  ASSERT_FALSE(told.empty());
  EXPECT_EQ(told[0].id, crowd[0]->index) << "in order of id";
  // Can be compared exactly because -0.25 is -16 steps of 1/64. It also shows that packing carries
  // a position below zero.
  EXPECT_EQ(told[0].x, -0.25f);

  // A walker at the area's very edge is out of the packing's reach: it goes
  // exactly (in its turn: it is off the screen).
  VARS* edge = crowd[1];
  edge->physics_Object->x = a->physics_Object->x + Client_Mirror::interest_half_width;
  bool exact = false;
  for (int i = 0; i < 4; ++i) {
    // Moved before every update so that it never counts as at rest. A resting unit is told exactly
    // anyway, and the test would then prove nothing about the packing's reach.
    edge->physics_Object->y += 0.1f;
    update();
    for (const Told_Position& t : Positions(moving)) EXPECT_NE(t.id, edge->index);
    for (const Told_Position& t : Positions(out))
      if (t.id == edge->index) exact = t.x == edge->physics_Object->x;
  }
  EXPECT_TRUE(exact);
}
}  // namespace
