// The main menu of the menu scene: scaling to the screen, the lobby's
// buttons and nickname field, the news star and window (news downloaded in
// the background), the missions window that starts offline play, and the
// settings window.
#include <algorithm>
#include <cstdio>

#include "ads/boosters.h"
#include "core/nickname.h"
#include "menus/menus.h"

namespace {

// A zero handle or a missing view service makes this a no-op, so callers can pass on the result of
// a failed child lookup without testing it first.
void Show(View_Service* v, View o, bool on) {
  if (v && o) v->Set_Active(o, on);
}

void Set_Label(View_Service* v, View label, const std::string& text) {
  if (v && label) v->Set_Text(label, text);
}

// True only for an object that still exists and is active; a handle left from a destroyed object
// gives false here, while Show and Set_Label test only for zero.
bool Showing(View_Service* v, View o) { return v && o && v->Exists(o) && v->Active(o); }

// Works on the list that Set_Up_GUI gathered, so an element the scene did not have is simply
// absent. The window functions call it with false on opening and true on closing.
void Show_Menu_Elements(GAME& game, bool on) {
  View_Service* v = game.view();
  for (View e : Menu_State(game).main_menu.main_menu_Elements) Show(v, e, on);
}

// --- news -------------------------------------------------------------

struct News_File {
  const char* stem;          // "News" gives "News_RUS.txt" / "News_ENG.txt"
  View News_Window::*label;  // where its text goes
};
// Order matters: the first entry is the one whose label carries the notice when a download fails.
// The member pointers let one loop serve all three texts.
constexpr News_File news_files[] = {
    {"News", &News_Window::whats_New},
    {"In_the_next_update", &News_Window::in_the_next_update_text},
    {"Now_in_process", &News_Window::now_in_process_text},
};

std::string News_URL(const GAME& game, const std::string& file) {
  return News_File_URL(Read_Settings(game.services.prefs).news_url, file);
}

// Fills the headings only. The texts under them belong to the download answers requested in
// Open_News_Window, so calling this again does not wipe news that has already arrived.
void Update_News_TXT(GAME& game) {
  View_Service* v = game.view();
  News_Window& w = Menu_State(game).main_menu.news_Window;
  if (!v || !w.root) return;
  w.title_txt = game.Translate("news_window_title");
  w.whats_new_txt = game.Translate("whats_new");
  w.in_the_next_update_txt = game.Translate("in_the_next_upd");
  w.now_in_process_txt = game.Translate("now_in_process");
  Set_Label(v, w.title, w.title_txt);
  Set_Label(v, w.whats_new, w.whats_new_txt);
  Set_Label(v, w.in_the_next_update, w.in_the_next_update_txt);
  Set_Label(v, w.now_in_process, w.now_in_process_txt);
}

void Open_News_Window(GAME& game) {
  GAME::Menu_Screens& m = Menu_State(game);
  View_Service* v = game.view();
  News_Window& w = m.main_menu.news_Window;
  // Set before any answer can come in: a marker check still under way sees the flag and leaves the
  // star hidden.
  m.news_seen = true;
  Show(v, m.main_menu.news_Star, false);
  Show(v, w.root, true);
  Update_News_TXT(game);

  // The answers below carry this number. If the window is opened as 4 and again as 5, a late
  // answer for 4 finds 5 in the state and returns without touching the labels.
  uint64_t generation = ++m.news_generation;
  // Every language other than ENG gets the Russian files, so with ENG the first request is for
  // "News_ENG.txt".
  const char* language = game.option_Language == ENG ? "_ENG.txt" : "_RUS.txt";
  for (const News_File& f : news_files) {
    // The handle is copied out now and captured by value, so the answer does not have to read the
    // window struct, which a new menu scene resets.
    View label = w.*(f.label);
    // Comparing addresses works because f is a reference into the array; a loop over copies would
    // never match.
    const bool first = &f == &news_files[0];
    m.downloads->Request(News_URL(game, std::string(f.stem) + language),
                         [&game, generation, label, first](const Web_Result& r) {
                           if (Menu_State(game).news_generation != generation) return;
                           // A failed download says so once, in the first text,
                           // rather than leaving the window empty.
                           std::string text = r.ok    ? r.text
                                              : first ? game.Translate("news_not_loaded")
                                                      : std::string();
                           // For the second and third files a failure writes an empty string,
                           // which also clears whatever an earlier opening had left in that label.
                           Set_Label(game.view(), label, text);
                         });
  }
  Show_Menu_Elements(game, false);
  // Remembers the key of the news now being shown, which is what News_Marker_Check compares
  // against next time. Only a successful, non-empty answer is stored: a failure must not replace
  // the stored key, and an empty one would match the empty key that stands for a failed check.
  m.downloads->Request(News_URL(game, "News_Key.txt"), [&game](const Web_Result& r) {
    if (r.ok && !r.text.empty() && game.services.prefs)
      game.services.prefs->Set_String("news", r.text);
  });
}

// The window is hidden, not destroyed, so its handles stay valid and the next press of the news
// button reuses it.
void Close_News_Window(GAME& game) {
  Show(game.view(), Menu_State(game).main_menu.news_Window.root, false);
  Show_Menu_Elements(game, true);
}

// --- missions ---------------------------------------------------------

// The saved game's line and buttons for the chosen mission: its day and
// time with "continue" and "new game", or the unreadable file's notice.
void Update_Save_Line(GAME& game) {
  View_Service* v = game.view();
  Missions_Window& w = Menu_State(game).main_menu.missions_Window;
  if (!v || !w.root) return;
  // Code 0 means no mission is chosen yet, and then both the continue button and the save line
  // stay hidden whatever the other fields hold.
  bool chosen = w.mission_code != 0;
  Show(v, w.continue_Button, chosen && w.save.has_value());
  Show(v, w.save_info, chosen && (w.save.has_value() || w.save_unreadable));
  if (w.save) {
    char clock[16];
    // Two-digit padding turns 7 hours 5 minutes into "07:05". With day 3 the line then reads as
    // the translated words followed by " 3, 07:05".
    std::snprintf(clock, sizeof clock, "%02d:%02d", static_cast<int>(w.save->hours),
                  static_cast<int>(w.save->minutes));
    Set_Label(v, w.save_info,
              game.Translate("saved_game") + " " + std::to_string(w.save->days) + ", " + clock);
    Set_Label(v, w.continue_label, game.Translate("continue"));
  } else if (w.save_unreadable) {
    Set_Label(v, w.save_info, game.Translate("save_unreadable"));
  }
  // The start button begins the mission anew, so its label changes to "new game" once there is a
  // save to continue. It is relabelled only while visible, which is why Choose_Mission shows the
  // button before it calls this.
  if (Showing(v, w.start_Button))
    Set_Label(v, w.start, w.save ? game.Translate("new_game") : w.start_txt);
}

// Besides filling the labels, this caches the translations in the window struct. Choose_Mission
// and Start_Game read the descriptions, the start text and the loading text from there, so it has
// to run before them, as Open_Missions_Window sees to.
void Update_Missions_TXT(GAME& game) {
  View_Service* v = game.view();
  Missions_Window& w = Menu_State(game).main_menu.missions_Window;
  if (!v || !w.root) return;
  w.title_txt = game.Translate("select_a_mission");
  for (int i = 0; i < 4; ++i) {
    // Translation keys count missions from 1 and the arrays from 0: index 2 holds
    // "mission_3_Title".
    std::string n = std::to_string(i + 1);
    w.mission_Title[i] = game.Translate("mission_" + n + "_Title");
    w.mission_Description[i] = game.Translate("mission_" + n + "_Description");
  }
  w.start_txt = game.Translate("start");
  w.loading_txt = game.Translate("loading");
  // A mission already chosen gets its description again from the fresh translations; otherwise the
  // old text would remain after a change of language.
  if (w.mission_code >= 1 && w.mission_code <= 4)
    w.description_txt = w.mission_Description[w.mission_code - 1];
  Set_Label(v, w.title, w.title_txt);
  for (int i = 0; i < 4; ++i) Set_Label(v, w.m[i], w.mission_Title[i]);
  Set_Label(v, w.description, w.description_txt);
  // Comes last because it picks the start button's label, using the start_txt set above when there
  // is no save.
  Update_Save_Line(game);
}

void Open_Missions_Window(GAME& game) {
  Show(game.view(), Menu_State(game).main_menu.missions_Window.root, true);
  Update_Missions_TXT(game);
  Show_Menu_Elements(game, false);
}

void Close_Missions_Window(GAME& game) {
  Show(game.view(), Menu_State(game).main_menu.missions_Window.root, false);
  Show_Menu_Elements(game, true);
}

// --- windows made on first use -----------------------------------------

View Create_Menu_Window(GAME& game, const char* asset) {
  View_Service* v = game.view();
  // Zero is returned when there is no view service or the asset cannot be created. Callers then
  // stop before binding, so the window struct keeps its former contents and a later press tries
  // again.
  if (!v) return 0;
  View w = v->Create(asset, 0, 0, 0, 0);
  if (!w) return 0;
  v->Set_Scale(w, 0.85f, 0.85f, 0.85f);
  if (View canvas = v->Find("Canvas")) v->Set_Parent(w, canvas);
  // Set after the parent, since a local position is measured from the parent; zero puts the window
  // at the canvas's origin.
  v->Set_Local_Position(w, 0, 0, 0);
  return w;
}

void Bind_News_Window(View_Service* v, View root, News_Window& w) {
  // Starting from an empty struct drops the handles and texts of a window that no longer exists,
  // so nothing stale survives a child lookup that fails.
  w = News_Window{};
  w.root = root;
  w.title = v->Child(root, "title");
  w.whats_new = v->Child(root, "whats_new");
  w.in_the_next_update = v->Child(root, "in_the_next_update");
  w.now_in_process = v->Child(root, "now_in_process");
  // This name differs from the heading "whats_new" only in the capital N. This one receives the
  // downloaded text, the other the translated heading, so swapping them would put the news in the
  // heading.
  w.whats_New = v->Child(root, "whats_New");
  w.in_the_next_update_text = v->Child(root, "in_the_next_update_text");
  w.now_in_process_text = v->Child(root, "now_in_process_text");
}

void Bind_Missions_Window(View_Service* v, View root, Missions_Window& w) {
  // Also forgets the chosen mission and its save: a newly created window starts with mission_code
  // 0.
  w = Missions_Window{};
  w.root = root;
  w.title = v->Child(root, "title");
  w.description = v->Child(root, "description");
  w.start_Button = v->Child(root, "start_Button");
  // The label is searched for under its button, so without the button there is nothing to search
  // and the handle stays 0. The loading and continue labels follow the same rule.
  w.start = w.start_Button ? v->Child(w.start_Button, "start") : 0;
  w.loading_Screen = v->Child(root, "loading_Screen");
  w.loading = w.loading_Screen ? v->Child(w.loading_Screen, "loading") : 0;
  w.save_info = v->Child(root, "save_info");
  w.continue_Button = v->Child(root, "continue_Button");
  w.continue_label = w.continue_Button ? v->Child(w.continue_Button, "continue") : 0;
  for (int i = 0; i < 4; ++i) {
    // Scene names count from 1: index 0 binds "m1" and "mission_1_bg".
    w.m[i] = v->Child(root, "m" + std::to_string(i + 1));
    w.mission_bg[i] = v->Child(root, "mission_" + std::to_string(i + 1) + "_bg");
  }
  // Nothing to start until a mission is chosen.
  Show(v, w.start_Button, false);
  Show(v, w.loading_Screen, false);
  Show(v, w.continue_Button, false);
  Show(v, w.save_info, false);
}

// --- settings -----------------------------------------------------------

void Apply_Settings(GAME& game) {
  GAME::Menu_Screens& m = Menu_State(game);
  if (m.apply_settings) m.apply_settings(Read_Settings(game.services.prefs));
}

void Toggle_Settings_Window(GAME& game) {
  View_Service* v = game.view();
  Settings_Window& w = Menu_State(game).main_menu.settings_Window;
  if (!v) return;
  // A window made earlier is reused for as long as it exists. If its handle is zero or the object
  // is gone, the code below creates and binds a new one.
  if (w.root && v->Exists(w.root)) {
    bool open = !v->Active(w.root);
    Show(v, w.root, open);
    Show_Menu_Elements(game, !open);
    // Refreshed at each opening because Update_Settings_TXT skips a hidden window, so its texts
    // may be out of date by now.
    if (open) Update_Settings_TXT(game);
    return;
  }
  View root = Create_Menu_Window(game, menu_assets::settings_window);
  if (!root) return;
  w = Settings_Window{};
  w.root = root;
  w.title = v->Child(root, "title");
  w.volume_label = v->Child(root, "volume_label");
  w.volume_value = v->Child(root, "volume_value");
  w.fullscreen_label = v->Child(root, "fullscreen_label");
  w.fullscreen_value = v->Child(root, "fullscreen_value");
  w.language_label = v->Child(root, "language_label");
  // Must come before Update_Settings_TXT, which returns at once when the window is not active.
  Show(v, root, true);
  Show_Menu_Elements(game, false);
  Update_Settings_TXT(game);
}

// --- nickname -------------------------------------------------------------

View Nickname_Field(GAME& game) {
  View_Service* v = game.view();
  GAME::Menu_Screens& m = Menu_State(game);
  // The found handle is cached, and the search by name runs again only when the cached object no
  // longer exists, as after Set_Up_GUI has zeroed it.
  if (v && !v->Exists(m.nickname_input)) m.nickname_input = v->Find("InputField");
  return m.nickname_input;
}

// Buttons are pressed on the main thread only.
bool forwarding_to_game_buttons = false;

}  // namespace

