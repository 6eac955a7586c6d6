// The per-frame step: the world moves in 100 ms ticks but is drawn every
// frame, so each unit's view glides between its last two tick positions.
// Also here: turning views and turret heads, the repair towers' hands and
// cords, fading shot tracks, the camera, the building ghost, the night
// overlay and the clock text. It writes presentation state only.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "core/game.h"

namespace {

constexpr float deg_to_rad = 0.017453292f;
constexpr float rad_to_deg = 57.29578f;
// The cord sprite is authored at this height; only its length changes.
constexpr float repair_cord_height = 0.06f;

float Clamp01(float t) { return t < 0 ? 0 : (t > 1 ? 1 : t); }

void Redraw_Cord(View_Service* v, View cord, View_Position hand, const Physics_Object* body) {
  if (!cord) return;
  float dx = hand.x - body->x, dy = hand.y - body->y;
  v->Set_Position(cord, hand.x, hand.y, hand.z);
  v->Set_Rotation(cord, std::atan2(dy, dx) * rad_to_deg);
  v->Set_Size(cord, 3 * std::sqrt(dx * dx + dy * dy) + 0.1f, repair_cord_height);
}

}  // namespace

// Normalised interpolation of two rotations about z, along the shorter way:
// the quaternions (cos a/2, sin a/2) are blended and the angle read back.
float GAME::Lerp_Rotation_Z(float from_degrees, float to_degrees, float t) {
  return Lerp_Rotation_Z(from_degrees, Turn_Toward_of(to_degrees), t);
}

GAME::Turn_Toward GAME::Turn_Toward_of(float to_degrees) {
  const float hb = to_degrees * deg_to_rad * 0.5f;
  return {to_degrees, std::cos(hb), std::sin(hb)};
}

float GAME::Lerp_Rotation_Z(float from_degrees, const Turn_Toward& to, float t) {
  t = Clamp01(t);
  float ha = from_degrees * deg_to_rad * 0.5f;
  float aw = std::cos(ha), az = std::sin(ha);
  float bw = to.w, bz = to.z;
  if (aw * bw + az * bz < 0) {
    bw = -bw;
    bz = -bz;
  }
  float w = aw + (bw - aw) * t, z = az + (bz - az) * t;
  return 2 * std::atan2(z, w) * rad_to_deg;
}

// Spherical interpolation of two position vectors: the direction turns by the
// fraction t of the angle between them, the length goes linearly.
View_Position GAME::Slerp_Position(View_Position a, View_Position b, float t) {
  t = Clamp01(t);
  double la = std::sqrt(double(a.x) * a.x + double(a.y) * a.y + double(a.z) * a.z);
  double lb = std::sqrt(double(b.x) * b.x + double(b.y) * b.y + double(b.z) * b.z);
  if (la < 1e-9 || lb < 1e-9) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
  }
  double ua[3] = {a.x / la, a.y / la, a.z / la}, ub[3] = {b.x / lb, b.y / lb, b.z / lb};
  double dot = std::clamp(ua[0] * ub[0] + ua[1] * ub[1] + ua[2] * ub[2], -1.0, 1.0);
  double omega = std::acos(dot);
  double len = la + (lb - la) * t;
  double dir[3];
  if (omega < 1e-6) {
    for (int i = 0; i < 3; ++i) dir[i] = ua[i] + (ub[i] - ua[i]) * t;
  } else {
    double perp[3];
    if (M_PI - omega < 1e-6) {
      // Opposite directions: any axis at right angles will do; turn in the plane
      // of the map when there is one.
      perp[0] = -ua[1];
      perp[1] = ua[0];
      perp[2] = 0;
      if (perp[0] * perp[0] + perp[1] * perp[1] < 1e-12) {
        perp[0] = 1;
        perp[1] = 0;
      }
      double pl = std::sqrt(perp[0] * perp[0] + perp[1] * perp[1] + perp[2] * perp[2]);
      for (double& p : perp) p /= pl;
      double angle = omega * t;
      for (int i = 0; i < 3; ++i) dir[i] = ua[i] * std::cos(angle) + perp[i] * std::sin(angle);
    } else {
      double s = std::sin(omega);
      double wa = std::sin((1 - t) * omega) / s, wb = std::sin(t * omega) / s;
      for (int i = 0; i < 3; ++i) dir[i] = ua[i] * wa + ub[i] * wb;
    }
  }
  double dl = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
  if (dl < 1e-12) dl = 1;
  return {float(dir[0] / dl * len), float(dir[1] / dl * len), float(dir[2] / dl * len)};
}

float GAME::Fixed_Step_Length() const {
  return services.engine ? services.engine->Fixed_Delta_Time() : 0.02f;
}

