// The deployment settings of the online link: the service's two game
// identifiers and the server's address. They live in the preferences store
// beside the other settings and can be given on the command line
// (--setting server=HOST:PORT). Every value has a default, so an
// unconfigured build connects to a server on this machine.
#pragma once

namespace service_setting_keys {
inline constexpr const char* server = "server";
inline constexpr const char* game_id_release = "service_game_id_release";
inline constexpr const char* game_id_test = "service_game_id_test";
// A random token made once per install and sent when authenticating: the
// server binds a nickname to the first install that used it.
inline constexpr const char* install_token = "install_token";
}  // namespace service_setting_keys

inline constexpr const char* default_server_address = "127.0.0.1:27520";
inline constexpr const char* default_game_id_release = "brumvale";
inline constexpr const char* default_game_id_test = "brumvale-test";
