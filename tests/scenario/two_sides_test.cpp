// One game, two sides: the rules' random stream and the events they report
// do not depend on whether a view is watching. A night on mission 2 is
// played with the client's view and sink and again as a server would play
// it, with neither; then the events of a night are logged in front of the
// client's sink and checked against what the view was asked to show.
#include <map>
#include <string>
#include <vector>

#include "app/dump.h"
#include "fixture.h"

namespace {

// From 06:00 on day 1 to 06:00 on day 2, and a little more (0.4 game
// minutes a tick).
constexpr int day_and_night_ticks = 3700;

// Logs every event, then hands it on to the next sink, if any.
struct Event_Log : Game_Event_Sink {
  Game_Event_Sink* next = nullptr;
  std::vector<Game_Event> events;
  void On_Event(const Game_Event& e) override {
    events.push_back(e);
    if (next) next->On_Event(e);
  }
  size_t Count(Game_Event_Kind kind) const {
    size_t n = 0;
    for (const Game_Event& e : events) n += e.kind == kind;
    return n;
  }
};

TEST(Two_Sides, ANightOnMissionTwoDrawsTheSameRulesNumbersWithOrWithoutAView) {
  Test_World client(true), server(false);
  ASSERT_EQ(server.game->view(), nullptr);
  Event_Log client_log, server_log;
  client_log.next = client.game->services.events;
  client.game->services.events = &client_log;
  server.game->services.events = &server_log;
  client.Enter_Offline_Game(2);
  server.Enter_Offline_Game(2);

  for (int tick = 0; tick < day_and_night_ticks; tick += 100) {
    client.Run_Ticks(100);
    server.Run_Ticks(100);
    ASSERT_EQ(client.random.Draws(), server.random.Draws()) << "parted by tick " << tick + 100;
  }
  // The night happened: holes opened and aliens came and fell.
  EXPECT_GT(server_log.Count(Game_Event_Kind::Hole_Open), 0u);
  EXPECT_GT(server_log.Count(Game_Event_Kind::Spawn), 0u);
  // Only the client drew for its effects.
  EXPECT_GT(client.view_random.Draws(), 0u);
  EXPECT_EQ(server.view_random.Draws(), 0u);

  EXPECT_EQ(Dump_World_Json(*client.game), Dump_World_Json(*server.game));
  EXPECT_EQ(client.random.State(), server.random.State());
  // Both sides told of the same things in the same order.
  ASSERT_EQ(client_log.events.size(), server_log.events.size());
  for (size_t i = 0; i < client_log.events.size(); ++i) {
    const Game_Event &c = client_log.events[i], &s = server_log.events[i];
    ASSERT_TRUE(c.kind == s.kind && c.id == s.id && c.type == s.type && c.x == s.x && c.y == s.y)
        << "event " << i << ": " << Game_Event_Name(c.kind) << " " << c.id << " against "
        << Game_Event_Name(s.kind) << " " << s.id;
  }
}

TEST(Two_Sides, ANightsEventsAreShotsHitsDeathsAndSpawnsAndTheClientSinkShowsEach) {
  Test_World w;
  Event_Log log;
  log.next = w.game->services.events;
  w.game->services.events = &log;
  w.Enter_Offline_Game(2);
  GAME& g = *w.game;
  std::map<uint32_t, int> spawned;  // alien id -> its type
  size_t seen = 0;
  for (int tick = 0; tick < day_and_night_ticks; ++tick) {
    w.Run_Ticks(1);
    // A spawned alien is in the world with the id and type told, and the
    // client has made it a view.
    for (; seen < log.events.size(); ++seen) {
      const Game_Event& e = log.events[seen];
      if (e.kind != Game_Event_Kind::Spawn) continue;
      VARS* mob = g.Find_By_Id(g.mobs_DATA, g.mobs_id_DATA, e.id);
      ASSERT_NE(mob, nullptr) << "spawn of " << e.id;
      EXPECT_EQ(mob->unit_Type, e.type);
      EXPECT_NE(mob->view_Object, 0u) << "spawned alien " << e.id << " has no view";
      spawned[e.id] = e.type;
    }
  }

  for (Game_Event_Kind kind : {Game_Event_Kind::Attack, Game_Event_Kind::Shot, Game_Event_Kind::Hit,
                               Game_Event_Kind::Death, Game_Event_Kind::Spawn,
                               Game_Event_Kind::Hole_Open, Game_Event_Kind::Sound})
    EXPECT_GT(log.Count(kind), 0u) << "no " << Game_Event_Name(kind) << " in a whole night";

  // A death is of a unit that was in the world: an alien that was spawned,
  // or the hero himself.
  for (const Game_Event& e : log.events) {
    if (e.kind != Game_Event_Kind::Death) continue;
    EXPECT_TRUE(spawned.count(e.id) || e.id == g.my_VARS->index) << "death of unknown " << e.id;
  }

  // Each event the client shows as it always has: a hole's pit and dust, a
  // splatter per hit, a tracer per shot long enough to draw (half a unit).
  auto made = [&](const std::string& asset) { return w.view.Count_Calls("Create " + asset + " "); };
  size_t long_shots = 0;
  for (const Game_Event& e : log.events)
    if (e.kind == Game_Event_Kind::Shot)
      long_shots += (e.x - e.to_x) * (e.x - e.to_x) + (e.y - e.to_y) * (e.y - e.to_y) >= 0.25f;
  EXPECT_EQ(made("Effects/Hole"), log.Count(Game_Event_Kind::Hole_Open));
  EXPECT_EQ(made("Effects/Dust"), log.Count(Game_Event_Kind::Hole_Open));
  EXPECT_EQ(made("Effects/Splatter"), log.Count(Game_Event_Kind::Hit));
  EXPECT_EQ(made("Effects/Shot_Track_Gun"), long_shots);
  EXPECT_GT(long_shots, 0u);
}

}  // namespace
