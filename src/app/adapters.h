// The real adapters of the platform services: preferences in one file in the
// user's data directory, a seedable generator, the system clock, the console
// on standard error, and XML through pugixml.
#pragma once

#include <map>
#include <random>
#include <string>

#include "core/platform.h"
#include "core/seeded_random.h"

// Preferences kept in one text file, one "key<TAB>s|i<TAB>value" line each,
// tabs, line breaks and backslashes inside escaped so a value comes back
// byte for byte. Every change is written at once through a temporary file
// and a rename, so a crash mid-write leaves the old file whole. A damaged
// line is skipped with one console line and the rest is read; the damaged
// file is copied aside before anything can overwrite it.
class File_Key_Value_Store : public Key_Value_Store {
 public:
  File_Key_Value_Store(std::string path, Console* console);
  // The file in SDL's per-user data directory for this game.
  static std::string Default_Path();

  bool Has_Key(std::string_view key) const override;
  std::string Get_String(std::string_view key, std::string_view fallback = "") const override;
  int Get_Int(std::string_view key, int fallback = 0) const override;
  void Set_String(std::string_view key, std::string_view value) override;
  void Set_Int(std::string_view key, int value) override;
  void Delete_Key(std::string_view key) override;

 private:
  struct Value {
    bool is_int = false;
    std::string text;
  };
  std::string path_;
  Console* console_;
  std::map<std::string, Value, std::less<>> values_;
  void Load();
  void Save() const;
};

// Preferences that live in memory only: a headless run keeps its settings
// here, so a script never depends on or changes the player's own, and tests
// use it as the device's store.
class Memory_Key_Value_Store : public Key_Value_Store {
 public:
  bool Has_Key(std::string_view key) const override { return values_.count(key) > 0; }
  std::string Get_String(std::string_view key, std::string_view fallback = "") const override;
  int Get_Int(std::string_view key, int fallback = 0) const override;
  void Set_String(std::string_view key, std::string_view value) override;
  void Set_Int(std::string_view key, int value) override;
  void Delete_Key(std::string_view key) override;

 private:
  std::map<std::string, std::string, std::less<>> values_;
};

class System_Clock : public Wall_Clock {
 public:
  Time_Stamp Now() const override;
};

class Stderr_Console : public Console {
 public:
  void Log(std::string_view line) override;
};

class Pugixml_Reader : public Xml_Reader {
 public:
  std::optional<std::vector<Xml_Entry>> Root_Children(std::string_view text) override;
};
