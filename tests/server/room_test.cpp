// The room: who may join under which nickname, what each connection is sent,
// floods, leaving and the stop notice.
#include "server/room.h"

#include <gtest/gtest.h>

#include "app/adapters.h"
#include "fixture.h"

namespace {

// Server_Room is driven by hand here, over a transport that only records, so a test sees what each
// peer was sent and which ones were closed. The test plays the network: Join stands for a
// connection, On_Message for an arriving message, On_Leave for the end of a link, and Steps lets
// time pass. Close only notes the peer, so the room hears of a leave when the test calls On_Leave
// and not before. That gap lets a test bring a player back on a new peer number while his old link
// still hangs.
struct Recording_Transport : Room_Transport {
  std::map<uint32_t, std::vector<Message>> sent;
  std::vector<uint32_t> closed;
  void Send(uint32_t peer, const Message& m) override { sent[peer].push_back(m); }
  void Close(uint32_t peer) override { closed.push_back(peer); }
  bool Got(uint32_t peer, const std::string& type) const {
    auto it = sent.find(peer);
    if (it == sent.end()) return false;
    for (const Message& m : it->second)
      if (m.type == type) return true;
    return false;
  }
  bool Closed(uint32_t peer) const {
    return std::find(closed.begin(), closed.end(), peer) != closed.end();
  }
};

struct Room_Fixture : ::testing::Test {
  Seeded_Random random{7};
  Capture_Console console;
  std::unique_ptr<Server_World> world;
  Recording_Transport transport;
  // Declared after the world and the transport it is built on, so it is destroyed before them.
  std::unique_ptr<Server_Room> room;

  Room_Fixture() {
    Game_Services s;
    s.random = &random;
    s.console = &console;
    world = std::make_unique<Server_World>(Server_World_Options{}, s);
    Room_Options o;
    // Three places let the full room be tested with few joins; the test of missed chat fills all
    // three with anna, boris and carl.
    o.max_players = 3;
    room = std::make_unique<Server_Room>(*world, transport, o, &console);
  }
  // The defaults make a valid join, so a test names only what it is about. Joined follows an
  // accepted verdict only, as on a real link.
  Join_Verdict Join(uint32_t peer, const std::string& nick, const std::string& token = "t1",
                    const std::string& version = "0.0.2.2", const std::string& room_id = "room1",
                    const std::string& type = "BRUMVALE") {
    Join_Verdict v =
        room->Join(peer, room_id, type, {{"userId", nick}, {"version", version}}, token);
    if (v.accepted) room->Joined(peer);
    return v;
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) room->Fixed_Step();
  }
};

TEST_F(Room_Fixture, JoinsAreRefusedWithTheCodesAndTextsTheClientShows) {
  struct Case {
    const char* what;
    std::string nick, version, room_id, type;
    int code;
  };
  // Each row spoils one field of a valid join, so the code it gets can come from that field alone.
  const Case cases[] = {
      {"another room type", "anna", "0.0.2.2", "room1", "OTHER", 16},
      {"an unknown room", "anna", "0.0.2.2", "room2", "BRUMVALE", 17},
      {"no room id", "anna", "0.0.2.2", "", "BRUMVALE", 18},
      {"another version", "anna", "0.0.2.1", "room1", "BRUMVALE", service_code::version_refused},
      {"no nickname", "", "0.0.2.2", "room1", "BRUMVALE", service_code::refused},
      {"a nickname with a line break", "an\nna", "0.0.2.2", "room1", "BRUMVALE",
       service_code::refused},
  };
  // Peer 1 is used for every try: a refusal must leave nothing behind that would stand in the way
  // of the next, as the two zero counts at the end confirm.
  for (const Case& c : cases) {
    Join_Verdict v = Join(1, c.nick, "t1", c.version, c.room_id, c.type);
    EXPECT_FALSE(v.accepted) << c.what;
    EXPECT_EQ(v.error.code, c.code) << c.what;
    EXPECT_FALSE(v.error.text.empty()) << c.what;
  }
  Join_Verdict old = Join(1, "anna", "t1", "0.0.1.0");
  EXPECT_NE(old.error.text.find("0.0.2.2"), std::string::npos);
  EXPECT_NE(old.error.text.find('\n'), std::string::npos) << "both languages";
  EXPECT_EQ(room->Players_Online(), 0u);
  EXPECT_EQ(world->Game().players_DATA.size(), 0u);
}

