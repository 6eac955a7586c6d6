// Client_Hooks: what the rules ask of the client that shows them. The rules
// (core/, simulation/, economy/ without its windows, net/) build with no
// screen, sound or input; where a rule's step hands over to the screen (a
// death's dead view, a bar redraw, a window that must close, the sounds of
// the step) it calls GAME::hooks. The defaults here do nothing and answer
// "nothing chosen", which is all a server or a screenless test needs; the
// client library's Screen_Hooks (presentation/screen_hooks.h) forwards each
// to the GAME method of the same name in presentation/, economy/windows/,
// menus/ and ads/.
//
// Nothing the rules decide may depend on a hook's work, only on what a hook
// answers (the window's chosen building or item), and the defaults answer
// as a closed window does.
#pragma once

#include <cstdint>
#include <string>

#include "presentation/view.h"

struct VARS;
struct Source;
struct Item;

class Client_Hooks {
 public:
  virtual ~Client_Hooks() = default;

  // The fixed step: steering of the local hero first, the step's sounds last.
  virtual void Movement_Input() {}
  virtual void SOUND() {}
  // The view steps of the 100 ms pipeline, in their places among the rules.
  virtual void ANIMATORS_CONTROL() {}
  virtual void VISUAL_TEMPS() {}
  virtual void Dead_Units_Visual() {}
  virtual void Corpses_Visual() {}
  virtual void UPDATE_BUILDBARS_GUI() {}
  virtual void UPDATE_HEALTHBARS_GUI() {}
  virtual void UPDATE_CAPACITYBARS_GUI() {}

  // The menu start and the game scene's set-up.
  virtual void Load_XML_Translation() {}
  virtual void Set_Up_GUI() {}
  virtual void News_Marker_Check() {}
  virtual void Create_Game_Windows() {}

  // Unit views. (The effects of shots, hits, burns, deaths, spawns, holes
  // and sounds reach the client as events, core/game_events.h.)
  virtual void Enable_Animator_n_Sprite(VARS* /*unit*/) {}
  virtual void Enable_Animator_n_Sprite(Source* /*source*/) {}
  virtual void Disable_Animator_n_Sprite(VARS* /*unit*/) {}
  virtual void Disable_Animator_n_Sprite_for_source(Source* /*source*/) {}
  // The status widget of a unit shown for the first time (VARS::status_put_off).
  virtual void Make_Put_Off_Status(VARS* /*unit*/) {}
  virtual void Make_Put_Off_Status(Source* /*source*/) {}
  virtual void Sprite_Control_Respawn(View /*sprite_control*/) {}

  // Bars and the hero display.
  virtual void Buildbar_Update(VARS* /*unit*/) {}
  virtual void Healthbar_Update(VARS* /*unit*/) {}
  virtual void Capacitybar_Update(Source* /*source*/) {}
  virtual void Status_Nick_Update(VARS* /*unit*/) {}
  virtual void Status_Align_Pos_to_Source(Source* /*source*/) {}
  virtual void Set_Health_GUI(VARS* /*unit*/) {}
  virtual void Set_Food_GUI(VARS* /*unit*/) {}
  virtual void Update_Experience_GUI() {}

  // The windows: what placement, crafting and the equipment rules ask of them.
  virtual void Build_Window_Close() {}
  virtual void Craft_Window_Close() {}
  virtual void Inventory_Window_Close() {}
  virtual int Build_Window_Selected_Building() const { return 0; }
  virtual void Craft_Window_Close_When_Open() {}
  virtual void Inventory_Window_Rebuild(bool /*with_buttons*/) {}
  virtual void Inventory_Window_Select_Item(uint32_t /*item_id*/) {}
  virtual void Inventory_Window_Recycled() {}
  virtual bool Inventory_Window_Chosen_Item(Item*& /*item*/, int& /*slot*/) { return false; }
  virtual void Inventory_Window_Recycle_Button_Refresh() {}

  // Victory, defeat and the advert's report.
  virtual void Visctory_Screen_Create() {}
  virtual void Defeat_Window_Create() {}
  virtual void Defeat_Window_Close() {}
  // A line in the chat's lines: a player's, the server's, or a notice.
  virtual void Got_a_Message(const std::string& /*userid*/, const std::string& /*text*/,
                             bool /*from_server*/) {}
  virtual void Booster_Window_Close() {}
  // A short translated notice in the notice lines: why an action was refused.
  virtual void Show_Notice(const std::string& /*translation_key*/) {}
  // The glow of a respawned hero while nothing can harm him.
  virtual void Show_Respawn_Protection(VARS* /*player*/, bool /*on*/) {}
  // The game scene's pause button and, on a first game, the first-start card.
  virtual void Pause_Button_Create() {}
  virtual void Intro_Card_Show() {}
  virtual void Send_I_Finished_Watching_the_Ad() {}
};
