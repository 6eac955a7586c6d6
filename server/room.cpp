// One world room: joins, sessions, the routing of requests to the world and
// of the world's changes to each client, snapshots and the stop notice.
#include "server/room.h"

#include <openssl/sha.h>

#include <algorithm>
#include <cstdio>

#include "net/codec.h"

namespace {

// The first pair with the key wins; a missing key and an empty value both come back as an empty
// string.
std::string Value_Of(const String_Pairs& pairs, const std::string& key) {
  for (const auto& [k, v] : pairs)
    if (k == key) return v;
  return {};
}

// A nickname is shown over heroes and in chat: printable text of a sensible
// length, no control characters.
bool Valid_Nickname(const std::string& nick) {
  // The limit counts bytes, not letters: 64 bytes hold 32 Cyrillic letters at two bytes apiece.
  if (nick.empty() || nick.size() > 64 || !net::Valid_UTF8(nick)) return false;
  for (unsigned char c : nick)
    if (c < 0x20 || c == 0x7f) return false;
  return true;
}

Join_Verdict Refuse(int code, std::string text) { return {false, {code, std::move(text)}}; }

}  // namespace

Server_Room::Server_Room(Server_World& world, Room_Transport& transport,
                         const Room_Options& options, Console* console)
    : world_(world), transport_(transport), options_(options), console_(console) {}

std::string Server_Room::Token_Hash(const std::string& token) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  // The prefix is part of what the bindings hold, so changing it would make bound nicknames stop
  // matching their own installs.
  std::string salted = "brumvale install token:" + token;
  SHA256(reinterpret_cast<const unsigned char*>(salted.data()), salted.size(), digest);
  std::string hex;
  char buf[3];
  for (unsigned char b : digest) {
    std::snprintf(buf, sizeof buf, "%02x", b);
    hex += buf;
  }
  return hex;
}

void Server_Room::Log(const std::string& line) {
  if (console_) console_->Log(line);
}

// The checks form one chain, so only the first failure is reported. A nickname conflict is not
// part of it: that join is accepted with a busy session, which Joined then answers and closes.
Join_Verdict Server_Room::Join(uint32_t peer, const std::string& room_id,
                               const std::string& room_type, const String_Pairs& join_data,
                               const std::string& token) {
  std::string nick = Value_Of(join_data, "userId");
  std::string version = Value_Of(join_data, "version");
  Join_Verdict v;
  if (room_type != options_.room_type)
    v = Refuse(service_code::unknown_room_type, "Unknown room type: " + room_type);
  else if (room_id.empty())
    v = Refuse(service_code::missing_room_id, "No room id given");
  else if (room_id != options_.room_id)
    v = Refuse(service_code::unknown_room, "Unknown room: " + room_id);
  else if (version != options_.version)
    v = Refuse(service_code::version_refused,
               "Версия игры не совпадает с версией сервера (" + options_.version +
                   "): обновите игру\nThe game's version does not match the server's (" +
                   options_.version + "): please update the game");
  else if (!Valid_Nickname(nick))
    v = Refuse(service_code::refused, "Недопустимый ник\nThis nickname cannot be used");
  else if (sessions_.size() >= options_.max_players)
    v = Refuse(service_code::room_full,
               "Сервер заполнен, зайдите позже\nThe server is full, come back later");
  // A non-empty text is what marks a refusal here, so a refusal added to the chain must carry one
  // or the join would go through.
  if (!v.error.text.empty()) {
    ++traffic_.refused;
    Log("refused " + (nick.empty() ? std::string("(no nickname)") : nick) + ": " +
        v.error.text.substr(0, v.error.text.find('\n')));
    return v;
  }

  Session s{nick, Client_Mirror(nick)};
  std::string hash = Token_Hash(token);
  auto bound = bindings_.find(nick);
  bool online = false;
  for (auto& [p, other] : sessions_) {
    if (other.nick != nick || other.busy) continue;
    // A session the server is ending already (its player said "close") no
    // longer holds the nickname, so a quick return is not told "nb" while
    // that link winds down; its end is then no longer the player's leave.
    if (other.closing && p != peer && (bound == bindings_.end() || bound->second == hash))
      other.busy = true;
    else
      online = true;
  }
  // A nickname is bound to the first install that joins with it; a busy join leaves the bindings
  // as they were.
  if (online || (bound != bindings_.end() && bound->second != hash)) {
    s.busy = true;
    Log("refused " + nick + ": nickname " +
        (online ? "online already" : "bound to another device"));
    ++traffic_.refused;
  } else if (bound == bindings_.end()) {
    bindings_[nick] = hash;
  }
  s.heard_step = steps_;
  // emplace does nothing when the key exists, so a session left under this peer is removed first.
  sessions_.erase(peer);
  sessions_.emplace(peer, std::move(s));
  v.accepted = true;
  return v;
}