// Callers use the result and its downloads without a null check, because both are made here when
// absent. The downloader is built from services.web at the first call, so the services should be
// in place by then.
GAME::Menu_Screens& Menu_State(GAME& game) {
  if (!game.menu_screens) game.menu_screens = std::make_shared<GAME::Menu_Screens>();
  GAME::Menu_Screens& m = *game.menu_screens;
  if (!m.downloads) m.downloads = std::make_unique<Text_Downloads>(game.services.web);
  return m;
}

void Update_Settings_TXT(GAME& game) {
  View_Service* v = game.view();
  Settings_Window& w = Menu_State(game).main_menu.settings_Window;
  if (!Showing(v, w.root)) return;
  Game_Settings s = Read_Settings(game.services.prefs);
  Set_Label(v, w.title, game.Translate("settings"));
  Set_Label(v, w.volume_label, game.Translate("sound_volume"));
  // A stored volume of 70 is shown as "70%".
  Set_Label(v, w.volume_value, std::to_string(s.volume) + "%");
  Set_Label(v, w.fullscreen_label, game.Translate("fullscreen"));
  Set_Label(v, w.fullscreen_value, game.Translate(s.fullscreen ? "on" : "off"));
  Set_Label(v, w.language_label, game.Translate("language"));
}

void GAME::Set_Up_GUI() {
  View_Service* v = view();
  // A new menu scene: the old windows went with the old scene, the
  // downloader (and what it has in flight) stays.
  Menu_Screens& m = Menu_State(*this);
  // Zeroes every window handle, so the next press of a menu button creates its window in the new
  // scene instead of using one from the old.
  m.main_menu = Main_Menu_GUI{};
  m.nickname_input = 0;
  m.news_seen = false;
  // Answers still in flight for the old scene's news window now carry an outdated number and are
  // dropped instead of being written to its labels.
  ++m.news_generation;
  life_Booster_Button = 0;  // a new menu has no defeat window
  if (!v) return;

  m.main_menu.news_Star = v->Find("News_Star");
  Show(v, m.main_menu.news_Star, false);  // until the news check finds news
  for (const char* name : main_menu_element_names)
    if (View e = v->Find(name)) m.main_menu.main_menu_Elements.push_back(e);

  // The menu is laid out for a 1920 x 1080 canvas and follows its height,
  // but never grows past its width: on a screen narrower than 16:9 the
  // height alone would push the title into the corner buttons.
  float s = screen_Height > 0 ? screen_Height / 1080.0f : 1.0f;
  // The smaller ratio wins. At 1280 x 1024 the height gives about 0.95 and the width about 0.67,
  // so the menu is scaled by 0.67. A size that is not positive is left out, and with neither known
  // the scale stays 1.
  if (screen_Width > 0) s = std::min(s, screen_Width / 1920.0f);
  for (View e : m.main_menu.main_menu_Elements) v->Set_Scale(e, s, s, s);
  // On a portrait screen the corner buttons take the top row: the title
  // goes below them.
  if (screen_Width > 0 && screen_Width < screen_Height)
    if (View title = v->Find("Title")) {
      // The title is moved relative to where the scene put it, so only y changes: 400 becomes 250.
      View_Position p = v->Local_Position(title);
      v->Set_Local_Position(title, p.x, p.y - 150, p.z);
    }

  Apply_Settings(*this);
}

