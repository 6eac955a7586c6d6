// The settings a player or a deployment can change, kept in the preferences
// store beside "nick", "lang", "news" and "ad": where the news and the
// privacy policy live, which advert provider runs, the sound volume and
// fullscreen. Every value has its default here, so a fresh device works.
#pragma once

#include <string>

#include "core/platform.h"

namespace setting_keys {
inline constexpr const char* news_url = "news_url";
inline constexpr const char* privacy_url = "privacy_url";
inline constexpr const char* ad_provider = "ad_provider";
inline constexpr const char* volume = "volume";
inline constexpr const char* fullscreen = "fullscreen";
}  // namespace setting_keys

// The maker's web server is a deployment setting; this placeholder never
// resolves, so an unconfigured build shows the news star and empty news.
inline constexpr const char* default_news_url = "https://brumvale.example";
inline constexpr const char* default_privacy_url = "https://brumvale.example/privacy_policy.html";
// "local": our own stand-in advert; "local_no_fill": the stand-in that never
// has an advert (to play the unavailable path); "none": no adverts at all.
inline constexpr const char* default_ad_provider = "local";
inline constexpr int default_volume = 80;  // percent

struct Game_Settings {
  std::string news_url = default_news_url;
  std::string privacy_url = default_privacy_url;
  std::string ad_provider = default_ad_provider;
  int volume = default_volume;  // 0..100
  bool fullscreen = false;
};

// Reads every setting with its default; out-of-range values are clamped.
Game_Settings Read_Settings(const Key_Value_Store* prefs);
void Store_Volume(Key_Value_Store* prefs, int volume);
void Store_Fullscreen(Key_Value_Store* prefs, bool fullscreen);
// The URL of a news file under the base: base + "/BRUMVALE/" + file.
std::string News_File_URL(const std::string& base, const std::string& file);