void Server_Room::Joined(uint32_t peer) {
  auto it = sessions_.find(peer);
  if (it == sessions_.end()) return;
  Session& s = it->second;
  if (s.busy) {
    Send(peer, Message("nb"));
    Close(peer, s);
    return;
  }
  world_.Join(s.nick);
  Log("join " + s.nick + " (" + std::to_string(Players_Online()) + " online)");
  Send(peer, Message("c"));
}

void Server_Room::On_Message(uint32_t peer, const Message& m) {
  auto it = sessions_.find(peer);
  if (it == sessions_.end()) return;
  Session& s = it->second;
  ++traffic_.messages_in;
  // The order matters for chat replay: a message over budget still counts as hearing from the
  // player, one on a busy or closing session does not.
  if (s.busy || s.closing) return;
  s.heard_step = steps_;
  if (++s.sent_this_tick > options_.budget_per_tick) {
    ++traffic_.dropped;
    return;
  }

  if (m.type == "L") {
    // Indexed afresh because the world may have changed since the last tick.
    tick_.Index(world_.Game());
    std::vector<Message> out;
    s.mirror.Start_Data(world_.Game(), tick_, out);
    for (const Message& o : out) Send(peer, o);
    Tell_What_Was_Said(peer, s.nick);
    return;
  }
  if (m.type == "i" && m.Count() >= 1) {
    std::vector<Message> out;
    s.mirror.Clarify(tick_, m, out);
    for (const Message& o : out) Send(peer, o);
    return;
  }
  Request_Outcome r = world_.Handle(s.nick, m);
  for (const Message& o : r.to_sender) Send(peer, o);
  for (const Message& o : r.to_room) {
    Send_All(o);
    if (o.type == "h") Remember_Said(o);
  }
  // Closed only after the replies are handed over, since the transport delivers what was sent
  // before it ends the link.
  if (r.close_sender) Close(peer, s);
}

namespace {
// Two minutes of fixed steps, and at most this many lines of them.
constexpr uint64_t said_window_steps = 2 * 60 * 50;
constexpr size_t said_max_lines = 64;
}  // namespace

void Server_Room::Remember_Said(const Message& line) {
  said_.push_back({steps_, line});
  Forget_Old_Chat();
}

// Lines are stored in step order, so checking the front is enough. The window is 2 * 60 * 50 =
// 6000 steps: a line said at step 1000 is kept through step 7000 and dropped at 7001.
void Server_Room::Forget_Old_Chat() {
  while (!said_.empty() &&
         (said_.size() > said_max_lines || said_.front().step + said_window_steps < steps_))
    said_.pop_front();
  for (auto it = away_since_.begin(); it != away_since_.end();)
    it = it->second + said_window_steps < steps_ ? away_since_.erase(it) : std::next(it);
}

void Server_Room::Tell_What_Was_Said(uint32_t peer, const std::string& nick) {
  Forget_Old_Chat();
  auto away = away_since_.find(nick);
  // No entry means the player has not left within the window, so a newcomer gets no replay.
  if (away == away_since_.end()) return;
  for (const Said& said : said_)
    if (said.step >= away->second) Send(peer, said.line);
  // Erased so that a second "L" in the same session does not repeat the lines.
  away_since_.erase(away);
}

