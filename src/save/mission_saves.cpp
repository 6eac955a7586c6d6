/*
 * Ties a running GAME to one save file for each map code. Save turns the world into bytes and
 * passes them to the atomic writer. Info checks a file in full but hands back only its clock.
 * Continue reads nothing itself: it leaves a callback that loads the file when the game builds its
 * world. Both reading paths end in Report_Unreadable on failure, and fixed_steps goes out with
 * Save and comes back through the callback.
 */
#include "save/mission_saves.h"

#include <filesystem>

#include "save/save_files.h"
#include "save/snapshot.h"

namespace save {

Mission_Saves::Mission_Saves(std::string dir, std::function<std::string()> random_state,
                             std::function<bool(const std::string&)> set_random_state)
    : dir_(std::move(dir)),
      random_state_(std::move(random_state)),
      set_random_state_(std::move(set_random_state)) {}

std::string Mission_Saves::Path(int map_code) const { return Mission_Save_Path(dir_, map_code); }

void Mission_Saves::Attach(GAME& game) {
  game.save_mission = [this, &game] { Save(game); };
  // The map code is read when the hook runs, so it follows the mission being played and not the
  // one at attach time.
  game.remove_mission_save = [this, &game] { Remove(game.map_Code); };
  game.mission_save_info = [this, &game](int code) { return Info(game, code); };
  game.continue_mission = [this, &game](int code) { return Continue(game, code); };
}

bool Mission_Saves::Save(GAME& game) {
  // Only a running offline mission that is neither won nor lost.
  if (!game.play_offline || !game.game_is_Started || !game.my_VARS || game.mission_over)
    return true;
  Snapshot_Extra extra{random_state_ ? random_state_() : std::string(), fixed_steps};
  std::string bytes = Write_Snapshot(game, extra);
  std::error_code ec;
  // The error is dropped here because a missing directory makes the write below fail, and that
  // failure is reported.
  std::filesystem::create_directories(dir_, ec);
  std::string why;
  if (Write_File_Atomic(Path(game.map_Code), bytes, why)) return true;
  game.Log("save: cannot save the mission: " + why);
  return false;
}

void Mission_Saves::Remove(int map_code) {
  std::error_code ec;
  // The error_code overload does not throw, and a file that is already gone counts as removed.
  std::filesystem::remove(Path(map_code), ec);
}

void Mission_Saves::Report_Unreadable(GAME& game, const std::string& path, const std::string& why) {
  // Moved first, because the message names the new file.
  std::string kept = Keep_Bad_File(path);
  last_problem = "save: the saved game " + path + " cannot be read (" + why +
                 "); the mission starts anew" +
                 (kept.empty() ? "" : ", the file is kept as " + kept);
  game.Log(last_problem);
  game.mission_save_problem = last_problem;
}

std::optional<GAME::Mission_Save_Info> Mission_Saves::Info(GAME& game, int map_code) {
  std::string path = Path(map_code);
  std::error_code ec;
  // exists() follows links and reports a dangling one as absent; the second test lets it go on to
  // be reported.
  if (!std::filesystem::exists(path, ec) && !std::filesystem::is_symlink(path, ec))
    return std::nullopt;
  std::string why;
  std::optional<std::string> bytes = Read_File(path, why);
  Snapshot_Summary summary;
  if (bytes) why = Check_Snapshot(*bytes);
  if (bytes && why.empty()) why = Read_Summary(*bytes, summary);
  // Catches a file renamed from one mission to another, as the code in the header then differs
  // from the one in the name.
  if (why.empty() && summary.map_Code != map_code) why = "a saved game of another mission";
  if (!why.empty()) {
    Report_Unreadable(game, path, why);
    return std::nullopt;
  }
  return GAME::Mission_Save_Info{summary.days, summary.hours, summary.minutes};
}

bool Mission_Saves::Continue(GAME& game, int map_code) {
  std::string path = Path(map_code);
  // Runs after Continue has returned, so path and map_code are captured by value.
  game.world_restore = [this, path, map_code](GAME& g) {
    std::string why;
    std::optional<std::string> bytes = Read_File(path, why);
    Snapshot_Extra extra;
    if (bytes)
      why = g.map_Code == map_code ? Read_Snapshot(g, *bytes, extra)
                                   : std::string("a saved game of another mission");
    if (!why.empty()) {
      Report_Unreadable(g, path, why);
      return false;
    }
    // The world is in; a generator state this build cannot take only
    // changes the numbers to come.
    if (set_random_state_ && !set_random_state_(extra.random_state))
      g.Log("save: the saved random state does not fit; the mission goes on with new numbers");
    // Reached only after a full load, so a failed one leaves the counter alone.
    fixed_steps = extra.fixed_step;
    // A loaded mission starts with nothing held down.
    g.keyboard_Move_W_activated = g.keyboard_Move_A_activated = false;
    g.keyboard_Move_S_activated = g.keyboard_Move_D_activated = false;
    g.left_Stick_X_activated = g.left_Stick_Y_activated = false;
    g.right_Stick_X_activated = g.right_Stick_Y_activated = false;
    g.left_Stick_X_value = g.left_Stick_Y_value = 0;
    g.right_Stick_X_value = g.right_Stick_Y_value = 0;
    g.move_button_press = g.move_stick_touch = false;
    g.move_stick_fingerID = -1;
    return true;
  };
  // True means armed, not loaded: the callback's own result tells whether the file was good.
  return true;
}

}  // namespace save
