// Two real client games on one server room in one process: they load, see
// each other build, chat, and their mirrors match the server's world within
// what each was told of.
#include "tests/server/online_loop.h"

#include <cmath>

#include "net/protocol.h"

namespace {

// Plays whole client games against one room and compares their copies of the world with the
// server's own. A test acts through client calls, lets Steps carry the messages and the building
// time, then looks the same id up on both sides; an object keeps one index everywhere, and null
// means that side has none. Move_Hero and Spawn_MOB change the server's world directly, so the
// clients learn of it only in the Steps that follow. Pointers such as floor and wall belong to the
// server's game and are read again after many steps to see progress.
VARS* Unit(GAME& g, uint32_t id) {
  return GAME::Find_By_Id(g.all_Units_DATA, g.all_Units_id_DATA, id);
}
VARS* Building(GAME& g, uint32_t id) {
  return GAME::Find_By_Id(g.buildings_DATA, g.buildings_id_DATA, id);
}

struct Online_Loop_Test : ::testing::Test {
  Online_Loop loop;
  GAME& server() { return loop.world->Game(); }
  // The hero must be in play, as the result of Hero is used at once. x and x_temp are set alike,
  // so the two do not disagree after the jump.
  void Move_Hero(const std::string& nick, float x, float y) {
    VARS* h = loop.world->Hero(nick);
    h->physics_Object->x = h->physics_Object->x_temp = x;
    h->physics_Object->y = h->physics_Object->y_temp = y;
  }
  // Every building the client has matches the server's; every unit it has
  // near its hero is where the server has it.
  void Expect_Mirror_Matches(GAME& c, const std::string& nick) {
    // A failed ASSERT leaves only this helper; the test that called it goes on.
    ASSERT_NE(c.my_VARS, nullptr) << nick;
    VARS* hero = loop.world->Hero(nick);
    EXPECT_EQ(c.my_VARS->index, hero->index) << nick;
    EXPECT_EQ(c.my_VARS->level, hero->level) << nick;
    EXPECT_FLOAT_EQ(c.my_VARS->experience, hero->experience) << nick;
    EXPECT_FLOAT_EQ(c.Get_Inventory_Value(c.my_VARS, iron_R),
                    server().Get_Inventory_Value(hero, iron_R))
        << nick;
    // The walk goes from the client's list to the server's, so a building the client lacks is not
    // noticed here; the tests look those up by id.
    for (VARS* b : c.buildings_DATA) {
      VARS* s = Building(server(), b->index);
      ASSERT_NE(s, nullptr) << nick << " has building " << b->index << " the server has not";
      EXPECT_EQ(b->unit_Type, s->unit_Type);
      EXPECT_FLOAT_EQ(b->health, s->health) << nick << " building " << b->index;
      EXPECT_EQ(b->finished, s->finished) << nick << " building " << b->index;
      EXPECT_FLOAT_EQ(b->build_Progress, s->build_Progress) << nick << " building " << b->index;
    }
    for (VARS* u : c.all_Units_DATA) {
      VARS* s = Unit(server(), u->index);
      ASSERT_NE(s, nullptr) << nick << " has unit " << u->index << " the server has not";
      EXPECT_EQ(u->unit_Type, s->unit_Type);
      // Outside this rectangle around the hero only the id and the type are compared, not place or
      // health.
      if (std::fabs(s->physics_Object->x - hero->physics_Object->x) <
              Client_Mirror::interest_half_width &&
          std::fabs(s->physics_Object->y - hero->physics_Object->y) <
              Client_Mirror::interest_half_height) {
        // A unit on the move is told to 1/64; one at rest exactly (the
        // mirror tests hold that).
        EXPECT_NEAR(u->physics_Object->x, s->physics_Object->x, net::position_quantum / 2)
            << nick << " unit " << u->index;
        // Half a step is the furthest a value rounded to the nearest step can be off: 1/128, about
        // 0.0078, for steps of 1/64.
        EXPECT_NEAR(u->physics_Object->y, s->physics_Object->y, net::position_quantum / 2)
            << nick << " unit " << u->index;
        EXPECT_FLOAT_EQ(u->health, s->health) << nick << " unit " << u->index;
      }
    }
  }
};

TEST_F(Online_Loop_Test, TwoPlayersLoadSeeEachOtherBuildAndChat) {
  Online_Loop::Client& a = loop.Connect("anna", "token-a");
  Online_Loop::Client& b = loop.Connect("boris", "token-b");
  // Twenty rounds are 0.4 seconds of client time, at 0.02 a step; loading has to end within them.
  loop.Steps(20);
  ASSERT_TRUE(a.game->game_is_Started);
  ASSERT_FALSE(a.game->game_is_loading) << "anna's loading ended";
  ASSERT_FALSE(b.game->game_is_loading) << "boris's loading ended";
  ASSERT_NE(a.game->my_VARS, nullptr);
  EXPECT_EQ(a.game->my_VARS->userid, "anna");
  EXPECT_EQ(b.game->my_VARS->userid, "boris");

  // Anna steps off the centre's deposits and lays a floor; both see it.
  Move_Hero("anna", 150.25f, 150.25f);
  Move_Hero("boris", 152.25f, 150.25f);
  loop.Steps(5);
  a.game->Send_Try_to_place_Building("anna", 150.25f, 150.25f, human_Race, floor_1, humans_Team);
  loop.Steps(5);
  // With two cells to a unit, 150.25 gives 300.5, which falls in cell 300.
  VARS* floor = server().map(300, 300).floor;
  ASSERT_NE(floor, nullptr);
  ASSERT_NE(Building(*b.game, floor->index), nullptr) << "boris sees anna's new floor";
  loop.Steps(500);
  ASSERT_TRUE(floor->finished);
  EXPECT_TRUE(Building(*b.game, floor->index)->finished) << "boris sees it rise to the end";
  EXPECT_TRUE(Building(*a.game, floor->index)->finished);

  // A wall on the finished floor.
  a.game->Send_Try_to_place_Building("anna", 0, 0, human_Race, wall_1, humans_Team);
  loop.Steps(5);
  // The request gave 0, 0 as its place, yet the wall is looked for under the hero: the server goes
  // by where he stands, not by the numbers sent.
  VARS* wall = server().map(300, 300).building;
  ASSERT_NE(wall, nullptr);
  ASSERT_NE(Building(*b.game, wall->index), nullptr);
  loop.Steps(1500);
  EXPECT_TRUE(wall->finished);
  EXPECT_TRUE(Building(*b.game, wall->index)->finished);

  // Aliens near them are seen by both.
  server().Spawn_MOB(slug_1, 0, 155, 152, false);
  // Taken right after the spawn, before Steps runs more game code. At 155, 152 the slug is 4.75
  // across from anna and 2.75 from boris.
  VARS* slug = server().created_object->vars;
  loop.Steps(5);
  EXPECT_NE(Unit(*a.game, slug->index), nullptr);
  EXPECT_NE(Unit(*b.game, slug->index), nullptr);

  // Chat reaches the other player under the sender's nickname.
  a.game->Send_Message_to_All("hello boris");
  loop.Steps(3);
  bool heard = false;
  // The list holds only View handles; the words are in boris's recording view. Name and text must
  // stand in the same line.
  for (View line : b.game->chat_messages) {
    std::string text = b.view.Text(line);
    if (text.find("anna") != std::string::npos && text.find("hello boris") != std::string::npos)
      heard = true;
  }
  EXPECT_TRUE(heard);

  loop.Steps(5);
  Expect_Mirror_Matches(*a.game, "anna");
  Expect_Mirror_Matches(*b.game, "boris");
}

TEST_F(Online_Loop_Test, APlayerWhoLeavesAndComesBackFindsHisBaseAndMetal) {
  Online_Loop::Client& a = loop.Connect("anna", "token-a");
  loop.Steps(20);
  Move_Hero("anna", 150.25f, 150.25f);
  loop.Steps(5);
  a.game->Send_Try_to_place_Building("anna", 0, 0, human_Race, floor_1, humans_Team);
  loop.Steps(300);
  VARS* floor = server().map(300, 300).floor;
  ASSERT_NE(floor, nullptr);
  // Read after the floor was ordered and just before the link ends, so it is the amount he has to
  // find again.
  float metal = server().Get_Inventory_Value(loop.world->Hero("anna"), iron_R);
  a.link.Disconnect();
  loop.Steps(50);
  EXPECT_EQ(loop.world->Hero("anna"), nullptr);
  EXPECT_NE(Building(server(), floor->index), nullptr) << "the base stays standing";

  // A new client with a fresh store that holds only the token, so base and metal can come only
  // from the server. The old one is still stepped, but with its link down nothing it sends reaches
  // the room.
  Online_Loop::Client& again = loop.Connect("anna", "token-a");
  loop.Steps(20);
  ASSERT_NE(again.game->my_VARS, nullptr);
  EXPECT_FLOAT_EQ(again.game->Get_Inventory_Value(again.game->my_VARS, iron_R), metal);
  EXPECT_NE(Building(*again.game, floor->index), nullptr);
  Expect_Mirror_Matches(*again.game, "anna");
}

}  // namespace
