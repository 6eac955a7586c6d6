// Reading and storing the player's and the deployment's settings.
#include "menus/settings.h"

#include <algorithm>

// Builds the settings on top of the defaults, so a missing store or key leaves them in place, and
// writes volume and fullscreen back in the form the reader expects.
Game_Settings Read_Settings(const Key_Value_Store* prefs) {
  Game_Settings s;
  if (!prefs) return s;
  auto text = [prefs](const char* key, std::string& out) {
    std::string v = prefs->Get_String(key, "");
    // An empty stored string counts as unset and keeps the default.
    if (!v.empty()) out = v;
  };
  text(setting_keys::news_url, s.news_url);
  text(setting_keys::privacy_url, s.privacy_url);
  text(setting_keys::ad_provider, s.ad_provider);
  s.volume = std::clamp(prefs->Get_Int(setting_keys::volume, default_volume), 0, 100);
  s.fullscreen = prefs->Get_Int(setting_keys::fullscreen, 0) != 0;
  return s;
}

void Store_Volume(Key_Value_Store* prefs, int volume) {
  if (prefs) prefs->Set_Int(setting_keys::volume, std::clamp(volume, 0, 100));
}

void Store_Fullscreen(Key_Value_Store* prefs, bool fullscreen) {
  if (prefs) prefs->Set_Int(setting_keys::fullscreen, fullscreen ? 1 : 0);
}

std::string News_File_URL(const std::string& base, const std::string& file) {
  // Trailing slashes are dropped first: "host//" with "a.txt" gives "host/BRUMVALE/a.txt".
  std::string b = base;
  while (!b.empty() && b.back() == '/') b.pop_back();
  return b + "/BRUMVALE/" + file;
}
