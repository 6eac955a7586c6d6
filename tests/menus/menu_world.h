// A menu scene for the menu and booster tests: the game on recording
// services with the real XML reader and translation files, a web client
// that answers from a table, and the menu scene's named objects.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fixture.h"
#include "menus/menus.h"

// Answers downloads from a table (URL to body); any other URL fails.
// Thread-safe: the menu downloads on worker threads.
class Table_Web_Client : public Web_Client {
 public:
  std::map<std::string, std::string> files;
  Web_Result Download_Text(const std::string& url) override {
    std::lock_guard lock(mutex_);
    requested_.push_back(url);
    auto it = files.find(url);
    if (it == files.end()) return {false, "", "404"};
    return {true, it->second, ""};
  }
  bool Open_URL(const std::string& url) override {
    std::lock_guard lock(mutex_);
    opened_.push_back(url);
    return true;
  }
  std::vector<std::string> Requested() {
    std::lock_guard lock(mutex_);
    return requested_;
  }
  std::vector<std::string> Opened() {
    std::lock_guard lock(mutex_);
    return opened_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> requested_, opened_;
};

inline constexpr const char* test_news_base = "http://news.test";

struct Menu_World : Test_World {
  Pugixml_Reader xml;
  Table_Web_Client web;

  Menu_World() { Wire(*game); }
  // The game goes first: its downloads still use this world's web client.
  ~Menu_World() { game.reset(); }

  // The services a GAME of this world gets (also for a "restarted" one).
  void Wire(GAME& g) {
    g.services.xml = &xml;
    g.services.web = &web;
    g.translations_dir = BRUMVALE_SOURCE_DIR "/assets/Translations";
    prefs.Set_String("news_url", test_news_base);
  }

  // The menu scene's objects, as the scene file has them.
  View canvas = 0, lobby = 0, news_button = 0, news_star = 0, missions_button = 0, input = 0;
  void Build_Menu_Scene() {
    canvas = view.Create_Empty("Canvas", 0);
    lobby = view.Create("Lobby", canvas, 0, 0);
    news_button = view.Create("News_Button", canvas, 0, 0);
    news_star = view.Create_Empty("News_Star", news_button);
    missions_button = view.Create("Missions_Button", canvas, 0, 0);
    input = view.Create_Empty("InputField", lobby);
  }

  // The menu start on that scene.
  void Start_Menu() {
    Build_Menu_Scene();
    game->On_Scene_Entered("Game");
  }

  // Runs frames until every download has been handed over (bounded).
  void Finish_Downloads() {
    for (int i = 0; i < 2000 && Menu_State(*game).downloads->Pending() > 0; ++i) {
      game->Menu_Frame(0.016f);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    game->Menu_Frame(0.016f);
  }

  std::string Text_Of(View v) { return view.Text(v); }
  bool Active(View v) { return view.Exists(v) && view.Active(v); }
};

inline std::string News_URL_For(const std::string& file) {
  return std::string(test_news_base) + "/BRUMVALE/" + file;
}
