// Boosters and the advert-provider entry points: the booster window and its
// buttons, the advert button's states and the reports to the server (the
// reward itself is in ads/rewards.cpp).
#include "ads/boosters.h"

#include "ads/local_advert_provider.h"

namespace {

constexpr Color gold{1, 0.920817f, 0, 1};
constexpr Color white{1, 1, 1, 1};
constexpr Color grey_icon{0.4f, 0.4f, 0.4f, 0.5f};

// Handles are kept across scene changes, so a nonzero one may name an object that is gone; asking
// the view as well lets callers pass any stored handle, or no view at all.
bool Alive(View_Service* v, View o) { return v && o && v->Exists(o); }

void Show(View_Service* v, View o, bool on) {
  if (Alive(v, o)) v->Set_Active(o, on);
}

// The advert button registers itself when its scene object exists.
Get_Booster_Button* Booster_Button(GAME& game) {
  View_Service* v = game.view();
  if (!v) return nullptr;
  Get_Booster_Button& b = Booster_State(game).button;
  if (!Alive(v, b.root)) {
    // Starting from an empty struct drops the child handles of the earlier button along with its
    // root, so none of them outlives it.
    b = Get_Booster_Button{};
    b.root = v->Find(booster_assets::get_booster_button);
    if (!b.root) return nullptr;
    b.glow = v->Child(b.root, "glow");
    b.provisions_icon = v->Child(b.root, "provisions_icon");
    b.get_booster_button_image = v->Child(b.root, "get_booster_button_image");
  }
  game.get_booster_button = b.root;
  return &b;
}

// The handle is cleared even without a view, so game.loading_anim never names a destroyed spinner
// after this.
void Destroy_Spinner(GAME& game) {
  View_Service* v = game.view();
  if (Alive(v, game.loading_anim)) v->Destroy(game.loading_anim);
  game.loading_anim = 0;
}

// The provider is started by the same controls that choose the booster.
void Show_Advert(GAME& game) {
  // Passes on game.ad_destination, so the caller has to set it first.
  Advert_Provider* ads = game.services.adverts;
  if (ads && ads->Is_Loaded()) ads->Show_Rewarded(game.ad_destination);
}

// The common path of the metal, damage and by-number buttons. The readiness check comes before any
// change, so a refused press leaves the window, the destination and the server untouched.
void Choose_Booster(GAME& game, int destination) {
  if (!game.services.adverts || !game.services.adverts->Is_Loaded()) {
    // Nothing to watch yet: the window stays, and the player is told why.
    game.Show_Notice("advert_not_loaded");
    return;
  }
  // Set before the calls below, because both the message to the server and Show_Advert read it.
  game.ad_destination = destination;
  if (!game.play_offline) game.Send_I_Want_to_Watch_the_Ad();
  // Online, the send above has already closed the window; this call serves offline play and does
  // nothing the second time.
  game.Booster_Window_Close();
  Show_Advert(game);
}

}  // namespace

// The state is made on first use, so callers need no set-up step and can hold the reference while
// the game keeps its booster_screens.
GAME::Booster_Screens& Booster_State(GAME& game) {
  if (!game.booster_screens) game.booster_screens = std::make_shared<GAME::Booster_Screens>();
  return *game.booster_screens;
}

// Toggles the booster window, but only while no defeat window is up: with the defeat window open
// the press neither opens nor closes anything.
void GAME::Booster_Window_Button_Press() {
  if (build_Window_opened) return;
  View_Service* v = view();
  if (Alive(v, victory_Screen)) return;  // the game is over and frozen
  bool booster_open = Alive(v, booster_Window);
  bool defeat_open = Alive(v, defeat_Window);
  if (!booster_open && !defeat_open)
    Booster_Window_Create();
  else if (booster_open && !defeat_open)
    Booster_Window_Close();
}

