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
}

void GAME::Victory() {
  Mission_Over();
  Visctory_Screen_Create();
  if (services.engine) services.engine->Set_Time_Scale(0);
}

void GAME::Visctory_Screen_Close() {
  View_Service* v = view();
  if (Alive(v, victory_Screen)) v->Destroy(victory_Screen);
  victory_Screen = 0;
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
}

void GAME::Defeat_Window_Close() {
  View_Service* v = view();
  for (View* o : {&defeat_Window, &life_Booster_Button, &restart_Button}) {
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
