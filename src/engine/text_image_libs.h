// The font and image libraries, opened on first use rather than linked: a
// headless run that takes no screenshot draws no text and loads no image,
// so it never loads them, nor FreeType, HarfBuzz and the image codecs under
// them (about a fifth of the libraries a start would map and bind).
#pragma once

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

namespace engine {

// The font calls we make. Each has the type of the header's declaration,
// so a call through it is checked as a direct call would be.
struct Font_Calls {
  decltype(&TTF_OpenFont) open_font;
  decltype(&TTF_CloseFont) close_font;
  decltype(&TTF_RenderUTF8_Blended) render_utf8_blended;
  decltype(&TTF_FontLineSkip) font_line_skip;
  decltype(&TTF_SizeUTF8) size_utf8;
};
// The font library, open and initialised; null when the library or one of
// its calls is missing or it would not start (no text is then drawn; the
// reason is printed once).
const Font_Calls* Fonts();
// Shuts the font library down if Fonts() started it (every font closed
// first); a later Fonts() starts it again.
void Fonts_Quit();

struct Image_Calls {
  decltype(&IMG_LoadTexture) load_texture;
  decltype(&IMG_SavePNG) save_png;
};
// The image library, open; null when it or one of its calls is missing.
const Image_Calls* Images();

}  // namespace engine