TEST_F(Room_Fixture, AJoinedPlayerIsToldCAndHisLoadingAnswersWithTheStartData) {
  ASSERT_TRUE(Join(1, "anna").accepted);
  // Nothing but "c" goes out at first; the start data waits until the client says "L".
  ASSERT_EQ(transport.sent[1].size(), 1u);
  EXPECT_EQ(transport.sent[1][0], Message("c"));
  room->On_Message(1, Message("L"));
  EXPECT_TRUE(transport.Got(1, "i"));
  EXPECT_TRUE(transport.Got(1, "u"));
  EXPECT_TRUE(transport.Got(1, "Items_Data"));
}

TEST_F(Room_Fixture, ANicknameOnlineOrBoundToAnotherDeviceGetsNbAndIsClosed) {
  ASSERT_TRUE(Join(1, "anna", "phone").accepted);
  // A taken nickname is not refused in the verdict: the join is accepted, then answered with "nb"
  // and closed. Even the right token does not help while anna is online.
  ASSERT_TRUE(Join(2, "anna", "phone").accepted);
  EXPECT_EQ(transport.sent[2], std::vector<Message>{Message("nb")});
  EXPECT_TRUE(transport.Closed(2));
  room->On_Leave(2);
  EXPECT_NE(world->Hero("anna"), nullptr) << "the busy connection's leave is not anna's";

  room->On_Leave(1);
  // The nickname stays bound to the first token after its owner has left, so another token gets
  // "nb" and does not bring the hero back into play.
  ASSERT_TRUE(Join(3, "anna", "laptop").accepted);
  EXPECT_EQ(transport.sent[3], std::vector<Message>{Message("nb")});
  EXPECT_EQ(world->Hero("anna"), nullptr);

  // The failed try did not change the binding, and the first token still gets in.
  ASSERT_TRUE(Join(4, "anna", "phone").accepted);
  EXPECT_EQ(transport.sent[4], std::vector<Message>{Message("c")});
  // What is kept for a nickname must not contain the token in plain form.
  for (const auto& [nick, hash] : room->Bindings())
    EXPECT_EQ(hash.find("phone"), std::string::npos);
}

TEST_F(Room_Fixture, APlayerWhoSaidCloseMayComeBackAtOnceAndKeepsHisHero) {
  ASSERT_TRUE(Join(1, "anna", "phone").accepted);
  room->On_Message(1, Message("L"));
  // Kept to compare the pointer later: it must be the very same hero, not a new one with the same
  // name.
  VARS* hero = world->Hero("anna");
  ASSERT_NE(hero, nullptr);
  room->On_Message(1, Message("close"));
  EXPECT_TRUE(transport.Closed(1));
  // Her old link has not ended yet when she is back.
  ASSERT_TRUE(Join(2, "anna", "phone").accepted);
  EXPECT_EQ(transport.sent[2], std::vector<Message>{Message("c")});
  // This late leave comes from a peer that no longer holds the hero, so it must not take him out
  // of play under peer 2.
  room->On_Leave(1);
  EXPECT_EQ(world->Hero("anna"), hero) << "the old link's end is not her leave";
  // Another device still may not take her name, closing link or not.
  room->On_Message(2, Message("close"));
  ASSERT_TRUE(Join(3, "anna", "laptop").accepted);
  EXPECT_EQ(transport.sent[3], std::vector<Message>{Message("nb")});
}

TEST_F(Room_Fixture, AFullRoomRefusesTheNextPlayer) {
  for (uint32_t p = 1; p <= 3; ++p) ASSERT_TRUE(Join(p, "p" + std::to_string(p)).accepted);
  Join_Verdict v = Join(9, "late");
  EXPECT_FALSE(v.accepted);
  // Unlike a taken nickname, a full room is refused in the verdict itself.
  EXPECT_EQ(v.error.code, service_code::room_full);
}

