// The services the game takes from outside: stored preferences, random
// numbers, the wall clock, the console, the web, XML, the advert provider.
// Each is an interface here; app/ holds the real adapters and tests supply
// their own.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"

// The device's persistent key-value store of strings and integers.
class Key_Value_Store {
 public:
  virtual ~Key_Value_Store() = default;
  virtual bool Has_Key(std::string_view key) const = 0;
  virtual std::string Get_String(std::string_view key, std::string_view fallback = "") const = 0;
  virtual int Get_Int(std::string_view key, int fallback = 0) const = 0;
  virtual void Set_String(std::string_view key, std::string_view value) = 0;
  virtual void Set_Int(std::string_view key, int value) = 0;
  virtual void Delete_Key(std::string_view key) = 0;
};

// Seedable pseudo-random numbers. The game holds two streams (see
// Game_Services): the rules' and the view's. A stream's whole state can be
// read and set again, so a saved game resumes on the very numbers it would
// have drawn.
class Random_Source {
 public:
  virtual ~Random_Source() = default;
  // Uniform integer in [lo, hi); lo when the range is empty.
  virtual int Range(int lo, int hi) = 0;
  // Uniform float in [lo, hi].
  virtual float Range_Float(float lo, float hi) = 0;
  // Uniform angle in degrees, [0, 360).
  virtual float Angle() = 0;
  // How many of the three calls above were answered since seeding (the
  // count is part of the state).
  virtual uint64_t Draws() const = 0;
  // The whole state as one line of text, and setting it back: false, with
  // the state untouched, when the text is not one that State() writes.
  virtual std::string State() const = 0;
  virtual bool Set_State(std::string_view state) = 0;
};

class Wall_Clock {
 public:
  virtual ~Wall_Clock() = default;
  virtual Time_Stamp Now() const = 0;
};

class Console {
 public:
  virtual ~Console() = default;
  virtual void Log(std::string_view line) = 0;
};

// A blocking download of a text file, and opening a link in the browser.
struct Web_Result {
  bool ok = false;
  std::string text;   // the body, UTF-8, when ok
  std::string error;  // what went wrong otherwise
};

class Web_Client {
 public:
  virtual ~Web_Client() = default;
  virtual Web_Result Download_Text(const std::string& url) = 0;
  virtual bool Open_URL(const std::string& url) = 0;
};

// Parses a text into a document and walks the root element's children.
struct Xml_Entry {
  std::string name;
  std::string text;
};

class Xml_Reader {
 public:
  virtual ~Xml_Reader() = default;
  // The root's element children in document order; nullopt when the text is
  // not well-formed XML.
  virtual std::optional<std::vector<Xml_Entry>> Root_Children(std::string_view text) = 0;
};

// The rewarded-advert provider. It calls back into the game's entry points by
// name (ads/); the game only asks it to load and show.
class Advert_Provider {
 public:
  virtual ~Advert_Provider() = default;
  virtual void Load_Rewarded(int reward_code) = 0;
  virtual bool Is_Loaded() const = 0;
  virtual void Show_Rewarded(int reward_code) = 0;
};

// What the game asks of the engine beyond views: scenes, time, the screen.
class Engine_Control {
 public:
  virtual ~Engine_Control() = default;
  // Requests the scene; it is entered at the start of the next frame, after
  // which the engine calls GAME::On_Scene_Entered with its name.
  virtual void Load_Scene(const std::string& name) = 0;
  virtual std::string Current_Scene() const = 0;
  virtual void Set_Time_Scale(float scale) = 0;
  virtual float Time_Scale() const = 0;
  virtual float Fixed_Delta_Time() const = 0;
  virtual void Set_Target_Frame_Rate(int fps) = 0;
  virtual int Screen_Width() const = 0;   // pixels
  virtual int Screen_Height() const = 0;  // pixels
  // Canvas scale factor against the 1920 x 1080 reference.
  virtual float Canvas_Scale() const = 0;
  // Screen pixels to world units through the main camera.
  virtual void Screen_To_World(float sx, float sy, float& wx, float& wy) const = 0;
  // Screen pixels to the units of the screen canvases (1920 x 1080 reference,
  // origin at the screen centre, y up), where the HUD and the stick live.
  virtual void Screen_To_Canvas(float sx, float sy, float& cx, float& cy) const = 0;
  virtual std::string Application_Version() const = 0;
};
