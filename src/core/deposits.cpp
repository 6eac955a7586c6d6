// Metal deposits: scattering them over a new map, creating one on a cell with
// its hidden view and capacity widget, and the 10 s step that tops the map
// up again as deposits are mined out.
#include <memory>
#include <random>

#include "core/game.h"

namespace {

// Every draw goes through the game's generator, so a seeded run repeats its
// layout; without one, a fresh generator per call still differs per game.
class Deposit_Draws {
 public:
  explicit Deposit_Draws(Random_Source* random) : random_(random) {
    if (!random_) local_ = std::make_unique<std::mt19937>(std::random_device{}());
  }
  // Uniform in [0, n); 0 when n is 0.
  int Below(int n) {
    if (n <= 0) return 0;
    if (random_) return random_->Range(0, n);
    return std::uniform_int_distribution<int>(0, n - 1)(*local_);
  }

 private:
  Random_Source* random_;
  std::unique_ptr<std::mt19937> local_;
};

}  // namespace

void GAME::Create_Map_Sources() {
  int64_t cells = static_cast<int64_t>(map_Width) * map_Height;
  goal_amount =
      static_cast<int32_t>(metal_mine_map_fill_percentage * static_cast<float>(cells / 100));
  int remaining = goal_amount;
  if (cells == 0) return;

  Deposit_Draws draw(services.random);
  // A bound on the draws, far above what the fills ever need.
  for (int64_t i = 0; remaining > 0 && i <= cells * 100; ++i) {
    mapX = draw.Below(map_Width);
    mapY = draw.Below(map_Height);
    if (!map(mapX, mapY).source) {
      Create_Source(mapX, mapY, iron_R, iron_source_capacity_default, 0);
      remaining -= 1;
    }
  }
}

Source* GAME::Create_Source(int cell_x, int cell_y, int, float capacity, uint32_t id) {
  // A cell off the grid (a bad server value) gets nothing.
  if (!In_Map(cell_x, cell_y)) return nullptr;
  MapCell& cell = map(cell_x, cell_y);
  if (!cell.source) cell.source = New_Source();
  Source* source = cell.source;
  source->resource = iron_R;
  source->capacity = capacity > 0 ? capacity : iron_source_capacity_default;
  source->mapX = cell_x;
  source->mapY = cell_y;
  source->id = id != 0 ? id : Give_Source_Index();
  sources_DATA.push_back(source);

  Create_Source_View(source);
  return source;
}

void GAME::Create_Source_View(Source* source) {
  View_Service* vs = view();
  // A reused cell record keeps the views it has: new ones would leave the old
  // mine and its label behind on the same cell.
  if (!vs || !source || source->view_Object) return;
  // On the cell's lower-left corner, not its centre.
  float x = map_cell_size * static_cast<float>(source->mapX),
        y = map_cell_size * static_cast<float>(source->mapY);
  source->view_Object = vs->Create("Mine", 0, x, y, 0);
  // A deposit lies on the ground: the hero gathering at it walks over its
  // rocks, whichever side of them he stands on. Floors (from -30) stay under it.
  if (source->view_Object) vs->Set_Sorting_Layer(source->view_Object, "Default", -20);
  if (source->view_Object) {
    // Made when first shown (GAME::Make_Put_Off_Status); the bar update
    // that making it now would draw is noted.
    source->status_put_off = true;
    source->status_bar_drawn = false;
    source->status_screen_w = screen_Width, source->status_screen_h = screen_Height;
    hooks->Capacitybar_Update(source);
  } else {
    source->status = vs->Create("Unit_Status", source->view_Object, x, y, 0);
    if (View nick = vs->Child(source->status, "nick_obj"))
      vs->Set_Parent(nick, world_Canvas_Static);
    hooks->Status_Align_Pos_to_Source(source);
  }
  // Hidden until some player sees the deposit; the widget goes with its view.
  hooks->Disable_Animator_n_Sprite_for_source(source);
  vs->Set_Parent(source->view_Object, sources_group);
}

void GAME::Timer_10s() {
  Night_Attack_10s();

  if (!i_am_BRUMSERVER || game_is_loading) return;
  if (static_cast<int64_t>(sources_DATA.size()) >= goal_amount) return;
  Deposit_Draws draw(services.random);
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (static_cast<int64_t>(sources_DATA.size()) >= goal_amount) break;
    mapX = draw.Below(map_Width);
    mapY = draw.Below(map_Height);
    if (!In_Map(mapX, mapY)) break;  // an empty grid has nowhere to put one
    if (!map(mapX, mapY).source) Create_Source(mapX, mapY, iron_R, iron_source_capacity_default, 0);
  }
}
