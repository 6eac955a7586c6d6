/*
 * Implements the platform services on the C++ library, SDL and pugixml. The file-backed
 * preferences are read once, on construction, into a map that answers later reads; each setter,
 * and a delete that finds its key, then rewrites the whole file from that map. Escaping on save
 * and unescaping on load mirror each other, so a separator inside a key or value can't split a
 * line. The in-memory store answers the same calls from plain text, without types or a file.
 */
#include "app/adapters.h"

#include <SDL.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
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
  // SDL's path already ends in a separator, so the file name is appended directly; without a
  // directory the file lands in the working directory.
  std::string path = dir ? std::string(dir) + "preferences.txt" : "brumvale-preferences.txt";
  SDL_free(dir);
  return path;
}

namespace {

// Tabs and line breaks separate the file's fields and lines, so inside a key
// or value they (and the backslash itself) are written as backslash escapes;
// every other byte is written as it is.
std::string Escape_Field(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The reverse; a backslash before any other byte (a file from before the
// escapes) stays as it stands.
std::string Unescape_Field(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // A backslash that ends the text has no partner and is kept as it is.
    if (c != '\\' || i + 1 == text.size()) {
      out += c;
      continue;
    }
    char n = text[i + 1];
    if (n == '\\')
      out += '\\';
    else if (n == 't')
      out += '\t';
    else if (n == 'n')
      out += '\n';
    else if (n == 'r')
      out += '\r';
    else {
      out += c;
      continue;
    }
    // Steps over the pair's second byte; otherwise an escaped backslash followed by the letter n
    // would be read again from its second backslash and become a line break.
    ++i;
  }
  return out;
}

// The file is a handful of short lines; anything much larger is not ours.
constexpr std::streamoff kMax_Preferences_Bytes = 1 << 20;

}  // namespace

void File_Key_Value_Store::Load() {
  std::ifstream in(path_, std::ios::binary);
  if (!in) return;  // no file yet: the defaults
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  auto keep_copy = [&](const std::string& why) {
    // The next save rewrites the file from what was read, so the original
    // is kept beside it for the player (or us) to look at.
    std::error_code ec;
    std::string copy = path_ + ".damaged";
    std::filesystem::copy_file(path_, copy, std::filesystem::copy_options::overwrite_existing, ec);
    if (console_)
      console_->Log("preferences: " + path_ + " " + why +
                    (ec ? "; could not keep a copy" : "; a copy is kept in " + copy));
  };
  if (size < 0 || size > kMax_Preferences_Bytes) {
    keep_copy("is larger than 1 MiB; using the defaults");
    return;
  }
  std::string line;
  int number = 0;
  std::vector<int> bad_lines;
  while (std::getline(in, line)) {
    ++number;
    // A UTF-8 byte-order mark before the first key, and CRLF line ends from
    // an editor, are not part of the keys and values.
    if (number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    // With key "vol", type i and value 5, a is 3 and b is 5, so the type letter sits at 4. Without
    // a tab, a and b are both npos and the test on b rejects the line; a > 0 rejects an empty key.
    size_t a = line.find('\t'), b = a == std::string::npos ? a : line.find('\t', a + 1);
    bool ok =
        a > 0 && b != std::string::npos && b == a + 2 && (line[a + 1] == 's' || line[a + 1] == 'i');
    Value v;
    if (ok) {
      v.is_int = line[a + 1] == 'i';
      v.text = Unescape_Field(std::string_view(line).substr(b + 1));
      if (v.is_int) {
        char* end = nullptr;
        // strtol reports overflow through errno but doesn't clear it, so an old error would
        // condemn a good number. The range test then covers platforms where long is wider than 32
        // bits.
        errno = 0;
        long n = std::strtol(v.text.c_str(), &end, 10);
        ok = !v.text.empty() && end && *end == '\0' && errno == 0 && n >= INT32_MIN &&
             n <= INT32_MAX;
      }
    }
    if (!ok) {
      bad_lines.push_back(number);
      continue;
    }
    // A key that appears twice keeps the value of its later line.
    values_[Unescape_Field(std::string_view(line).substr(0, a))] = std::move(v);
  }
  if (!bad_lines.empty()) {
    std::string list;
    for (size_t i = 0; i < bad_lines.size() && i < 10; ++i)
      list += (i ? ", " : "") + std::to_string(bad_lines[i]);
    if (bad_lines.size() > 10) list += ", ...";
    keep_copy("is damaged at line" + std::string(bad_lines.size() > 1 ? "s " : " ") + list +
              "; the rest is read");
  }
}

void File_Key_Value_Store::Save() const {
  std::string tmp = path_ + ".tmp";
  {
    // The inner block closes the stream before the rename below, and either early return leaves
    // the file at path_ untouched.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) {
      if (console_) console_->Log("preferences: cannot write " + tmp);
      return;
    }
    for (const auto& [key, v] : values_)
      out << Escape_Field(key) << '\t' << (v.is_int ? 'i' : 's') << '\t' << Escape_Field(v.text)
          << '\n';
    // Buffered bytes may fail only when flushed, for instance on a full disk, so the stream is
    // tested again before the old file is replaced.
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
  // A value stored as a string gives the fallback even if its text is a number. Load has already
  // checked the integers it read, so the parse below needs no test.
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
  // No type is stored here, so text from Set_String counts as a number when all of it parses: "12"
  // gives 12, "12a" the fallback.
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

Time_Stamp System_Clock::Now() const {
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 become 2024 and 1.
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
          local.tm_hour,        local.tm_min,     local.tm_sec};
}

void Stderr_Console::Log(std::string_view line) { std::cerr << line << '\n'; }

// Text that doesn't parse, or has no root element, gives nullopt; a root without child elements
// gives an empty list. Only direct children are read, and comments or loose text among them are
// skipped.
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
