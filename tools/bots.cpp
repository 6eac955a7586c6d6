// The bots' play and the crowd that runs them.
#include "tools/bots.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "core/constants.h"
#include "net/room_packets.h"

namespace {

// Drives simulated players from a single polling loop and tallies their traffic. Run_Crowd polls
// each bot with the same clock; Poll runs the network service first, whose callbacks move the bot
// between Joining, Playing and Away, and then sends whatever is due. Deadlines such as next_act_
// and back_at_ are seconds on that clock, so nothing happens unless Poll keeps being called. Byte
// counts come from encoding each message again, and one that can't be encoded counts as 0 bytes.
// At the end the bots' counters are summed and Crowd_Report turns them into text.
size_t Wire_Bytes(const Message& m) {
  std::vector<uint8_t> bytes;
  std::string why;
  return net::Message_Packet(m, &bytes, &why) ? bytes.size() : 0;
}

const char* const chat_lines[] = {
    "hi all", "anyone near the centre?", "need metal", "walls up", "aliens coming", "gg", "привет",
    "brb"};

}  // namespace

// Totals simply add up, while refusal texts stop at 8 for the sum, so the first bots added fill
// the list.
void Bot_Counters::Add(const Bot_Counters& o) {
  joins += o.joins;
  refusals += o.refusals;
  losses += o.losses;
  leaves += o.leaves;
  messages_in += o.messages_in;
  messages_out += o.messages_out;
  bytes_in += o.bytes_in;
  bytes_out += o.bytes_out;
  for (const auto& [t, n] : o.in_by_type) in_by_type[t] += n;
  for (const auto& [t, n] : o.bytes_in_by_type) bytes_in_by_type[t] += n;
  for (const std::string& s : o.refusal_texts)
    if (refusal_texts.size() < 8) refusal_texts.push_back(s);
}

// Nick, token and random stream depend only on the options and the number, so the same seed
// repeats the same draws. With seed 1, bot 2 starts its generator from 1000003 + 2 = 1000005,
// apart from its neighbours.
Bot::Bot(const Bot_Options& options, int number)
    : options_(options),
      nick_(options.nick_prefix + std::to_string(number)),
      random_(options.seed * 1000003u + static_cast<uint64_t>(number)) {
  token_ = "bot-token-" + std::to_string(options.seed) + "-" + nick_;
  net::Enet_Multiplayer_Service::Options so;
  so.connect_timeout_ms = 5000;
  service_ = std::make_unique<net::Enet_Multiplayer_Service>(options.address, so);
  service_->log = [](std::string_view) {};
}

Bot::~Bot() { Leave(); }

void Bot::Join() {
  state_ = State::Joining;
  started_ = false;
  // Serves as both failure callbacks of the join call. It keeps only the first line of the error
  // text, and Poll tries again 3 seconds later.
  auto refused = [this](const Service_Error& e) {
    ++counters_.refusals;
    if (counters_.refusal_texts.size() < 4)
      counters_.refusal_texts.push_back(nick_ + ": " + std::to_string(e.code) + " " +
                                        e.text.substr(0, e.text.find('\n')));
    state_ = State::Away;
    back_at_ = now_ + 3;
  };
  service_->Authenticate_And_Join(
      options_.game_id, "public", {{"userId", nick_}, {"token", token_}}, "room1", "BRUMVALE",
      {{"userId", nick_}, {"version", options_.version}},
      [this](Multiplayer_Connection* c) {
        connection_ = c;
        state_ = State::Playing;
        // The callbacks hold this, so the bot must stay at one address while its service lives;
        // copying is deleted for the class.
        c->on_message = [this](const Message& m) { On_Message(m); };
        c->on_disconnect = [this](const Service_Error&) {
          ++counters_.losses;
          started_ = false;
          state_ = State::Away;
          back_at_ = now_ + 2;
        };
      },
      refused, refused);
}