void Server_Room::On_Leave(uint32_t peer) {
  auto it = sessions_.find(peer);
  if (it == sessions_.end()) return;
  Session& s = it->second;
  // What is needed later is copied out, because erasing the session leaves `s` dangling.
  std::string nick = s.nick;
  bool busy = s.busy;
  uint64_t heard = s.heard_step;
  sessions_.erase(it);
  // A busy session either never entered the world or has given its nickname up to a newer session;
  // taking the hero out here would hit the wrong player.
  if (busy) return;
  Forget_Old_Chat();
  // The step last heard is kept, not the step of leaving: a dead link may take a while to time
  // out, and lines sent meanwhile may not have arrived.
  away_since_[nick] = heard;
  world_.Leave(nick);
  Log("leave " + nick + " (" + std::to_string(Players_Online()) + " online)");
}

bool Server_Room::Admit_Packet(uint32_t peer) const {
  auto it = sessions_.find(peer);
  if (it == sessions_.end()) return false;
  const Session& s = it->second;
  // Agrees with On_Message: with a budget of 40, the packet after the 40th message is turned away
  // here, and On_Dropped then raises the count to 41, which Tick sees as over budget.
  return !s.busy && !s.closing && s.sent_this_tick < options_.budget_per_tick;
}

void Server_Room::On_Dropped(uint32_t peer) {
  auto it = sessions_.find(peer);
  if (it == sessions_.end()) return;
  ++traffic_.dropped;
  Session& s = it->second;
  ++s.sent_this_tick;
}

void Server_Room::Send(uint32_t peer, const Message& m) {
  ++traffic_.messages_out;
  transport_.Send(peer, m);
}

void Server_Room::Send_All(const Message& m) {
  for (auto& [p, s] : sessions_)
    if (!s.busy && !s.closing && s.mirror.Loaded()) Send(p, m);
}

// Only marks the session and asks the transport to end the link; the entry stays in sessions_
// until On_Leave, so callers may be looping over the map. A second call does nothing.
void Server_Room::Close(uint32_t peer, Session& s) {
  if (s.closing) return;
  s.closing = true;
  transport_.Close(peer);
}

bool Server_Room::Fixed_Step() {
  ++steps_;
  if (!world_.Fixed_Step()) return false;
  Tick();
  return true;
}

void Server_Room::Tick() {
  GAME& g = world_.Game();
  tick_.Gather(g);
  // At ten ticks a second, 30 seconds make every 300th tick a snapshot. snapshot_seconds must not
  // be 0, which would divide by zero.
  bool snapshot = ++ticks_ % (static_cast<uint64_t>(options_.snapshot_seconds) * 10) == 0;
  std::vector<Message> out, moving;
  for (auto& [peer, s] : sessions_) {
    if (s.sent_this_tick > options_.budget_per_tick) {
      // Only an unbroken run counts: 30 ticks over budget, about three seconds, close the link,
      // while one tick within budget starts the count again.
      if (++s.flood_run >= options_.flood_ticks) {
        Log("closing " + s.nick + ": flooding");
        Close(peer, s);
      }
    } else {
      s.flood_run = 0;
    }
    // Reset before the skip below, so clients that are still loading get a new budget as well.
    s.sent_this_tick = 0;
    if (s.busy || s.closing || !s.mirror.Loaded()) continue;
    out.clear();
    moving.clear();
    for (const Message& m : tick_.to_all) out.push_back(m);
    s.mirror.Update(g, tick_, out, &moving);
    // Taken after Update, so the snapshot also lists what the client has just been told of.
    if (snapshot) s.mirror.Snapshots(tick_, out);
    for (const Message& m : out) Send(peer, m);
    for (const Message& m : moving) {
      // Counted here because this path does not go through Send.
      ++traffic_.messages_out;
      transport_.Send_Unreliable(peer, m);
    }
  }
}

void Server_Room::Announce_Stop(int32_t seconds) {
  for (auto& [peer, s] : sessions_) {
    // Links already closing are left out, so they are not sent the notice.
    if (s.closing) continue;
    Send(peer, Message("f", seconds));
    Close(peer, s);
  }
}
