// Flat pictures of the HUD and the menus: a Drawable2D holds a material, a Sprite2D draws it as a
// textured rectangle (straight or turned), a Strip2D as a coloured triangle strip. They are queued
// on a renderer's render lists and drawn through their class table's entries 5 to 8 (drawable,
// [matrix entry], [colour]). Their class tables are the module's own. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"
#include "game/core/virtual_call.h"
#include "game/platform/module.h"

struct Material;
struct MaterialResource;
struct RenderListEntry;
struct Stream;

struct Drawable2D {
  static constexpr u32 kTableWord = 12;

  Material* material;          // the material drawn
  MaterialResource* resource;  // whose reference the object holds, 0 none
  u8 flag;                     // a sprite's turned flag
  u8 unused[3];
  u32 table;  // class table

  // Material binding (entries 3 and 4; SetMaterial is entry 2): a new reference from the material
  // table (made when absent), the old one released; the reference released (the material kept);
  // the reference released and the material stored; ids and resources read from a stream.
  static void SetMaterialById(Drawable2D* d, u32 id);
  static void ReleaseMaterial(Drawable2D* d);
  static void SetMaterial(Drawable2D* d, Material* material);
  static void ReadMaterialFromStream(Drawable2D* d, Stream* stream);
};
static_assert(offsetof(Drawable2D, table) == Drawable2D::kTableWord);

// Drawable2D::ReadMaterialFromStream, answering whether the stream held the drawable's records
// whole: its two ids, then a texture and a material record neither cut short nor refused, and a
// material for its id. A file of such records (a picture, the icons) says its damage with this.
bool ReadWholeMaterialFromStream(Drawable2D* d, Stream* stream);
namespace drawable_slot {
inline constexpr ClassSlot<16, void(Material*)> kSetMaterial{};       // entry 2
inline constexpr ClassSlot<24, void(u32)> kSetMaterialById{};  // entry 3
inline constexpr ClassSlot<32, void()> kReleaseMaterial{};
// Entries 5 to 8 draw the queued drawable; an entry's first 64 bytes are its matrix.
inline constexpr ClassSlot<40, void()> kDrawPlain{};
inline constexpr ClassSlot<48, void(u32)> kDrawWithColour{};  // (colour)
inline constexpr ClassSlot<56, void(RenderListEntry*)> kDrawWithEntry{};
inline constexpr ClassSlot<64, void(RenderListEntry*, u32)> kDrawWithBoth{};  // (entry, colour)
}  // namespace drawable_slot

struct TextureRect {
  f32 u, v, width, height;  // fractions of the texture
};

struct Sprite2D {
  Drawable2D base;
  TextureRect uv;
};
static_assert(sizeof(Sprite2D) == 32);

struct Strip2D {
  Drawable2D base;
  u8 count;  // points
  u8 owns;   // bit 0: the arrays are freed with the strip
  u8 unused[2];
  Vector2* points;  // screen pixels
  u32* colours;     // one RGBA word a point
};
static_assert(offsetof(Strip2D, points) == 20);
static_assert(sizeof(Strip2D) == 28);

// Per channel: red, green and blue truncate(a/192 x c/192 x 192), alpha truncate(a/128 x c/128 x
// 128), each kept to 8 bits.
u32 ModulateColour(u32 a, u32 c);

// Sprites: material, resource and turned flag cleared, the module's sprite class (retail
// 0x001AC4B0).
Sprite2D* Sprite_Construct(Sprite2D* s);
void SpriteSetMaterialById(Sprite2D* s, u32 id);  // the texture rectangle reset first
// The material with the whole texture (entry 2 of the sprite class).
void SpriteSetMaterial(Sprite2D* s, Material* material);
// The material with the texture rectangle from p0 to p1.
void Sprite_SetMaterial(Sprite2D* s, Material* material, const Vector2* p0, const Vector2* p1);
void SpriteDraw(Sprite2D* s);
void SpriteDrawColour(Sprite2D* s, u32 colour);
void SpriteDrawMatrix(Sprite2D* s, const Matrix4x4* m);
void SpriteDrawMatrixColour(Sprite2D* s, const Matrix4x4* m, u32 colour);
// Releases the material; bit 0 of flags frees the sprite (retail 0x001AB8A0).
void Shape2D_Destroy(Sprite2D* s, u32 flags);

// Strips: count and flags cleared, the module's strip class.
Strip2D* StripConstruct(Strip2D* s);
// Frees owned arrays, then takes the new ones (not owned) and the count.
void SetStrip(Strip2D* s, u8 count, Vector2* points, u32* colours);
void ModulateStripColours(const Strip2D* s, u32 colour, u32* out);
void StripDraw(Strip2D* s);
void StripDrawColour(Strip2D* s, u32 colour);
void StripDrawMatrix(Strip2D* s, const Matrix4x4* m);
void StripDrawMatrixColour(Strip2D* s, const Matrix4x4* m, u32 colour);
// Frees owned arrays, clears +16 to +27, releases the material; bit 0 of flags frees the strip.
void StripDestroy(Strip2D* s, u32 flags);
