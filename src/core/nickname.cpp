// Nicknames: the UTF-8 reading and the filter that typed and stored
// nicknames pass alike (printable, no rich-text brackets, at most
// nickname_max_chars characters).
#include "core/nickname.h"

#include "core/game.h"

// Decodes one UTF-8 character at s[i]; 0 length when malformed.
size_t UTF8_Char(std::string_view s, size_t i, uint32_t& cp) {
  auto c = static_cast<unsigned char>(s[i]);
  size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  if (!len || i + len > s.size()) return 0;
  cp = len == 1 ? c : c & (0x7F >> len);
  for (size_t k = 1; k < len; ++k) {
    auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  static const uint32_t min_of_len[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < min_of_len[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// Printable, and no rich-text brackets: a nickname is drawn over the hero
// and in the chat, where "<color=...>" would restyle other people's text.
bool Nickname_Char(uint32_t cp) {
  if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) return false;
  if (cp == '<' || cp == '>') return false;
  if (cp == 0x2028 || cp == 0x2029 || (cp >= 0x200B && cp <= 0x200F) || cp == 0xFEFF) return false;
  return true;
}

size_t UTF8_Length(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size();) {
    uint32_t cp = 0;
    size_t len = UTF8_Char(s, i, cp);
    i += len ? len : 1;
    ++n;
  }
  return n;
}

// Appends the characters of `utf8` that a nickname may hold to `text`, up to
// the longest nickname.
void Append_Nickname_Chars(std::string& text, std::string_view utf8) {
  size_t count = UTF8_Length(text);
  for (size_t i = 0; i < utf8.size() && count < nickname_max_chars;) {
    uint32_t cp = 0;
    size_t len = UTF8_Char(utf8, i, cp);
    if (!len) {
      ++i;
      continue;
    }
    if (Nickname_Char(cp)) {
      text.append(utf8.substr(i, len));
      ++count;
    }
    i += len;
  }
}

std::string GAME::Clean_Nickname(std::string_view stored) const {
  std::string text;
  Append_Nickname_Chars(text, stored);
  return text;
}
