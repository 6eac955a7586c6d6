// The local stand-in advert provider.
#include "ads/local_advert_provider.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "core/game.h"

void Local_Advert_Provider::Load_Rewarded(int) {
  if (loaded_ || loading_ || showing_) return;
  loading_ = true;
  load_timer_ = timing_.load_seconds;
}

void Local_Advert_Provider::Show_Rewarded(int reward_code) {
  if (!loaded_ || showing_) return;
  // The countdown needs the game's screen, so it starts at the next Update.
  show_requested_ = true;
  reward_code_ = reward_code;
}

void Local_Advert_Provider::Call(GAME& game, const char* entry_point, int argument) {
  calls_.emplace_back(entry_point);
  game.Advert_Entry_Point(entry_point, argument);
}

double Local_Advert_Provider::Steady_Seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void Local_Advert_Provider::Update(GAME& game) {
  double now = clock ? clock() : 0;
  // Never more than a quarter second at once: a stalled frame (a debugger,
  // a dragged window) does not skip the countdown.
  float frame_dt =
      last_update_ < 0 ? 0 : static_cast<float>(std::clamp(now - last_update_, 0.0, 0.25));
  last_update_ = now;
  if (!initialized_) {
    // A real provider starts with the game screen, where the advert button is.
    if (!game.game_is_Started) return;
    initialized_ = true;
    Call(game, "Ads_Initialized");
    Load_Rewarded(0);
  }
  if (loading_) {
    load_timer_ -= frame_dt;
    if (load_timer_ <= 0) {
      loading_ = false;
      if (fill_) {
        loaded_ = true;
        Call(game, "Ads_Loaded");
      } else {
        Call(game, "Ads_NOT_Avaliable");
        loading_ = true;  // try again later
        load_timer_ = timing_.retry_seconds;
      }
    }
  }
  if (show_requested_) {
    show_requested_ = false;
    Begin_Show(game);
  }
  if (showing_) {
    advert_timer_ -= frame_dt;
    if (View_Service* v = game.view(); v && countdown_)
      v->Set_Text(countdown_,
                  game.Translate("advert_reward_in") + " " +
                      std::to_string(static_cast<int>(std::ceil(std::max(advert_timer_, 0.0f)))));
    // Watched to the end, the reward comes; skipped, nothing does, as with
    // a real rewarded advert.
    if (skip_)
      Finish_Show(game, false);
    else if (advert_timer_ <= 0)
      Finish_Show(game, true);
  }
}

void Local_Advert_Provider::Begin_Show(GAME& game) {
  loaded_ = false;
  showing_ = true;
  skip_ = false;
  advert_timer_ = timing_.advert_seconds;
  // An advert covers the game, which waits behind it.
  if (game.services.engine) {
    paused_time_scale_ = game.services.engine->Time_Scale();
    game.services.engine->Set_Time_Scale(0);
  }
  if (View_Service* v = game.view()) {
    overlay_ = v->Create(advert_asset, 0, 0, 0, 0);
    if (overlay_) {
      if (View canvas = v->Find("Canvas")) v->Set_Parent(overlay_, canvas);
      v->Set_Local_Position(overlay_, 0, 0, 0);
      countdown_ = v->Child(overlay_, "countdown");
      if (View title = v->Child(overlay_, "title")) v->Set_Text(title, game.Translate("advert"));
      if (View skip = v->Child(overlay_, "Button_Skip_Advert"))
        if (View label = v->Child(skip, "Text")) v->Set_Text(label, game.Translate("skip"));
    }
  }
  Call(game, "Send_Ad_Show_Start");
  Call(game, "Send_I_Started_Watching_the_Ad");
}

void Local_Advert_Provider::Finish_Show(GAME& game, bool rewarded) {
  showing_ = false;
  skip_ = false;
  if (View_Service* v = game.view(); v && overlay_ && v->Exists(overlay_)) v->Destroy(overlay_);
  overlay_ = countdown_ = 0;
  if (game.services.engine) game.services.engine->Set_Time_Scale(paused_time_scale_);
  if (!rewarded) {
    Call(game, "Ad_Skipped");
    Load_Rewarded(0);
    return;
  }
  if (game.play_offline) {
    Call(game, "Got_Reward_Offline");
  } else {
    // With the link down the report waits in the "ad" preference; the
    // loading check after the reconnect hands it in.
    if ((!game.room_connection || !game.room_connection->Connected()) && game.services.prefs)
      game.services.prefs->Set_Int("ad", game.ad_destination);
    Call(game, "Send_I_Finished_Watching_the_Ad");
    Call(game, "Send_I_got_a_Reward_from_the_Service", reward_code_);
  }
  Load_Rewarded(0);
}

std::unique_ptr<Advert_Provider> Make_Advert_Provider(const Game_Settings& settings) {
  if (settings.ad_provider == "none") return nullptr;
  return std::make_unique<Local_Advert_Provider>(settings.ad_provider != "local_no_fill");
}
