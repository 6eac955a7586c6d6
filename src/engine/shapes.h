// Turning a sprite's vector shapes into coloured triangles, in the sprite's
// local units. Every edge gets a thin feather band (`aa`, in local units) that
// fades to transparent, which stands in for anti-aliasing.
#pragma once

#include <vector>

#include "engine/scene.h"

namespace engine {

// Appends the triangles (three vertices each) of the sprite's shapes at its
// current size: every shadow first, then each shape's fill and outline.
void Tessellate(const Sprite& sprite, float aa, std::vector<Sprite_Vertex>& out);

// The closed outline of one shape (counter-clockwise) at scale (kx, ky),
// with curves as fine as a pixel of `units_per_pixel` local units needs;
// lines have none (they are drawn as capsules).
std::vector<Vec2> Shape_Contour(const Shape& s, float kx, float ky, float units_per_pixel);

// Splits a simple polygon (either winding) into triangles by ear clipping;
// returns vertex index triples.
std::vector<int> Triangulate(const std::vector<Vec2>& polygon);

}  // namespace engine