void GAME::Frame_Update(float frame_dt) {
  if (!game_is_Started) return;
  View_Service* v = view();
  if (!v) return;
  const float fixed = Fixed_Step_Length();

  // 1. Clock.
  if (minutes != minutes_old) {
    if (time_GUI) {
      std::string t = std::to_string(hours) + (minutes < 10 ? ":0" : ":") +
                      std::to_string(static_cast<int>(minutes));
      v->Set_Text(time_GUI, t);
    }
    minutes_old = minutes;
  }

  // 2. Unit views, one tick late, gliding from the previous tick's position.
  const float h = timer_100ms * 10;
  // Thousands of records, bodies and views scattered in memory: each is
  // asked for a few units ahead, the record first, then what it names.
  constexpr size_t record_ahead = 16, lookup_ahead = 12, view_ahead = 8;
  // The views share a parent or two: its place in the world is worked out
  // once, not for each read and write of each view.
  v->Hold_Parent_Frames(true);
  if (unit_turns.size() < all_Units_DATA.size()) unit_turns.resize(all_Units_DATA.size());
  for (size_t i = all_Units_DATA.size(); i-- > 0;) {
    if (i >= record_ahead)
      if (const VARS* r = all_Units_DATA[i - record_ahead]) {
        __builtin_prefetch(&r->physics_Object);
        __builtin_prefetch(&r->rotating_Angle);
        __builtin_prefetch(&r->view_Object);
        __builtin_prefetch(&r->status_hidden);
        // What sets the turning rate, on lines of their own.
        __builtin_prefetch(&r->build_repair);
        __builtin_prefetch(&r->attack_target);
      }
    if (i >= lookup_ahead)
      if (const VARS* r = all_Units_DATA[i - lookup_ahead]) {
        v->Prefetch_Lookup(r->view_Object);
        if (!r->status_hidden) v->Prefetch_Lookup(r->status);
      }
    if (i >= view_ahead)
      if (const VARS* r = all_Units_DATA[i - view_ahead]) {
        if (r->physics_Object) __builtin_prefetch(r->physics_Object);
        v->Prefetch(r->view_Object);
        if (!r->status_hidden) v->Prefetch(r->status), v->Prefetch(r->status_nick_obj);
      }
    VARS* u = all_Units_DATA[i];
    if (!u || !u->view_Object || !u->physics_Object) continue;
    const Physics_Object* b = u->physics_Object;
    View_Position at = v->Position(u->view_Object);
    float dx = b->x - at.x, dy = b->y - at.y;
    float x = b->x, y = b->y;
    if (dx * dx + dy * dy < 3) {
      x = b->x - h * (b->x - b->x_temp);
      y = b->y - h * (b->y - b->y_temp);
    }
    v->Set_Position(u->view_Object, x, y, 0);
    float t = u->build_repair ? fixed * 3 : (u->attack_target ? frame_dt * 10 : frame_dt * 3);
    float turn = v->Rotation(u->view_Object);
    if (turn != u->rotating_Angle) {
      Turn_Toward& to = unit_turns[i];
      // The same bits (a turn toward -0 is not one toward 0).
      if (std::bit_cast<uint32_t>(to.degrees) != std::bit_cast<uint32_t>(u->rotating_Angle))
        to = Turn_Toward_of(u->rotating_Angle);
      v->Set_Rotation(u->view_Object, Lerp_Rotation_Z(turn, to, t));
    }
    if (u->status || u->status_put_off) {
      const float nick_y = y + u->visual_radius * 1.5f;
      // A hidden widget is only written, never read: it is put in place
      // (or made, when put off) when shown, before anyone can see it.
      if (u->status_hidden || !u->status) {
        u->status_behind = true;
        u->status_frame_x = x, u->status_frame_y = y, u->status_frame_nick_y = nick_y;
      } else {
        u->status_behind = false;
        v->Set_Position(u->status, x, y, 0);
        if (u->status_nick_obj) v->Set_Position(u->status_nick_obj, x, nick_y, 0);
      }
    }
  }
  v->Hold_Parent_Frames(false);

  // 3. Turret heads.
  for (size_t i = turret_Towers_DATA.size(); i-- > 0;) {
    VARS* t = turret_Towers_DATA[i];
    if (!t || !t->attack_target || !t->turret_tower) continue;
    float turn = v->Rotation(t->turret_tower);
    v->Set_Rotation(t->turret_tower, Lerp_Rotation_Z(turn, t->rotating_Angle, fixed * 10));
  }

  // 4. Repair towers at work: the hand reaches for its target, the cord follows.
  bool missing_tower = false;
  for (VARS* r : repair_Towers_in_Process) {
    if (!r || !r->physics_Object) {
      missing_tower = true;
      continue;
    }
    if (!r->repair_hand && r->sprite_Control) {
      r->repair_hand = v->Child(r->sprite_Control, "hand");
      r->repair_cord = v->Child(r->sprite_Control, "cord");
    }
    if (!r->repair_hand) continue;
    View_Position hand = v->Position(r->repair_hand);
    float k = Clamp01(frame_dt * 5);
    hand = {hand.x + (r->hand_pos.x - hand.x) * k, hand.y + (r->hand_pos.y - hand.y) * k,
            hand.z + (r->hand_pos.z - hand.z) * k};
    v->Set_Position(r->repair_hand, hand.x, hand.y, hand.z);
    v->Set_Rotation(r->repair_hand,
                    Lerp_Rotation_Z(v->Rotation(r->repair_hand), r->hand_angle, frame_dt * 5));
    float mx = hand.x - r->hand_temp_pos.x, my = hand.y - r->hand_temp_pos.y,
          mz = hand.z - r->hand_temp_pos.z;
    if (mx * mx + my * my + mz * mz >= 1e-10f)
      Redraw_Cord(v, r->repair_cord, hand, r->physics_Object);
    r->hand_temp_pos = {hand.x, hand.y, hand.z};
  }
  if (missing_tower) std::erase(repair_Towers_in_Process, nullptr);

  // 5. Retracting hands.
  for (size_t i = 0; i < repair_towers_retracting_cords.size(); ++i) {
    VARS* r = repair_towers_retracting_cords[i];
    bool keep = false;
    if (r && r->physics_Object) {
      if (!r->repair_hand && r->sprite_Control) {
        r->repair_hand = v->Child(r->sprite_Control, "hand");
        r->repair_cord = v->Child(r->sprite_Control, "cord");
      }
      if (r->repair_hand && v->Exists(r->repair_hand)) {
        const Physics_Object* b = r->physics_Object;
        View_Position hand = v->Position(r->repair_hand);
        float dx = hand.x - b->x, dy = hand.y - b->y;
        if (dx * dx + dy * dy + hand.z * hand.z >= 0.01f) {
          float k = Clamp01(frame_dt);
          hand = {hand.x + (b->x - hand.x) * k, hand.y + (b->y - hand.y) * k, hand.z - hand.z * k};
          v->Set_Position(r->repair_hand, hand.x, hand.y, hand.z);
          Redraw_Cord(v, r->repair_cord, hand, b);
          r->hand_temp_pos = {hand.x, hand.y, hand.z};
          keep = true;
        }
      }
    }
    if (!keep && std::find(delete_repair_towers_from_retracting.begin(),
                           delete_repair_towers_from_retracting.end(),
                           static_cast<int>(i)) == delete_repair_towers_from_retracting.end())
      delete_repair_towers_from_retracting.push_back(static_cast<int>(i));
  }
  if (!delete_repair_towers_from_retracting.empty()) {
    std::sort(delete_repair_towers_from_retracting.begin(),
              delete_repair_towers_from_retracting.end(), std::greater<int>());
    for (int i : delete_repair_towers_from_retracting)
      if (i >= 0 && static_cast<size_t>(i) < repair_towers_retracting_cords.size())
        repair_towers_retracting_cords.erase(repair_towers_retracting_cords.begin() + i);
    delete_repair_towers_from_retracting.clear();
  }

  // 6. Shot tracks: a new track shows opaque for one frame, then fades out in
  // four more.
  bool track_gone = false;
  for (Shot_Track& s : shot_tracks) {
    if (!s.view || !v->Exists(s.view)) {
      s.view = 0;
      track_gone = true;
      continue;
    }
    s.alpha -= s.alpha == 1 ? 0.0001f : 0.25f;
    if (s.alpha <= 0) {
      v->Destroy(s.view);
      s.view = 0;
      track_gone = true;
    } else {
      Color c = v->Get_Color(s.view);
      c.a = s.alpha;
      v->Set_Color(s.view, c);
    }
  }
  if (track_gone)
    for (size_t i = shot_tracks.size(); i-- > 0;)
      if (!shot_tracks[i].view) shot_tracks.erase(shot_tracks.begin() + static_cast<long>(i));

  // 7. Camera.
  if (cam && cam_target && cam_target_vars && v->Exists(cam) && v->Exists(cam_target)) {
    View_Position c = Slerp_Position(v->Position(cam), v->Position(cam_target),
                                     fixed * cam_target_vars->speed * 10);
    v->Set_Position(cam, c.x, c.y, c.z);
  }

  // 8. Building ghost on the hero's cell.
  if (build_Mode && my_VARS && my_VARS->physics_Object && map_cell_size > 0) {
    const Physics_Object* hero = my_VARS->physics_Object;
    float gx = std::trunc(hero->x / map_cell_size) * map_cell_size;
    float gy = std::trunc(hero->y / map_cell_size) * map_cell_size;
    if (build_Ghost) {
      build_Ghost->x = gx;
      build_Ghost->y = gy;
    }
    if (build_Ghost_transf) v->Set_Position(build_Ghost_transf, gx, gy, 0);
  }

  // 9. Night overlay over the hero.
  if (darkness && v->Exists(darkness)) {
    if (my_VARS && my_Player_transf) {
      View_Position p = v->Position(my_Player_transf);
      v->Set_Position(darkness_transf ? darkness_transf : darkness, p.x, p.y, 0);
    }
    Color night{0, 0.117f, 0.3921f, darkness_alpha};
    if (v->Get_Color(darkness) != night) v->Set_Color_All(darkness, night);
  }
}
