// The game clock (an hour is 150 ticks, a day six real minutes), the day
// counter on the HUD, the night-attack hours and the darkness overlay's
// target opacity.
#include <string>

#include "core/game.h"

void GAME::TIME() {
  minutes += time_Flow;
  if (minutes < 60) return;
  // The overshoot is dropped: every hour starts at :00.
  minutes = 0;
  hours += 1;
  if (hours > 23) {
    hours = 0;
    days += 1;
    // In the player's language, as the label was first written.
    if (view() && day_GUI)
      view()->Set_Text(
          day_GUI, (day_txt.empty() ? std::string("Day") : day_txt) + " " + std::to_string(days));
  }
  // A client learns of night attacks from what the server does.
  if (i_am_BRUMSERVER) night_Attack = hours == 23 || (hours >= 0 && hours <= 5);
}

void GAME::DayLight() {
  if (hours < 0 || hours > 23) return;
  // Before the hero (and so the overlay) exists the night starts from clear.
  float a = view() && darkness ? view()->Get_Color(darkness).a : 0;
  bool night = hours >= 18 || hours <= 4;
  if (night) {
    if (a < darkness_full_alpha) darkness_alpha = a + darkness_step;
  } else if (a > 0) {
    darkness_alpha = a - darkness_step;
  }
}

void GAME::Set_Time(int32_t h, float m) {
  hours = h;
  minutes = m;
}