void GAME::Booster_Window_Create() {
  View_Service* v = view();
  // At most one booster window exists: a second call while it stands leaves it as it is.
  if (!v || Alive(v, booster_Window)) return;
  View w = v->Create(booster_assets::booster_window, 0, 0, 0, 0);
  if (!w) return;
  if (View canvas = v->Find("Canvas")) v->Set_Parent(w, canvas);
  v->Set_Local_Position(w, 0, 0, 0);
  booster_Window = w;

  Booster_Window& b = Booster_State(*this).window;
  b = Booster_Window{};
  b.root = w;
  b.damage_X2 = v->Child(w, "damage_X2");
  b.get_Metal = v->Child(w, "get_Metal");
  b.damage_txt = Translate("damage");
  b.given_on_txt = Translate("given_on");
  b.of_metal_txt = Translate("of_metal");
  b.for_minutes_txt = Translate("for_minutes");
  // Whole minutes by integer division: 90 seconds would read as 1. A child missing from the prefab
  // is skipped, and the rest of the window still works.
  if (b.damage_X2)
    v->Set_Text(b.damage_X2, b.damage_txt + " X2 \n" + b.given_on_txt + " " +
                                 std::to_string(damage_booster_seconds / 60) + " " +
                                 b.for_minutes_txt);
  if (b.get_Metal)
    v->Set_Text(b.get_Metal, "+ " + std::to_string(static_cast<int>(metal_booster_amount)) + " " +
                                 b.of_metal_txt);
  if (View title = v->Child(w, "title")) v->Set_Text(title, Translate("booster_window_title"));
}

// May be called with no window open, which the senders below rely on: they close it without
// checking.
void GAME::Booster_Window_Close() {
  View_Service* v = view();
  if (Alive(v, booster_Window)) v->Destroy(booster_Window);
  booster_Window = 0;
  Booster_State(*this).window = Booster_Window{};
}

void GAME::Get_Booster_for_Watching_Ad_Button_Press(int ad) { Choose_Booster(*this, ad); }

void GAME::Metal_Booster_Button_Press() { Choose_Booster(*this, metal_Reward); }

void GAME::Rate_of_fire_Booster_Button_Press() {
  Log("boosters: damage booster chosen");
  Choose_Booster(*this, rate_of_Fire_Reward);
}

// Kept apart from Choose_Booster because two windows have to close here, and the defeat window may
// go only once an advert is known to be ready.
void GAME::Get_Life_Booster_Button_Press() {
  Log("boosters: life booster chosen");
  // Closing the defeat window with no advert to watch would leave a dead
  // hero with no way back, so without a ready advert the press waits.
  if (!services.adverts || !services.adverts->Is_Loaded()) {
    Log("boosters: no advert is ready; the defeat window stays");
    Show_Notice("advert_not_loaded");
    return;
  }
  Booster_Window_Close();
  Defeat_Window_Close();
  ad_destination = life_Reward;
  Send_to_Server(Message("ad", ad_destination), false);
  Show_Advert(*this);
}

void GAME::Ad_Skipped() {
  Log("boosters: the advert was skipped; no reward");
  // A life booster closed the defeat window: a hero still dead gets it back,
  // or he would be left with no way on.
  if (ad_destination == life_Reward && my_VARS && my_VARS->dead) Defeat_Window_Create();
  // Cleared last, since the test above needs to know which booster the skipped advert was for.
  ad_destination = 0;
}

// The server notes this choice as pending and refuses a finished advert without one, so it must go
// out before "A" or "w".
void GAME::Send_I_Want_to_Watch_the_Ad() {
  Booster_Window_Close();
  Send_to_Server(Message("ad", ad_destination), false);
}

void GAME::Ads_Initialized() {
  if (Get_Booster_Button* b = Booster_Button(*this)) {
    View_Service* v = view();
    Show(v, b->glow, false);
    Show(v, b->provisions_icon, true);
    if (b->provisions_icon) v->Set_Color(b->provisions_icon, white);
    if (b->get_booster_button_image) v->Set_Color(b->get_booster_button_image, gold);
  }
  // This hides the provisions icon again and puts the spinner in its place; the white tint set
  // above stays on the icon for when Ads_Loaded shows it.
  Ads_Loading();
}

void GAME::Ads_Loading() {
  Get_Booster_Button* b = Booster_Button(*this);
  if (!b) return;
  View_Service* v = view();
  Show(v, b->provisions_icon, false);
  // Repeated calls keep the spinner that is already turning. It is a child of the button's root,
  // so it sits centred on the button.
  if (!Alive(v, loading_anim)) {
    loading_anim = v->Create(booster_assets::loading_anim, 0, 0, 0, 0);
    if (loading_anim) {
      v->Set_Parent(loading_anim, b->root);
      v->Set_Local_Position(loading_anim, 0, 0, 0);
      v->Set_Scale(loading_anim, 25, 25, 25);
    }
  }
}

