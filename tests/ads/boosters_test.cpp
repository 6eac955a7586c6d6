// Boosters, the advert button's states, the provider's entry points and the
// offline rewards.
#include "ads/boosters.h"

#include <gtest/gtest.h>

#include "../menus/menu_world.h"
#include "ads/local_advert_provider.h"

namespace {

// A provider the test drives by hand.
class Scripted_Provider : public Advert_Provider {
 public:
  // Stays as the test sets it: Show_Rewarded does not use the advert up, so a second press would
  // find one ready again.
  bool loaded = true;
  // Reward codes in the order asked for. Tests compare the whole vector, so an extra show fails as
  // surely as a missing one.
  std::vector<int> shown;
  void Load_Rewarded(int) override {}
  bool Is_Loaded() const override { return loaded; }
  // Records the request and calls nothing back, so no advert ever finishes by itself here. A test
  // that wants the reward calls Got_Reward_Offline.
  void Show_Rewarded(int code) override { shown.push_back(code); }
};

class Boosters : public ::testing::Test, public Menu_World {
 protected:
  Scripted_Provider provider;
  View canvas = 0, booster_button = 0;
  // Call this first in a test, because canvas and booster_button are 0 until then. It also points
  // the game at the scripted provider, so a test with another provider has to set services.adverts
  // again afterwards.
  void Enter_Game() {
    game->services.adverts = &provider;
    Enter_Offline_Game(2);
    // Reuses a canvas the game already has, so there are never two for the button to hang under.
    canvas = view.Find("Canvas") ? view.Find("Canvas") : view.Create_Empty("Canvas", 0);
    booster_button = view.Create("Get_Booster_Button", canvas, 0, 0);
  }
  // Called after Enter_Game: the hero and world of the offline game stay, and only the flags and
  // the connection change, so later sends land in Sent().
  void Go_Online() {
    game->play_offline = false;
    game->i_am_BRUMSERVER = false;
    game->room_connection = &multiplayer.connection;
  }
  // A reference to the connection's own record, so Sent().clear() really empties it between two
  // steps of a test.
  std::vector<Message>& Sent() { return multiplayer.connection.sent; }
  size_t Count(const char* asset) { return view.Made_From(asset).size(); }
  float Metal() { return game->Get_Inventory_Value(game->my_VARS, iron_R); }
  View Icon() { return view.Child(booster_button, "provisions_icon"); }
  View Glow() { return view.Child(booster_button, "glow"); }
  View Image() { return view.Child(booster_button, "get_booster_button_image"); }
};

TEST_F(Boosters, TheWindowOpensAndClosesButNotOverTheDefeatWindow) {
  Enter_Game();
  game->Booster_Window_Button_Press();
  ASSERT_TRUE(view.Exists(game->booster_Window));
  EXPECT_EQ(view.Text(view.Child(game->booster_Window, "damage_X2")), "Урон X2 \nна 30 минут");
  EXPECT_EQ(view.Text(view.Child(game->booster_Window, "get_Metal")), "+ 3000 металла");
  game->Booster_Window_Button_Press();
  EXPECT_FALSE(view.Exists(game->booster_Window));

  game->Defeat_Window_Create();
  game->Booster_Window_Button_Press();
  // Counts what was made from the asset, which also catches a window created without its handle
  // being kept.
  EXPECT_EQ(Count("GUI/Booster/Booster_Window"), 0u);
}

TEST_F(Boosters, TheWindowsDurationIsTheBoostersDuration) {
  Enter_Game();
  // The press settles which reward is due; Got_Reward_Offline takes no argument and pays that one,
  // here a doubled damage_Buff.
  game->Rate_of_fire_Booster_Button_Press();
  game->Got_Reward_Offline();
  EXPECT_EQ(game->my_VARS->damage_Buff, 2);
  EXPECT_EQ(game->my_VARS->damage_Buff_Timer, 30 * 60);  // the "30 minutes" of the window
  // The buff outlasts the count by one tick: after 1800 ticks it is still 2, and the 1801st puts
  // it back to 1.
  for (int second = 0; second < 30 * 60; ++second) game->Timer_1s();
  EXPECT_EQ(game->my_VARS->damage_Buff, 2);
  game->Timer_1s();
  EXPECT_EQ(game->my_VARS->damage_Buff, 1);
}

TEST_F(Boosters, OfflineMetalBoosterSendsNothingAndGivesExactly3000) {
  Enter_Game();
  game->Booster_Window_Create();
  // The hero may own metal already, so the test checks the gain rather than the total.
  float before = Metal();
  game->Menu_Button_Pressed("Ad", metal_Reward);
  EXPECT_EQ(game->ad_destination, metal_Reward);
  EXPECT_FALSE(view.Exists(game->booster_Window));
  EXPECT_EQ(provider.shown, std::vector<int>{metal_Reward});  // the same press starts the advert
  // Online the same choice would send an "ad" message at once.
  EXPECT_TRUE(Sent().empty());
  game->Got_Reward_Offline();
  EXPECT_EQ(Metal(), before + 3000);
}

TEST_F(Boosters, TheLifeBoosterRespawnsTheHeroKeepingHisStats) {
  Enter_Game();
  // A mark on the hero: a respawn that built him afresh would lose it.
  game->my_VARS->level = 3;
  game->Death(game->my_VARS->physics_Object);
  ASSERT_TRUE(view.Exists(game->life_Booster_Button));
  game->Menu_Button_Pressed("Get_Life_Booster", 0);
  EXPECT_EQ(game->ad_destination, life_Reward);
  EXPECT_FALSE(view.Exists(game->defeat_Window));
  EXPECT_FALSE(view.Exists(game->life_Booster_Button));
  EXPECT_EQ(provider.shown, std::vector<int>{life_Reward});
  game->Got_Reward_Offline();
  EXPECT_FALSE(game->my_VARS->dead);
  EXPECT_EQ(game->my_VARS->level, 3);
}

TEST_F(Boosters, WithoutAnAdvertTheLifeBoosterLeavesTheDefeatWindow) {
  Enter_Game();
  // With no advert to show, the press must not take down the defeat window, or the dead hero would
  // be left without it.
  provider.loaded = false;
  game->Death(game->my_VARS->physics_Object);
  game->Get_Life_Booster_Button_Press();
  EXPECT_TRUE(view.Exists(game->defeat_Window));
  EXPECT_TRUE(provider.shown.empty());
  EXPECT_TRUE(game->my_VARS->dead);
}

TEST_F(Boosters, TheAdvertButtonFollowsTheProvider) {
  Enter_Game();
  const Color gold{1, 0.920817f, 0, 1}, white{1, 1, 1, 1}, grey{0.4f, 0.4f, 0.4f, 0.5f};
  // Initializing finds the button and goes straight on to the loading state, so the checks below
  // see the result of both.
  game->Ads_Initialized();
  EXPECT_EQ(game->get_booster_button, booster_button);
  EXPECT_FALSE(view.Active(Glow()));
  EXPECT_FALSE(view.Active(Icon()));  // the loading state hides it again
  EXPECT_EQ(view.Get_Color(Image()), gold);
  ASSERT_EQ(Count("GUI/Loading_anim"), 1u);
  View spinner = game->loading_anim;
  EXPECT_EQ(view.Get(spinner)->parent, booster_button);
  EXPECT_FLOAT_EQ(view.Scale(spinner).x, 25);
  game->Ads_Loading();
  EXPECT_EQ(Count("GUI/Loading_anim"), 1u);  // one spinner at a time

  game->Ads_Loaded();
  EXPECT_EQ(Count("GUI/Loading_anim"), 0u);
  EXPECT_TRUE(view.Active(Glow()));
  EXPECT_TRUE(view.Active(Icon()));
  EXPECT_TRUE(game->ad_is_ready_to_Show);

  // The icon's grey and the image's white survive the loading state that follows, while the
  // spinner is back.
  game->Ads_NOT_Avaliable();
  EXPECT_FALSE(game->ad_is_ready_to_Show);
  EXPECT_FALSE(view.Active(Glow()));
  EXPECT_EQ(view.Get_Color(Icon()), grey);
  EXPECT_EQ(view.Get_Color(Image()), white);
  EXPECT_EQ(Count("GUI/Loading_anim"), 1u);  // it ends by loading again
}

TEST_F(Boosters, OnlineEveryChoiceAndProviderCallIsReported) {
  Enter_Game();
  Go_Online();
  // With no "ad_token" stored, the messages carry this default. It is 64 bits wide, the reward
  // code beside it 32.
  int64_t token = default_ad_token;
  game->Booster_Window_Create();
  game->Metal_Booster_Button_Press();
  EXPECT_FALSE(view.Exists(game->booster_Window));
  game->Send_Ad_Show_Start();
  game->Send_I_Started_Watching_the_Ad();
  game->Send_I_Finished_Watching_the_Ad();
  game->Send_I_got_a_Reward_from_the_Service(metal_Reward);
  game->Got_Reward_Offline();  // never called online by a provider; shown here for contrast
  // One message per call, in call order: the choice ("ad"), the show starting (bare "a"), watching
  // started ("a" with token), finished ("A"), reward claimed ("w"). Got_Reward_Offline adds none.
  EXPECT_EQ(Sent(), (std::vector<Message>{
                        Message("ad", int32_t{2}), Message("a"), Message("a", token, int32_t{2}),
                        Message("A", token, int32_t{2}), Message("w", token, int32_t{2})}));
  // The token is kept as text and read at each send, so the new value shows in the very next
  // message. The reward code 2 still comes from the metal press above.
  prefs.Set_String("ad_token", "-77");
  Sent().clear();
  game->Send_I_Started_Watching_the_Ad();
  EXPECT_EQ(Sent(), std::vector<Message>{Message("a", int64_t{-77}, int32_t{2})});
}

TEST_F(Boosters, WithoutAConnectionTheFinishedAdvertStillClosesTheWindow) {
  Enter_Game();
  Go_Online();
  // Closing the window must not depend on having a connection to send through.
  game->room_connection = nullptr;
  game->Booster_Window_Create();
  game->Send_I_Finished_Watching_the_Ad();
  EXPECT_FALSE(view.Exists(game->booster_Window));
  EXPECT_TRUE(Sent().empty());
}

TEST_F(Boosters, AStoredAdvertIsReportedOnceTheHeroIsThere) {
  Enter_Game();
  Go_Online();
  prefs.Set_Int("ad", life_Reward);
  // What the loading check arms.
  game->need_to_send_Ad_Complete = game->allow_to_send_Ad_Complete = true;
  game->ad_destination = prefs.Get_Int("ad");
  // Two ticks, so a report that went out twice would show in the count. Sending also clears the
  // stored key and the flag.
  game->Timer_1s();
  game->Timer_1s();
  EXPECT_EQ(multiplayer.connection.Count("A"), 1u);
  EXPECT_FALSE(prefs.Has_Key("ad"));
  EXPECT_FALSE(game->need_to_send_Ad_Complete);
}

TEST_F(Boosters, TheProviderReachesEveryEntryPointByName) {
  Enter_Game();
  Go_Online();
  for (const char* name :
       {"Ads_Initialized", "Ads_Loading", "Ads_Loaded", "Ads_NOT_Avaliable", "Send_Ad_Show_Start",
        "Send_I_Started_Watching_the_Ad", "Send_I_Finished_Watching_the_Ad",
        "Send_I_got_a_Reward_from_the_Service", "Got_Reward_Offline"})
    EXPECT_TRUE(game->Advert_Entry_Point(name, 1)) << name;
  EXPECT_FALSE(game->Advert_Entry_Point("Ads_Crash"));
  // Proves that the name reached the real method: exactly one reward claim went out.
  EXPECT_EQ(multiplayer.connection.Count("w"), 1u);
}

// The local stand-in provider, played through frames.
class Local_Provider : public Boosters {
 protected:
  Local_Advert_Provider local{true, {0.5f, 2, 1}};
  double now = 100;  // the providers' clock, in seconds
  Local_Provider() {
    // Replaces the provider's clock so that tests run without waiting. The lambda reads now
    // through this, and the provider is a member of the same fixture, so neither outlives the
    // other.
    local.clock = [this] { return now; };
  }
  // Frames of 0.1 s each; the frame time the game passes is 0 while an
  // advert pauses the game, which the provider does not rely on.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      // The clock moves before the frame runs, so the provider sees the new time in that same
      // frame.
      now += 0.1;
      game->Menu_Frame(engine.time_scale * 0.1f);
    }
  }
};

