// A crowd of bots, each one a connection to a server that plays the way a
// person does: walks about, gathers, lays floors and raises walls, puts up a
// constructor and crafts at it, chats now and then, and leaves and comes
// back. A bot keeps no world; it counts what it sends and what it is sent.
// The load tool runs a crowd for a while; tests use one as a player whose
// game must go on while someone else misbehaves.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "net/enet_service.h"

struct Bot_Counters {
  uint64_t joins = 0, refusals = 0, losses = 0, leaves = 0;
  uint64_t messages_in = 0, messages_out = 0, bytes_in = 0, bytes_out = 0;
  std::map<std::string, uint64_t> in_by_type;        // received messages by type
  std::map<std::string, uint64_t> bytes_in_by_type;  // and their bytes
  std::vector<std::string> refusal_texts;            // the first few, for the report
  void Add(const Bot_Counters& o);
};

struct Bot_Options {
  std::string address;  // "HOST:PORT"
  std::string nick_prefix = "bot";
  uint64_t seed = 1;
  std::string game_id = "brumvale-test";
  std::string version = "0.0.2.2";
  // Seconds between a bot's actions, drawn from this range.
  double act_min = 0.4, act_max = 1.6;
  // A bot leaves on average once in this many actions (0: never), and is
  // back after a couple of seconds.
  int leave_one_in = 150;
  // A chat line on average once in this many actions (0: never).
  int chat_one_in = 40;
};

class Bot {
 public:
  Bot(const Bot_Options& options, int number);
  ~Bot();
  Bot(const Bot&) = delete;
  Bot& operator=(const Bot&) = delete;

  // Lets the link work and the bot act; `now` is seconds since the crowd
  // started.
  void Poll(double now);
  // Leaves the room (what was sent still goes out).
  void Leave();

  const std::string& Nick() const { return nick_; }
  bool Joined() const { return connection_ && connection_->Connected() && started_; }
  const Bot_Counters& Counters() const { return counters_; }
  // The chat lines this bot heard, as "nick: text".
  const std::vector<std::string>& Heard() const { return heard_; }
  // Sends one message as this bot (a test's own request).
  void Send(const Message& m);
  // Called with every message the bot receives (a test's own look).
  std::function<void(const Message&)> watch;

 private:
  enum class State { Idle, Joining, Playing, Away };
  void Join();
  void Act();
  void On_Message(const Message& m);

  Bot_Options options_;
  std::string nick_, token_;
  std::mt19937_64 random_;
  std::unique_ptr<net::Enet_Multiplayer_Service> service_;
  Multiplayer_Connection* connection_ = nullptr;
  State state_ = State::Idle;
  bool started_ = false;  // "c" came, "L" was sent
  double now_ = 0, next_act_ = 0, back_at_ = 0, next_beat_ = 0;
  bool walking_ = false, built_constructor_ = false;
  Bot_Counters counters_;
  std::vector<std::string> heard_;
};

// Runs `count` bots for `seconds`, joining them a few at a time, and returns
// what they saw, summed.
Bot_Counters Run_Crowd(const Bot_Options& options, int count, double seconds);

// The crowd's counters as the lines the load tool prints.
std::string Crowd_Report(const Bot_Counters& c, int count, double seconds);