// Decides whether the star is shown by comparing the server's news key with the one stored when
// the news was last opened. The answer comes through the downloader, so the star may appear some
// time after the menu does.
void GAME::News_Marker_Check() {
  if (!services.prefs && !services.web) return;
  Menu_Screens& m = Menu_State(*this);
  m.downloads->Request(News_URL(*this, "News_Key.txt"), [this](const Web_Result& r) {
    Menu_Screens& menu = Menu_State(*this);
    if (menu.news_seen) return;  // opening the window already cleared the star
    // Without a stored key "0" is assumed, so a player who has never opened the news sees the star
    // for any server key except "0".
    std::string stored = services.prefs ? services.prefs->Get_String("news", "0") : "0";
    // A failed download gives the empty key, which differs from any stored
    // one: the star shows when the server cannot be reached.
    std::string key = r.ok ? r.text : std::string();
    // With "12" stored, a server key of "12" leaves the star hidden and "13" shows it. The handle
    // is read when the answer arrives, so it is the current scene's star.
    if (stored != key) Show(view(), menu.main_menu.news_Star, true);
  });
}

void GAME::News_Button_Pressed() {
  View_Service* v = view();
  News_Window& w = Menu_State(*this).main_menu.news_Window;
  // One button does three things: it closes a visible window, reopens a hidden one, and creates
  // and binds the window when none exists.
  if (v && w.root && v->Exists(w.root)) {
    if (v->Active(w.root))
      Close_News_Window(*this);
    else
      Open_News_Window(*this);
    return;
  }
  View root = Create_Menu_Window(*this, menu_assets::news_window);
  if (!root) return;
  Bind_News_Window(v, root, w);
  Open_News_Window(*this);
}

