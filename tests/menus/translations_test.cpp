// Translations: the language on first start and after a switch, the two
// shipped files against the key table, and broken files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <pugixml.hpp>
#include <regex>
#include <set>

#include "menu_world.h"
#include "menus/translation_keys.h"

namespace {

class Translations : public ::testing::Test, public Menu_World {};

TEST_F(Translations, FirstStartIsRussianAndFillsTheLobby) {
  Start_Menu();
  EXPECT_EQ(game->option_Language, RUS);
  EXPECT_EQ(game->dictionary.at("level"), "Уровень");
  EXPECT_EQ(Text_Of(view.Child(lobby, "play_online")), "Играть онлайн");
  EXPECT_EQ(Text_Of(view.Child(lobby, "enter_name")), "Введите ник");
  EXPECT_TRUE(console.lines.empty()) << console.lines.front();
}

TEST_F(Translations, AFirstStartFollowsTheSystemsLanguageAndAStoredOneWins) {
  struct Case {
    const char* system;
    const char* stored;  // nullptr: a first start
    int expected;
  };
  const Case cases[] = {{"ru", nullptr, RUS}, {"en", nullptr, ENG}, {"de", nullptr, ENG},
                        {"", nullptr, RUS},   {"ru", "ENG", ENG},   {"en", "RUS", RUS}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.system << " " << (c.stored ? c.stored : "-"));
    if (c.stored)
      prefs.Set_String("lang", c.stored);
    else
      prefs.Delete_Key("lang");
    game->services.system_language = c.system;
    Build_Menu_Scene();
    for (const char* name : {"RUS", "ENG"})
      if (!view.Find(name)) view.Create_Empty(name, 0);
    game->On_Scene_Entered("Game");
    EXPECT_EQ(game->option_Language, c.expected);
    // The active language's button is lit, the other one dimmed.
    View on = view.Find(c.expected == ENG ? "ENG" : "RUS");
    View off = view.Find(c.expected == ENG ? "RUS" : "ENG");
    ASSERT_TRUE(on && off);
    EXPECT_GT(view.Get_Color(on).r, view.Get_Color(off).r);
  }
}

TEST_F(Translations, EnglishIsStoredRefreshesTheLobbyAndSurvivesARestart) {
  Start_Menu();
  game->Menu_Button_Pressed("Language", ENG);  // the lobby's language button
  EXPECT_EQ(prefs.Get_String("lang"), "ENG");
  EXPECT_EQ(game->option_Language, ENG);
  EXPECT_EQ(Text_Of(view.Child(lobby, "play_online")), "Play online");
  EXPECT_EQ(Text_Of(view.Child(lobby, "hi_survivors")), "Hi, survivors!");

  // A new program on the same device.
  Game_Services s = game->services;
  GAME restarted(s);
  Wire(restarted);
  restarted.Load_XML_Translation();
  EXPECT_EQ(restarted.option_Language, ENG);
  EXPECT_EQ(restarted.dictionary.at("_401"), "Pistol");

  game->Set_Language(RUS);
  EXPECT_EQ(prefs.Get_String("lang"), "RUS");
  EXPECT_EQ(Text_Of(view.Child(lobby, "play_online")), "Играть онлайн");
}

TEST_F(Translations, AStoredValueOtherThanEnglishLoadsRussian) {
  prefs.Set_String("lang", "eng");
  game->Load_XML_Translation();
  EXPECT_EQ(game->option_Language, RUS);
  EXPECT_EQ(game->dictionary.at("day"), "День");
}

// Counts every element of a shipped file by name, comments aside.
std::map<std::string, int> Count_Keys(const std::string& language, std::string& error) {
  pugi::xml_document doc;
  std::string path = BRUMVALE_SOURCE_DIR "/assets/Translations/" + language + ".xml";
  pugi::xml_parse_result r = doc.load_file(path.c_str());
  std::map<std::string, int> counts;
  if (!r) {
    error = path + ": " + r.description();
    return counts;
  }
  for (pugi::xml_node n : doc.document_element().children())
    if (n.type() == pugi::node_element) ++counts[n.name()];
  return counts;
}