TEST_F(Room_Fixture, ChatReachesEveryLoadedPlayerUnderTheSendersNick) {
  Join(1, "anna");
  Join(2, "boris");
  room->On_Message(1, Message("L"));
  room->On_Message(2, Message("L"));
  room->On_Message(1, Message("h", std::string("hi all")));
  // The client sends only the text; the room puts the nickname in front. The sender gets his own
  // line back as well.
  Message expected("h", std::string("anna"), std::string("hi all"));
  EXPECT_NE(std::find(transport.sent[2].begin(), transport.sent[2].end(), expected),
            transport.sent[2].end());
  EXPECT_NE(std::find(transport.sent[1].begin(), transport.sent[1].end(), expected),
            transport.sent[1].end());
}

TEST_F(Room_Fixture, APlayerBackFromADroppedLinkHearsWhatWasSaidWhileHeWasAway) {
  Join(1, "anna");
  Join(2, "boris");
  room->On_Message(1, Message("L"));
  room->On_Message(2, Message("L"));
  room->On_Message(1, Message("h", std::string("before")));
  Steps(60);
  room->On_Message(2, Message("p", 1));  // boris is heard from, then his link dies
  Steps(60);
  // Said while boris's link still counts as open, yet he must hear it later: his absence runs from
  // the last message he sent, not from On_Leave. "before" is older than that message and is left
  // out.
  room->On_Message(1, Message("h", std::string("while away")));
  room->On_Leave(2);
  Steps(60);
  room->On_Message(1, Message("h", std::string("after he left")));

  ASSERT_TRUE(Join(3, "boris").accepted);
  auto said = [&](uint32_t peer) {
    std::vector<std::string> lines;
    // In a chat line argument 0 is the nickname and argument 1 the text.
    for (const Message& m : transport.sent[peer])
      if (m.type == "h") lines.push_back(*m.Get_String(1));
    return lines;
  };
  EXPECT_TRUE(said(3).empty()) << "nothing before his world is loaded";
  room->On_Message(3, Message("L"));
  EXPECT_EQ(said(3), (std::vector<std::string>{"while away", "after he left"}));

  // Told once: a second load repeats nothing, and a newcomer hears nothing.
  room->On_Message(3, Message("L"));
  EXPECT_EQ(said(3).size(), 2u);
  ASSERT_TRUE(Join(4, "carl").accepted);
  room->On_Message(4, Message("L"));
  EXPECT_TRUE(said(4).empty()) << "a newcomer was never away";
}

TEST_F(Room_Fixture, AFloodIsDroppedAndAConnectionThatKeepsFloodingIsClosed) {
  Join(1, "anna");
  Join(2, "boris");
  room->On_Message(1, Message("L"));
  room->On_Message(2, Message("L"));
  VARS* boris = world->Hero("boris");
  // At most 40 rounds of 200 messages, 8000 in all, against one message a round from boris. The
  // loop ends once the flooding peer is closed.
  for (int tick = 0; tick < 40 && !transport.Closed(1); ++tick) {
    for (int i = 0; i < 200; ++i) room->On_Message(1, Message("m", 45.0f));
    room->On_Message(2, Message("m", 90.0f));
    Steps(5);
  }
  EXPECT_TRUE(transport.Closed(1));
  EXPECT_FALSE(transport.Closed(2));
  // Messages are dropped as well as the link being closed.
  EXPECT_GT(room->Counters().dropped, 0u);
  EXPECT_TRUE(boris->moving) << "the other player's requests still act";
}

TEST_F(Room_Fixture, ALeavingPlayersHeroGoesOutOfPlayAndTheStopNoticeReachesEveryone) {
  Join(1, "anna");
  Join(2, "boris");
  room->On_Leave(1);
  // Leaving moves the hero from the ones in play to the away ones; he is not lost.
  EXPECT_EQ(world->Hero("anna"), nullptr);
  EXPECT_NE(world->Away_Hero("anna"), nullptr);
  room->Announce_Stop(20);
  // The notice must be the last message boris gets, with the 20 passed on as an int32_t, and his
  // link is closed too.
  EXPECT_EQ(transport.sent[2].back(), Message("f", int32_t{20}));
  EXPECT_TRUE(transport.Closed(2));
}

}  // namespace
