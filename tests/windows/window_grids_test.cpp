// The one table of the build and craft windows' classes and cells: every
// entry is something its window can show, and the prefab generator, which
// reads the same table, writes the prefabs that are committed.
#include "economy/windows/window_grids.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>

#include "core/game.h"

namespace {

namespace fs = std::filesystem;

// The catalogue is filled on a GAME built from default services, so the table can be checked
// without a view or an engine. The classes are indexed by name first, because a cell names only
// its class and the checks below depend on which window that class belongs to.
TEST(Window_Grids, EveryCellIsACatalogueEntryOfItsWindowAloneInsideTheGrid) {
  GAME g(Game_Services{});
  g.Fill_Catalogue();
  std::map<std::string_view, Grid_Window_Kind> window_of;
  for (const Window_Class& c : window_classes)
    EXPECT_TRUE(window_of.emplace(c.name, c.window).second) << c.name << " is listed twice";

  // Positions count per class: two classes may both use (0, 0), but one class may not use it
  // twice.
  std::set<std::tuple<std::string_view, int, int>> taken;
  std::set<std::string_view> with_first_cell;
  for (const Window_Grid_Cell& c : window_grid_cells) {
    SCOPED_TRACE(testing::Message() << c.class_name << " (" << c.x << ", " << c.y << ")");
    auto w = window_of.find(c.class_name);
    // Fatal, because w is dereferenced further down.
    ASSERT_NE(w, window_of.end()) << "a cell of a class no window lists";
    EXPECT_TRUE(c.x >= 0 && c.x < 5 && c.y >= 0 && c.y < 8);
    EXPECT_TRUE(taken.emplace(c.class_name, c.x, c.y).second) << "two entries on one cell";
    // Also fatal: the type is used as an index into the catalogue arrays from here on.
    ASSERT_TRUE(In_Catalogue(c.type));
    EXPECT_FALSE(g.res_name[c.type].empty()) << c.type << " is not in the catalogue";
    if (w->second == Grid_Window_Kind::build) {
      EXPECT_TRUE(g.object_type[c.type] == building_OT || g.object_type[c.type] == surface_OT)
          << c.type << " is no building or floor";
    } else {
      int basic = g.basic_type_default[c.type];
      // Items carry object type 0. The armour test is a range, so it relies on the armour basic
      // types being numbered without a break from helmet_BT to boots_BT.
      EXPECT_EQ(g.object_type[c.type], 0) << c.type << " is no item";
      EXPECT_TRUE(basic == weapon_BT || (basic >= helmet_BT && basic <= boots_BT))
          << c.type << " is neither a weapon nor armour";
    }
    if (c.x == 0 && c.y == 0) with_first_cell.insert(c.class_name);
  }
  // A choice that finds nothing falls back to the first cell, so every
  // class must fill it.
  for (const Window_Class& c : window_classes)
    EXPECT_TRUE(with_first_cell.count(c.name)) << c.name << " has nothing in its first cell";
}

// Binary mode leaves line endings untouched, so the comparison is byte for byte. A file that
// cannot be opened reads as an empty string and so differs from any prefab with content.
std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(Window_Grids, TheGeneratorWritesTheCommittedWindowPrefabsFromTheTable) {
  if (std::system("python3 -c pass >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
  const fs::path gui = fs::path(BRUMVALE_SOURCE_DIR) / "assets/prefabs/GUI";
  // The process id keeps test runs going on at the same time out of each other's directory.
  const fs::path out = fs::temp_directory_path() / ("brumvale_windows_" + std::to_string(getpid()));
  fs::create_directories(out);
  std::string command =
      "python3 '" + (gui / "make_windows.py").string() + "' '" + out.string() + "'";
  // Stops here when the script fails, so that absent output is not reported as a difference in the
  // prefabs.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  for (const char* prefab : {"Build_Window.xml", "Craft_Window.xml"})
    EXPECT_EQ(Read(out / prefab), Read(gui / prefab))
        << prefab << " differs from what make_windows.py writes: run it after changing "
        << "window_grids.h";
  fs::remove_all(out);
}

}  // namespace
