// Nicknames: what a nickname may hold, for the lobby's field and the stored
// one alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The longest nickname the lobby accepts, in characters (not bytes).
inline constexpr size_t nickname_max_chars = 16;

// Decodes one UTF-8 character at s[i]; 0 length when malformed.
size_t UTF8_Char(std::string_view s, size_t i, uint32_t& cp);
// Printable, and no rich-text brackets.
bool Nickname_Char(uint32_t cp);
size_t UTF8_Length(std::string_view s);
// Appends the characters of `utf8` that a nickname may hold to `text`, up to
// the longest nickname.
void Append_Nickname_Chars(std::string& text, std::string_view utf8);
