#include "server/enet_transport.h"

#include <algorithm>

net::Enet_Room_Host::Callbacks Enet_Room_Transport::Callbacks(Server_Room& room, Console* console) {
  console_ = console;
  net::Enet_Room_Host::Callbacks c;
  c.on_auth = [this](net::Peer_Id peer, const net::Auth_Request& r) {
    if (std::find(game_ids_.begin(), game_ids_.end(), r.game_id) == game_ids_.end())
      return net::Verdict::Refuse(service_code::refused,
                                  "Неизвестная игра\nThis server does not serve that game");
    std::string token;
    for (const auto& [k, v] : r.args)
      if (k == "token") token = v;
    tokens_[peer] = token;
    return net::Verdict::Accept();
  };
  c.on_join = [this, &room](net::Peer_Id peer, const net::Join_Request& r) {
    Join_Verdict v = room.Join(peer, r.room_id, r.room_type, r.join_data, tokens_[peer]);
    tokens_.erase(peer);
    return v.accepted ? net::Verdict::Accept() : net::Verdict::Refuse(v.error.code, v.error.text);
  };
  c.on_joined = [&room](net::Peer_Id peer) { room.Joined(peer); };
  c.on_message = [&room](net::Peer_Id peer, const Message& m) { room.On_Message(peer, m); };
  // The room keeps each connection's budget by message; a packet's size is
  // already bounded by the host. A packet over the budget is not even
  // decoded, and a dropped one counts as a message would.
  c.budget = [&room](net::Peer_Id peer, size_t) { return room.Admit_Packet(peer); };
  c.on_dropped = [this, &room](net::Peer_Id peer, const std::string& why) {
    room.On_Dropped(peer);
    // A hostile client must not fill the log: the first few drops of a link
    // are shown, then one line saying the rest are not.
    int& shown = drops_logged_[peer];
    if (!console_ || shown > max_drops_logged) return;
    ++shown;
    console_->Log(shown <= max_drops_logged
                      ? "dropped a packet of link " + std::to_string(peer) + ": " + why
                      : "dropping more packets of link " + std::to_string(peer) +
                            " without saying");
  };
  c.on_leave = [this, &room](net::Peer_Id peer, bool joined, uint32_t) {
    tokens_.erase(peer);
    drops_logged_.erase(peer);
    if (joined) room.On_Leave(peer);
  };
  return c;
}

void Enet_Room_Transport::Send(uint32_t peer, const Message& m) {
  std::string why;
  if (!host_.Send(peer, m, &why)) Refused(peer, m, why);
}

void Enet_Room_Transport::Send_Unreliable(uint32_t peer, const Message& m) {
  std::string why;
  if (!host_.Send_Unreliable(peer, m, &why)) Refused(peer, m, why);
}

void Enet_Room_Transport::Refused(uint32_t peer, const Message& m, const std::string& why) {
  ++sends_refused_;
  if (console_ && sends_refused_ <= 20)
    console_->Log("not sent '" + m.type + "' to link " + std::to_string(peer) + ": " + why);
}

void Enet_Room_Transport::Close(uint32_t peer) { host_.Close(peer); }