void GAME::Missions_Button_Pressed() {
  View_Service* v = view();
  Missions_Window& w = Menu_State(*this).main_menu.missions_Window;
  // A hidden window is reopened with its struct intact, so the chosen mission and its save
  // information are still there.
  if (v && w.root && v->Exists(w.root)) {
    if (v->Active(w.root))
      Close_Missions_Window(*this);
    else
      Open_Missions_Window(*this);
    return;
  }
  View root = Create_Menu_Window(*this, menu_assets::missions_window);
  if (!root) return;
  Bind_Missions_Window(v, root, w);
  Open_Missions_Window(*this);
}

void GAME::Choose_Mission(int code) {
  if (code < 1 || code > 4) return;  // only the four mission buttons exist
  View_Service* v = view();
  Missions_Window& w = Menu_State(*this).main_menu.missions_Window;
  if (v) {
    // All backgrounds are darkened first, so the previously chosen mission loses its green before
    // the new one gets it.
    for (View bg : w.mission_bg)
      if (bg) v->Set_Color(bg, Color{0, 0, 0, 0.5f});
    if (View chosen = w.mission_bg[code - 1]) v->Set_Color(chosen, Color{0, 1, 0.1014817f, 0.5f});
  }
  w.description_txt = w.mission_Description[code - 1];
  Set_Label(v, w.description, w.description_txt);
  w.mission_code = code;
  map_Code = code;
  // Shown before Update_Save_Line runs, since that function relabels the start button only when it
  // is visible.
  Show(v, w.start_Button, true);
  Set_Label(v, w.start, w.start_txt);
  // A save that does not read is reported once here and the mission starts anew.
  mission_save_problem.clear();
  // Three outcomes are told apart: a save was read, there is none, or there is one that could not
  // be read. The last is known by a non-empty mission_save_problem, so the text is cleared first;
  // one left from another mission would make a mission without a save look unreadable.
  w.save = mission_save_info ? mission_save_info(code) : std::nullopt;
  w.save_unreadable = !w.save && !mission_save_problem.empty();
  Update_Save_Line(*this);
}

