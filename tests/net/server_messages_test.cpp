// The server's messages as the drain applies them: positions and the
// clarification request, health and build progress, the snapshots, the
// start data and the loading check, and messages that do not fit, which are
// dropped with one console line while the rest of the queue is applied.
#include <algorithm>

#include "net/protocol.h"
#include "online_world.h"

namespace {

// Two other players (7, 8) and an alien mob (9) beside the own hero (5).
class World_Messages : public Online_Fixture {
 protected:
  // Joining and then delivering the start data ends loading, since the movement and unit messages
  // under test need a started game. The last number of each other unit's record is its starting x
  // (7 at 150, 8 at 160, 9 at 170), and later checks that a unit did not move compare with these.
  void SetUp() override {
    Join();
    Server_Sends(Detailed_Data({Player_Record(5, "Nika"), Player_Record(7, "Ola", 150),
                                Player_Record(8, "Ivo", 160), Mob_Record(9, slug_1, 170)}));
    // A fatal failure here keeps the test body from running, so the tests need not check again
    // that the units exist.
    ASSERT_TRUE(game->game_is_Started);
    // Joining sends messages of its own; clearing them lets a test count just what its own steps
    // caused.
    link.sent.clear();
  }
  // Counts lines, not occurrences: a line that holds the part twice still counts once.
  size_t Lines_Containing(const std::string& part) const {
    return std::count_if(console.lines.begin(), console.lines.end(),
                         [&](const std::string& l) { return l.find(part) != std::string::npos; });
  }
};

TEST_F(World_Messages, PositionsUseWholeTriplesKeepTheDeadAndAskForUnknownIdsOnce) {
  // The message with the empty type is a flat run of id, x, y. Seven values make two whole
  // triples, and the lone id 9 at the end must move nothing and ask for nothing.
  Server_Sends(Message("", uint32_t{7}, 151.5f, 140.5f, uint32_t{8}, 161.0f, 141.0f, uint32_t{9}));
  EXPECT_FLOAT_EQ(Unit(7)->physics_Object->x, 151.5f);
  EXPECT_FLOAT_EQ(Unit(7)->physics_Object->y, 140.5f);
  EXPECT_FLOAT_EQ(Unit(8)->physics_Object->x, 161.0f);
  EXPECT_FLOAT_EQ(Unit(9)->physics_Object->x, 170) << "the seventh value is no triple";
  EXPECT_TRUE(link.sent.empty());

  // The flag is set on the mirror directly, so the next message tests the rule for dead units
  // without a death message before it.
  Unit(8)->dead = true;
  Server_Sends(
      Message("", uint32_t{21}, 1.0f, 1.0f, uint32_t{8}, 2.0f, 2.0f, uint32_t{20}, 3.0f, 3.0f));
  EXPECT_FLOAT_EQ(Unit(8)->physics_Object->x, 161.0f) << "a dead unit stays where it fell";
  // Two unknown ids in one message make one request that lists both, in the order of the triples:
  // 21 before 20.
  ASSERT_EQ(Sent("i").size(), 1u);
  EXPECT_EQ(Sent("i")[0], Message("i", uint32_t{21}, uint32_t{20}));
}

// The "P" message of tick `seq` that holds these units on the move.
Message Moves(uint32_t seq, std::vector<net::Unit_Position> units) {
  std::vector<Message> out;
  std::vector<net::Unit_Position> left;
  net::Pack_Positions(seq, 150, 140, std::move(units), 260, &out, &left);
  // The few units a test passes must fit in one message with none left over; otherwise the test
  // would apply just a part of what it names.
  EXPECT_EQ(out.size(), 1u);
  EXPECT_TRUE(left.empty());
  // The expectations above do not stop the function, so an empty result must not be indexed; an
  // empty "P" stands in and the test goes on to fail on its own checks.
  return out.empty() ? Message("P") : out[0];
}

TEST_F(World_Messages, SequencedPositionsApplyInTickOrderAndAnExactRestStandsUntilANewerMove) {
  // Positions of unit 7 as they arrive, each with the tick it was sent at;
  // unreliable ones may come late, and an exact one may be passed on the
  // way by a newer move.
  struct Arrival {
    const char* what;
    Message m;
    float x_after;
  };
  // The rows build on one another, so their order matters: a dropped arrival repeats the x of the
  // row before it. The moves use multiples of 1/64, such as 151.75, which survive packing and can
  // be compared exactly. The rest at 152.0173 is no such multiple, so it would come out changed if
  // it were rounded like a move.
  const Arrival arrivals[] = {
      {"a move applies, to 1/64", Moves(10u, {{7, 151.5f, 140.25f}}), 151.5f},
      {"a newer move applies", Moves(12u, {{7, 152.0f, 140.25f}}), 152.0f},
      {"a move older than the last applied is dropped", Moves(11u, {{7, 151.75f, 140.25f}}),
       152.0f},
      {"the same tick again is dropped", Moves(12u, {{7, 153.0f, 140.25f}}), 152.0f},
      {"an exact rest from before the last move is dropped", Message("R", 11u, 7u, 151.8f, 140.3f),
       152.0f},
      {"an exact rest applies exactly", Message("R", 13u, 7u, 152.0173f, 140.3f), 152.0173f},
      {"a move the rest overtook is dropped", Moves(12u, {{7, 151.0f, 140.25f}}), 152.0173f},
      {"a move after the rest applies", Moves(14u, {{7, 150.0f, 140.25f}}), 150.0f},
  };
  for (const Arrival& a : arrivals) {
    Server_Sends(a.m);
    EXPECT_EQ(Unit(7)->physics_Object->x, a.x_after) << a.what;
  }
  // The rest had put y at 140.3; the move of tick 14 brought it back to 140.25.
  EXPECT_EQ(Unit(7)->physics_Object->y, 140.25f);
  EXPECT_EQ(Unit(8)->physics_Object->x, 160.0f) << "nothing said of unit 8";
  EXPECT_TRUE(link.sent.empty());

  // Tick numbers wrap around after 2^32 updates.
  Server_Sends(Message("R", 4294967295u, 8u, 159.0f, 140.0f));
  // Modulo 2^32, tick 1 comes two ticks after 4294967295, so it counts as newer although the plain
  // number is smaller.
  Server_Sends(Moves(1u, {{8, 158.0f, 140.0f}}));
  EXPECT_EQ(Unit(8)->physics_Object->x, 158.0f) << "a move after the wrap applies";
  // 4294967294 is three ticks behind tick 1 across the wrap. Comparing the plain numbers would
  // take it for the newest and move the unit back.
  Server_Sends(Moves(4294967294u, {{8, 157.0f, 140.0f}}));
  EXPECT_EQ(Unit(8)->physics_Object->x, 158.0f) << "one from before the wrap is late";

  // Each unit keeps its own order; a dead one stays where it fell, and
  // unknown ids are asked for once, in the order they came (by id).
  Unit(9)->dead = true;
  // One message meets four cases: unit 8 was last at tick 1, so 3 is newer; unit 7 was last at
  // tick 14, so 3 is late; 9 is dead; 20 and 21 are unknown.
  Server_Sends(Moves(
      3u, {{8, 161.0f, 141.0f}, {21, 141, 141}, {9, 141, 141}, {20, 142, 142}, {7, 141, 141}}));
  EXPECT_EQ(Unit(8)->physics_Object->x, 161.0f);
  EXPECT_EQ(Unit(7)->physics_Object->x, 150.0f) << "tick 3 is long past for unit 7";
  EXPECT_EQ(Unit(9)->physics_Object->x, 170.0f);
  ASSERT_EQ(Sent("i").size(), 1u);
  EXPECT_EQ(Sent("i")[0], Message("i", uint32_t{20}, uint32_t{21}));
}

TEST_F(World_Messages, HealthKillsOnceAndRespawnsAPlayerWithHisStats) {
  // Set on the mirror by hand, so that a respawn which built the player afresh would lose the 42
  // and show in the last check.
  Unit(7)->experience = 42;
  Server_Sends(Message("H", uint32_t{7}, 0.0f));
  EXPECT_TRUE(Unit(7)->dead);
  // A hero's death leaves a skull where he fell.
  auto dead_views = [&] { return view.Count_Calls("Create Effects/Death_Skull"); };
  EXPECT_EQ(dead_views(), 1u);
  Server_Sends(Message("H", uint32_t{7}, 0.0f));
  EXPECT_EQ(dead_views(), 1u) << "no second death";
  // Health above zero for a dead player is enough to revive him; no separate respawn message is
  // sent here.
  Server_Sends(Message("H", uint32_t{7}, 50.0f));
  EXPECT_FALSE(Unit(7)->dead);
  EXPECT_FLOAT_EQ(Unit(7)->experience, 42);
}

TEST_F(World_Messages, BuildProgressFinishesABuildingAtItsMaximumHealth) {
  Server_Sends(Message("Spawn_Building_to_C", uint32_t{30}, 141.0f, 141.0f, int32_t{wall_1},
                       int32_t{humans_Team}, 10.0f, uint32_t{5}));
  VARS* wall = Building(30);
  ASSERT_NE(wall, nullptr);
  ASSERT_FALSE(wall->finished);
  // The limit is read from the building itself, so the test holds for whatever maximum a wall has.
  // One point below it must not finish the wall; reaching it exactly must.
  Server_Sends(Message("bp", uint32_t{30}, wall->health_MAX - 1));
  EXPECT_FALSE(wall->finished);
  Server_Sends(Message("bp", uint32_t{30}, wall->health_MAX));
  EXPECT_TRUE(wall->finished);
}

TEST_F(World_Messages, AUnitSnapshotKillsWhatItOmitsButNeverTheOwnHero) {
  // Appends one unit as sixteen values in a fixed order. The snapshot is one flat list without
  // separators, so a missing or extra value would shift the records after it. The eighth value is
  // the health, which the check on unit 7 reads back as 120.
  auto record = [](Message& m, uint32_t id, const std::string& nick, int type) {
    for (Message_Value v : std::vector<Message_Value>{
             id, nick, 150.0f, 150.0f, int32_t{0}, int32_t(type), int32_t{humans_Team}, 120.0f,
             200.0f, uint32_t{0}, false, false, 1.0f, int32_t{0}, int32_t{0}, int32_t{0}})
      m.values.push_back(v);
  };
  Message snapshot("Start_Units_Data");
  record(snapshot, 7, "Ola", human_hero);
  record(snapshot, 12, "", slug_1);
  snapshot.values.emplace_back(int32_t{0});  // the trailer
  Server_Sends(snapshot);
  EXPECT_FALSE(game->my_VARS->dead) << "omitted, but the own hero";
  EXPECT_FALSE(Unit(7)->dead);
  EXPECT_FLOAT_EQ(Unit(7)->health, 120);
  // An omitted player stays in the lists as a dead unit and can still be looked up, while an
  // omitted mob is gone and its lookup gives null.
  EXPECT_TRUE(Unit(8)->dead) << "an omitted player dies";
  EXPECT_EQ(Unit(9), nullptr) << "an omitted mob dies and leaves the lists";
  ASSERT_NE(Unit(12), nullptr);
  EXPECT_EQ(Unit(12)->unit_Type, slug_1);
}

TEST_F(World_Messages, ABuildingSnapshotKeepsKnownBuildingsAndKillsOmittedOnes) {
  Server_Sends(Message("Spawn_Building_to_C", uint32_t{30}, 141.0f, 141.0f, int32_t{wall_1},
                       int32_t{humans_Team}, 10.0f, uint32_t{5}));
  Server_Sends(Message("Spawn_Building_to_C", uint32_t{31}, 142.0f, 141.0f, int32_t{wall_1},
                       int32_t{humans_Team}, 10.0f, uint32_t{5}));
  VARS* kept = Building(30);
  // Seven values for each building, then the closing zero. Building 30 comes with another type and
  // 99 health so that overwriting it would show; 31 is left out, and 32 is new.
  Server_Sends(Message("Start_Buildings_Data", uint32_t{30}, 141.0f, 141.0f, int32_t{wall_2},
                       int32_t{humans_Team}, 99.0f, uint32_t{5}, uint32_t{32}, 143.0f, 141.0f,
                       int32_t{wall_1}, int32_t{humans_Team}, 50.0f, uint32_t{5}, int32_t{0}));
  // Comparing pointers shows that the same object was kept, not replaced by a new one with the
  // same id.
  EXPECT_EQ(Building(30), kept);
  EXPECT_EQ(kept->unit_Type, wall_1) << "a known building is left as it is";
  EXPECT_FLOAT_EQ(kept->health, 10);
  EXPECT_EQ(Building(31), nullptr);
  ASSERT_NE(Building(32), nullptr);
}

TEST_F(World_Messages, NewLimitValuesShowAsPlainNumbers) {
  View text = view.Create_Empty("Limit_amount", 0);
  game->limit_GUI = 0;
  const struct {
    float taken, limit;
    const char* shown;
  } cases[] = {{3, 20, "3 / 20"}, {12.5f, 100, "12.5 / 100"}, {0.333f, 1000, "0.33 / 1000"}};
  // The cases cover the number format: whole values show no decimals, 12.5 keeps its single digit,
  // and 0.333 is shortened to two digits.
  for (const auto& c : cases) {
    Server_Sends(Message("New_Limit_Values_to_C", c.taken, c.limit));
    EXPECT_EQ(view.Text(text), c.shown);
    EXPECT_FLOAT_EQ(game->my_VARS->building_Limit, c.limit);
  }
}

TEST_F(World_Messages, RespawnClosesTheDefeatWindowOnlyForTheOwnHero) {
  Server_Sends(Message("H", uint32_t{5}, 0.0f));
  ASSERT_TRUE(game->my_VARS->dead);
  // Zero stands for no window, so the own hero's death must have opened one before the rest of the
  // test means anything.
  ASSERT_NE(game->defeat_Window, 0u);
  Server_Sends(Message("H", uint32_t{7}, 0.0f));
  Server_Sends(Message("Respawn_to_C", uint32_t{7}));
  EXPECT_NE(game->defeat_Window, 0u);
  // This second form of the respawn message must close the window as well as revive the hero.
  Server_Sends(Message("Respawn_to_C_save_stats", uint32_t{5}));
  EXPECT_FALSE(game->my_VARS->dead);
  EXPECT_EQ(game->defeat_Window, 0u);
}

TEST_F(World_Messages, UnknownAndUnfitMessagesAreDroppedAndTheRestOfTheQueueApplies) {
  // The first names an unknown type. "d" holds "7" as text, and unit 7 must not die of it; the
  // level message holds just a nick, and Ola's level must stay 1; building type 9999 must leave
  // building 40 unmade.
  const Message unfit[] = {
      Message("xyz", int32_t{1}),
      Message("d", std::string("7")),
      Message("level_up_to_C", std::string("Ola")),
      Message("hole_to_C", int32_t{568}, int32_t{3}),
      Message("cd", int32_t{10}, int32_t{10}, 5.0f, int32_t{-1}, int32_t{10}, 5.0f),
      Message("Spawn_Building_to_C", uint32_t{40}, 141.0f, 141.0f, int32_t{9999},
              int32_t{humans_Team}, 10.0f, uint32_t{5}),
  };
  // The messages go to the link without a step between them, so they wait in the queue together
  // with the valid "q" and the single step below has to get through the lot.
  for (const Message& m : unfit) link.Deliver(m);
  link.Deliver(Message("q", int32_t{21}, int32_t{30}));
  game->Fixed_Step(0.02f);
  EXPECT_TRUE(game->msgList.empty());
  EXPECT_EQ(game->hours, 21) << "the message after them was applied";
  EXPECT_EQ(Lines_Containing("Dropped a server message"), std::size(unfit));
  EXPECT_EQ(Lines_Containing("\"hole_to_C\""), 1u);
  EXPECT_EQ(Building(40), nullptr);
  EXPECT_TRUE(game->holes_DATA.empty());
  EXPECT_FALSE(Unit(7)->dead);
  EXPECT_EQ(Unit(7)->level, 1);
}

TEST_F(World_Messages, ChatNoticesAndTheAnnouncedStopReachTheChat) {
  Server_Sends(Message("h", std::string("Ola"), std::string("привет")));
  ASSERT_EQ(game->chat_messages.size(), 1u);
  EXPECT_EQ(view.Text(game->chat_messages[0]),
            "<b><color=#FFFB51>Ola: </color></b><color=#F0FFFE>привет</color>");
  EXPECT_EQ(view.Text(info), "Ola") << "the status text shows who spoke last";
  Server_Sends(Message("f", int32_t{20}));
  EXPECT_FLOAT_EQ(game->connect_timeout_Timer, 20);
  EXPECT_EQ(view.Text(game->chat_messages.back()),
            "<b><color=#68FF52>СЕРВЕР: </color></b><color=#68FF52>Сервер сохраняет "
            "состояние</color>");
  // The message carries no values, and its chat line has no speaker: the bold part is there but
  // empty.
  Server_Sends(Message("limit_exceeded_to_C"));
  // The limit notice, in the player's language (this world loads none: its key).
  EXPECT_EQ(view.Text(game->chat_messages.back()), "<b><color=#FFFB51></color></b><color=#F0FFFE>" +
                                                       game->Translate("limit_reached") +
                                                       "</color>");
}

// The start data before and after the loading check.
TEST_F(Online_Fixture, DepositsBeforeTheUnitsDoNotEndLoadingTheUnitsDo) {
  Join();
  ASSERT_TRUE(game->game_is_loading);
  // Two deposits of four values: the first two are the map cell, the third the capacity. The first
  // deposit gives 0 to reach the default, the second 750 to show that a given capacity is kept.
  Server_Sends(Message("u", int32_t{10}, int32_t{12}, 0.0f, uint32_t{3}, int32_t{11}, int32_t{12},
                       750.0f, uint32_t{4}));
  EXPECT_TRUE(game->game_is_loading);
  ASSERT_NE(game->map(10, 12).source, nullptr);
  EXPECT_FLOAT_EQ(game->map(10, 12).source->capacity, 2000) << "capacity 0 is the default";
  EXPECT_FLOAT_EQ(game->map(11, 12).source->capacity, 750);
  // Movement of others is not applied while loading.
  Server_Sends(Message("m", std::string("Nika"), 90.0f));
  Server_Sends(Message("Items_Data", int32_t{0}, uint32_t{1}, int32_t{pistol_I}, 1.0f, 1.0f));
  EXPECT_TRUE(game->game_is_loading);

  Server_Sends(
      Detailed_Data({Player_Record(5, "Nika"), Building_Record(30, wall_1, 141, 141, 400, 400)}));
  EXPECT_FALSE(game->game_is_loading);
  EXPECT_TRUE(game->game_is_Started);
  EXPECT_FALSE(game->start_Units_n_Buildings_data_Loaded);
  ASSERT_NE(game->my_VARS, nullptr);
  EXPECT_EQ(game->my_VARS->index, 5u);
  // The "m" that arrived during loading must not have been kept and applied to the hero
  // afterwards.
  EXPECT_FALSE(game->my_VARS->moving);
  ASSERT_NE(Building(30), nullptr);
  EXPECT_TRUE(Building(30)->finished) << "progress at its maximum health";
  EXPECT_TRUE(view.Made_From("GUI/Loading_Sign").empty());
}

TEST_F(Online_Fixture, BuildingsThatCameBeforeTheirOwnerAreLinkedToHimOnce) {
  Join();
  Detailed wall = Building_Record(30, wall_1, 141, 141, 400, 400);
  // The owner is given as an id, and the wall's record stands before the hero's, so the link to
  // him can be made only once both are there.
  wall.owner = 5;
  Server_Sends(Detailed_Data({wall, Player_Record(5, "Nika")}));
  ASSERT_NE(game->my_VARS, nullptr);
  ASSERT_NE(Building(30), nullptr);
  EXPECT_EQ(Building(30)->owner, game->my_VARS);
  Server_Sends(Detailed_Data({Player_Record(7, "Ola")}));  // the check runs again
  // Comparing the whole list catches a second entry for the same wall, which linking again without
  // a check would add.
  EXPECT_EQ(game->my_VARS->my_buildings, (VARS_List{Building(30)}));
}

TEST_F(Online_Fixture, AClarificationAnswerDuringPlayReArmsAStoredAdvertReport) {
  Enter_Online_Game();
  // Stored after the game has been entered, so it is the later unit data that finds it, not the
  // first loading.
  prefs.Set_Int("ad", 2);
  link.sent.clear();
  Server_Sends(Detailed_Data({Player_Record(7, "Ola")}));
  EXPECT_TRUE(game->need_to_send_Ad_Complete);
  EXPECT_EQ(game->ad_destination, 2);
  // The report goes out on the one-second timer, not when the data arrives, and the stored key is
  // removed with it so that it is not reported again.
  game->Timer_1s();
  EXPECT_EQ(link.Count("A"), 1u);
  EXPECT_FALSE(prefs.Has_Key("ad"));
}

}  // namespace