// Without a live connection this only clears started_, so the destructor can call it on a bot that
// never joined. The goodbye is counted by hand because it bypasses Send.
void Bot::Leave() {
  if (connection_ && connection_->Connected()) {
    connection_->Send(Message("close"));
    counters_.bytes_out += Wire_Bytes(Message("close"));
    ++counters_.messages_out;
    connection_->Disconnect();
    // A few polls so the goodbye goes out.
    for (int i = 0; i < 5; ++i) service_->Poll();
  }
  started_ = false;
}

void Bot::Send(const Message& m) {
  // Without a connection the message is dropped and not counted.
  if (!connection_ || !connection_->Connected()) return;
  connection_->Send(m);
  ++counters_.messages_out;
  counters_.bytes_out += Wire_Bytes(m);
}

void Bot::On_Message(const Message& m) {
  ++counters_.messages_in;
  size_t bytes = Wire_Bytes(m);
  counters_.bytes_in += bytes;
  ++counters_.in_by_type[m.type];
  counters_.bytes_in_by_type[m.type] += bytes;
  if (watch) watch(m);
  // A "c" makes Joined() true, which is what lets Poll start acting. It arrives once per
  // successful entry, so a bot that comes back adds another join.
  if (m.type == "c") {
    ++counters_.joins;
    started_ = true;
    Send(Message("L"));
    next_act_ = now_ + 0.5;
  } else if (m.type == "nb") {
    // Counted with the join refusals, but the bot stays connected and goes on playing.
    ++counters_.refusals;
    if (counters_.refusal_texts.size() < 4) counters_.refusal_texts.push_back(nick_ + ": nb");
  } else if (m.type == "h") {
    auto who = m.Get_String(0), text = m.Get_String(1);
    if (who && text && heard_.size() < 1000) heard_.push_back(*who + ": " + *text);
  }
}

void Bot::Act() {
  std::uniform_real_distribution<double> unit(0, 1);
  // The n > 0 test makes 0 mean never and also keeps the modulo from dividing by zero.
  auto one_in = [&](int n) { return n > 0 && random_() % static_cast<uint64_t>(n) == 0; };
  if (one_in(options_.leave_one_in)) {
    ++counters_.leaves;
    Leave();
    // Set after Leave(), whose polls may run callbacks that write the same fields. The bot returns
    // 1.5 to 3.5 seconds later.
    state_ = State::Away;
    back_at_ = now_ + 1.5 + 2 * unit(random_);
    return;
  }
  if (one_in(options_.chat_one_in)) {
    Send(Message("h", std::string(chat_lines[random_() % std::size(chat_lines)])));
    return;
  }
  // Most of the time a person walks somewhere and does something there.
  switch (random_() % 10) {
    case 0:
    case 1:
    case 2: {
      float angle = static_cast<float>(unit(random_) * 360.0);
      Send(Message("m", angle));
      walking_ = true;
      break;
    }
    case 3:
      // A bot that isn't walking sends nothing here, yet its turn is used up.
      if (walking_) Send(Message("s"));
      walking_ = false;
      break;
    case 4:
      Send(Message("G"));
      break;
    case 5:
    case 6: {
      // The place and the team are the server's; the client sends its own.
      int type = random_() % 2 ? floor_1 : wall_1;
      // At most one constructor request per Bot object, since the flag is never reset, even after
      // a rejoin. Until then each build has a one in four chance of being it.
      if (!built_constructor_ && random_() % 4 == 0) {
        type = constructor_1;
        built_constructor_ = true;
      }
      Send(Message("b", nick_, 0.0f, 0.0f, int32_t{0}, int32_t{type}, int32_t{humans_Team}));
      break;
    }
    case 7:
      Send(Message("br", 0.0f, 0.0f));
      break;
    case 8:
      Send(Message("f", int32_t{pistol_I}));
      break;
    default:
      Send(Message("p", int32_t(random_() % 1000)));
      break;
  }
}