void GAME::Continue_Game() {
  Missions_Window& w = Menu_State(*this).main_menu.missions_Window;
  // Needs a chosen mission, a save that was read and a continue_mission callback; if one is
  // missing the press does nothing.
  if (w.mission_code == 0 || !w.save || !continue_mission) return;
  // The start depends on the callback's success. If it returns false, the window stays as it was
  // and the player can still choose a new game.
  if (continue_mission(w.mission_code)) {
    Show(view(), w.continue_Button, false);
    Show(view(), w.save_info, false);
    Start_Game();
  }
}

void GAME::Start_Game() {
  Missions_Window& w = Menu_State(*this).main_menu.missions_Window;
  if (w.mission_code == 0) return;
  View_Service* v = view();
  // The texts are blanked so that they do not show together with the loading screen. This happens
  // only after the check above, so a press with no mission chosen leaves the window untouched.
  for (View label : {w.title, w.m[0], w.m[1], w.m[2], w.m[3], w.description, w.start})
    Set_Label(v, label, "");
  Show(v, w.loading_Screen, true);
  Set_Label(v, w.loading, w.loading_txt);
  // With its close button gone, the window cannot be closed by that button while the game loads.
  if (v)
    if (View close = v->Find("Close_Button")) v->Destroy(close);
  Play_Offline();
}

