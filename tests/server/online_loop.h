// A server room and real client games joined in one process: what the room
// sends reaches each client's message callback and what a client sends
// reaches the room, both checked against the protocol table on the way, so
// a message one side writes and the other cannot read fails the test.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/adapters.h"
#include "fixture.h"
#include "net/protocol.h"
#include "server/room.h"

// Calls take the place of the network here. A game's Send passes through its Link, where Validate
// checks it, into room->On_Message; the room answers through Send of this class, which finds the
// peer in links and hands the message to that Link's callback. Both ways are plain nested calls,
// so an answer can arrive before the call that caused it has returned. Game time moves on when
// Steps, or a single client's Step, is called.
class Online_Loop : public Room_Transport {
 public:
  struct Client;

  // The room service of one client: its join goes to the room.
  class Link : public Multiplayer_Service, public Multiplayer_Connection {
   public:
    Online_Loop* loop = nullptr;
    // Stays 0 until a join is tried; numbers given out start at 1.
    uint32_t peer = 0;
    bool connected = false;
    // Filled even while the link is down, so it can hold messages the room was not given.
    std::vector<Message> sent;

    void Authenticate_And_Join(const std::string&, const std::string&,
                               const String_Pairs& auth_args, const std::string& room_id,
                               const std::string& room_type, const String_Pairs& join_data,
                               std::function<void(Multiplayer_Connection*)> joined,
                               std::function<void(const Service_Error&)>,
                               std::function<void(const Service_Error&)> join_failed) override {
      std::string token;
      for (const auto& [k, v] : auth_args)
        if (k == "token") token = v;
      // Registered before the room is asked, so that anything it sends this peer finds the link. A
      // refused join keeps its entry, and another try takes a new number.
      peer = loop->next_peer++;
      loop->links[peer] = this;
      Join_Verdict v = loop->room->Join(peer, room_id, room_type, join_data, token);
      if (!v.accepted) {
        join_failed(v.error);
        return;
      }
      // The order matters: Deliver passes a message on only when connected is set and a callback
      // is there, so the game gets its connection before Joined lets the room speak.
      connected = true;
      joined(this);
      loop->room->Joined(peer);
    }
    bool Connected() const override { return connected; }
    void Send(const Message& m) override {
      sent.push_back(m);
      if (!connected) return;
      std::string why;
      EXPECT_TRUE(net::Validate(m, net::Direction::To_Server, &why))
          << "client sent '" << m.type << "': " << why;
      loop->room->On_Message(peer, m);
    }
    void Disconnect() override {
      if (!connected) return;
      // Cleared before On_Leave, so what the room sends this peer while it leaves is dropped.
      connected = false;
      loop->room->On_Leave(peer);
    }
    void Deliver(const Message& m) {
      std::string why;
      EXPECT_TRUE(net::Validate(m, net::Direction::To_Client, &why))
          << "server sent '" << m.type << "': " << why;
      if (connected && on_message) on_message(m);
    }
  };

  struct Client {
    Recording_View view;
    Fake_Engine engine;
    Memory_Store prefs;
    Seeded_Random random{99};
    Capture_Console console;
    Link link;
    // Declared last and so destroyed first, while the services it points to still exist.
    std::unique_ptr<GAME> game;

    void Apply_Scene_Requests() {
      while (!engine.scene_requests.empty()) {
        std::string scene = engine.scene_requests.front();
        // Copied and removed before the game is told, since entering a scene may ask for another.
        engine.scene_requests.erase(engine.scene_requests.begin());
        engine.scene = scene;
        game->On_Scene_Entered(scene);
      }
    }
    void Step() {
      game->Fixed_Step(0.02f);
      Apply_Scene_Requests();
    }
  };

  Seeded_Random server_random{2024};
  Capture_Console server_console;
  std::unique_ptr<Server_World> world;
  std::unique_ptr<Server_Room> room;
  // Held by pointer, so the references Connect returns and the links stay valid as the list grows.
  std::vector<std::unique_ptr<Client>> clients;
  std::map<uint32_t, Link*> links;
  uint32_t next_peer = 1;

  explicit Online_Loop(Room_Options options = {}) {
    Game_Services s;
    s.random = &server_random;
    s.console = &server_console;
    world = std::make_unique<Server_World>(Server_World_Options{}, s);
    room = std::make_unique<Server_Room>(*world, *this, options, &server_console);
  }

  // A client at the menu that presses "Play online" under `nick`.
  Client& Connect(const std::string& nick, const std::string& token = "") {
    auto c = std::make_unique<Client>();
    c->link.loop = this;
    Game_Services s;
    s.view = &c->view;
    s.engine = &c->engine;
    s.prefs = &c->prefs;
    s.random = &c->random;
    s.console = &c->console;
    s.multiplayer = &c->link;
    // Stored before the game is built; an empty token leaves the key unset.
    if (!token.empty()) c->prefs.Set_String("install_token", token);
    c->game = std::make_unique<GAME>(s);
    Attach_Screen_Hooks(*c->game);
    c->game->On_Scene_Entered("Game");
    c->game->my_userid = nick;
    c->game->Connect_To_Server();
    clients.push_back(std::move(c));
    return *clients.back();
  }

  // Server and clients step together.
  void Steps(int n) {
    for (int i = 0; i < n; ++i) {
      room->Fixed_Step();
      for (auto& c : clients) c->Step();
    }
  }

  void Send(uint32_t peer, const Message& m) override {
    auto it = links.find(peer);
    if (it != links.end()) it->second->Deliver(m);
  }
  void Close(uint32_t peer) override {
    auto it = links.find(peer);
    if (it == links.end() || !it->second->connected) return;
    // Cleared first, so a repeated Close does not report a second leave.
    it->second->connected = false;
    room->On_Leave(peer);
  }
};
