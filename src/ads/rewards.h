// What a watched advert grants, the part of the boosters the rules keep:
// the amounts, the token shared with the server, and the grant itself,
// which offline the game makes for its hero and online the server makes.
#pragma once

#include <cstdint>

class GAME;
struct VARS;

inline constexpr float metal_booster_amount = 3000;
// The damage booster lasts 30 minutes, as the booster window says; the 1 s
// step counts its timer down once a second.
inline constexpr int32_t damage_booster_seconds = 30 * 60;
inline constexpr float damage_booster_multiplier = 2;
// The token shared with the server in "a", "A" and "w"; a deployment
// setting ("ad_token") may replace it.
inline constexpr int64_t default_ad_token = 417730551923LL;

int64_t Ad_Token(const GAME& game);
// Gives `hero` the reward named by `reward` (metal_Reward, rate_of_Fire_Reward,
// life_Reward); any other code grants nothing.
void Grant_Reward(GAME& game, VARS* hero, int reward);