// Every on-screen press ends up here with a destination and an integer code, whose meaning depends
// on the destination: a mission number, a language or a volume step. Destinations not listed go on
// to BUTTON_PRESSED.
void GAME::Menu_Button_Pressed(const std::string& destination, int code) {
  if (Intro_Card_Dismiss()) return;  // the press only dismisses the card
  View_Service* v = view();
  if (destination == "News") {
    News_Button_Pressed();
  } else if (destination == "Close_News") {
    Close_News_Window(*this);
  } else if (destination == "Missions" || destination == "Play_Offline") {
    Missions_Button_Pressed();
  } else if (destination == "Close_Missions") {
    // The start button is hidden along with the window and comes back when a mission is chosen
    // again in Choose_Mission.
    Show(v, Menu_State(*this).main_menu.missions_Window.start_Button, false);
    Close_Missions_Window(*this);
  } else if (destination == "Mission") {
    Choose_Mission(code);
  } else if (destination == "Start_Game") {
    // A new game over a saved one: the save goes at the first autosave.
    Start_Game();
  } else if (destination == "Continue_Game") {
    Continue_Game();
  } else if (destination == "Play_Online") {
    Connect_To_Server();
  } else if (destination == "Privacy_Policy") {
    std::string url = Read_Settings(services.prefs).privacy_url;
    if (!services.web || !services.web->Open_URL(url)) Log("menu: cannot open " + url);
  } else if (destination == "Language") {
    // The code is checked because it may come from an object's name; any value other than the two
    // languages is ignored.
    if (code == RUS || code == ENG) Set_Language(code);
  } else if (destination == "Settings" || destination == "Close_Settings") {
    Toggle_Settings_Window(*this);
  } else if (destination == "Volume") {
    // code: the step in percent, e.g. +10 or -10
    // Any code may come from a script or a scene: the step is bounded
    // first, so the sum cannot overflow (the store clamps it to 0..100).
    Store_Volume(services.prefs,
                 Read_Settings(services.prefs).volume + std::clamp(code, -100, 100));
    // Store, apply, then refresh: both calls read the settings back from the store, so the new
    // volume has to be there first.
    Apply_Settings(*this);
    Update_Settings_TXT(*this);
  } else if (destination == "Fullscreen") {
    Store_Fullscreen(services.prefs, !Read_Settings(services.prefs).fullscreen);
    Apply_Settings(*this);
    Update_Settings_TXT(*this);
  } else if (destination == "Pause") {
    Pause_Menu_Toggle();
  } else if (destination == "Resume") {
    Pause_Menu_Close();
  } else if (destination == "Pause_Settings") {
    Toggle_Settings_Window(*this);
  } else if (destination == "Leave_to_Menu") {
    Leave_to_Menu();
  } else if (destination == "try_again") {
    Try_Again();
  } else if (destination == "Get_Life_Booster") {
    Get_Life_Booster_Button_Press();
  } else if (destination == "Metal_Booster") {
    Metal_Booster_Button_Press();
  } else if (destination == "Rate_of_fire_Booster") {
    Rate_of_fire_Booster_Button_Press();
  } else if (destination == "Get_Booster") {
    Booster_Window_Button_Press();
  } else if (destination == "Ad") {
    Get_Booster_for_Watching_Ad_Button_Press(code);
  } else if (destination == "Close_Booster") {
    Booster_Window_Close();
  } else if (destination == "Skip_Advert") {
    Skip_Local_Advert(*this);
  } else if (!forwarding_to_game_buttons) {
    // The game screen's own buttons. The guard keeps a BUTTON_PRESSED that
    // hands unknown names back here from looping.
    forwarding_to_game_buttons = true;
    // If this calls back with a name that is unknown here too, the inner call finds the flag set
    // and returns without doing anything.
    BUTTON_PRESSED(destination, code);
    forwarding_to_game_buttons = false;
  }
}

