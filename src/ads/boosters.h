// Boosters paid with rewarded adverts: the booster window, the advert
// button of the game screen with its loading spinner, and the amounts a
// reward grants. The provider calls GAME's entry points (Ads_Loaded, ...);
// offline the game grants the reward itself, online the server does.
#pragma once

#include <cstdint>
#include <string>

#include "core/game.h"

namespace booster_assets {
inline constexpr const char* booster_window = "GUI/Booster/Booster_Window";
inline constexpr const char* loading_anim = "GUI/Loading_anim";
inline constexpr const char* get_booster_button = "Get_Booster_Button";  // scene object
}  // namespace booster_assets

inline constexpr float metal_booster_amount = 3000;
// The damage booster lasts 30 minutes, as the booster window says; the 1 s
// step counts its timer down once a second.
inline constexpr int32_t damage_booster_seconds = 30 * 60;
inline constexpr float damage_booster_multiplier = 2;
// The token shared with the server in "a", "A" and "w"; a deployment
// setting ("ad_token") may replace it.
inline constexpr int64_t default_ad_token = 417730551923LL;

struct Booster_Window {
  View root = 0;
  View damage_X2 = 0, get_Metal = 0;
  std::string damage_txt, given_on_txt, of_metal_txt, for_minutes_txt;
};

struct Get_Booster_Button {
  View root = 0;
  View glow = 0, provisions_icon = 0, get_booster_button_image = 0;
};

struct GAME::Booster_Screens {
  Booster_Window window;
  Get_Booster_Button button;
};

GAME::Booster_Screens& Booster_State(GAME& game);
int64_t Ad_Token(const GAME& game);
// Once a frame: lets a local advert provider run its countdown.
void Ads_Frame(GAME& game);
// The skip button of the local advert.
void Skip_Local_Advert(GAME& game);
