// Boosters paid with rewarded adverts: the booster window, the advert
// button of the game screen with its loading spinner, and the amounts a
// reward grants (ads/rewards.h). The provider calls GAME's entry points (Ads_Loaded, ...);
// offline the game grants the reward itself, online the server does.
#pragma once

#include <cstdint>
#include <string>

#include "ads/rewards.h"
#include "core/game.h"

namespace booster_assets {
inline constexpr const char* booster_window = "GUI/Booster/Booster_Window";
inline constexpr const char* loading_anim = "GUI/Loading_anim";
inline constexpr const char* get_booster_button = "Get_Booster_Button";  // scene object
}  // namespace booster_assets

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
// Once a frame: lets a local advert provider run its countdown.
void Ads_Frame(GAME& game);
// The skip button of the local advert.
void Skip_Local_Advert(GAME& game);