void GAME::Nickname_Text_Input(std::string_view utf8) {
  View_Service* v = view();
  View field = Nickname_Field(*this);
  if (!v || !field) return;
  // The field's own text is the only copy of the nickname used here: it is read, changed and
  // written back on each input.
  std::string text = v->Text(field);
  Append_Nickname_Chars(text, utf8);
  v->Set_Text(field, text);
}

void GAME::Nickname_Backspace() {
  View_Service* v = view();
  View field = Nickname_Field(*this);
  if (!v || !field) return;
  std::string text = v->Text(field);
  if (text.empty()) return;
  // Steps back over UTF-8 continuation bytes (10xxxxxx) to erase a whole code point. For the bytes
  // 41 D0 B6, i starts at 2, passes B6 and stops at D0, so erasing from 1 leaves 41. Removing only
  // the last byte would leave broken text.
  size_t i = text.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
  text.erase(i);
  v->Set_Text(field, text);
}

void GAME::Menu_Frame(float) {
  // Download answers are handed over from here, so the news texts and the star depend on this
  // being called regularly.
  Menu_State(*this).downloads->Deliver();
  Ads_Frame(*this);
}

bool Parse_Button_Name(std::string_view name, std::string& destination, int& code) {
  constexpr std::string_view prefix = "Button_";
  // A bare "Button_" is refused as well, since it names no destination. On this return the two
  // outputs are left untouched.
  if (name.substr(0, prefix.size()) != prefix || name.size() == prefix.size()) return false;
  std::string_view rest = name.substr(prefix.size());
  code = 0;
  // Only the part after the last underscore can be a code. "Button_Mission_3" gives "Mission" and
  // 3, while "Button_Close_News" ends in a word and stays whole, with code 0.
  size_t cut = rest.rfind('_');
  if (cut != std::string_view::npos && cut + 1 < rest.size() && cut > 0) {
    std::string_view tail = rest.substr(cut + 1);
    // The tail is known to be non-empty here, so reading its first character is valid. One leading
    // sign is allowed, as in "Volume_-10".
    size_t digits = tail[0] == '-' || tail[0] == '+' ? 1 : 0;
    // A lone sign is no number. The limit of nine digits keeps std::stoi within a 32-bit int, so
    // it cannot throw; a longer run of digits stays part of the destination.
    bool number = tail.size() > digits && tail.size() - digits <= 9;
    for (size_t i = digits; number && i < tail.size(); ++i)
      number = tail[i] >= '0' && tail[i] <= '9';
    if (number) {
      code = std::stoi(std::string(tail));
      rest = rest.substr(0, cut);
    }
  }
  destination = std::string(rest);
  return true;
}

