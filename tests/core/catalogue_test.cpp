// The object catalogue and the templates built on it: ids without entries,
// stacking and recycling, what the unit, building, item and weapon-slot
// templates give, and the race folders.
#include "fixture.h"

namespace {

// The templates read their numbers from the catalogue, so it is filled before each test body. Each
// test gets its own fixture object, so a value changed in one test does not reach the next.
class Catalogue : public Game_Fixture {
 protected:
  void SetUp() override { game->Fill_Catalogue(); }
};

}  // namespace

TEST_F(Catalogue, AnIdWithoutAnEntryReadsZeroFalseAndEmpty) {
  // Unlisted resources, the exploding alien's marker, unlisted armour, the
  // gaps between ranges and both ends of the tables.
  for (int id : {0, 6, 15, 199, 204, 302, 306, 411, 506, 520, 526, 546, 561, 581, 599}) {
    // The trace adds the id to a failure message, which would otherwise name only the table and
    // not the entry.
    SCOPED_TRACE(id);
    const GAME& g = *game;
    EXPECT_EQ(g.res_name[id], "");
    EXPECT_EQ(g.object_type[id], 0);
    EXPECT_EQ(g.basic_type_default[id], 0);
    EXPECT_EQ(g.radius_default[id], 0);
    EXPECT_EQ(g.hole_radius_default[id], 0);
    EXPECT_EQ(g.damage_default[id], 0);
    EXPECT_EQ(g.rate_of_fire_default[id], 0);
    EXPECT_EQ(g.attack_range_default[id], 0);
    EXPECT_EQ(g.bullet_type_default[id], 0);
    EXPECT_EQ(g.cost_iron_default[id], 0);
    EXPECT_EQ(g.takes_Up_Limit_default[id], 0);
    EXPECT_EQ(g.limit_default[id], 0);
    EXPECT_EQ(g.armor_default[id], 0);
    EXPECT_EQ(g.durablity_default[id], 0);
    EXPECT_FALSE(g.stackable[id]);
    EXPECT_EQ(g.recyclable[id], 0);
    EXPECT_EQ(g.item_description_scale_corrector[id], 0);
  }
}

