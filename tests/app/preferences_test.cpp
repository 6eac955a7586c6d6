// Stored preferences: values survive a reload, writes are atomic, and a
// damaged or unreadable file gives the defaults with one console line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/adapters.h"
#include "fixture.h"

namespace fs = std::filesystem;

class Preferences_Test : public ::testing::Test {
 protected:
  fs::path dir =
      fs::temp_directory_path() / ("brumvale-prefs-" + std::to_string(::getpid()) + "-" +
                                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::path file = dir / "preferences.txt";
  // Collects what the store reports, so tests can count the lines.
  Capture_Console console;
  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override { fs::remove_all(dir); }
  void Write(const std::string& text) { std::ofstream(file, std::ios::binary) << text; }
};

TEST_F(Preferences_Test, ValuesSurviveAReloadAndDeleteRemovesThem) {
  {
    File_Key_Value_Store s(file.string(), &console);
    // Tabs and line breaks separate the fields and entries of the file, so inside a value each
    // becomes a space.
    s.Set_String("nick", "Ivan\tthe\nTerrible");
    s.Set_String("lang", "ENG");
    s.Set_Int("ad", 3);
    s.Delete_Key("lang");
  }
  // The first store is gone by now, so whatever this one knows must have come from the file.
  File_Key_Value_Store s(file.string(), &console);
  EXPECT_EQ(s.Get_String("nick"), "Ivan the Terrible");
  EXPECT_FALSE(s.Has_Key("lang"));
  EXPECT_EQ(s.Get_String("lang", "RUS"), "RUS");
  EXPECT_EQ(s.Get_Int("ad"), 3);
  EXPECT_EQ(s.Get_Int("nick", -1), -1);  // a string is not an int
  EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
  EXPECT_TRUE(console.lines.empty());
}

TEST_F(Preferences_Test, DamagedFilesGiveTheDefaultsAndOneLine) {
  // The first sample opens with a valid nick line, and that is dropped too: one bad line discards
  // the whole file. The last gives its length, 4, because a zero byte would otherwise end the
  // string early.
  const std::string damaged[] = {"nick\ts\tok\ngarbage without tabs\n", "ad\ti\tnot-a-number\n",
                                 "lang\tx\tRUS\n", std::string("\x01\0\x02\xff", 4)};
  for (const std::string& text : damaged) {
    // Cleared for each sample, so the count of one applies to that file alone.
    console.lines.clear();
    Write(text);
    File_Key_Value_Store s(file.string(), &console);
    EXPECT_FALSE(s.Has_Key("nick")) << text;
    EXPECT_FALSE(s.Has_Key("ad")) << text;
    EXPECT_EQ(console.lines.size(), 1u) << text;
  }
}

TEST_F(Preferences_Test, ACrashBeforeTheRenameKeepsTheOldValues) {
  {
    File_Key_Value_Store s(file.string(), &console);
    s.Set_String("nick", "old");
  }
  // A write that died half way leaves only a partial temporary file.
  std::ofstream(file.string() + ".tmp") << "nick\ts\tne";
  // Must read the real file and ignore the leftover temporary one, whose nick is cut off at "ne".
  File_Key_Value_Store s(file.string(), &console);
  EXPECT_EQ(s.Get_String("nick"), "old");
}

TEST_F(Preferences_Test, AnUnwritableDirectoryLogsAndKeepsValuesInMemory) {
  // SetUp creates dir but not "missing", so the file cannot be written. The value must still be
  // readable from this store, and the failure must show on the console.
  File_Key_Value_Store s((dir / "missing" / "prefs.txt").string(), &console);
  s.Set_String("nick", "x");
  EXPECT_EQ(s.Get_String("nick"), "x");
  EXPECT_FALSE(console.lines.empty());
}
