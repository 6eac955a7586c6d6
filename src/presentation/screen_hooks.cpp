// Screen_Hooks: each hook the rules call goes on to the GAME method of the
// same name, defined in presentation/, economy/windows/, menus/ or ads/.
#include "presentation/screen_hooks.h"

#include "core/game.h"
#include "presentation/view_events.h"

namespace {

// Carries calls from the rules to the screen code without the rules knowing it: they call the
// Client_Hooks interface, and each override passes its arguments unchanged to a method of the one
// GAME held here. Reported events take a second path, through the events member, which the game
// reaches as services.events. The class keeps no state of its own beyond that sink and the
// reference, so order and null rules are those of the GAME methods behind it.
class Screen_Hooks final : public Client_Hooks {
 public:
  explicit Screen_Hooks(GAME& game) : events(game), game_(game) {}

  // The client's event sink lives as long as the hooks that the game owns.
  View_Event_Sink events;

  void Movement_Input() override { game_.Movement_Input(); }
  // Meant for once per fixed step: each call takes up to four queued plays and counts the waiting
  // ones down by one step length.
  void SOUND() override { game_.SOUND(); }
  // Must run before VISUAL_TEMPS in a tick. It hides what is in last tick's sight lists but not in
  // the current ones; if VISUAL_TEMPS copied the current lists first, the two would match and
  // nothing would be hidden.
  void ANIMATORS_CONTROL() override { game_.ANIMATORS_CONTROL(); }
  void VISUAL_TEMPS() override { game_.VISUAL_TEMPS(); }
  // Counts a dead view's timer down by 0.1 a call from 1, so after about ten calls the view is
  // replaced by the corpse stages that Corpses_Visual fades.
  void Dead_Units_Visual() override { game_.Dead_Units_Visual(); }
  // Fades at most the first ten corpses a call, by 0.01 each; later ones wait their turn at full
  // opacity.
  void Corpses_Visual() override { game_.Corpses_Visual(); }
  void UPDATE_BUILDBARS_GUI() override { game_.UPDATE_BUILDBARS_GUI(); }
  void UPDATE_HEALTHBARS_GUI() override { game_.UPDATE_HEALTHBARS_GUI(); }
  void UPDATE_CAPACITYBARS_GUI() override { game_.UPDATE_CAPACITYBARS_GUI(); }
  void Load_XML_Translation() override { game_.Load_XML_Translation(); }
  void Set_Up_GUI() override { game_.Set_Up_GUI(); }
  void News_Marker_Check() override { game_.News_Marker_Check(); }
  void Create_Game_Windows() override { game_.Create_Game_Windows(); }
  // Also puts the unit on the list of changed build progress, even when there is no view service.
  void Enable_Animator_n_Sprite(VARS* unit) override { game_.Enable_Animator_n_Sprite(unit); }
  void Enable_Animator_n_Sprite(Source* source) override { game_.Enable_Animator_n_Sprite(source); }
  // GAME::Enable_Animator_n_Sprite calls the GAME method directly, so that route does not pass
  // through this hook.
  void Make_Put_Off_Status(VARS* unit) override { game_.Make_Put_Off_Status(unit); }
  void Make_Put_Off_Status(Source* source) override { game_.Make_Put_Off_Status(source); }
  void Disable_Animator_n_Sprite(VARS* unit) override { game_.Disable_Animator_n_Sprite(unit); }
  void Disable_Animator_n_Sprite_for_source(Source* source) override {
    game_.Disable_Animator_n_Sprite_for_source(source);
  }
  void Sprite_Control_Respawn(View sprite_control) override {
    game_.Sprite_Control_Respawn(sprite_control);
  }
  void Buildbar_Update(VARS* unit) override { game_.Buildbar_Update(unit); }
  void Capacitybar_Update(Source* source) override { game_.Capacitybar_Update(source); }
  void Healthbar_Update(VARS* unit) override { game_.Healthbar_Update(unit); }
  void Status_Nick_Update(VARS* unit) override { game_.Status_Nick_Update(unit); }
  void Status_Align_Pos_to_Source(Source* source) override {
    game_.Status_Align_Pos_to_Source(source);
  }
  void Set_Health_GUI(VARS* unit) override { game_.Set_Health_GUI(unit); }
  void Set_Food_GUI(VARS* unit) override { game_.Set_Food_GUI(unit); }
  void Update_Experience_GUI() override { game_.Update_Experience_GUI(); }
  void Build_Window_Close() override { game_.Build_Window_Close(); }
  void Craft_Window_Close() override { game_.Craft_Window_Close(); }
  void Inventory_Window_Close() override { game_.Inventory_Window_Close(); }
  int Build_Window_Selected_Building() const override {
    return game_.Build_Window_Selected_Building();
  }
  void Craft_Window_Close_When_Open() override { game_.Craft_Window_Close_When_Open(); }
  void Inventory_Window_Rebuild(bool with_buttons) override {
    game_.Inventory_Window_Rebuild(with_buttons);
  }
  void Inventory_Window_Select_Item(uint32_t item_id) override {
    game_.Inventory_Window_Select_Item(item_id);
  }
  void Inventory_Window_Recycled() override { game_.Inventory_Window_Recycled(); }
  // Both references go straight through, so what the GAME method writes to them reaches the
  // caller.
  bool Inventory_Window_Chosen_Item(Item*& item, int& slot) override {
    return game_.Inventory_Window_Chosen_Item(item, slot);
  }
  void Inventory_Window_Recycle_Button_Refresh() override {
    game_.Inventory_Window_Recycle_Button_Refresh();
  }
  void Visctory_Screen_Create() override { game_.Visctory_Screen_Create(); }
  void Defeat_Window_Create() override { game_.Defeat_Window_Create(); }
  void Defeat_Window_Close() override { game_.Defeat_Window_Close(); }
  void Got_a_Message(const std::string& userid, const std::string& text,
                     bool from_server) override {
    game_.Got_a_Message(userid, text, from_server);
  }
  void Booster_Window_Close() override { game_.Booster_Window_Close(); }
  void Show_Notice(const std::string& translation_key) override {
    game_.Show_Notice(translation_key);
  }
  void Show_Respawn_Protection(VARS* player, bool on) override {
    game_.Show_Respawn_Protection(player, on);
  }
  void Pause_Button_Create() override { game_.Pause_Button_Create(); }
  void Intro_Card_Show() override { game_.Intro_Card_Show(); }
  void Send_I_Finished_Watching_the_Ad() override { game_.Send_I_Finished_Watching_the_Ad(); }

 private:
  // Not owned: the game owns these hooks, so it outlives them.
  GAME& game_;
};

}  // namespace

void Attach_Screen_Hooks(GAME& game) {
  auto hooks = std::make_unique<Screen_Hooks>(game);
  // Taken before the move, which leaves the local pointer empty. The address stays good afterwards
  // because the hooks object itself stays put on the heap. Whoever replaces game.hooks must also
  // repoint services.events, as the sink dies with its hooks.
  game.services.events = &hooks->events;
  game.hooks = std::move(hooks);
}