TEST_F(Local_Provider, StartsWithTheGameLoadsShowsAndRewardsOffline) {
  game->services.adverts = &local;
  game->Menu_Frame(0.1f);
  EXPECT_TRUE(local.Calls().empty());  // not in the menu
  Enter_Game();
  // Enter_Game has just put the scripted provider in place, so the local one is set again.
  game->services.adverts = &local;
  Frames(1);
  EXPECT_EQ(local.Calls(), std::vector<std::string>{"Ads_Initialized"});
  EXPECT_EQ(Count("GUI/Loading_anim"), 1u);
  // Five frames are 0.5 s, enough for loading to end.
  Frames(5);
  EXPECT_TRUE(local.Is_Loaded());
  EXPECT_TRUE(game->ad_is_ready_to_Show);
  EXPECT_EQ(Count("GUI/Loading_anim"), 0u);

  float before = Metal();
  game->Menu_Button_Pressed("Ad", metal_Reward);
  // The press only asks for the advert; a frame has to pass before the test looks for it.
  Frames(1);
  ASSERT_TRUE(local.Showing());
  EXPECT_EQ(engine.time_scale, 0);  // the game waits behind the advert
  EXPECT_EQ(Count(Local_Advert_Provider::advert_asset), 1u);
  // Ten frames make 1 s on the provider's clock, which ends the advert although game time stands
  // still.
  Frames(10);
  EXPECT_FALSE(local.Showing());
  EXPECT_EQ(engine.time_scale, 1);
  EXPECT_EQ(Count(Local_Advert_Provider::advert_asset), 0u);
  EXPECT_EQ(Metal(), before + 3000);
  Frames(8);
  EXPECT_TRUE(local.Is_Loaded());  // the next advert is ready
}

