// The chat and notices: the toggle that opens the input field, typed text
// (UTF-8 from the platform's text input), the send control, and the lines
// at the lower left that push the older ones up and fade out on their own
// (the line template's animator fades and destroys it).
#include <algorithm>

#include "core/game.h"

namespace {

// Longest chat line we let the player type, in characters.
constexpr size_t chat_max_chars = 120;

size_t UTF8_Chars(const std::string& s) {
  return static_cast<size_t>(std::count_if(
      s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The part of `text` that is whole UTF-8 characters other than control
// characters (a broken sequence or a stray byte is left out).
std::string Clean_UTF8(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    bool whole = len > 0 && i + len <= text.size();
    for (size_t k = 1; whole && k < len; ++k)
      whole = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    if (!whole) {
      ++i;
      continue;
    }
    if (len > 1 || c >= 0x20) out.append(text.substr(i, len));
    i += len;
  }
  return out;
}

}  // namespace

void GAME::Chat_Button_Press() {
  View_Service* v = view();
  chat_is_Active = !chat_is_Active;
  // While the field is open keys are text: a movement key held when it
  // opened would never see its release.
  if (chat_is_Active)
    keyboard_Move_W_activated = keyboard_Move_A_activated = keyboard_Move_S_activated =
        keyboard_Move_D_activated = false;
  if (v) {
    // The field's image, the send button's image, the field, its placeholder
    // and message texts and the send button open and close together.
    for (const char* name : {"InputField", "Send_button"})
      if (View o = v->Find(name)) v->Set_Active(o, chat_is_Active);
  }
  if (text_input_focus) text_input_focus(chat_is_Active);
}

void GAME::Chat_Text_Input(std::string_view utf8) {
  if (!chat_is_Active) return;
  std::string add = Clean_UTF8(utf8);
  for (size_t i = 0; i < add.size() && UTF8_Chars(chat_input_text) < chat_max_chars;) {
    size_t len = 1;
    while (i + len < add.size() && (static_cast<unsigned char>(add[i + len]) & 0xC0) == 0x80) ++len;
    chat_input_text.append(add, i, len);
    i += len;
  }
  if (View_Service* v = view())
    if (View field = v->Find("InputField")) v->Set_Text(field, chat_input_text);
}

void GAME::Chat_Backspace() {
  if (!chat_is_Active || chat_input_text.empty()) return;
  size_t i = chat_input_text.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(chat_input_text[i]) & 0xC0) == 0x80) --i;
  chat_input_text.erase(i);
  if (View_Service* v = view())
    if (View field = v->Find("InputField")) v->Set_Text(field, chat_input_text);
}

void GAME::Send_Message_Button_Press() {
  if (chat_input_text.empty()) return;
  // Our own line comes back from the server like everyone's.
  Send_Message_to_All(chat_input_text);
  chat_input_text.clear();
  if (View_Service* v = view())
    if (View field = v->Find("InputField")) v->Set_Text(field, "");
}

std::string GAME::Chat_Line_Text(const std::string& userid, const std::string& text,
                                 bool from_server) const {
  if (from_server)
    return "<b><color=#68FF52>СЕРВЕР: </color></b><color=#68FF52>" + text + "</color>";
  std::string line = userid == my_userid ? "<b><color=#68FF52>" : "<b><color=#FFFB51>";
  line += userid;
  if (!userid.empty()) line += ": ";
  return line + "</color></b><color=#F0FFFE>" + text + "</color>";
}

void GAME::Got_a_Message(const std::string& userid, const std::string& text, bool from_server) {
  View_Service* v = view();
  if (!v) return;
  if (!chat_messages.empty()) {
    size_t gone = 0;
    for (View line : chat_messages) {
      if (!v->Exists(line)) {
        ++gone;
        continue;
      }
      View_Position p = v->Local_Position(line);
      v->Set_Local_Position(line, p.x, p.y + chat_vertical_interval, p.z);
    }
    // Lines fade oldest first, so the faded ones are the front of the list.
    chat_messages.erase(
        chat_messages.begin(),
        chat_messages.begin() + static_cast<long>(std::min(gone, chat_messages.size())));
  }
  View canvas = mainCanvas ? mainCanvas : v->Find("Canvas");
  View line = v->Create(chat_message_template, canvas, 0, 0, 0);
  if (!line) return;
  if (canvas) v->Set_Parent(line, canvas);
  v->Set_Scale(line, 1, 1, 1);
  v->Set_Local_Position(line, screen_Width / 100 * left_offset - screen_Width / 2,
                        -screen_Height / 100 * 30, 0);
  v->Set_Text(line, Chat_Line_Text(userid, text, from_server));
  chat_messages.push_back(line);
}

void GAME::Show_Message_via_Chat(const std::string& nickname, const std::string& message,
                                 bool from_server) {
  Got_a_Message(nickname, message, from_server);
}
