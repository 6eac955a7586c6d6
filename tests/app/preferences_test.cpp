// Stored preferences: values survive a reload, writes are atomic, and a
// damaged or unreadable file gives the defaults with one console line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "app/adapters.h"
#include "fixture.h"

namespace fs = std::filesystem;

// Each test puts a preferences file in place, either through a File_Key_Value_Store or as raw
// bytes with Write, and then opens a store on the same path to see what was really kept on disk.
// The first store usually lives in an inner block, so it is gone before the next one reads the
// file. A line of the file is a key, a kind (s for a string, i for an int) and a value, parted by
// tabs. The stores report to the fixture's console, whose captured lines show whether a problem
// was noticed.
class Preferences_Test : public ::testing::Test {
 protected:
  fs::path dir =
      fs::temp_directory_path() / ("brumvale-prefs-" + std::to_string(::getpid()) + "-" +
                                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
  // Built from dir, so it must be declared after it: members are initialised in the order of their
  // declaration.
  fs::path file = dir / "preferences.txt";
  Capture_Console console;
  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override { fs::remove_all(dir); }
  // Binary mode keeps line ends and NUL bytes as given. The stream closes within the statement, so
  // a store opened next sees the whole text.
  void Write(const std::string& text) { std::ofstream(file, std::ios::binary) << text; }
};

TEST_F(Preferences_Test, ValuesSurviveAReloadAndDeleteRemovesThem) {
  {
    File_Key_Value_Store s(file.string(), &console);
    // Tab and line feed are the file's own separators, so a value that holds them comes back whole
    // only if they are escaped on writing.
    s.Set_String("nick", "Ivan\tthe\nTerrible");
    s.Set_String("lang", "ENG");
    s.Set_Int("ad", 3);
    s.Delete_Key("lang");
  }
  File_Key_Value_Store s(file.string(), &console);
  EXPECT_EQ(s.Get_String("nick"), "Ivan\tthe\nTerrible");
  EXPECT_FALSE(s.Has_Key("lang"));
  EXPECT_EQ(s.Get_String("lang", "RUS"), "RUS");
  EXPECT_EQ(s.Get_Int("ad"), 3);
  EXPECT_EQ(s.Get_Int("nick", -1), -1);  // a string is not an int
  // No temporary file may be left behind once the writes are finished.
  EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
  EXPECT_TRUE(console.lines.empty());
}

TEST_F(Preferences_Test, AStringComesBackExactlyAsItWasStored) {
  // Values that a line-based text file could easily change: line ends, outer spaces, and a
  // backslash followed by n that must not turn into a line break. The last one is given its
  // length, 3 + 1 + 4 + 1 = 9 bytes, because a plain literal would end at the NUL.
  const std::string values[] = {"7\n",
                                "",
                                "  spaces at both ends  ",
                                "tab\there\tand\tthere",
                                "\r\nCRLF\r\n",
                                "back\\slash \\n not a break \\",
                                "Ёжик в тумане",
                                std::string("nul\0byte\xff", 9)};
  {
    File_Key_Value_Store s(file.string(), &console);
    for (size_t i = 0; i < std::size(values); ++i) s.Set_String("k" + std::to_string(i), values[i]);
    s.Set_String("key\twith\nbreaks", "v");
  }
  File_Key_Value_Store s(file.string(), &console);
  // The fallback "missing" tells a lost key from the empty string stored as k1.
  for (size_t i = 0; i < std::size(values); ++i)
    EXPECT_EQ(s.Get_String("k" + std::to_string(i), "missing"), values[i]) << i;
  EXPECT_EQ(s.Get_String("key\twith\nbreaks"), "v");
  EXPECT_TRUE(console.lines.empty());
}

TEST_F(Preferences_Test, ADamagedFileKeepsWhatCanBeReadAndACopyOfItself) {
  struct Case {
    const char* what;
    std::string text;
    // Ints are listed as text too, since Get_String also answers for them: volume, stored as 40,
    // reads as "40".
    std::map<std::string, std::string> kept;
    bool damaged;
  };
  // CRLF line ends and a byte-order mark are accepted without a complaint. In the other rows only
  // the bad line is lost: with "ad" unreadable, "nick" must still be "ok".
  const Case cases[] = {
      {"CRLF line ends",
       "lang\ts\tENG\r\nnick\ts\tIvan\r\nvolume\ti\t40\r\n",
       {{"lang", "ENG"}, {"nick", "Ivan"}, {"volume", "40"}},
       false},
      {"a byte-order mark",
       "\xEF\xBB\xBFlang\ts\tENG\nnick\ts\tIvan\n",
       {{"lang", "ENG"}, {"nick", "Ivan"}},
       false},
      {"one line without tabs",
       "nick\ts\tok\ngarbage without tabs\nlang\ts\tENG\n",
       {{"nick", "ok"}, {"lang", "ENG"}},
       true},
      {"an int that is not one", "ad\ti\tnot-a-number\nnick\ts\tok\n", {{"nick", "ok"}}, true},
      {"an int too large", "ad\ti\t99999999999999\nnick\ts\tok\n", {{"nick", "ok"}}, true},
      {"an unknown kind", "lang\tx\tRUS\n", {}, true},
      {"binary noise", std::string("\x01\0\x02\xff", 4), {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The console and the .damaged copy outlast a single case, so both are cleared here; otherwise
    // an earlier case could decide the checks of this one.
    console.lines.clear();
    fs::remove(file.string() + ".damaged");
    Write(c.text);
    {
      File_Key_Value_Store s(file.string(), &console);
      for (const auto& [k, v] : c.kept) EXPECT_EQ(s.Get_String(k, "missing"), v) << k;
      EXPECT_FALSE(s.Has_Key("ad"));
      // One console line for a damaged file, and none for a file that is merely written
      // differently.
      EXPECT_EQ(console.lines.size(), c.damaged ? 1u : 0u);
      s.Set_String("news", "7");  // a save rewrites the file from what was read
    }
    // A second store proves that the save wrote back the values that were kept, not just the new
    // key.
    File_Key_Value_Store again(file.string(), &console);
    for (const auto& [k, v] : c.kept) EXPECT_EQ(again.Get_String(k, "missing"), v) << k;
    if (c.damaged) {
      std::ifstream copy(file.string() + ".damaged", std::ios::binary);
      std::string kept((std::istreambuf_iterator<char>(copy)), {});
      // The copy must hold the bytes from before the save, which has replaced the file itself by
      // now.
      EXPECT_EQ(kept, c.text);
    } else {
      EXPECT_FALSE(fs::exists(file.string() + ".damaged"));
    }
  }
}

TEST_F(Preferences_Test, ACrashBeforeTheRenameKeepsTheOldValues) {
  {
    File_Key_Value_Store s(file.string(), &console);
    s.Set_String("nick", "old");
  }
  // A write that died half way leaves only a partial temporary file.
  std::ofstream(file.string() + ".tmp") << "nick\ts\tne";
  // The partial .tmp file is still there when this store opens, and its "ne" must not take the
  // place of "old".
  File_Key_Value_Store s(file.string(), &console);
  EXPECT_EQ(s.Get_String("nick"), "old");
}

TEST_F(Preferences_Test, AnUnwritableDirectoryLogsAndKeepsValuesInMemory) {
  // The directory "missing" is never created, so the file cannot be written there.
  File_Key_Value_Store s((dir / "missing" / "prefs.txt").string(), &console);
  s.Set_String("nick", "x");
  EXPECT_EQ(s.Get_String("nick"), "x");
  EXPECT_FALSE(console.lines.empty());
}