TEST_F(Local_Provider, ASkippedAdvertEndsAtOnceAndPaysNothing) {
  Enter_Game();
  game->services.adverts = &local;
  Frames(8);
  float before = Metal();
  game->Metal_Booster_Button_Press();
  Frames(1);
  ASSERT_TRUE(local.Showing());
  game->Menu_Button_Pressed("Skip_Advert", 0);
  Frames(1);
  EXPECT_FALSE(local.Showing());
  EXPECT_EQ(engine.time_scale, 1);
  EXPECT_EQ(Metal(), before);
  EXPECT_EQ(local.Calls().back(), "Ad_Skipped");
  Frames(8);
  EXPECT_TRUE(local.Is_Loaded()) << "the next advert loads as after a watched one";

  // A skipped life booster leaves the dead hero his defeat window.
  game->Death(game->my_VARS->physics_Object);
  ASSERT_NE(game->defeat_Window, 0u);
  game->Get_Life_Booster_Button_Press();
  // An advert was ready, so the press took the defeat window down; the skip has to bring one back.
  EXPECT_EQ(game->defeat_Window, 0u);
  Frames(1);
  game->Menu_Button_Pressed("Skip_Advert", 0);
  Frames(1);
  EXPECT_TRUE(game->my_VARS->dead);
  EXPECT_NE(game->defeat_Window, 0u);
}

