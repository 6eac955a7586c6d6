// Unit visuals and effects: what the logic asks of unit, building and deposit
// views. Sight hiding and showing, the animation controller's states, a dead
// unit's view turning into corpse stages that fade one after the other, shot
// tracers and hit splatters. All of it is presentation: with no view service
// every operation here does nothing.
#include <algorithm>
#include <cmath>

#include "core/game.h"

namespace {

constexpr Color corpse_burned_tint{0.5f, 0.5f, 0.5f, 1};
constexpr Color dead_burned_tint{0.1f, 0.1f, 0.1f, 1};
// Corpse stages fade this much per tick: an opaque stage lasts 10 s.
constexpr float corpse_fade_step = 0.01f;
constexpr size_t corpses_faded_per_tick = 10;
// Corpse stages lie on the ground: under every standing view, over the map.
constexpr int corpse_base_order = -40;

// The length test comes first because the subtraction is unsigned: a string shorter than the tail
// would wrap around to a huge offset and substr would throw.
bool Ends_With(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

}  // namespace

// A dead view "<race>/<name>_Dead" lies for a second, then leaves three stages
// that fade in turn: the body, the stain, the last faint mark.
std::string GAME::Corpse_Next(std::string_view asset) {
  // Cuts the five characters of "_Dead" and keeps race and name, so "R/Name_Dead" becomes
  // "R/Name_Corpse_1". The later stages differ only in their last digit, so there one character is
  // replaced.
  if (Ends_With(asset, "_Dead"))
    return std::string(asset.substr(0, asset.size() - 5)) + "_Corpse_1";
  if (Ends_With(asset, "_Corpse_1")) return std::string(asset.substr(0, asset.size() - 1)) + "2";
  if (Ends_With(asset, "_Corpse_2")) return std::string(asset.substr(0, asset.size() - 1)) + "3";
  return "";
}

// ---------------------------------------------------------------- sight --

void GAME::Enable_Animator_n_Sprite(VARS* unit) {
  if (!unit) return;
  if (std::find(build_Progress_Changed_Units.begin(), build_Progress_Changed_Units.end(), unit) ==
      build_Progress_Changed_Units.end())
    build_Progress_Changed_Units.push_back(unit);
  View_Service* v = view();
  if (!v) return;
  if (unit->view_Object) v->Set_Active(unit->view_Object, true);
  Make_Put_Off_Status(unit);
  unit->status_hidden = false;
  if (unit->status && unit->status_behind) {
    unit->status_behind = false;
    v->Set_Position(unit->status, unit->status_frame_x, unit->status_frame_y, 0);
    if (unit->status_nick_obj)
      v->Set_Position(unit->status_nick_obj, unit->status_frame_x, unit->status_frame_nick_y, 0);
  }
  if (unit->status) v->Set_Active(unit->status, true);
  if (unit->status_nick_obj) v->Set_Active(unit->status_nick_obj, unit->player_Control);
}

void GAME::Enable_Animator_n_Sprite(Source* source) {
  View_Service* v = view();
  if (!v || !source) return;
  Make_Put_Off_Status(source);
  if (source->view_Object) v->Set_Active(source->view_Object, true);
}

void GAME::Disable_Animator_n_Sprite(VARS* unit) {
  View_Service* v = view();
  if (!v || !unit) return;
  unit->status_hidden = true;
  if (unit->view_Object) v->Set_Active(unit->view_Object, false);
  if (unit->status) v->Set_Active(unit->status, false);
  if (unit->status_nick_obj) v->Set_Active(unit->status_nick_obj, false);
}

void GAME::Disable_Animator_n_Sprite_for_source(Source* source) {
  View_Service* v = view();
  if (!v || !source) return;
  if (source->view_Object) v->Set_Active(source->view_Object, false);
}

// What left the hero's sight since last tick is hidden; vision shows what
// came into it.
// Membership in this tick's sight is a stamp on each unit in it, not a
// search of the list: a hero in a crowd sees thousands, and a search per
// unit seen before would cost the square of them.
void GAME::ANIMATORS_CONTROL() {
  if (!my_VARS) return;
  const uint64_t now_stamp = Next_Query_Stamp();
  for (VARS* t : my_VARS->objects_in_Vision)
    if (t) t->vision_seen_mark = now_stamp;
  for (VARS* seen : my_VARS->objects_in_Vision_temp) {
    if (!seen || seen->dead) continue;
    if (seen->vision_seen_mark != now_stamp) Disable_Animator_n_Sprite(seen);
  }
  const std::vector<Source*>& sources_temp = my_VARS->sources_in_Vision_temp;
  if (sources_temp.empty()) return;
  std::vector<Source*> sources_now(my_VARS->sources_in_Vision);
  std::sort(sources_now.begin(), sources_now.end());
  for (Source* s : sources_temp) {
    if (!s) continue;
    if (!std::binary_search(sources_now.begin(), sources_now.end(), s))
      Disable_Animator_n_Sprite_for_source(s);
  }
}

// Last tick's sight is read only for the local hero (what came into his
// sight is shown); heroes keep theirs too, as any of them may become the
// local one. The other units' copies would be read by no one.
void GAME::VISUAL_TEMPS() {
  for (size_t i = all_Units_DATA.size(); i-- > 0;) {
    VARS* u = all_Units_DATA[i];
    if (!u || (u != my_VARS && !u->player_Control)) continue;
    u->objects_in_Vision_temp = u->objects_in_Vision;
    u->sources_in_Vision_temp = u->sources_in_Vision;
  }
}

// ------------------------------------------------ the animation controller --

void GAME::Sprite_Control_Attack(View sc) {
  // Unlike the other states here, Attack is played only on an active view, so a unit hidden from
  // sight does not start the animation.
  if (View_Service* v = view(); v && sc && v->Active(sc)) v->Play_All(sc, "Attack");
}
void GAME::Sprite_Control_Idle(View sc) {
  if (View_Service* v = view(); v && sc) v->Play_All(sc, "Idle");
}
void GAME::Sprite_Control_Run(View sc) {
  if (View_Service* v = view(); v && sc) v->Play_All(sc, "Run");
}
void GAME::Sprite_Control_Gather(View sc) {
  if (View_Service* v = view(); v && sc) v->Play_All(sc, "Gather");
}
void GAME::Sprite_Control_Respawn(View sc) {
  if (View_Service* v = view(); v && sc) v->Play_All(sc, "Respawn");
}
void GAME::Sprite_Control_Color_My(View sc) {
  View_Service* v = view();
  if (!v || !sc) return;
  v->Set_Color_All(sc, Color{0.8f, 1, 0.6f, 1});
  Log("Color_My " + std::to_string(sc));
}
void GAME::Sprite_Control_Color_My_DBG(View sc) {
  if (View_Service* v = view(); v && sc) v->Set_Color_All(sc, Color{0.1f, 1, 0.7f, 1});
}

// ---------------------------------------------------------------- death --

void GAME::Death_Animation(VARS* unit) {
  View_Service* v = view();
  if (!v || !unit || !unit->view_Object) return;
  View_Position at = v->Position(unit->view_Object);
  if (unit->object_Type == unit_OT) {
    if (!In_Catalogue(unit->unit_Type)) return;
    std::string asset = Race_in_Res(unit->race) + "/" + res_name[unit->unit_Type] + "_Dead";
    View dead = v->Create(asset, corpses_group, at.x, at.y, 0);
    if (!dead) return;
    v->Set_Rotation(dead, v->Rotation(unit->view_Object));
    Dead_Unit d;
    d.view = dead;
    d.asset = asset;
    d.death_timer = 1;
    v->Play_All(dead, "Die");
    if (unit->fire_On_Me_Time > 0) {
      if (unit->burn && v->Exists(unit->burn)) {
        v->Set_Parent(unit->burn, corpses_group);
        v->Play(unit->burn, "End_Destroy");
        unit->burn = 0;
      }
      d.burned = true;
      v->Set_Color_All(dead, dead_burned_tint);
    }
    dead_units.push_back(std::move(d));
  } else if (unit->object_Type == building_OT || unit->object_Type == surface_OT) {
    bool early = !unit->finished && unit->build_Progress < 0.5f * unit->health_MAX;
    std::string asset = "Building/" + Race_in_Res(unit->race) +
                        (early ? "/Dead_Building_Shards_2" : "/Dead_Building_Shards_1");
    float turn = services.view_random ? services.view_random->Range_Float(0, 360) : 0;
    if (View shards = v->Create(asset, corpses_group, at.x, at.y, 0)) v->Set_Rotation(shards, turn);
  }
}

void GAME::Dead_Units_Visual() {
  View_Service* v = view();
  if (!v) return;
  bool clean = false;
  for (Dead_Unit& d : dead_units) {
    // The view may have been destroyed elsewhere. The entry is only marked here and erased after
    // the loop, since erasing now would invalidate the iteration.
    if (!d.view || !v->Exists(d.view)) {
      d.view = 0;
      clean = true;
      continue;
    }
    if (d.death_timer > 0) {
      d.death_timer -= 0.1f;
      continue;
    }
    // Position, rotation and scale are read while the dead view still exists; every stage copies
    // them.
    View_Position at = v->Position(d.view);
    float turn = v->Rotation(d.view);
    View_Position scale = v->Scale(d.view);
    auto make_stage = [&](const std::string& asset) -> std::shared_ptr<Corpse_Stage> {
      // A null result means there is no further stage or its asset could not be created, and the
      // chain simply ends there.
      if (asset.empty()) return nullptr;
      View s = v->Create(asset, corpses_group, at.x, at.y, 0);
      if (!s) return nullptr;
      v->Set_Rotation(s, turn);
      v->Set_Scale(s, scale.x, scale.y, scale.z);
      auto stage = std::make_shared<Corpse_Stage>();
      stage->view = s;
      stage->sorting_order = corpse_base_order;
      v->Set_Sorting_Order(s, corpse_base_order);
      if (d.burned) {
        stage->tint = corpse_burned_tint;
        v->Set_Color_All(s, stage->tint);
      }
      return stage;
    };
    std::shared_ptr<Corpse_Stage> stage1 = make_stage(Corpse_Next(d.asset));
    if (stage1) {
      // All stages are created now, but only the first enters the fading list. The others lie
      // beneath it at full opacity, kept alive by next_to_activate until their predecessor is
      // gone.
      corpses.push_back(stage1);
      // Later stages lie below the earlier ones: stage 1 on top.
      if (auto stage2 = make_stage(Corpse_Next(Corpse_Next(d.asset)))) {
        v->Set_Sorting_Order(stage1->view, ++stage1->sorting_order);
        stage1->next_to_activate = stage2;
        // With three stages the orders end up as -38, -39 and -40 from top to bottom; with two
        // they are -39 and -40.
        if (auto stage3 = make_stage(Corpse_Next(Corpse_Next(Corpse_Next(d.asset))))) {
          v->Set_Sorting_Order(stage1->view, ++stage1->sorting_order);
          v->Set_Sorting_Order(stage2->view, ++stage2->sorting_order);
          stage2->next_to_activate = stage3;
        }
      }
    }
    // Destroyed even if no stage could be made, so a dead unit without corpse assets just
    // disappears.
    v->Destroy(d.view);
    d.view = 0;
    clean = true;
  }
  if (clean)
    for (size_t i = dead_units.size(); i-- > 0;)
      if (!dead_units[i].view) dead_units.erase(dead_units.begin() + static_cast<long>(i));
}

void GAME::Corpses_Visual() {
  View_Service* v = view();
  if (!v) return;
  bool clean = false;
  // Only the first ten entries fade in a call. With 25 corpses the other 15 keep their opacity
  // until places in front of them become free.
  const size_t n = std::min(corpses.size(), corpses_faded_per_tick);
  for (size_t i = 0; i < n; ++i) {
    Corpse_Stage* c = corpses[i].get();
    if (!c || !c->view || !v->Exists(c->view)) {
      if (c) c->view = 0;
      clean = true;
      continue;
    }
    // The tint is kept in the stage, so alpha falls without reading the colour back from the view.
    // The stage is destroyed on the call after alpha has reached zero or less.
    if (c->tint.a > 0) {
      c->tint.a -= corpse_fade_step;
      v->Set_Color_All(c->view, c->tint);
    } else {
      if (c->next_to_activate) corpses_to_Add.push_back(c->next_to_activate);
      v->Destroy(c->view);
      c->view = 0;
      clean = true;
    }
  }
  // Erasing from the back leaves the indices still to be visited unchanged.
  if (clean)
    for (size_t i = corpses.size(); i-- > 0;)
      if (!corpses[i] || !corpses[i]->view) corpses.erase(corpses.begin() + static_cast<long>(i));
  // Successors join at the back after the clean-up, so in a long list they start fading only once
  // they come within the first ten.
  for (auto& c : corpses_to_Add) corpses.push_back(std::move(c));
  corpses_to_Add.clear();
}

// ---------------------------------------------------------------- shots --

void GAME::Bullet_Track_Visual(float begin_x, float begin_y, float target_x, float target_y,
                               float angle) {
  View_Service* v = view();
  if (!v) return;
  float dx = begin_x - target_x, dy = begin_y - target_y;
  float dist2 = dx * dx + dy * dy;
  // Shots shorter than half a unit get no tracer; comparing squares puts off the root until it is
  // needed.
  if (dist2 < 0.25f) return;
  // Zero means that the caller gave no angle. It is then taken from the target back to the start,
  // which is why 180 is added below: from (0, 0) to (3, 0) the angle is 180 and the track is
  // turned by 360, facing along +x.
  if (angle == 0) {
    if (begin_y != target_y)
      angle = std::atan2(dy, dx) * 57.29578f;
    else if (begin_x < target_x)
      angle = 180;
  }
  View track = v->Create("Effects/Shot_Track_Gun", 0, begin_x, begin_y, 0);
  if (!track) return;
  v->Set_Rotation(track, angle + 180);
  v->Set_Scale(track, 1.74f * std::sqrt(dist2), 0.25f, 1);
  shot_tracks.push_back({track, 1});
}

void GAME::Bullet_Hit_Visual(float x, float y, float angle, int splatter) {
  View_Service* v = view();
  if (!v || splatter != 1) return;
  View hit = v->Create("Effects/Splatter", 0, x, y, 0);
  if (!hit) return;
  v->Set_Rotation(hit, angle);
  float s = services.view_random ? services.view_random->Range_Float(0.3f, 1) : 1;
  v->Set_Scale(hit, s, s, s);
}
