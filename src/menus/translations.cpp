// Translations: loading the Russian or English file into the dictionary,
// switching the language, and the lobby's texts that follow it at once.
//
// A broken file must never take the menu down: a missing or malformed file
// gives way to the other language, a key the file lacks comes from the other
// language and then from the key itself, and a key written twice keeps its
// later text (as a walk over the file would). Whatever went wrong is told in
// one console line per load.
#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "menus/menus.h"
#include "menus/translation_keys.h"

namespace {

const char* Language_Name(int lang) { return lang == ENG ? "ENG" : "RUS"; }

struct Translation_File {
  std::string asset;  // "Translations/RUS"
  bool usable = false;
  std::string problem;  // why it is not usable
  std::vector<Xml_Entry> entries;
};

Translation_File Read_Translation_File(const GAME& game, const char* language) {
  Translation_File f;
  f.asset = std::string("Translations/") + language;
  std::ifstream in(game.translations_dir + "/" + language + ".xml", std::ios::binary);
  if (!in) {
    f.problem = "missing";
    return f;
  }
  // Ours are some 40 KiB; a file of megabytes is not a translation, and its
  // parsed tree would cost many times its size.
  constexpr std::streamoff max_bytes = 2 << 20;
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  if (size < 0 || size > max_bytes) {
    f.problem = "larger than 2 MiB";
    return f;
  }
  std::stringstream text;
  text << in.rdbuf();
  if (!game.services.xml) {
    f.problem = "no XML reader";
    return f;
  }
  auto children = game.services.xml->Root_Children(text.str());
  if (!children) {
    f.problem = "not well-formed XML";
    return f;
  }
  f.usable = true;
  f.entries = std::move(*children);
  return f;
}

// Later entries win, as in a walk over the file; returns the keys seen twice.
std::vector<std::string> Fill_Dictionary(const std::vector<Xml_Entry>& entries,
                                         std::map<std::string, std::string>& dictionary) {
  std::vector<std::string> twice;
  for (const Xml_Entry& e : entries) {
    if (e.name == "#comment") continue;  // the reader skips comments; a raw one is no key either
    auto [it, fresh] = dictionary.insert_or_assign(e.name, e.text);
    if (!fresh && std::find(twice.begin(), twice.end(), e.name) == twice.end())
      twice.push_back(e.name);
  }
  return twice;
}

std::string Join_Few(const std::vector<std::string>& keys) {
  std::string out;
  for (size_t i = 0; i < keys.size() && i < 5; ++i) out += (i ? ", " : "") + keys[i];
  if (keys.size() > 5) out += ", ...";
  return out;
}

void Update_Lobby_TXT(GAME& game) {
  View_Service* v = game.view();
  Lobby& lobby = Menu_State(game).lobby;
  if (!v || !lobby.root) return;
  auto set = [&](View label, const char* key) {
    if (label) v->Set_Text(label, game.Translate(key));
  };
  set(lobby.hi_survivors, "hi_survivors");
  set(lobby.enter_name, "nick");
  set(lobby.play_online, "play_online");
  set(lobby.play_offline, "play_offline");
  set(lobby.privacy_policy, "privacy_policy");
  // The title's line beneath it.
  if (View subtitle = v->Find("Subtitle")) set(subtitle, "subtitle");
  // The Russian play-offline label is the long one; the lobby's label box is
  // sized for it, so there is no separate font size to set here.
}

}  // namespace

void GAME::Load_XML_Translation() {
  option_Language = RUS;
  // A first start follows the system: Russian for Russian, English for any
  // other language it names.
  std::string first_start =
      services.system_language.empty() || services.system_language == "ru" ? "RUS" : "ENG";
  std::string stored = services.prefs && services.prefs->Has_Key("lang")
                           ? services.prefs->Get_String("lang")
                           : first_start;
  if (stored == "ENG") option_Language = ENG;
  const char* wanted = Language_Name(option_Language);
  const char* other = Language_Name(option_Language == ENG ? RUS : ENG);

  Translation_File file = Read_Translation_File(*this, wanted);
  Translation_File backup = Read_Translation_File(*this, other);
  std::vector<std::string> problems;

  dictionary = {};
  translation_entries = {};
  if (file.usable) {
    translation_entries = file.entries;
    std::vector<std::string> twice = Fill_Dictionary(file.entries, dictionary);
    if (!twice.empty()) problems.push_back("keys written twice: " + Join_Few(twice));
  } else {
    problems.push_back(file.problem);
    if (backup.usable) translation_entries = backup.entries;
  }

  std::map<std::string, std::string> backup_words;
  if (backup.usable) Fill_Dictionary(backup.entries, backup_words);
  std::vector<std::string> missing;
  for (const std::string& key : Translation_Keys()) {
    if (dictionary.count(key)) continue;
    if (file.usable) missing.push_back(key);
    auto b = backup_words.find(key);
    dictionary[key] = b != backup_words.end() ? b->second : key;
  }
  if (!missing.empty())
    problems.push_back(std::to_string(missing.size()) + " keys missing: " + Join_Few(missing));

  if (!problems.empty()) {
    std::string line = "translations: " + file.asset + ": ";
    for (size_t i = 0; i < problems.size(); ++i) line += (i ? "; " : "") + problems[i];
    line += backup.usable ? "; using " + backup.asset + " for what is lacking"
                          : "; " + backup.asset + " is unusable too (" + backup.problem +
                                "), showing the keys";
    Log(line);
  }

  // The lobby learns the controller here and shows the new words at once.
  Lobby& lobby = Menu_State(*this).lobby;
  View_Service* v = view();
  if (v && !v->Exists(lobby.root)) lobby = Lobby{};
  if (v && !lobby.root) {
    if (View root = v->Find("Lobby")) {
      lobby.root = root;
      lobby.hi_survivors = v->Child(root, "hi_survivors");
      lobby.enter_name = v->Child(root, "enter_name");
      lobby.play_online = v->Child(root, "play_online");
      lobby.play_offline = v->Child(root, "play_offline");
      lobby.privacy_policy = v->Child(root, "privacy_policy");
    }
  }
  Update_Lobby_TXT(*this);
  // The RU and EN buttons show which language is on.
  if (v)
    for (auto [name, lang] : {std::pair{"RUS", RUS}, std::pair{"ENG", ENG}})
      if (View b = v->Find(name))
        v->Set_Color(b, option_Language == lang ? Color{0.85f, 0.6f, 0.12f, 1}
                                                : Color{0.165f, 0.204f, 0.267f, 1});
}

void GAME::Set_Language(int lang_num) {
  option_Language = lang_num;
  if (services.prefs) services.prefs->Set_String("lang", lang_num == ENG ? "ENG" : "RUS");
  Load_XML_Translation();
  Update_Lobby_TXT(*this);
  Update_Settings_TXT(*this);  // the language buttons sit in the settings window
}
