// Every key the game looks up in a translation file, in one table: the
// screens' words and, for every catalogue type that has a name on screen,
// its name "_<id>" and description "_<id>_d". Both translation files must
// hold each of these exactly once; the loader fills any gap from the other
// language and logs it.
#pragma once

#include <span>
#include <string>
#include <vector>

struct Translation_Key_Group {
  const char* used_by;
  std::vector<std::string> keys;
};

// The groups of screen words.
const std::vector<Translation_Key_Group>& Translation_Key_Groups();
// Catalogue types shown by name (buildings and floors in the build window,
// resources, weapons and armour in the craft and inventory windows).
std::span<const int> Named_Catalogue_Types();
// Every key, each once, in table order.
const std::vector<std::string>& Translation_Keys();
