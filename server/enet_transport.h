// The room's transport over the ENet room host: joins go through the room's
// verdicts, the install token is taken from the authentication arguments,
// and the game identifier must be one of the deployment's.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "net/enet_room_host.h"
#include "server/room.h"

class Enet_Room_Transport : public Room_Transport {
 public:
  // Builds the host's callbacks around `room`; Start the host with them.
  Enet_Room_Transport(net::Enet_Room_Host& host, std::vector<std::string> game_ids)
      : host_(host), game_ids_(std::move(game_ids)) {}

  net::Enet_Room_Host::Callbacks Callbacks(Server_Room& room, Console* console);

  void Send(uint32_t peer, const Message& m) override;
  void Send_Unreliable(uint32_t peer, const Message& m) override;
  void Close(uint32_t peer) override;

  uint64_t Sends_Refused() const { return sends_refused_; }

 private:
  void Refused(uint32_t peer, const Message& m, const std::string& why);

  net::Enet_Room_Host& host_;
  std::vector<std::string> game_ids_;
  std::map<net::Peer_Id, std::string> tokens_;  // per link, until it joins or leaves
  uint64_t sends_refused_ = 0;
  static constexpr int max_drops_logged = 5;
  std::map<net::Peer_Id, int> drops_logged_;  // per link, drops written to the log
  Console* console_ = nullptr;
};
