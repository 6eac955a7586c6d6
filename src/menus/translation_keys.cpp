// The table of translation keys.
#include "menus/translation_keys.h"

#include <array>
#include <set>

#include "core/constants.h"

namespace {

// Builds the list of dictionary keys that a translation has to supply. Screen words stand in
// groups and catalogue ids in this array; on its first call Translation_Keys walks the groups,
// then the ids, and keeps the joined list. Load_XML_Translation goes through that list to find and
// fill gaps, so a word or id added here is covered from then on. Each armour base id stands for
// five consecutive ids. The array's size must follow its entries: too small does not compile, too
// large leaves zeros that turn into "_0" and "_0_d".
constexpr std::array<int, 38> named_types = {wall_1,
                                             wall_2,
                                             wall_3,
                                             turret_1,
                                             turret_2,
                                             turret_3,
                                             shaft,
                                             floor_1,
                                             repair_Tower,
                                             food_Synthesizer,
                                             constructor_1,
                                             meat_R,
                                             iron_R,
                                             pistol_I,
                                             automatic_pistol_I,
                                             short_shotgun_I,
                                             shotgun_I,
                                             submachine_gun_I,
                                             automatic_shotgun_I,
                                             assault_rifle_I,
                                             grenade_launcher_I,
                                             flamethrower_I,
                                             rocket_launcher_I,
                                             helmet_1,
                                             helmet_1 + 1,
                                             helmet_1 + 2,
                                             helmet_1 + 3,
                                             helmet_1 + 4,
                                             body_armor_1,
                                             body_armor_1 + 1,
                                             body_armor_1 + 2,
                                             body_armor_1 + 3,
                                             body_armor_1 + 4,
                                             legs_armor_1,
                                             legs_armor_1 + 1,
                                             legs_armor_1 + 2,
                                             legs_armor_1 + 3,
                                             legs_armor_1 + 4};

}  // namespace

const std::vector<Translation_Key_Group>& Translation_Key_Groups() {
  // Built on the first call and kept until the program ends, so callers may hold the reference.
  // The order of the groups, and of the words within each, is the order in which Translation_Keys
  // lists them.
  static const std::vector<Translation_Key_Group> groups = {
      {"lobby",
       {"subtitle", "hi_survivors", "nick", "play_online", "play_offline", "privacy_policy"}},
      {"news window", {"news_window_title", "whats_new", "in_the_next_upd", "now_in_process"}},
      {"missions window",
       {"select_a_mission", "mission_1_Title", "mission_2_Title", "mission_3_Title",
        "mission_4_Title", "mission_1_Description", "mission_2_Description",
        "mission_3_Description", "mission_4_Description", "start", "loading", "continue",
        "new_game", "saved_game", "save_unreadable"}},
      {"HUD", {"level", "exp", "day", "damage"}},
      {"end screens", {"victory", "defeat", "restart_reset_progress"}},
      {"build window",
       {"health", "durability", "build_time", "attack_radius", "rate_of_fire", "mining",
        "every_1_sec", "of_metal", "limit_taking_up", "cost", "build_u", "seconds_short"}},
      {"booster window", {"for_minutes", "given_on", "booster_window_title"}},
      {"craft and inventory windows",
       {"craft_u", "per_second", "total_damage", "firing_range", "protection", "use", "wear",
        "take_off", "recycle_item"}},
      {"settings window",
       {"settings", "sound_volume", "fullscreen", "language", "on", "off", "close"}},
      {"local advert", {"advert", "advert_reward_in", "skip"}},
      {"pause menu", {"pause", "resume", "to_menu", "world_goes_on"}},
      {"news", {"news_not_loaded"}},
      {"first-start card",
       {"intro_title", "intro_keys", "intro_pad", "intro_touch", "intro_goal_open",
        "intro_goal_days", "intro_dismiss"}},
      {"connection",
       {"must_enter_nick", "connecting", "server_not_available", "connected_loading",
        "nickname_taken"}},
      {"notices",
       {"limit_reached", "not_enough_metal", "no_constructor_near", "advert_not_loaded",
        "server_no_answer", "protected"}},
  };
  return groups;
}

// A view of the array, with nothing copied; the array has static storage, so the span may be kept.
std::span<const int> Named_Catalogue_Types() { return named_types; }

const std::vector<std::string>& Translation_Keys() {
  // The lambda runs on the first call only, and later calls return the same vector.
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> out;
    std::set<std::string> seen;
    auto add = [&](const std::string& k) {
      // The second member of insert's result is true only for a key not met before. The set
      // answers that question while the vector keeps the order of first appearance, which the set
      // alone would lose by sorting.
      if (seen.insert(k).second) out.push_back(k);  // "damage" serves several screens
    };
    for (const auto& g : Translation_Key_Groups())
      for (const auto& k : g.keys) add(k);
    // Ids come after the screen words. The loader's log line names just the first five missing
    // keys, so lacking screen words are named there ahead of lacking catalogue names.
    for (int type : Named_Catalogue_Types()) {
      // An id of 12, for instance, would give "_12" for the name and "_12_d" for the description.
      add("_" + std::to_string(type));
      add("_" + std::to_string(type) + "_d");
    }
    return out;
  }();
  return keys;
}