void GAME::Ads_Loaded() {
  Destroy_Spinner(*this);
  if (Get_Booster_Button* b = Booster_Button(*this)) {
    View_Service* v = view();
    if (b->get_booster_button_image) v->Set_Color(b->get_booster_button_image, gold);
    Show(v, b->provisions_icon, true);
    Show(v, b->glow, true);
  }
  // Set even when the scene has no advert button. The booster presses ask the provider's Is_Loaded
  // instead of this flag.
  ad_is_ready_to_Show = true;
}

void GAME::Ads_NOT_Avaliable() {
  if (Get_Booster_Button* b = Booster_Button(*this)) {
    View_Service* v = view();
    Show(v, b->glow, false);
    Show(v, b->provisions_icon, true);
    if (b->provisions_icon) v->Set_Color(b->provisions_icon, grey_icon);
    if (b->get_booster_button_image) v->Set_Color(b->get_booster_button_image, white);
  }
  // The old spinner goes before Ads_Loading makes a new one, so the button ends in the loading
  // look, with its icon hidden.
  Destroy_Spinner(*this);
  ad_is_ready_to_Show = false;
  Ads_Loading();
}

void GAME::Send_Ad_Show_Start() { Send_to_Server(Message("a"), false); }

void GAME::Send_I_Started_Watching_the_Ad() {
  Send_to_Server(Message("a", Ad_Token(*this), ad_destination));
}

// The server takes the reward from the choice it noted, not from the destination sent here, and
// drops that choice on the first "A" or "w" with the right token. If both arrive for one advert,
// the second is refused and the reward is given once.
void GAME::Send_I_Finished_Watching_the_Ad() {
  Booster_Window_Close();
  Send_to_Server(Message("A", Ad_Token(*this), ad_destination));
  Ads_Loading();
}

void GAME::Send_I_got_a_Reward_from_the_Service(int reward_name) {
  Send_to_Server(Message("w", Ad_Token(*this), static_cast<int32_t>(reward_name)));
  Booster_Window_Close();
  Ads_Loading();
}

bool GAME::Advert_Entry_Point(std::string_view name, int argument) {
  struct Entry {
    std::string_view name;
    void (GAME::*call)();
  };
  // Names are matched letter for letter, so the spelling "Ads_NOT_Avaliable" is part of the
  // interface: changing it here would make a call by that name return false.
  static constexpr Entry entries[] = {
      {"Ads_Initialized", &GAME::Ads_Initialized},
      {"Ads_Loading", &GAME::Ads_Loading},
      {"Ads_Loaded", &GAME::Ads_Loaded},
      {"Ads_NOT_Avaliable", &GAME::Ads_NOT_Avaliable},
      {"Send_Ad_Show_Start", &GAME::Send_Ad_Show_Start},
      {"Send_I_Started_Watching_the_Ad", &GAME::Send_I_Started_Watching_the_Ad},
      {"Send_I_Finished_Watching_the_Ad", &GAME::Send_I_Finished_Watching_the_Ad},
      {"Got_Reward_Offline", &GAME::Got_Reward_Offline},
      {"Ad_Skipped", &GAME::Ad_Skipped},
  };
  // Handled outside the table because it takes the argument, while the table's pointers are to
  // methods without parameters; for the other names the argument is ignored.
  if (name == "Send_I_got_a_Reward_from_the_Service") {
    Send_I_got_a_Reward_from_the_Service(argument);
    return true;
  }
  for (const Entry& e : entries)
    if (e.name == name) {
      (this->*e.call)();
      return true;
    }
  return false;
}

// The cast gives null when there is no provider or it is of another kind, so only the local
// provider is driven frame by frame from here.
void Ads_Frame(GAME& game) {
  if (auto* local = dynamic_cast<Local_Advert_Provider*>(game.services.adverts))
    local->Update(game);
}

void Skip_Local_Advert(GAME& game) {
  if (auto* local = dynamic_cast<Local_Advert_Provider*>(game.services.adverts)) local->Skip();
}
