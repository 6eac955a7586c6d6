// The menu scene's screens and the end screens as the controller keeps them:
// the lobby, the main menu with its news and missions windows, the settings
// window, and the asset paths and scene names the menu asks for. Every
// window holds view handles only; the logic lives in GAME's methods in
// menus/*.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/game.h"
#include "core/nickname.h"
#include "menus/settings.h"
#include "menus/text_downloads.h"

namespace menu_assets {
inline constexpr const char* news_window = "GUI/News_Window";
inline constexpr const char* missions_window = "GUI/Missions_Window/Missions_Window";
inline constexpr const char* settings_window = "GUI/Settings_Window";
inline constexpr const char* victory_screen = "GUI/Victory_Screen";
inline constexpr const char* defeat_window = "GUI/Defeat_Window/Defeat_Window";
inline constexpr const char* life_booster = "GUI/Booster/Get_Life_Booster";
inline constexpr const char* button = "GUI/Button";
}  // namespace menu_assets

// The main menu's scene objects that hide while a window is open and scale
// with the screen.
inline constexpr std::array<const char*, 7> main_menu_element_names = {
    "Title",           "Lobby",   "News_Button", "Missions_Button", "Language_Buttons",
    "Settings_Button", "Versions"};

// The HUD blocks the victory screen hides.
inline constexpr std::array<const char*, 11> victory_hidden_hud = {
    "Top_Left_Block_GUI", "Top_Right_Block_GUI", "Left_Bottom_Block_GUI", "Right_Bottom_Block_GUI",
    "Left_Block_GUI",     "Right_Block_GUI",     "World_Canvas_Static",   "World_Canvas_Dynamic",
    "Darkness",           "Booster_Block_GUI",   "Pause_Button"};

// nickname_max_chars: core/nickname.h

struct Lobby {
  View root = 0;
  View hi_survivors = 0, enter_name = 0, play_online = 0, play_offline = 0, privacy_policy = 0;
};

struct News_Window {
  View root = 0;
  View title = 0, whats_new = 0, in_the_next_update = 0, now_in_process = 0;  // headings
  View whats_New = 0, in_the_next_update_text = 0, now_in_process_text = 0;   // downloaded
  std::string title_txt, whats_new_txt, in_the_next_update_txt, now_in_process_txt;
};

struct Missions_Window {
  View root = 0;
  View title = 0, description = 0, start = 0, loading = 0;
  std::array<View, 4> m{};           // mission names
  std::array<View, 4> mission_bg{};  // the mission buttons' backgrounds
  View start_Button = 0, loading_Screen = 0;
  // The chosen mission's saved game: its day and time, and the button that
  // takes it up again; or the line saying its file could not be read.
  View save_info = 0, continue_Button = 0, continue_label = 0;
  std::optional<GAME::Mission_Save_Info> save;
  bool save_unreadable = false;
  int32_t mission_code = 0;  // 0: none chosen
  std::string title_txt, description_txt, start_txt, loading_txt;
  std::array<std::string, 4> mission_Title, mission_Description;
};

struct Settings_Window {
  View root = 0;
  View title = 0, volume_label = 0, volume_value = 0, fullscreen_label = 0, fullscreen_value = 0,
       language_label = 0;
};

struct Main_Menu_GUI {
  View news_Star = 0;
  News_Window news_Window;
  Missions_Window missions_Window;
  Settings_Window settings_Window;
  std::vector<View> main_menu_Elements;
};

struct GAME::Menu_Screens {
  Lobby lobby;
  Main_Menu_GUI main_menu;
  View nickname_input = 0;
  // Each opening of the news window numbers its downloads, so a late answer
  // to an earlier opening never overwrites a newer one.
  uint64_t news_generation = 0;
  bool news_seen = false;  // the news window was opened since the menu started
  std::unique_ptr<Text_Downloads> downloads;
  // Puts the volume and fullscreen settings into effect; the program sets it
  // (the game itself has no window or mixer of its own).
  std::function<void(const Game_Settings&)> apply_settings;
  // Buttons made at run time from a generic prefab, with the destination
  // their script was given (the defeat window's restart button).
  std::map<View, std::pair<std::string, int>> screen_buttons;
};

// The controller's menu state, made on first use.
GAME::Menu_Screens& Menu_State(GAME& game);
// On-screen buttons. The scenes' own buttons are known by name ("News_Button",
// "play_online", "RUS", ...); a prefab of ours names its button objects "Button_" + the
// destination, optionally followed by "_" + an integer code: "Button_News",
// "Button_Mission_3", "Button_Volume_-10". The input layer walks up from the
// object under the finger and hands the first button it meets to
// GAME::Menu_Button_Pressed.
bool Parse_Button_Name(std::string_view name, std::string& destination, int& code);
// Gives a button made at run time its destination (it overrides the name).
void Screen_Button_Destination(GAME& game, View button, const std::string& destination,
                               int code = 0);
// The destination of object `v` named `name`: the run-time one if it was
// given, else the one its name carries; false when it is no button.
bool Screen_Button_Of(GAME& game, View v, std::string_view name, std::string& destination,
                      int& code);
// Presses the button under a click: the first button met walking up from
// the object `hit` (the scene tells names and parents). False when the click
// hit no button.
bool Press_Screen_Button(GAME& game, View hit, const std::function<std::string(View)>& name_of,
                         const std::function<View(View)>& parent_of);
// Fills the settings window's labels and values, if it is open.
void Update_Settings_TXT(GAME& game);
