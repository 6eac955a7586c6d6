// A small reader of the JSON the program writes (its dumps), for tests that
// compare dumps field by field.
#pragma once

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Parses JSON text into a tree by recursive descent and lets tests look values up in it. Parse
// starts Read on the outermost value; Read chooses a branch by the first character and calls
// itself for members and elements. All the helpers share one index into the text and move it past
// what they consume. A false return stops the whole parse, and Parse then throws the partly filled
// tree away.
struct Json_Value {
  enum class Kind { Null, Bool, Number, String, Array, Object } kind = Kind::Null;
  bool b = false;
  double number = 0;
  std::string text;
  std::vector<Json_Value> items;
  std::map<std::string, Json_Value> fields;

  // A missing key yields one shared Null value instead of an insertion, so lookups such as
  // v["a"]["b"] can be chained without checks.
  const Json_Value& operator[](const std::string& key) const {
    static const Json_Value none;
    auto it = fields.find(key);
    return it == fields.end() ? none : it->second;
  }
  // Tells an absent key from one whose value is null, which operator[] shows alike.
  bool Has(const std::string& key) const { return fields.count(key) > 0; }

  // Parses `s` whole; a Null value when it is not JSON.
  static Json_Value Parse(const std::string& s) {
    size_t at = 0;
    Json_Value v;
    if (!Read(s, at, v)) return {};
    // Only spaces may follow the value: "1 2" reads the 1, stops at the 2 and gives Null.
    Skip(s, at);
    return at == s.size() ? v : Json_Value{};
  }

 private:
  static void Skip(const std::string& s, size_t& at) {
    while (at < s.size() && (s[at] == ' ' || s[at] == '\n' || s[at] == '\t' || s[at] == '\r')) ++at;
  }
  static bool Read_String(const std::string& s, size_t& at, std::string& out) {
    if (at >= s.size() || s[at] != '"') return false;
    ++at;
    while (at < s.size() && s[at] != '"') {
      if (s[at] == '\\' && at + 1 < s.size()) {
        char c = s[++at];
        out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
        if (c == 'u' && at + 4 < s.size()) {
          out.pop_back();
          out += static_cast<char>(std::strtol(s.substr(at + 1, 4).c_str(), nullptr, 16));
          at += 4;
        }
        ++at;
      } else {
        out += s[at++];
      }
    }
    // The text ended before the closing quote, so the string fails.
    if (at >= s.size()) return false;
    ++at;
    return true;
  }
  static bool Read(const std::string& s, size_t& at, Json_Value& v) {
    Skip(s, at);
    if (at >= s.size()) return false;
    char c = s[at];
    if (c == '{') {
      v.kind = Kind::Object;
      ++at;
      Skip(s, at);
      // The empty object is settled before the loop, since the loop demands a key each time round.
      // So a comma before the closing brace is an error.
      if (at < s.size() && s[at] == '}') return ++at, true;
      for (;;) {
        Skip(s, at);
        std::string key;
        if (!Read_String(s, at, key)) return false;
        Skip(s, at);
        if (at >= s.size() || s[at] != ':') return false;
        ++at;
        if (!Read(s, at, v.fields[key])) return false;
        Skip(s, at);
        if (at < s.size() && s[at] == ',') {
          ++at;
          continue;
        }
        if (at < s.size() && s[at] == '}') return ++at, true;
        return false;
      }
    }
    if (c == '[') {
      v.kind = Kind::Array;
      ++at;
      Skip(s, at);
      if (at < s.size() && s[at] == ']') return ++at, true;
      for (;;) {
        // The element is added first and then filled in place, so nested arrays and objects build
        // directly inside their parent.
        v.items.emplace_back();
        if (!Read(s, at, v.items.back())) return false;
        Skip(s, at);
        if (at < s.size() && s[at] == ',') {
          ++at;
          continue;
        }
        if (at < s.size() && s[at] == ']') return ++at, true;
        return false;
      }
    }
    if (c == '"') {
      v.kind = Kind::String;
      return Read_String(s, at, v.text);
    }
    // compare stops at the end of the text, so a cut-off word such as "tr" just fails to match.
    if (s.compare(at, 4, "true") == 0) return v.kind = Kind::Bool, v.b = true, at += 4, true;
    if (s.compare(at, 5, "false") == 0) return v.kind = Kind::Bool, at += 5, true;
    if (s.compare(at, 4, "null") == 0) return at += 4, true;
    char* end = nullptr;
    v.number = std::strtod(s.c_str() + at, &end);
    // Nothing was converted, so this is no value at all; a stray ']' or ',' ends up here too.
    if (end == s.c_str() + at) return false;
    v.kind = Kind::Number;
    at = static_cast<size_t>(end - s.c_str());
    return true;
  }
};
