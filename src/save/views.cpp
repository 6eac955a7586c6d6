// A loaded world's views: the snapshot holds no view handles, so every unit,
// building, floor, deposit, hole and ground item gets its view again, what
// the hero saw is shown, and the hero is bound to the camera and the HUD.
// Nothing here draws from the rules' random numbers or touches a list the
// steps read: the loaded game must go on as the saved one would have.
#include <algorithm>

#include "core/game.h"
#include "save/snapshot.h"

namespace save {
namespace {

// As the sight step shows a unit, less the bar request it queues (a list
// the steps read, which a loaded game must find as it was saved).
void Show(GAME& g, View_Service* v, VARS* u) {
  if (u->view_Object) v->Set_Active(u->view_Object, true);
  g.hooks->Make_Put_Off_Status(u);
  u->status_hidden = false;
  if (u->status) v->Set_Active(u->status, true);
  if (u->status_nick_obj) v->Set_Active(u->status_nick_obj, u->player_Control);
}

// The handles of the process that saved are meaningless here.
void Forget_Views(VARS* u) {
  u->sprite_Control = u->status = u->view_Object = u->turret_tower = 0;
  u->burn = u->status_nick_obj = u->repair_hand = u->repair_cord = 0;
  u->status_put_off = false;
}

}  // namespace

void Restore_Views(GAME& g) {
  View_Service* v = g.view();
  // Making a building's view also lists a turret; the saved list stands.
  const VARS_List turrets = g.turret_Towers_DATA;
  for (VARS* u : g.all_Units_DATA) Forget_Views(u);
  for (VARS* u : g.buildings_DATA) Forget_Views(u);
  g.worn_views.clear();
  for (Source* s : g.sources_DATA) {
    s->view_Object = s->status = 0;
    s->status_put_off = false;
  }
  for (Item* i : g.items_DATA) i->view_Object = 0;
  for (Hole* h : g.holes_DATA) h->view_Object = h->animator = 0;

  for (VARS* b : g.buildings_DATA)
    if (b->physics_Object) g.Create_Building_View(b->physics_Object);
  g.turret_Towers_DATA = turrets;
  if (!v) return;

  for (Source* s : g.sources_DATA) {
    g.Create_Source_View(s);
    g.hooks->Capacitybar_Update(s);
  }
  for (Hole* h : g.holes_DATA) {
    h->view_Object = v->Create("Effects/Hole", 0, h->x, h->y, 0);
    h->animator = h->view_Object;
    if (!h->view_Object) continue;
    int type = h->units_to_Spawn.empty() ? 0 : h->units_to_Spawn.front();
    float r = g.hole_radius_default[type >= 0 && type < catalogue_Size ? type : 0];
    v->Set_Scale(h->view_Object, r, r, 1);
  }
  for (Item* i : g.items_DATA) {
    if (i->type < 0 || i->type >= catalogue_Size) continue;
    i->view_Object = v->Create("Items/" + g.res_name[i->type], g.items_group, i->x, i->y, 0);
  }
  for (VARS* u : g.all_Units_DATA) {
    if (!u->physics_Object) continue;
    g.Create_Unit_View(u->physics_Object);
    if (u->player_Control) g.Update_Items_on_Unit_Visual(u);
  }
  for (VARS* u : g.burning_Units) {
    Physics_Object* b = u->physics_Object;
    if (!b || !u->view_Object) continue;
    u->burn = v->Create("Effects/Burn", u->view_Object, b->x, b->y, 0);
    float s = 1.2f * b->radius;
    if (u->burn) v->Set_Scale(u->burn, s, s, 1);
  }
  for (VARS* u : g.all_Units_DATA) g.hooks->Healthbar_Update(u);
  for (VARS* b : g.buildings_DATA) {
    g.hooks->Healthbar_Update(b);
    g.hooks->Buildbar_Update(b);
  }

  // The build ghost where it stood, drawn above everything as it was.
  g.build_Ghost_transf = 0;
  if (Physics_Object* ghost = g.build_Ghost; ghost && ghost->vars) {
    int t = ghost->vars->unit_Type;
    int race = g.my_VARS ? g.my_VARS->race : 0;
    std::string asset = t == recycle        ? std::string("GUI/Recycle_Ghost")
                        : t == build_repair ? std::string("GUI/Build_Repair_Ghost")
                        : t >= 0 && t < catalogue_Size
                            ? "Building/" + GAME::Race_in_Res(race) + "/" + g.res_name[t]
                            : std::string();
    if (View gv = asset.empty() ? 0 : v->Create(asset, 0, ghost->x, ghost->y, 0)) {
      if (View anim = v->Child(gv, "build_Animator")) v->Play(anim, "Build", 1);
      if (View shadow = v->Child(gv, "shadow")) v->Set_Sprite_Enabled(shadow, false);
      v->Set_Sprite_Enabled(gv, true);
      v->Set_Sorting_Layer(gv, "GUI", 2000);
      if (View cells = v->Child(gv, "cells")) v->Set_Active(cells, true);
      g.build_Ghost_transf = gv;
      ghost->vars->view_Object = gv;
    }
  }

  VARS* hero = g.my_VARS;
  if (!hero || !hero->physics_Object) return;
  // The hero's own sight decides what is drawn; the next VISION only shows
  // what comes into it later.
  Show(g, v, hero);
  for (VARS* seen : hero->objects_in_Vision)
    if (seen) Show(g, v, seen);
  for (Source* s : hero->sources_in_Vision) {
    if (s) g.hooks->Make_Put_Off_Status(s);
    if (s && s->view_Object) v->Set_Active(s->view_Object, true);
  }

  g.my_Player_go = hero->view_Object;
  Physics_Object* created = g.created_object;
  g.created_object = hero->physics_Object;
  g.My_Hero_GO_Set_Up(hero->view_Object);
  g.created_object = created;
  if (g.darkness && g.loaded_darkness_opacity >= 0) {
    Color c = v->Get_Color(g.darkness);
    c.a = g.loaded_darkness_opacity;
    v->Set_Color(g.darkness, c);
  }
  if (g.day_GUI) v->Set_Text(g.day_GUI, g.day_txt + " " + std::to_string(g.days));
}

}  // namespace save
