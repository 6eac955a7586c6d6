// The real program's headless online client over ENet on 127.0.0.1, against
// a room host in the test: what it sends through the handshake, and a link
// the server closes said on a clear line, mended by a reconnect, and the run
// ending non-zero while it is still down.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "net/enet_room_host.h"
#include "run_headless.h"

TEST(HeadlessOnline, JoinsLoadsAndRetriesALinkTheServerCloses) {
  net::Enet_Room_Host host;
  std::vector<net::Auth_Request> auths;
  std::vector<net::Join_Request> joins;
  std::vector<std::string> types;
  net::Enet_Room_Host::Callbacks cb;
  cb.on_auth = [&](net::Peer_Id, const net::Auth_Request& r) {
    auths.push_back(r);
    return net::Verdict::Accept();
  };
  cb.on_join = [&](net::Peer_Id, const net::Join_Request& r) {
    joins.push_back(r);
    return net::Verdict::Accept();
  };
  cb.on_joined = [&](net::Peer_Id p) { host.Send(p, Message("c")); };
  cb.on_message = [&](net::Peer_Id p, const Message& m) {
    types.push_back(m.type);
    // The start data is asked for: the test has seen enough and hangs up.
    if (m.type == "L") host.Close(p);
  };
  net::Enet_Room_Host::Options o;
  o.bind_host = "127.0.0.1";
  std::string why;
  ASSERT_TRUE(host.Start(o, std::move(cb), &why)) << why;

  // The host is polled on its own thread while the program runs; nothing
  // else touches it until the thread has ended.
  std::atomic<bool> done{false};
  std::thread poller([&] {
    while (!done) host.Poll(5);
  });
  Run_Result r = Run_Headless("--connect 127.0.0.1:" + std::to_string(host.Port()) +
                              " --nick Vasya --steps 200");
  done = true;
  poller.join();

  EXPECT_EQ(r.exit_code, 3) << r.output;
  EXPECT_NE(r.output.find("the link to the server at 127.0.0.1:" + std::to_string(host.Port()) +
                          " was lost"),
            std::string::npos)
      << r.output;
  // The link the server closed is mended as a player's would be: the game
  // authenticates again, under the same nickname and install.
  ASSERT_GE(auths.size(), 2u) << r.output;
  EXPECT_EQ(auths[1].args, auths[0].args);
  EXPECT_EQ(auths[0].connection_id, "public");
  EXPECT_EQ(net::Pair_Value(auths[0].args, "userId"), "Vasya");
  ASSERT_GE(joins.size(), 1u);
  EXPECT_EQ(joins[0].room_id, "room1");
  EXPECT_EQ(joins[0].room_type, "BRUMVALE");
  EXPECT_EQ(net::Pair_Value(joins[0].join_data, "version"), "0.0.2.2");
  ASSERT_FALSE(types.empty());
  EXPECT_EQ(types.back(), "L");
}