// Giving the same button a destination again replaces the earlier one, and a zero handle is
// ignored, so no entry is made for a button that failed to be created.
void Screen_Button_Destination(GAME& game, View button, const std::string& destination, int code) {
  if (button) Menu_State(game).screen_buttons[button] = {destination, code};
}

namespace {

// Buttons of the scenes that carry their own names rather than "Button_...".
struct Named_Button {
  std::string_view object;
  const char* destination;
  int code;
};
// Names must match exactly, including case. The HUD destinations at the end, such as "Action" or
// "Cook", have no branch in Menu_Button_Pressed and so reach BUTTON_PRESSED.
constexpr Named_Button named_buttons[] = {
    {"News_Button", "News", 0},
    {"Missions_Button", "Missions", 0},
    {"Settings_Button", "Settings", 0},
    {"play_online", "Play_Online", 0},
    {"play_offline", "Play_Offline", 0},
    {"privacy_policy", "Privacy_Policy", 0},
    {"RUS", "Language", RUS},
    {"ENG", "Language", ENG},
    {"start_Button", "Start_Game", 0},
    {"continue_Button", "Continue_Game", 0},
    {"Close_Button", "Close_Missions", 0},
    {"Get_Life_Booster", "Get_Life_Booster", 0},
    {"Get_Booster_Button", "Get_Booster", 0},
    // The game scene's HUD buttons.
    {"gather_Button", "Action", 0},
    {"build_Repair_Button", "Build_Repair", 0},
    {"Craft_button", "Craft_Window", 0},
    {"Cook_button", "Cook", 0},
    {"Chat_button", "Chat", 0},
    {"Send_button", "Send_Message", 0},
};

}  // namespace

bool Screen_Button_Of(GAME& game, View v, std::string_view name, std::string& destination,
                      int& code) {
  // The handle is looked up before the name because buttons made from one prefab can share a name
  // and still need different destinations.
  auto& buttons = Menu_State(game).screen_buttons;
  if (auto it = buttons.find(v); it != buttons.end()) {
    destination = it->second.first;
    code = it->second.second;
    return true;
  }
  for (const Named_Button& b : named_buttons)
    if (b.object == name) {
      destination = b.destination;
      code = b.code;
      return true;
    }
  // Names outside the table are tried last as "Button_..." names, and this result also decides
  // whether the object counts as a button at all.
  return Parse_Button_Name(name, destination, code);
}

bool Press_Screen_Button(GAME& game, View hit, const std::function<std::string(View)>& name_of,
                         const std::function<View(View)>& parent_of) {
  // A click lands on a button's face or label; the button is the nearest
  // ancestor that is one. A bounded walk: scene trees are shallow.
  for (int depth = 0; hit && depth < 64; ++depth, hit = parent_of(hit)) {
    std::string destination;
    int code = 0;
    // A click on the label "start" matches nothing, so the walk moves to its parent
    // "start_Button", which gives "Start_Game". The walk ends at the first match, so a button
    // nested in another does not press the outer one too.
    if (Screen_Button_Of(game, hit, name_of(hit), destination, code)) {
      game.Menu_Button_Pressed(destination, code);
      // True means a button was found, even if its press had no effect.
      return true;
    }
  }
  return false;
}
