// The chat: lines composed with their colours, pushed up by newer ones and
// forgotten once faded; the toggle, typed UTF-8 text, the send control, and
// the controls taken away offline.
#include "../net/online_world.h"

namespace {

// Each test starts already online as "Nika", so a line from that name counts as the player's own
// and one from "Ola" as someone else's.
class Chat_Test : public Online_Fixture {
 protected:
  void SetUp() override {
    Enter_Online_Game("Nika");
    // Drops whatever joining sent, so later counts see only the messages a test itself causes.
    link.sent.clear();
  }
  float Y(View line) { return view.Local_Position(line).y; }
};

TEST_F(Chat_Test, NewLinesPushOlderOnesUpAndFadedOnesAreForgotten) {
  game->Got_a_Message("Ola", "one", false);
  game->Got_a_Message("Nika", "two", false);
  game->Got_a_Message("", "three", true);
  ASSERT_EQ(game->chat_messages.size(), 3u);
  View first = game->chat_messages[0], second = game->chat_messages[1],
       newest = game->chat_messages[2];
  // Lines are 30 apart: two newer lines lift the first by 60, one lifts the second by 30.
  EXPECT_FLOAT_EQ(Y(first) - Y(newest), 60);
  EXPECT_FLOAT_EQ(Y(second) - Y(newest), 30);
  // 5 % from the left edge, 30 % of the height below the centre.
  EXPECT_FLOAT_EQ(view.Local_Position(newest).x, 1920.0f / 100 * 5 - 1920.0f / 2);
  // On the 1920 x 1080 canvas this is y = -324, and the x above is 96 - 960 = -864.
  EXPECT_FLOAT_EQ(Y(newest), -1080.0f / 100 * 30);
  EXPECT_EQ(view.Get(newest)->asset, "GUI/Global_Chat_message");

  // The sender's name is yellow for others and green for the player; the true flag makes a server
  // line, green throughout.
  EXPECT_EQ(view.Text(first), "<b><color=#FFFB51>Ola: </color></b><color=#F0FFFE>one</color>");
  EXPECT_EQ(view.Text(second), "<b><color=#68FF52>Nika: </color></b><color=#F0FFFE>two</color>");
  EXPECT_EQ(view.Text(newest),
            "<b><color=#68FF52>СЕРВЕР: </color></b><color=#68FF52>three</color>");

  // The list still holds this dead view until the next message arrives: 3 - 1 + 1 leaves three.
  view.Destroy(first);  // its fade ran out
  game->Got_a_Message("Ola", "four", false);
  ASSERT_EQ(game->chat_messages.size(), 3u);
  EXPECT_EQ(game->chat_messages[0], second);
  EXPECT_FLOAT_EQ(Y(second) - Y(game->chat_messages[2]), 60);
}

TEST_F(Chat_Test, TheToggleOpensTheFieldWhichTakesUtf8TextAndSendsWithoutAnEcho) {
  View send = view.Create_Empty("Send_button", 0);
  std::vector<bool> focus;
  // Records every focus change, so the final comparison also proves that typing, erasing and
  // sending cause none.
  game->text_input_focus = [&](bool on) { focus.push_back(on); };
  // Closed, typing goes nowhere.
  game->Chat_Text_Input("x");
  EXPECT_TRUE(game->chat_input_text.empty());

  game->Chat_Button_Press();
  EXPECT_TRUE(game->chat_is_Active);
  EXPECT_TRUE(view.Active(send));
  game->Chat_Text_Input("При");
  game->Chat_Text_Input("вет\x01\xff!");  // a control character and a stray byte are left out
  EXPECT_EQ(game->chat_input_text, "Привет!");
  // The first press removes the one-byte "!", the second the two-byte "т".
  game->Chat_Backspace();
  game->Chat_Backspace();
  EXPECT_EQ(game->chat_input_text, "Приве") << "a whole Cyrillic letter goes at once";
  EXPECT_EQ(view.Text(view.Find("InputField")), "Приве");

  game->Send_Message_Button_Press();
  ASSERT_EQ(Sent("h").size(), 1u);
  EXPECT_EQ(Sent("h")[0], Message("h", std::string("Приве")));
  EXPECT_TRUE(game->chat_input_text.empty());
  EXPECT_TRUE(game->chat_messages.empty()) << "our line comes back from the server";
  // The first send emptied the field, so the count must stay at one.
  game->Send_Message_Button_Press();
  EXPECT_EQ(Sent("h").size(), 1u) << "an empty field sends nothing";

  game->Chat_Button_Press();
  EXPECT_FALSE(game->chat_is_Active);
  EXPECT_FALSE(view.Active(send));
  EXPECT_EQ(focus, (std::vector<bool>{true, false}));
}

// Uses the plain game fixture because Chat_Test would already have gone online.
TEST_F(Game_Fixture, OfflineTheChatControlsAreRemoved) {
  // The controls must exist beforehand, or finding none afterwards would prove nothing.
  for (const char* name : {"InputField", "Chat_button", "Send_button"}) view.Create_Empty(name, 0);
  Enter_Offline_Game(2);
  for (const char* name : {"InputField", "Chat_button", "Send_button"})
    EXPECT_EQ(view.Find(name), 0u) << name;
}

}  // namespace