TEST_F(Local_Provider, OnlineASkippedAdvertReportsNoFinish) {
  Enter_Game();
  game->services.adverts = &local;
  Go_Online();
  Frames(8);
  game->Menu_Button_Pressed("Ad", rate_of_Fire_Reward);
  Frames(1);
  game->Menu_Button_Pressed("Skip_Advert", 0);
  Frames(2);
  for (const Message& m : Sent()) EXPECT_NE(m.type, "w") << "no reward claimed";
  // Nothing is left stored either, so no finish can be reported later from the "ad" key.
  EXPECT_FALSE(prefs.Has_Key("ad"));
}

TEST_F(Local_Provider, OnlineItReportsAndKeepsTheReportWhenTheLinkIsDown) {
  Enter_Game();
  game->services.adverts = &local;
  Go_Online();
  Frames(8);
  game->Menu_Button_Pressed("Ad", rate_of_Fire_Reward);
  // 1.2 s: the advert's start, its full second and the reports after it.
  Frames(12);
  std::vector<std::string> types;
  for (const Message& m : Sent()) types.push_back(m.type);
  EXPECT_EQ(types, (std::vector<std::string>{"ad", "a", "a", "A", "w"}));
  EXPECT_EQ(game->my_VARS->damage_Buff, 1);  // the server grants it online
  EXPECT_FALSE(prefs.Has_Key("ad"));

  Frames(8);
  // The connection object stays but is down, unlike the null connection tested above. The finished
  // advert's reward code is then kept under "ad" instead of being lost.
  multiplayer.connection.connected = false;
  game->Menu_Button_Pressed("Ad", metal_Reward);
  Frames(12);
  EXPECT_EQ(prefs.Get_Int("ad"), metal_Reward);
}

TEST_F(Local_Provider, WithoutFillTheButtonStaysGreyAndLoading) {
  Local_Advert_Provider empty{false, {0.5f, 2, 1}};
  empty.clock = [this] { return now; };
  Enter_Game();
  game->services.adverts = &empty;
  // 0.8 s is past the 0.5 s after which a filled provider has its advert, so the failed attempt
  // has been reported.
  Frames(8);
  EXPECT_FALSE(empty.Is_Loaded());
  EXPECT_FALSE(game->ad_is_ready_to_Show);
  EXPECT_EQ(empty.Calls().back(), "Ads_NOT_Avaliable");
  // Ads_NOT_Avaliable ends by showing the loading state again, hence a spinner though no advert
  // came.
  EXPECT_EQ(Count("GUI/Loading_anim"), 1u);
  game->Menu_Button_Pressed("Ad", metal_Reward);
  Frames(3);
  EXPECT_FALSE(empty.Showing());
}

TEST(Advert_Provider_Setting, ChoosesTheProvider) {
  Game_Settings s;
  // Untouched settings choose the local provider. The temporary pointer lives to the end of the
  // statement, long enough for the cast.
  EXPECT_NE(dynamic_cast<Local_Advert_Provider*>(Make_Advert_Provider(s).get()), nullptr);
  s.ad_provider = "none";
  // "none" gives a null pointer rather than a provider that never loads, so callers must allow for
  // null.
  EXPECT_EQ(Make_Advert_Provider(s), nullptr);
  s.ad_provider = "local_no_fill";
  auto p = Make_Advert_Provider(s);
  ASSERT_NE(p, nullptr);
  EXPECT_FALSE(p->Is_Loaded());
}

}  // namespace
