// Opening the font and image libraries on first use.
#include "engine/text_image_libs.h"

#include <iostream>

#include "engine/shared_library.h"

namespace engine {

namespace {

// Opened once and kept to the end of the program.
void* Open_Library(const char* soname) {
  void* lib = Open_Shared_Library({soname});
  if (!lib) std::cerr << "engine: cannot open " << soname << ": " << dlerror() << '\n';
  return lib;
}

template <class Call>
bool Find(void* lib, Call& call, const char* name) {
  if (Find_Call(lib, call, name)) return true;
  std::cerr << "engine: " << name << " missing\n";
  return false;
}

struct Font_Library {
  Font_Calls calls{};
  decltype(&TTF_Init) init = nullptr;
  decltype(&TTF_Quit) quit = nullptr;
  bool found = false;
  bool failed = false;  // TTF_Init failed: told once, not tried again
};

// Kept apart from the library's record so that shutting down a library
// never used does not open it.
bool fonts_started = false;

Font_Library& Font_Lib() {
  static Font_Library lib = [] {
    Font_Library f;
    // The ABI our header describes.
    void* h = Open_Library("libSDL2_ttf-2.0.so.0");
    f.found = h && Find(h, f.init, "TTF_Init") && Find(h, f.quit, "TTF_Quit") &&
              Find(h, f.calls.open_font, "TTF_OpenFont") &&
              Find(h, f.calls.close_font, "TTF_CloseFont") &&
              Find(h, f.calls.render_utf8_blended, "TTF_RenderUTF8_Blended") &&
              Find(h, f.calls.font_line_skip, "TTF_FontLineSkip") &&
              Find(h, f.calls.size_utf8, "TTF_SizeUTF8");
    return f;
  }();
  return lib;
}

}  // namespace

const Font_Calls* Fonts() {
  Font_Library& f = Font_Lib();
  if (!f.found || f.failed) return nullptr;
  if (!fonts_started) {
    // The library reports through SDL's error text.
    if (f.init() != 0) {
      std::cerr << "engine: TTF_Init: " << SDL_GetError() << '\n';
      f.failed = true;
      return nullptr;
    }
    fonts_started = true;
  }
  return &f.calls;
}

void Fonts_Quit() {
  if (!fonts_started) return;
  Font_Lib().quit();
  fonts_started = false;
}

const Image_Calls* Images() {
  static Image_Calls calls{};
  static const Image_Calls* loaded = []() -> const Image_Calls* {
    void* h = Open_Library("libSDL2_image-2.0.so.0");
    bool all = h && Find(h, calls.load_texture, "IMG_LoadTexture") &&
               Find(h, calls.save_png, "IMG_SavePNG");
    return all ? &calls : nullptr;
  }();
  return loaded;
}

}  // namespace engine