TEST(Translation_Files, HoldEveryKeyTheGameAsksForExactlyOnce) {
  for (const char* language : {"RUS", "ENG"}) {
    SCOPED_TRACE(language);
    std::string error;
    std::map<std::string, int> counts = Count_Keys(language, error);
    ASSERT_TRUE(error.empty()) << error;
    for (const std::string& key : Translation_Keys()) EXPECT_EQ(counts[key], 1) << key;
    // And nothing else: an entry the code never asks for is a misspelt key.
    std::set<std::string> known(Translation_Keys().begin(), Translation_Keys().end());
    for (const auto& [key, n] : counts) EXPECT_TRUE(known.count(key)) << "unknown key " << key;
  }
}

TEST(Translation_Files, EveryEntryHasText) {
  for (const char* language : {"RUS", "ENG"}) {
    pugi::xml_document doc;
    std::string path = BRUMVALE_SOURCE_DIR "/assets/Translations/" + std::string(language) + ".xml";
    ASSERT_TRUE(doc.load_file(path.c_str()));
    for (pugi::xml_node n : doc.document_element().children()) {
      if (n.type() == pugi::node_element) {
        EXPECT_STRNE(n.text().get(), "") << language << " " << n.name();
      }
    }
  }
}

TEST(Translation_Keys_Table, NamesEveryShownTypeWithNameAndDescription) {
  const auto& keys = Translation_Keys();
  std::set<std::string> unique(keys.begin(), keys.end());
  EXPECT_EQ(unique.size(), keys.size());
  for (int type : {wall_1, floor_1, constructor_1, meat_R, iron_R, pistol_I, rocket_launcher_I,
                   helmet_1 + 4, body_armor_1 + 4, legs_armor_1 + 4}) {
    EXPECT_TRUE(unique.count("_" + std::to_string(type))) << type;
    EXPECT_TRUE(unique.count("_" + std::to_string(type) + "_d")) << type;
  }
  // Ids without a catalogue entry have no words.
  for (int type : {quartz_R, kamikaze_I, helmet_1 + 5})
    EXPECT_FALSE(unique.count("_" + std::to_string(type))) << type;
}

