#include "app/adapters.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <pugixml.hpp>
#include <sstream>

File_Key_Value_Store::File_Key_Value_Store(std::string path, Console* console)
    : path_(std::move(path)), console_(console) {
  Load();
}

std::string File_Key_Value_Store::Default_Path() {
  char* dir = SDL_GetPrefPath("Brumvale", "brumvale");
  std::string path = dir ? std::string(dir) + "preferences.txt" : "brumvale-preferences.txt";
  SDL_free(dir);
  return path;
}

void File_Key_Value_Store::Load() {
  std::ifstream in(path_, std::ios::binary);
  if (!in) return;  // no file yet: the defaults
  std::map<std::string, Value, std::less<>> read;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty()) continue;
    size_t a = line.find('\t'), b = a == std::string::npos ? a : line.find('\t', a + 1);
    bool ok = b != std::string::npos && b == a + 2 && (line[a + 1] == 's' || line[a + 1] == 'i');
    Value v;
    if (ok) {
      v.is_int = line[a + 1] == 'i';
      v.text = line.substr(b + 1);
      if (v.is_int) {
        char* end = nullptr;
        std::strtol(v.text.c_str(), &end, 10);
        ok = !v.text.empty() && end && *end == '\0';
      }
    }
    if (!ok) {
      if (console_)
        console_->Log("preferences: " + path_ + " is damaged at line " + std::to_string(number) +
                      "; using the defaults");
      return;
    }
    read[line.substr(0, a)] = std::move(v);
  }
  values_ = std::move(read);
}

void File_Key_Value_Store::Save() const {
  std::string tmp = path_ + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) {
      if (console_) console_->Log("preferences: cannot write " + tmp);
      return;
    }
    for (const auto& [key, v] : values_) {
      // Keys and values are single-line; a stray tab or newline would break
      // the file, so they become spaces.
      std::string k = key, t = v.text;
      for (std::string* s : {&k, &t})
        for (char& c : *s)
          if (c == '\t' || c == '\n' || c == '\r') c = ' ';
      out << k << '\t' << (v.is_int ? 'i' : 's') << '\t' << t << '\n';
    }
    out.flush();
    if (!out) {
      if (console_) console_->Log("preferences: writing " + tmp + " failed");
      return;
    }
  }
  if (std::rename(tmp.c_str(), path_.c_str()) != 0 && console_)
    console_->Log("preferences: cannot replace " + path_);
}

bool File_Key_Value_Store::Has_Key(std::string_view key) const { return values_.count(key) > 0; }

std::string File_Key_Value_Store::Get_String(std::string_view key,
                                             std::string_view fallback) const {
  auto it = values_.find(key);
  return it == values_.end() ? std::string(fallback) : it->second.text;
}

int File_Key_Value_Store::Get_Int(std::string_view key, int fallback) const {
  auto it = values_.find(key);
  if (it == values_.end() || !it->second.is_int) return fallback;
  return static_cast<int>(std::strtol(it->second.text.c_str(), nullptr, 10));
}

void File_Key_Value_Store::Set_String(std::string_view key, std::string_view value) {
  values_[std::string(key)] = Value{false, std::string(value)};
  Save();
}

void File_Key_Value_Store::Set_Int(std::string_view key, int value) {
  values_[std::string(key)] = Value{true, std::to_string(value)};
  Save();
}

void File_Key_Value_Store::Delete_Key(std::string_view key) {
  auto it = values_.find(key);
  if (it == values_.end()) return;
  values_.erase(it);
  Save();
}

std::string Memory_Key_Value_Store::Get_String(std::string_view key,
                                               std::string_view fallback) const {
  auto it = values_.find(key);
  return it == values_.end() ? std::string(fallback) : it->second;
}

int Memory_Key_Value_Store::Get_Int(std::string_view key, int fallback) const {
  auto it = values_.find(key);
  if (it == values_.end() || it->second.empty()) return fallback;
  char* end = nullptr;
  long v = std::strtol(it->second.c_str(), &end, 10);
  return end && *end == '\0' ? static_cast<int>(v) : fallback;
}

void Memory_Key_Value_Store::Set_String(std::string_view key, std::string_view value) {
  values_[std::string(key)] = std::string(value);
}

void Memory_Key_Value_Store::Set_Int(std::string_view key, int value) {
  values_[std::string(key)] = std::to_string(value);
}

void Memory_Key_Value_Store::Delete_Key(std::string_view key) {
  if (auto it = values_.find(key); it != values_.end()) values_.erase(it);
}

int Seeded_Random::Range(int lo, int hi) {
  if (hi <= lo) return lo;
  return std::uniform_int_distribution<int>(lo, hi - 1)(engine_);
}

float Seeded_Random::Range_Float(float lo, float hi) {
  if (hi <= lo) return lo;
  return std::uniform_real_distribution<float>(lo, hi)(engine_);
}

float Seeded_Random::Angle() { return std::uniform_real_distribution<float>(0, 360)(engine_); }

// Every draw makes its distribution afresh, so the engine is the whole state.
std::string Seeded_Random::State() const {
  std::ostringstream out;
  out << engine_;
  return out.str();
}

bool Seeded_Random::Set_State(std::string_view text) {
  std::istringstream in{std::string(text)};
  std::mt19937_64 read;
  in >> read;
  if (in.fail()) return false;
  in >> std::ws;
  if (!in.eof()) return false;
  engine_ = read;
  return true;
}

Time_Stamp System_Clock::Now() const {
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
          local.tm_hour,        local.tm_min,     local.tm_sec};
}

void Stderr_Console::Log(std::string_view line) { std::cerr << line << '\n'; }

std::optional<std::vector<Xml_Entry>> Pugixml_Reader::Root_Children(std::string_view text) {
  pugi::xml_document doc;
  if (!doc.load_buffer(text.data(), text.size())) return std::nullopt;
  pugi::xml_node root = doc.document_element();
  if (!root) return std::nullopt;
  std::vector<Xml_Entry> out;
  for (pugi::xml_node child : root.children())
    if (child.type() == pugi::node_element) out.push_back({child.name(), child.text().get()});
  return out;
}
