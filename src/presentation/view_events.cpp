// The client's event sink: each event's views and sounds, as the player has
// always seen them.
#include "presentation/view_events.h"

#include "core/game.h"

namespace {

// A random turn for an effect: only the view stream, so effects never move
// the rules' numbers.
float Effect_Turn(GAME& g) { return g.services.view_random ? g.services.view_random->Angle() : 0; }

void Explosion(GAME& g, View_Service& v, const Game_Event& e) {
  if (e.type == blast_Explosion) {
    if (View fx = v.Create("Effects/Tech_Explosion", 0, e.x, e.y, 0)) {
      v.Set_Rotation(fx, Effect_Turn(g));
      v.Set_Scale(fx, e.size, e.size, 1);
    }
  } else if (e.type == acid_Explosion) {
    if (View fx = v.Create("Effects/Acid_Explosion", 0, e.x, e.y, 0))
      v.Set_Rotation(fx, Effect_Turn(g));
  }
}

void Burn_Start(View_Service& v, VARS* victim) {
  if (victim->burn && v.Exists(victim->burn)) {
    v.Play(victim->burn, "Start");
  } else if (Physics_Object* b = victim->physics_Object) {
    victim->burn = v.Create("Effects/Burn", victim->view_Object, b->x, b->y, 0);
    float s = 1.2f * b->radius;
    if (victim->burn) v.Set_Scale(victim->burn, s, s, 1);
  }
}

// A building leaves a wreck's blast and dust; a visible hero plays his death
// and keeps his view (he respawns in it) under a skull; everything else
// leaves its dead view or shards behind and loses its own view and widget.
void Death(GAME& g, View_Service& v, const Game_Event& e) {
  VARS* o = e.unit;
  const bool is_hero = o->player_Control;
  if (o->object_Type == building_OT || o->object_Type == surface_OT) {
    if (View fx = v.Create("Effects/Tech_Explosion", 0, e.x, e.y, 0))
      v.Set_Scale(fx, 0.6f, 0.6f, 0.6f);
    v.Create("Effects/Dust_fast", 0, e.x, e.y, 0);
  }
  if (o->view_Object && v.Exists(o->view_Object)) {
    if (v.Active(o->view_Object)) {
      if (is_hero) {
        v.Play_All(o->view_Object, "Die");
      } else {
        g.Death_Animation(o);
        v.Destroy(o->view_Object);
        o->view_Object = 0;
      }
    } else if (!is_hero) {
      v.Destroy(o->view_Object);
      o->view_Object = 0;
    }
  }
  if (is_hero) {
    View_Position at{e.x, e.y, 0};
    if (o->view_Object && v.Exists(o->view_Object)) at = v.Position(o->view_Object);
    if (View skull = v.Create("Effects/Death_Skull", 0, at.x, at.y, 0))
      v.Set_Scale(skull, 0.5f, 0.5f, 0.5f);
  } else if (o->status || o->status_put_off) {
    if (o->status) v.Destroy(o->status);
    o->status = 0;
    o->status_put_off = false;
  }
}

void Hole_Open(GAME& g, View_Service& v, const Game_Event& e) {
  Hole* h = e.hole;
  h->view_Object = v.Create("Effects/Hole", 0, e.x, e.y, 0);
  h->animator = h->view_Object;
  if (h->view_Object) {
    v.Set_Rotation(h->view_Object, Effect_Turn(g));
    v.Set_Scale(h->view_Object, 0.4f, 0.4f, 0.4f);
    // Open to the size of the first alien it was dug for.
    float r = g.hole_radius_default[In_Catalogue(e.type) ? e.type : 0];
    v.Set_Scale(h->view_Object, r, r, 1);
  }
  if (View dust = v.Create("Effects/Dust", 0, e.x, e.y, 0)) v.Set_Scale(dust, 0.5f, 0.5f, 0.5f);
}

}  // namespace

void View_Event_Sink::On_Event(const Game_Event& e) {
  GAME& g = game_;
  // Sounds are queued whether or not anything is drawn: the queue's pacing
  // belongs to the sound step.
  if (e.kind == Game_Event_Kind::Sound) {
    g.Add_Sound(e.type, e.x, e.y);
    return;
  }
  View_Service* v = g.view();
  if (!v) return;
  switch (e.kind) {
    case Game_Event_Kind::Attack:
      if (e.unit && e.unit->sprite_Control) g.Sprite_Control_Attack(e.unit->sprite_Control);
      break;
    case Game_Event_Kind::Shot:
      g.Bullet_Track_Visual(e.x, e.y, e.to_x, e.to_y, e.angle);
      break;
    case Game_Event_Kind::Hit:
      g.Bullet_Hit_Visual(e.x, e.y, e.angle, 1);
      break;
    case Game_Event_Kind::Explosion:
      Explosion(g, *v, e);
      break;
    case Game_Event_Kind::Burn_Start:
      if (e.unit) Burn_Start(*v, e.unit);
      break;
    case Game_Event_Kind::Burn_End:
      if (e.unit && e.unit->burn && v->Exists(e.unit->burn)) v->Play(e.unit->burn, "End");
      break;
    case Game_Event_Kind::Death:
      if (e.unit) Death(g, *v, e);
      break;
    case Game_Event_Kind::Spawn:
      if (e.unit) g.Create_Unit_View(e.unit->physics_Object);
      break;
    case Game_Event_Kind::Hole_Open:
      if (e.hole) Hole_Open(g, *v, e);
      break;
    case Game_Event_Kind::Hole_Close:
      if (e.hole) {
        View anim = e.hole->animator ? e.hole->animator : e.hole->view_Object;
        if (anim) v->Play(anim, "Hole_End");
      }
      break;
    case Game_Event_Kind::Sound:
      break;
  }
}