// A translation folder of the test's own.
class Broken_Translations : public Translations {
 protected:
  std::filesystem::path dir;
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("brumvale_tr_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
           "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
    game->translations_dir = dir.string();
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  void Write(const char* language, const std::string& text) {
    std::ofstream(dir / (std::string(language) + ".xml"), std::ios::binary) << text;
  }
  // A complete file in which every key's text is "<prefix>:<key>".
  static std::string Complete(const std::string& prefix, const std::string& skip = "",
                              const std::string& extra = "") {
    std::string s = "<T>\n<!-- a comment -->\n";
    for (const std::string& k : Translation_Keys())
      if (k != skip) s += "<" + k + ">" + prefix + ":" + k + "</" + k + ">\n";
    return s + extra + "</T>\n";
  }
};

TEST_F(Broken_Translations, CommentsNeverBecomeEntries) {
  Write("RUS", Complete("ru"));
  Write("ENG", Complete("en"));
  game->Load_XML_Translation();
  EXPECT_EQ(game->dictionary.count("#comment"), 0u);
  EXPECT_EQ(game->dictionary.size(), Translation_Keys().size());
  EXPECT_TRUE(console.lines.empty());
}

// A reader that reports comment nodes as entries named "#comment", as a
// document walk over all child nodes would.
class Comment_Reporting_Reader : public Xml_Reader {
 public:
  std::optional<std::vector<Xml_Entry>> Root_Children(std::string_view) override {
    return std::vector<Xml_Entry>{{"#comment", " note "}, {"level", "L"}};
  }
};

TEST_F(Broken_Translations, CommentNodesFromAnyReaderAreSkipped) {
  Write("RUS", "<T/>");
  Write("ENG", "<T/>");
  Comment_Reporting_Reader reader;
  game->services.xml = &reader;
  game->Load_XML_Translation();
  EXPECT_EQ(game->dictionary.count("#comment"), 0u);
  EXPECT_EQ(game->dictionary.at("level"), "L");
}

struct Broken_Case {
  const char* name;
  std::string russian;  // the chosen language's file; "" leaves it out
  std::string english;
  const char* key;
  const char* expected;  // what the key reads as
};

TEST_F(Broken_Translations, KeepTheMenuWorkingAndSayWhatIsWrongOnce) {
  const Broken_Case cases[] = {
      {"missing file", "", Complete("en"), "day", "en:day"},
      {"malformed file", "<T><day>День</T>", Complete("en"), "day", "en:day"},
      {"key missing", Complete("ru", "day"), Complete("en"), "day", "en:day"},
      {"key missing in both", Complete("ru", "day"), Complete("en", "day"), "day", "day"},
      {"both files missing", "", "", "victory", "victory"},
      {"key twice: the later text", Complete("ru", "", "<day>второй</day>\n"), Complete("en"),
       "day", "второй"},
      {"a file of megabytes", Complete("ru", "", "<pad>" + std::string(3 << 20, 'x') + "</pad>\n"),
       Complete("en"), "day", "en:day"},
  };
  for (const Broken_Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir / "RUS.xml");
    std::filesystem::remove(dir / "ENG.xml");
    if (!c.russian.empty()) Write("RUS", c.russian);
    if (!c.english.empty()) Write("ENG", c.english);
    console.lines.clear();
    game->Load_XML_Translation();
    EXPECT_EQ(game->option_Language, RUS);
    EXPECT_EQ(game->Translate(c.key), c.expected);
    // Every key the game asks for reads as something.
    for (const std::string& k : Translation_Keys()) EXPECT_TRUE(game->dictionary.count(k)) << k;
    EXPECT_EQ(console.lines.size(), 1u);
  }
  EXPECT_NE(console.lines.back().find("larger than 2 MiB"), std::string::npos)
      << console.lines.back();
}

TEST_F(Broken_Translations, AWellFormedCompleteFileLogsNothing) {
  Write("RUS", Complete("ru"));
  game->Load_XML_Translation();  // the English file is missing, but not needed
  EXPECT_EQ(game->Translate("day"), "ru:day");
  EXPECT_TRUE(console.lines.empty());
}

}  // namespace

namespace {

// The named types of the key table are exactly the catalogue's buildings,
// floors and items: a new catalogue entry without words fails here.
TEST(Translation_Keys_Table, NamesExactlyTheCataloguesBuildingsAndItems) {
  Test_World w;
  w.game->Fill_Catalogue();
  std::set<int> named(Named_Catalogue_Types().begin(), Named_Catalogue_Types().end());
  for (int type = 0; type < catalogue_Size; ++type) {
    bool shown = !w.game->res_name[type].empty() && w.game->object_type[type] != unit_OT;
    EXPECT_EQ(shown, named.count(type) > 0) << type;
  }
}

}  // namespace

namespace {

// Every key the sources ask for by a literal, Translate("key"), is in the
// table (and so in both files): a window that starts asking for a new word
// fails here until the word is written.
TEST(Translation_Keys_Table, HoldsEveryKeyTheSourcesAskFor) {
  std::set<std::string> known(Translation_Keys().begin(), Translation_Keys().end());
  const std::regex call(R"re((?:Translate|Show_Notice)\("([A-Za-z0-9_]+)"\))re");
  int found = 0;
  for (const auto& f : std::filesystem::recursive_directory_iterator(BRUMVALE_SOURCE_DIR "/src")) {
    if (f.path().extension() != ".cpp" && f.path().extension() != ".h") continue;
    std::ifstream in(f.path());
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (std::sregex_iterator it(text.begin(), text.end(), call), end; it != end; ++it, ++found)
      EXPECT_TRUE(known.count((*it)[1].str())) << (*it)[1].str() << " in " << f.path();
  }
  EXPECT_GT(found, 0);
}

}  // namespace
