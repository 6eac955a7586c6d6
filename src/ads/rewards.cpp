// The grant of a watched advert's reward and the token of the reports.
#include "ads/rewards.h"

#include <cstdlib>
#include <string>

#include "core/game.h"

// The whole preference text must read as a decimal number: "123" is taken, while "12x" or an empty
// text falls through to the default.
int64_t Ad_Token(const GAME& game) {
  if (game.services.prefs) {
    std::string s = game.services.prefs->Get_String("ad_token", "");
    char* end = nullptr;
    long long v = s.empty() ? 0 : std::strtoll(s.c_str(), &end, 10);
    if (!s.empty() && end && *end == '\0') return v;
  }
  return default_ad_token;
}

void Grant_Reward(GAME& game, VARS* hero, int reward) {
  if (!hero) return;
  switch (reward) {
    case metal_Reward:
      game.Add_Inventory_Value(hero, iron_R, metal_booster_amount);
      break;
    case rate_of_Fire_Reward:
      // A second grant sets the timer back to 1800 rather than adding to it, so grants don't stack
      // in time or in strength.
      hero->damage_Buff = damage_booster_multiplier;
      hero->damage_Buff_Timer = damage_booster_seconds;
      break;
    case life_Reward:
      game.Player_Respawn(hero->index, true);
      break;
    default:
      break;
  }
}

void GAME::Got_Reward_Offline() { Grant_Reward(*this, my_VARS, ad_destination); }