void Bot::Poll(double now) {
  // Must come before the service is polled, because the callbacks compute their deadlines from
  // now_.
  now_ = now;
  service_->Poll();
  switch (state_) {
    case State::Idle:
      Join();
      break;
    case State::Away:
      if (now_ >= back_at_) Join();
      break;
    case State::Joining:
      break;
    case State::Playing:
      // Playing begins when the connection is made, which is before "c" arrives, so the bot holds
      // still until then.
      if (!Joined()) break;
      if (now_ >= next_beat_) {
        Send(Message(""));
        next_beat_ = now_ + 1;
      }
      if (now_ >= next_act_) {
        Act();
        std::uniform_real_distribution<double> wait(options_.act_min, options_.act_max);
        // Counted from now rather than from the old deadline, so a late poll causes no burst of
        // catch-up actions.
        next_act_ = now_ + wait(random_);
      }
      break;
  }
}

Bot_Counters Run_Crowd(const Bot_Options& options, int count, double seconds) {
  using Clock = std::chrono::steady_clock;
  net::Enet_Startup();
  // Held by pointer so that growth of the vector doesn't move bots their callbacks point to.
  std::vector<std::unique_ptr<Bot>> bots;
  auto start = Clock::now();
  auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
  while (elapsed() < seconds) {
    double now = elapsed();
    // Ten new bots a tenth of a second, as a crowd arriving.
    while (static_cast<int>(bots.size()) < count && bots.size() < now * 100 + 10)
      bots.push_back(std::make_unique<Bot>(options, static_cast<int>(bots.size()) + 1));
    for (auto& b : bots) b->Poll(now);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  Bot_Counters sum;
  for (auto& b : bots) {
    // Leaving before the counters are read gets the goodbye into the sum.
    b->Leave();
    sum.Add(b->Counters());
  }
  return sum;
}

std::string Crowd_Report(const Bot_Counters& c, int count, double seconds) {
  char line[256];
  std::string out;
  std::snprintf(line, sizeof line,
                "bots %d, seconds %.0f: joins %llu, refusals %llu, links lost %llu, leaves %llu\n",
                count, seconds, (unsigned long long)c.joins, (unsigned long long)c.refusals,
                (unsigned long long)c.losses, (unsigned long long)c.leaves);
  out += line;
  // Bot-seconds, the divisor for the rates: 10 bots over 30 s give 300, so 60000 bytes show as 200
  // B/s a bot. The fallback of 1 avoids dividing by zero.
  double per = seconds > 0 && count > 0 ? seconds * count : 1;
  std::snprintf(
      line, sizeof line,
      "messages in %llu (%llu bytes, %.0f B/s a bot), out %llu (%llu bytes, %.0f B/s a bot)\n",
      (unsigned long long)c.messages_in, (unsigned long long)c.bytes_in, double(c.bytes_in) / per,
      (unsigned long long)c.messages_out, (unsigned long long)c.bytes_out,
      double(c.bytes_out) / per);
  out += line;
  out += "received by type:";
  for (const auto& [t, n] : c.in_by_type) out += " \"" + t + "\" " + std::to_string(n);
  out += "\n";
  // Where the bytes down go, the biggest first, per bot and second.
  std::vector<std::pair<uint64_t, std::string>> by_bytes;
  for (const auto& [t, n] : c.bytes_in_by_type) by_bytes.emplace_back(n, t);
  // Pairs compare by byte count first, and sorting through reverse iterators puts the largest in
  // front.
  std::sort(by_bytes.rbegin(), by_bytes.rend());
  out += "bytes received by type (B/s a bot):";
  for (const auto& [n, t] : by_bytes) {
    std::snprintf(line, sizeof line, " \"%s\" %.0f", t.c_str(), double(n) / per);
    out += line;
  }
  out += "\n";
  for (const std::string& r : c.refusal_texts) out += "refused " + r + "\n";
  return out;
}
