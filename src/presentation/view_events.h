// The client's event sink: turns what the rules report (shots, hits, burns,
// deaths, spawns, explosions, holes, sounds) into the views and sounds the
// player sees, through the game's view service. Offline it hears the local
// rules; online it will hear the server's events the same way.
#pragma once

#include "core/game_events.h"

class GAME;

class View_Event_Sink : public Game_Event_Sink {
 public:
  explicit View_Event_Sink(GAME& game) : game_(game) {}
  void On_Event(const Game_Event& event) override;

 private:
  GAME& game_;
};