// The recyclable table holds a building type, not a yes or no. The test therefore compares it with
// constructor_1; testing for non-zero would count the two weapons that carry 1 as recyclable.
TEST_F(Catalogue, OnlyIronAndMeatStackAndOnlyTheConstructorTakesItemsBack) {
  struct Case {
    int id;
    bool stacks;
    bool recyclable_at_constructor;
  };
  const Case cases[] = {
      {meat_R, true, false},           {iron_R, true, false},
      {pistol_I, false, true},         {automatic_pistol_I, false, true},
      {short_shotgun_I, false, false}, {shotgun_I, false, true},
      {submachine_gun_I, false, true}, {automatic_shotgun_I, false, true},
      {assault_rifle_I, false, true},  {grenade_launcher_I, false, false},
      {flamethrower_I, false, true},   {rocket_launcher_I, false, true},
      {helmet_1, false, true},         {helmet_1 + 4, false, true},
      {body_armor_1 + 2, false, true}, {legs_armor_1 + 4, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(game->stackable[c.id], c.stacks);
    EXPECT_EQ(game->recyclable[c.id] == constructor_1, c.recyclable_at_constructor);
    // A name shows that the id has an entry. Without this check, a row expecting false twice could
    // pass on an id that is not listed at all.
    EXPECT_FALSE(game->res_name[c.id].empty());
  }
  // The two that cannot be recycled carry 1, not 0: any value but 252 says no.
  EXPECT_EQ(game->recyclable[short_shotgun_I], 1);
  EXPECT_EQ(game->recyclable[grenade_launcher_I], 1);
}

TEST_F(Catalogue, KindsAndOddValuesOfTheEntryTables) {
  EXPECT_EQ(game->object_type[human_hero], unit_OT);
  EXPECT_EQ(game->basic_type_default[arachnid_3], live_form_BT);
  EXPECT_EQ(game->object_type[nychterid_2], unit_OT);
  EXPECT_EQ(game->res_name[nychterid_2], "Alien_08_2");
  EXPECT_EQ(game->object_type[floor_1], surface_OT);
  EXPECT_EQ(game->object_type[wall_1], building_OT);
  // Items are listed without an object type, so a 0 here does not mean that the id has no entry.
  // The name is what tells the two apart.
  EXPECT_EQ(game->object_type[pistol_I], 0);
  EXPECT_EQ(game->limit_default[human_hero], 28);
  EXPECT_EQ(game->rate_of_fire_default[slug_1], 9);
  EXPECT_EQ(game->rate_of_fire_default[corrosid_2], 0);
  EXPECT_EQ(game->bullet_type_default[repair_Tower], repair_BuT);
  EXPECT_EQ(game->rate_of_fire_default[repair_Tower], 10);
  EXPECT_FLOAT_EQ(game->takes_Up_Limit_default[floor_1], 0.05f);
  EXPECT_FLOAT_EQ(game->item_description_scale_corrector[body_armor_1 + 4], 3.07f);
  // The corrector can differ inside one armour range: step 4 has 3.07 and step 1 has 0. Code that
  // scales by it must expect 0 for a listed item too.
  EXPECT_EQ(game->item_description_scale_corrector[body_armor_1 + 1], 0);
  EXPECT_EQ(game->res_name[human_hero], "Hero");
}

// Two kinds of leftovers are planted: a name on 302, which has no entry, and wrong values on the
// listed pistol. A fill that wrote only its own entries would leave "stale" on 302, and one that
// only ever set flags to true would leave the pistol stackable.
TEST_F(Catalogue, IsRefilledNotMergedOnEveryEntry) {
  game->res_name[302] = "stale";
  game->damage_default[pistol_I] = 999;
  game->stackable[pistol_I] = true;
  game->Fill_Catalogue();
  EXPECT_EQ(game->res_name[302], "");
  EXPECT_EQ(game->damage_default[pistol_I], 5);
  EXPECT_FALSE(game->stackable[pistol_I]);
}

// The expected vision is also compared with the range of the building's weapon, so changing one
// without the other fails here. Walls, the shaft and floors carry a weapon too, with range 0, and
// so see nothing.
TEST_F(Catalogue, ABuildingSeesExactlyAsFarAsItShoots) {
  struct Case {
    int type;
    float vision;
  };
  for (Case c : {Case{turret_1, 3}, Case{turret_2, 6}, Case{turret_3, 2.5f}, Case{wall_1, 0},
                 Case{repair_Tower, 0}, Case{shaft, 0}, Case{floor_1, 0}}) {
    SCOPED_TRACE(c.type);
    VARS* v = game->Load_Building_Template(c.type)->vars;
    EXPECT_FLOAT_EQ(v->vision, c.vision);
    // This has to be an ASSERT, since the next line reads entry 0 and an empty list would make
    // that undefined.
    ASSERT_EQ(v->attack_items.size(), 1u);
    EXPECT_FLOAT_EQ(v->attack_items[0]->item->attack_Range, c.vision);
  }
}

TEST_F(Catalogue, BuildingTemplatesShapeBodyAndRecord) {
  Physics_Object* turret = game->Load_Building_Template(turret_1);
  // The body is handed over twice, as the return value and in created_object. The record also
  // points back to its body, so code that holds either one can reach the other.
  EXPECT_EQ(game->created_object, turret);
  EXPECT_EQ(turret->vars->physics_Object, turret);
  EXPECT_EQ(turret->rigid_body_type, solid);
  EXPECT_EQ(turret->rigid_body_form, circle) << "the small turret is the one round building";
  EXPECT_FLOAT_EQ(turret->radius, 0.15f);
  EXPECT_EQ(turret->vars->object_Type, building_OT);
  EXPECT_EQ(turret->vars->attack_Type, range_AT);
  EXPECT_EQ(turret->vars->attack_sound, simple_turret_shot);
  EXPECT_EQ(turret->vars->attack_items[0]->item->rate_of_Fire, 3);
  // An index of 0 stands for "no id yet". Numbers are drawn when a building is created, not when
  // its template is loaded, so loading a template uses up no id.
  EXPECT_EQ(turret->vars->index, 0u) << "templates give no id";
  EXPECT_FALSE(turret->vars->finished);

  Physics_Object* flame = game->Load_Building_Template(turret_3);
  EXPECT_EQ(flame->rigid_body_form, square);
  EXPECT_FLOAT_EQ(flame->vars->fire_Damage, 0.1f);
  EXPECT_EQ(flame->vars->fire_Damage_Time, 3);
  EXPECT_EQ(flame->vars->attack_items[0]->item->bullet_Type, fire_BuT);

  VARS* wall = game->Load_Building_Template(wall_2)->vars;
  // Current and maximum health both take the table's value, so a template starts at full health
  // even though it is not finished.
  EXPECT_EQ(wall->health, 250);
  EXPECT_EQ(wall->health_MAX, 250);
  EXPECT_EQ(wall->build_Time, 150);
  EXPECT_EQ(wall->iron_Cost, 24);
  EXPECT_EQ(wall->basic_Type, wall_BT);
  EXPECT_EQ(wall->team, humans_Team);
  EXPECT_EQ(wall->race, human_Race);
  EXPECT_EQ(wall->unit_Type, wall_2);
  EXPECT_EQ(wall->attack_items[0]->item->damage, 0) << "a wall's weapon does nothing";

  VARS* floor = game->Load_Building_Template(floor_1)->vars;
  EXPECT_EQ(floor->object_Type, surface_OT);
  EXPECT_EQ(floor->visual_radius, 0);

  VARS* tower = game->Load_Building_Template(repair_Tower)->vars;
  EXPECT_FLOAT_EQ(tower->build_repair_Speed, 0.5f);
  EXPECT_FLOAT_EQ(tower->build_repair_Radius, 2.5f);
  EXPECT_EQ(tower->attack_items[0]->item->bullet_Type, repair_BuT);

  // Type 0 has no entry, yet the call still returns a usable body with the general building shape.
  // What it lacks is a team and a weapon, so code that reads attack_items[0] must first know that
  // the type is a listed one.
  Physics_Object* bare = game->Load_Building_Template(0);
  EXPECT_EQ(bare->vars->object_Type, building_OT);
  EXPECT_EQ(bare->rigid_body_type, solid);
  EXPECT_EQ(bare->rigid_body_form, square);
  EXPECT_TRUE(bare->vars->attack_items.empty());
  EXPECT_EQ(bare->vars->team, 0);
}

TEST_F(Catalogue, TheExplodingAlienCarriesAWeaponMarked411) {
  VARS* corrosid = game->Load_Unit_Template(corrosid_1)->vars;
  ASSERT_EQ(corrosid->attack_items.size(), 1u);
  Item* acid = corrosid->attack_items[0]->item;
  // The pointer is checked before its fields are read, because a slot may exist with no item in
  // it, as the client's hero shows.
  ASSERT_NE(acid, nullptr);
  EXPECT_EQ(acid->type, kamikaze_I);
  EXPECT_EQ(acid->damage, 50);
  EXPECT_EQ(acid->bullet_Type, acid_explosion_BuT);
  EXPECT_FLOAT_EQ(corrosid->explosion_Radius, 0.5f);
  EXPECT_EQ(corrosid->attack_sound, acid_explosion);

  // Every other alien's claws carry no item type.
  for (int type : {slug_1, slug_5, raptor_4, arachnid_3}) {
    SCOPED_TRACE(type);
    VARS* v = game->Load_Unit_Template(type)->vars;
    ASSERT_EQ(v->attack_items.size(), 1u);
    EXPECT_EQ(v->attack_items[0]->item->type, 0);
    // A claw's damage is the catalogue value of the alien's own type, so a stronger alien needs
    // only a new table entry. The weapon has no item id of its own to look up.
    EXPECT_FLOAT_EQ(v->attack_items[0]->item->damage, game->damage_default[type]);
    // A radius of 1 is what these units have without any setting of their own, so 1 does not mark
    // a unit as exploding. The exploding alien is told by its weapon type, and its own radius is
    // 0.5.
    EXPECT_FLOAT_EQ(v->explosion_Radius, 1);
  }
}

TEST_F(Catalogue, AlienTemplatesMakeMeleeMobsOfTheAlienTeam) {
  Physics_Object* body = game->Load_Unit_Template(slug_5);
  VARS* v = body->vars;
  EXPECT_EQ(game->created_object, body);
  EXPECT_EQ(body->rigid_body_type, dynamic);
  EXPECT_EQ(body->rigid_body_form, circle);
  EXPECT_FLOAT_EQ(body->radius, 0.34f);
  EXPECT_EQ(body->mass, 45);
  EXPECT_FLOAT_EQ(v->hole_radius, 0.6f);
  EXPECT_EQ(v->health, 800);
  EXPECT_EQ(v->health_MAX, 800);
  EXPECT_EQ(v->team, aliens_Team);
  EXPECT_EQ(v->race, alien_Race);
  EXPECT_EQ(v->object_Type, unit_OT);
  EXPECT_EQ(v->attack_Type, melee_AT);
  EXPECT_FLOAT_EQ(v->attack_Duration, 0.4f);
  EXPECT_EQ(v->next_Level_Exp, 25);
  EXPECT_EQ(v->unit_story_Title, "Alien");
  // An alien is its own owner, so following owner from it leads back to the same record. The
  // owner_id stays 0 because the template has no id to copy yet; whoever numbers the unit has to
  // keep that in mind.
  EXPECT_EQ(v->owner, v);
  EXPECT_EQ(v->owner_id, 0u);
  // The title depends on the type and not on the race: slug_5 reads "Alien" while slug_1, of the
  // same team, has an empty one.
  EXPECT_EQ(game->Load_Unit_Template(slug_1)->vars->unit_story_Title, "");

  // Catalogued but never spawned: no template values, no team, no weapon.
  for (int type : {corrosid_2, nychterid_1, nychterid_2}) {
    SCOPED_TRACE(type);
    VARS* odd = game->Load_Unit_Template(type)->vars;
    EXPECT_EQ(odd->team, 0);
    // The 100 is the value a fresh record starts with, not one from the catalogue. A health of 100
    // is therefore no proof that the template knew the type.
    EXPECT_EQ(odd->health_MAX, 100);
    EXPECT_TRUE(odd->attack_items.empty());
  }

  Physics_Object* bare = game->Load_Unit_Template(0);
  EXPECT_EQ(bare->vars->object_Type, unit_OT);
  EXPECT_EQ(bare->rigid_body_type, 0);
  EXPECT_EQ(bare->radius, 1);
  // With no entry there is no owner either, unlike the aliens above that own themselves, so owner
  // can be null on a unit that came from this call.
  EXPECT_EQ(bare->vars->owner, nullptr);
}

TEST_F(Catalogue, AClientsHeroHasTwoEmptySlotsAndOnlyTheAuthorityArmsHim) {
  // The flag is set before the load because the template decides at that moment whether to arm
  // him. Setting it afterwards would leave the hero with two empty slots.
  game->i_am_BRUMSERVER = false;
  VARS* client_hero = game->Load_Unit_Template(human_hero)->vars;
  ASSERT_EQ(client_hero->attack_items.size(), 2u);
  EXPECT_EQ(client_hero->attack_items[0]->item, nullptr);
  EXPECT_EQ(client_hero->attack_items[1]->item, nullptr);

  game->i_am_BRUMSERVER = true;
  Physics_Object* body = game->Load_Unit_Template(human_hero);
  VARS* hero = body->vars;
  // Arming him makes another object while the hero is still being built. Callers read
  // created_object right after the call, so it must still be the hero's body by then.
  EXPECT_EQ(game->created_object, body) << "arming him must not take over the hand-over";
  ASSERT_EQ(hero->attack_items.size(), 2u);
  ASSERT_NE(hero->attack_items[0]->item, nullptr);
  EXPECT_EQ(hero->attack_items[0]->item->type, pistol_I);
  EXPECT_EQ(hero->attack_items[0]->item->damage, 5);
  EXPECT_EQ(hero->attack_items[0]->item->attack_Range, 5);
  EXPECT_NE(hero->attack_items[0]->item->id, 0u) << "the pistol is a new item with its own id";
  EXPECT_EQ(hero->attack_items[0]->reload_Timer, 0);
  EXPECT_EQ(hero->attack_items[1]->item, nullptr);
  // The five clothes slots exist from the start and hold null while nothing is worn. Code that
  // walks them must test each pointer first.
  ASSERT_EQ(hero->clothes.size(), 5u);
  for (Item* c : hero->clothes) EXPECT_EQ(c, nullptr);

  EXPECT_EQ(hero->team, humans_Team);
  EXPECT_EQ(hero->attack_Type, range_AT);
  EXPECT_EQ(hero->attack_Duration, 0);
  // The 28 is the hero's entry in limit_default, which the test of the entry tables also pins, so
  // both have to change together.
  EXPECT_EQ(hero->building_Limit, 28);
  EXPECT_FLOAT_EQ(hero->build_repair_Radius, 0.5f);
  EXPECT_EQ(hero->health_Regeneration, 1);
  EXPECT_EQ(hero->unit_story_Title, "Hero");
  EXPECT_EQ(hero->attack_Priority, 100);
  EXPECT_EQ(hero->vision, 10);
  EXPECT_EQ(hero->hole_radius, 0);
}

TEST_F(Catalogue, ItemTemplateTakesTheTypesStatsAndLeavesTheRestZero) {
  Item* helmet = game->Load_Item_Template(helmet_1 + 3);
  EXPECT_EQ(helmet->type, helmet_1 + 3);
  EXPECT_FLOAT_EQ(helmet->armor, 2.5f);
  EXPECT_EQ(helmet->durability, 1000);
  // Only durability is taken from the table. The maximum, the amount and the id stay 0 until other
  // code sets them, so a template is not yet an item that can be handed out: the hero's pistol, by
  // contrast, has an id of its own.
  EXPECT_EQ(helmet->durability_MAX, 0);
  EXPECT_EQ(helmet->amount, 0);
  EXPECT_EQ(helmet->id, 0u);

  Item* rifle = game->Load_Item_Template(assault_rifle_I);
  EXPECT_EQ(rifle->damage, 6);
  EXPECT_EQ(rifle->rate_of_Fire, 1);
  EXPECT_EQ(rifle->attack_Range, 6);
  EXPECT_EQ(rifle->bullet_Type, bullet_BuT);

  // The one id the tables cannot hold reads as an item without stats.
  Item* off_table = game->Load_Item_Template(600);
  // The type is kept as given although it lies one past 599, the last id read in the first test.
  // The stats stay 0, so such an id must not be used to index the tables directly.
  EXPECT_EQ(off_table->type, 600);
  EXPECT_EQ(off_table->damage, 0);
}

TEST(Race_in_Res, NamesTheAssetFolderOfARace) {
  EXPECT_EQ(GAME::Race_in_Res(human_Race), "Human");
  EXPECT_EQ(GAME::Race_in_Res(alien_Race), "Alien");
  EXPECT_EQ(GAME::Race_in_Res(gray_Race), "Gray");
  // Any value tried here that is neither human nor alien falls through to "Gray", even 0 and a
  // negative one. A record without a race therefore still gets a folder name and not an empty
  // path.
  EXPECT_EQ(GAME::Race_in_Res(0), "Gray");
  EXPECT_EQ(GAME::Race_in_Res(-7), "Gray");
}
