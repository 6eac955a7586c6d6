// Type ids and the other symbolic constants shared by the whole game and the
// server. They travel in network messages, so their values never change.
#pragma once

#include <cstdint>

// Object kinds
inline constexpr int unit_OT = 1, building_OT = 2, hole_OT = 3, source_OT = 4, surface_OT = 5;

// Basic types
inline constexpr int wall_BT = 21, turret_BT = 22, gathering_BT = 23, repairing_BT = 24,
                     live_form_BT = 25, anomaly_BT = 26, vehicle_BT = 27, floor_BT = 28,
                     cook_option_BT = 29, craft_option_BT = 30;
inline constexpr int weapon_BT = 41, resource_BT = 42, food_BT = 43, drinkable_BT = 44,
                     helmet_BT = 45, body_armor_BT = 46, legs_armor_BT = 47, gloves_BT = 48,
                     boots_BT = 49, exoskeleton_BT = 50, medicine_BT = 51, gadget_BT = 52,
                     usable_BT = 53, installable_BT = 54;

// Teams and races
inline constexpr int humans_Team = 1, aliens_Team = 2;
// The burn a flame sets: damage per tick and ticks (the flame turret's, and
// the hero's flamethrower's too).
inline constexpr float Turret_Flame_Damage = 0.1f;
inline constexpr int Turret_Flame_Time = 3;
inline constexpr int human_Race = 1, alien_Race = 2, gray_Race = 3;

// Bodies
inline constexpr int solid = 1, dynamic = 2;
inline constexpr int circle = 3, square = 4;

// Attack and shot kinds
inline constexpr int melee_AT = 1, range_AT = 2, splash_AT = 3;
inline constexpr int claws_BuT = 1, bullet_BuT = 2, shotgun_grapeshot_BuT = 3, fire_BuT = 4,
                     grenade_BuT = 5, rocket_BuT = 6, acid_explosion_BuT = 7, repair_BuT = 8;

// Equipment slots
inline constexpr int weapon_slot_Left = 1, weapon_slot_Right = 2, helmet_slot = 3,
                     body_Armor_slot = 4, legs_Armor_slot = 5, boots_slot = 6, gloves_slot = 7,
                     device_slot_1 = 8, device_slot_2 = 9;

// Advert rewards and languages
inline constexpr int rate_of_Fire_Reward = 1, metal_Reward = 2, life_Reward = 3;
inline constexpr int RUS = 1, ENG = 2;

// Sound clips
inline constexpr int pistol_shoot = 1, machine_gun_shoot = 2, simple_turret_shot = 3, slice_1 = 101,
                     slice_2 = 102, slice_3 = 103, acid_explosion = 150;

// Ghost types of the build-mode tools
inline constexpr int build_repair = 9999995, recycle = 9999999;

// Type ids: hero and aliens
inline constexpr int slug_1 = 1, slug_2 = 2, slug_3 = 3, slug_4 = 4, slug_5 = 5;
inline constexpr int human_hero = 10;
inline constexpr int raptor_1 = 11, raptor_2 = 12, raptor_3 = 13, raptor_4 = 14;
inline constexpr int corrosid_1 = 21, corrosid_2 = 22;
inline constexpr int arachnid_1 = 31, arachnid_2 = 32, arachnid_3 = 33;
inline constexpr int nychterid_1 = 81, nychterid_2 = 82;

// Buildings and floors
inline constexpr int wall_1 = 201, wall_2 = 202, wall_3 = 203;
inline constexpr int turret_1 = 221, turret_2 = 222, turret_3 = 223;
inline constexpr int shaft = 230, floor_1 = 240, repair_Tower = 250, food_Synthesizer = 251,
                     constructor_1 = 252;

// Resources
inline constexpr int meat_R = 300, iron_R = 301, quartz_R = 302, limestone_R = 303, titan_R = 304,
                     uranium_R = 305, graphene_R = 306;

// Weapons
inline constexpr int pistol_I = 401, automatic_pistol_I = 402, short_shotgun_I = 403,
                     shotgun_I = 404, submachine_gun_I = 405, automatic_shotgun_I = 406,
                     assault_rifle_I = 407, grenade_launcher_I = 408, flamethrower_I = 409,
                     rocket_launcher_I = 410, kamikaze_I = 411;

// Armour: five families of twenty
inline constexpr int helmet_1 = 501, body_armor_1 = 521, legs_armor_1 = 541, gloves_1 = 561,
                     boots_1 = 581;

// The catalogue tables have this many entries; valid indices are 0..599.
inline constexpr int catalogue_Size = 600;

inline constexpr bool In_Catalogue(int type) { return type >= 0 && type < catalogue_Size; }
