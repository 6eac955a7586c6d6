// Our own stand-in for the rewarded-advert provider, which lives outside the
// game: it "loads" an advert for a moment, shows a short full-screen
// countdown that can be skipped, and then calls the game's entry points by
// name, as a real provider's callbacks would. With fill off it never has an
// advert, so the unavailable path can be played too. The setting
// "ad_provider" chooses it ("local", "local_no_fill") or none ("none").
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/platform.h"
#include "menus/settings.h"
#include "presentation/view.h"

class GAME;

class Local_Advert_Provider : public Advert_Provider {
 public:
  struct Timing {
    float load_seconds = 1.5f;  // from a load request to "loaded"
    float retry_seconds = 10;   // no fill: between two failed loads
    float advert_seconds = 5;   // the countdown
  };
  explicit Local_Advert_Provider(bool fill) : Local_Advert_Provider(fill, Timing{}) {}
  Local_Advert_Provider(bool fill, Timing timing) : fill_(fill), timing_(timing) {}

  void Load_Rewarded(int reward_code) override;
  bool Is_Loaded() const override { return loaded_; }
  void Show_Rewarded(int reward_code) override;

  // Once a frame, on the main thread: starts when the game scene is up,
  // finishes loads and runs the countdown. It keeps its own time, because
  // the game's frame time stands still while the advert pauses the game.
  void Update(GAME& game);
  // Seconds on a steady clock; a test may set its own.
  std::function<double()> clock = Steady_Seconds;
  // Ends the countdown now, without the reward.
  void Skip() { skip_ = true; }
  bool Showing() const { return showing_; }
  // Every entry point called so far, in order (for the tests and the log).
  const std::vector<std::string>& Calls() const { return calls_; }

  static constexpr const char* advert_asset = "GUI/Advert/Local_Advert";

 private:
  bool fill_;
  Timing timing_;
  bool initialized_ = false;
  bool loading_ = false, loaded_ = false, showing_ = false, skip_ = false;
  bool show_requested_ = false;
  int reward_code_ = 0;
  float load_timer_ = 0, advert_timer_ = 0;
  float paused_time_scale_ = 1;
  double last_update_ = -1;
  View overlay_ = 0, countdown_ = 0;
  std::vector<std::string> calls_;

  void Call(GAME& game, const char* entry_point, int argument = 0);
  void Begin_Show(GAME& game);
  void Finish_Show(GAME& game, bool rewarded);
  static double Steady_Seconds();
};

// The provider the setting asks for; nullptr for "none" (no adverts).
std::unique_ptr<Advert_Provider> Make_Advert_Provider(const Game_Settings& settings);
