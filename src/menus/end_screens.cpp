// Victory and defeat screens: the victory screen that covers a won mission
// (the 1 s step then freezes the game), the defeat window with its restart
// and life-booster buttons, and the restart itself.
#include "menus/menus.h"

namespace {

View Canvas(View_Service* v) { return v ? v->Find("Canvas") : 0; }

bool Alive(View_Service* v, View o) { return v && o && v->Exists(o); }

}  // namespace

void GAME::Visctory_Screen_Create() {
  View_Service* v = view();
  if (!v || Alive(v, victory_Screen)) return;
  View screen = v->Create(menu_assets::victory_screen, 0, 0, 0, 0);
  if (!screen) return;
  if (View canvas = Canvas(v)) v->Set_Parent(screen, canvas);
  v->Set_Local_Position(screen, 0, 0, 0);
  for (const char* name : victory_hidden_hud)
    if (View hud = v->Find(name)) v->Set_Active(hud, false);
  // Registered at once, so a second victory check in the same frame finds it.
  victory_Screen = screen;
  if (View title = v->Child(screen, "title")) v->Set_Text(title, Translate("victory"));
  Pause_Menu_Close();
  // The one way on from a won mission: back to the menu.
  victory_Menu_Button = v->Create(menu_assets::button, 0, 0, 0, 0);
  if (victory_Menu_Button) {
    v->Set_Parent(victory_Menu_Button, screen);
    v->Set_Local_Position(victory_Menu_Button, 0, -300, 0);
    Screen_Button_Destination(*this, victory_Menu_Button, "Leave_to_Menu");
    if (View label = v->Child(victory_Menu_Button, "Text"))
      v->Set_Text(label, Translate("to_menu"));
  }
}

void GAME::Victory() {
  // The days were survived even if the hero lies dead at the end of them:
  // the victory stands, and the defeat window (and any booster window) goes
  // so that only one screen asks for the player's choice.
  Defeat_Window_Close();
  Booster_Window_Close();
  Mission_Over();
  Visctory_Screen_Create();
  if (services.engine) services.engine->Set_Time_Scale(0);
}

void GAME::Visctory_Screen_Close() {
  View_Service* v = view();
  if (Alive(v, victory_Screen)) v->Destroy(victory_Screen);
  victory_Screen = 0;
  victory_Menu_Button = 0;  // it lived on the screen
}

void GAME::Defeat_Window_Create() {
  View_Service* v = view();
  if (!v) return;
  View canvas = Canvas(v);
  if (!Alive(v, defeat_Window)) {
    defeat_Window = v->Create(menu_assets::defeat_window, 0, 0, 0, 0);
    if (defeat_Window) {
      if (canvas) v->Set_Parent(defeat_Window, canvas);
      v->Set_Local_Position(defeat_Window, 0, 0, 0);
      if (View label = v->Child(defeat_Window, "defeat")) v->Set_Text(label, Translate("defeat"));
    }
  }
  if (!Alive(v, life_Booster_Button)) {
    life_Booster_Button = v->Create(menu_assets::life_booster, 0, 0, 0, 0);
    if (life_Booster_Button) {
      if (canvas) v->Set_Parent(life_Booster_Button, canvas);
      v->Set_Local_Position(life_Booster_Button, 320, -165, 0);
    }
  }
  if (!Alive(v, restart_Button)) {
    restart_Button = v->Create(menu_assets::button, 0, 0, 0, 0);
    if (restart_Button) {
      if (canvas) v->Set_Parent(restart_Button, canvas);
      v->Set_Local_Position(restart_Button, -320, -165, 0);
      v->Set_Scale(restart_Button, 1, 1, 1);
      Screen_Button_Destination(*this, restart_Button, "try_again");
      if (View label = v->Child(restart_Button, "Text"))
        v->Set_Text(label, Translate("restart_reset_progress"));
    }
  }
  if (!Alive(v, defeat_Menu_Button)) {
    defeat_Menu_Button = v->Create(menu_assets::button, 0, 0, 0, 0);
    if (defeat_Menu_Button) {
      if (canvas) v->Set_Parent(defeat_Menu_Button, canvas);
      v->Set_Local_Position(defeat_Menu_Button, 0, -310, 0);
      Screen_Button_Destination(*this, defeat_Menu_Button, "Leave_to_Menu");
      if (View label = v->Child(defeat_Menu_Button, "Text"))
        v->Set_Text(label, Translate("to_menu"));
    }
  }
}

void GAME::Defeat_Window_Close() {
  View_Service* v = view();
  for (View* o : {&defeat_Window, &life_Booster_Button, &restart_Button, &defeat_Menu_Button}) {
    if (Alive(v, *o)) v->Destroy(*o);
    *o = 0;
  }
}

void GAME::Try_Again() {
  if (play_offline) {
    if (my_VARS) Player_Respawn(my_VARS->index, false);
  } else {
    Send_Try_Again();  // the server answers with the respawn
  }
}
