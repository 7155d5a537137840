/*
 * Binds materials to sprites and strips and turns each into a draw call of the platform layer. The
 * constructors store a class table whose draw entries build on one another: a form without a
 * colour supplies colour entry 15 for a sprite or the strip's own colours, and a form with a
 * matrix transforms the points here before drawing. A drawable holds a reference on its material
 * resource, so rebinding and destroying both release it. A constructor must run first, since the
 * setters release whatever resource the record already names.
 */
#include "game/text2d/sprites.h"

#include "game/core/class_table.h"
#include "game/core/heap.h"
#include "game/core/math/matrix.h"
#include "game/graphics/graphics_kind_readers.h"
#include "game/graphics/graphics_records.h"
#include "game/graphics/graphics_release.h"
#include "game/graphics/graphics_table.h"
#include "game/graphics/particle_pages.h"
#include "game/graphics/resource_readers.h"
#include "game/loading/stream.h"
#include "game/platform/float.h"
#include "game/platform/platform.h"
#include "game/platform/ports.h"
#include "game/text2d/colours.h"

namespace {

using Platform::Graphics::Rectangle;

inline constexpr u32 kDefaultColour = 15;
// A strip's count is a u8, so the largest strip has 255 points and fits these stack buffers.
inline constexpr u32 kStripBuffer = 256;

u32 DefaultColour() {
  u32 c = 0;
  GetColor(&c, kDefaultColour);
  return c;
}

// Scales one 8-bit channel by another, where full is the value that changes nothing: 96 with 192
// at full 192 gives 96. A result above 255 wraps through the mask instead of clamping, so 255 with
// 255 gives 338, stored as 82. The mask also keeps it out of the next channel.
u32 Channel(u32 a, u32 c, u32 shift, f32 full) {
  const f32 fa = static_cast<f32>((a >> shift) & 0xFFu);
  const f32 fc = static_cast<f32>((c >> shift) & 0xFFu);
  return (static_cast<u32>(FloatToInt(fa / full * (fc / full) * full)) & 0xFFu) << shift;
}

// Reads the texture rectangle in place, which needs both types to stay four floats in the same
// order.
const Rectangle& AsRect(const TextureRect& r) { return *reinterpret_cast<const Rectangle*>(&r); }

// The w of 1 lets the matrix's translation apply. The result is not divided by its w, so the
// matrix should be affine.
Vector2 Place(const Matrix4x4* m, f32 x, f32 y) {
  const Vector4 v{x, y, 0.0f, 1.0f};
  Vector4 out;
  TransformPoint(&out, &v, m);
  return Vector2{out.x, out.y};
}

void DrawStripPoints(Strip2D* s, const Matrix4x4* m, const u32* colours) {
  Vector2 points[kStripBuffer];
  for (u32 i = 0; i < s->count; ++i) points[i] = Place(m, s->points[i].x, s->points[i].y);
  Platform::Graphics::DrawStrip(s->base.material, s->count, points, colours);
}

const OwnClassEntry kSpriteTable[9] = {
    {0, 0, nullptr},
    QR_OWN_SLOT_METHOD(kDestructorSlot, &Shape2D_Destroy),
    QR_OWN_SLOT_METHOD(drawable_slot::kSetMaterial, &SpriteSetMaterial),
    QR_OWN_SLOT_METHOD(drawable_slot::kSetMaterialById, &SpriteSetMaterialById),
    QR_OWN_SLOT_METHOD(drawable_slot::kReleaseMaterial, &Drawable2D::ReleaseMaterial),
    QR_OWN_SLOT_METHOD(drawable_slot::kDrawPlain, &SpriteDraw),
    QR_OWN_SLOT_METHOD(drawable_slot::kDrawWithColour, &SpriteDrawColour),
    QR_OWN_SLOT_METHOD(drawable_slot::kDrawWithEntry, &SpriteDrawMatrix),
    QR_OWN_SLOT_METHOD(drawable_slot::kDrawWithBoth, &SpriteDrawMatrixColour),
};
// Strips use the base material setters because they have no texture rectangle to reset.
const OwnClassEntry kStripTable[9] = {
    {0, 0, nullptr},
    QR_OWN_SLOT_METHOD(kDestructorSlot, &StripDestroy),
    QR_OWN_SLOT_METHOD(drawable_slot::kSetMaterial, &Drawable2D::SetMaterial),
    QR_OWN_SLOT_METHOD(drawable_slot::kSetMaterialById, &Drawable2D::SetMaterialById),
    QR_OWN_SLOT_METHOD(drawable_slot::kReleaseMaterial, &Drawable2D::ReleaseMaterial),
    QR_OWN_SLOT_METHOD(drawable_slot::kDrawPlain, &StripDraw),
    QR_OWN_SLOT_METHOD(drawable_slot::kDrawWithColour, &StripDrawColour),
    QR_OWN_SLOT_METHOD(drawable_slot::kDrawWithEntry, &StripDrawMatrix),
    QR_OWN_SLOT_METHOD(drawable_slot::kDrawWithBoth, &StripDrawMatrixColour),
};

// Runs on raw memory, so the old field values are overwritten and nothing is released.
void ClearDrawable(Drawable2D* d, const OwnClassEntry* table) {
  d->material = nullptr;
  d->resource = nullptr;
  d->flag = 0;
  d->table = GuestAddress(table);
}

// Leaves the pointers and the owns bit as they are. A caller must overwrite them straight
// afterwards, or the next call would free the same arrays again.
void FreeOwnedArrays(Strip2D* s) {
  if ((s->owns & 1u) == 0) return;
  if (s->points != nullptr) MemoryDeallocate2_(s->points);
  if (s->colours != nullptr) MemoryDeallocate2_(s->colours);
}

}  // namespace

u32 ModulateColour(u32 a, u32 c) {
  return Channel(a, c, 0, 192.0f) | Channel(a, c, 8, 192.0f) | Channel(a, c, 16, 192.0f) |
         Channel(a, c, 24, 128.0f);
}

void Drawable2D::SetMaterialById(Drawable2D* d, u32 id) {
  MaterialResource* old = d->resource;
  // The new reference is taken before the old one goes, so rebinding the same id cannot drop the
  // last reference in between. When no resource comes back, both fields end up null.
  MaterialResource* mr =
      GraphicsTable<MaterialKind>::Acquire(GraphicsTable<MaterialKind>::Record(), &id, nullptr);
  d->resource = mr;
  d->material = mr != nullptr ? mr->material : nullptr;
  if (old != nullptr) ::ReleaseMaterial(old);
}

void Drawable2D::ReleaseMaterial(Drawable2D* d) {
  if (d->resource != nullptr) ::ReleaseMaterial(d->resource);
  // With the resource null, a second release does nothing.
  d->resource = nullptr;
}

void Drawable2D::SetMaterial(Drawable2D* d, Material* material) {
  ReleaseMaterial(d);
  d->material = material;
}

void Drawable2D::ReadMaterialFromStream(Drawable2D* d, Stream* stream) {
  ReleaseMaterial(d);
  u32 texture_id = 0, material_id = 0;
  // The stream holds both ids first, then the texture record, then the material record, so these
  // reads must keep their order.
  StreamReadUInt(stream, &texture_id);
  StreamReadUInt(stream, &material_id);
  GameTexture* texture = TextureFromStream(texture_id, stream);
  // Parked in resource so that the bind below, having acquired its own reference by id, releases
  // this one as the old.
  d->resource = MaterialFromStream(material_id, stream);
  // Goes through the class table so that a sprite runs its own setter, which also resets the
  // texture rectangle.
  CallClassTableAt(d, Drawable2D::kTableWord, drawable_slot::kSetMaterialById, material_id);
  if (texture != nullptr) ReleaseTexture(texture);
}

bool ReadWholeMaterialFromStream(Drawable2D* d, Stream* stream) {
  constexpr u32 kIdBytes = 8;
  // Both samples must come before the read, which consumes the bytes and can move the count of cut
  // records. With fewer than 8 bytes left the read still runs, but the answer is false.
  const bool ids = StreamBytesLeft(stream) >= kIdBytes;
  const u32 cut = GraphicsRecordsCut();
  Drawable2D::ReadMaterialFromStream(d, stream);
  return ids && cut == GraphicsRecordsCut() && d->material != nullptr;
}

// The texture rectangle is not written here, so a material setter must run before the first draw.
Sprite2D* Sprite_Construct(Sprite2D* s) {
  ClearDrawable(&s->base, kSpriteTable);
  return s;
}

void SpriteSetMaterialById(Sprite2D* s, u32 id) {
  s->uv = TextureRect{0.0f, 0.0f, 1.0f, 1.0f};
  Drawable2D::SetMaterialById(&s->base, id);
}

void SpriteSetMaterial(Sprite2D* s, Material* material) {
  Drawable2D::SetMaterial(&s->base, material);
  s->uv = TextureRect{0.0f, 0.0f, 1.0f, 1.0f};
}

void Sprite_SetMaterial(Sprite2D* s, Material* material, const Vector2* p0, const Vector2* p1) {
  Drawable2D::SetMaterial(&s->base, material);
  // The corners become an origin and a size: (0.25, 0.5) to (0.75, 1.0) is stored as 0.25, 0.5,
  // 0.5, 0.5.
  s->uv = TextureRect{p0->x, p0->y, p1->x - p0->x, p1->y - p0->y};
}

void SpriteDraw(Sprite2D* s) { SpriteDrawColour(s, DefaultColour()); }

void SpriteDrawColour(Sprite2D* s, u32 colour) {
  // Starts at y 1 with height -1 to cover the unit square, the same rectangle the matrix form
  // yields for an identity matrix.
  const Rectangle whole{0.0f, 1.0f, 1.0f, -1.0f};
  Platform::Graphics::DrawSprite(s->base.material, colour, whole, AsRect(s->uv));
}

void SpriteDrawMatrix(Sprite2D* s, const Matrix4x4* m) {
  SpriteDrawMatrixColour(s, m, DefaultColour());
}

void SpriteDrawMatrixColour(Sprite2D* s, const Matrix4x4* m, u32 colour) {
  if (s->base.flag == 0) {
    // Two opposite corners describe the sprite only while the matrix just scales and moves. A
    // scale of 100 by 50 at (10, 20) gives x 10, y 70, width 100, height -50.
    const Vector2 p0 = Place(m, 0.0f, 1.0f), p1 = Place(m, 1.0f, 0.0f);
    const Rectangle area{p0.x, p0.y, p1.x - p0.x, p1.y - p0.y};
    Platform::Graphics::DrawSprite(s->base.material, colour, area, AsRect(s->uv));
    return;
  }
  // A turned sprite is centred on the matrix's origin, where a straight one has a corner. It
  // passes four corners because a rotated picture no longer fits an origin and a size.
  const Vector2 corners[4] = {Place(m, -0.5f, 0.5f), Place(m, -0.5f, -0.5f), Place(m, 0.5f, 0.5f),
                              Place(m, 0.5f, -0.5f)};
  Platform::Graphics::DrawTurnedSprite(s->base.material, colour, corners, AsRect(s->uv));
}

void Shape2D_Destroy(Sprite2D* s, u32 flags) {
  Drawable2D::ReleaseMaterial(&s->base);
  if ((flags & 1u) != 0) MemoryDeallocate2_(s);
}

Strip2D* StripConstruct(Strip2D* s) {
  ClearDrawable(&s->base, kStripTable);
  s->count = 0;
  s->owns = 0;
  s->points = nullptr;
  s->colours = nullptr;
  return s;
}

// The caller still owns the new arrays and must keep them alive, with count entries each, for as
// long as the strip may be drawn.
void SetStrip(Strip2D* s, u8 count, Vector2* points, u32* colours) {
  FreeOwnedArrays(s);
  s->count = 0;
  s->owns = 0;
  s->points = points;
  s->colours = colours;
  s->count = count;
}

// The out array needs room for count words; the strip's own colours stay unchanged, so a tint does
// not build up over draws.
void ModulateStripColours(const Strip2D* s, u32 colour, u32* out) {
  for (u32 i = 0; i < s->count; ++i) out[i] = ModulateColour(colour, s->colours[i]);
}

void StripDraw(Strip2D* s) {
  Platform::Graphics::DrawStrip(s->base.material, s->count, s->points, s->colours);
}

void StripDrawColour(Strip2D* s, u32 colour) {
  u32 colours[kStripBuffer];
  ModulateStripColours(s, colour, colours);
  Platform::Graphics::DrawStrip(s->base.material, s->count, s->points, colours);
}

void StripDrawMatrix(Strip2D* s, const Matrix4x4* m) { DrawStripPoints(s, m, s->colours); }

void StripDrawMatrixColour(Strip2D* s, const Matrix4x4* m, u32 colour) {
  u32 colours[kStripBuffer];
  ModulateStripColours(s, colour, colours);
  DrawStripPoints(s, m, colours);
}

void StripDestroy(Strip2D* s, u32 flags) {
  // The arrays go before the fields are cleared, since the owns bit and the pointers are needed to
  // free them. A strip whose own memory is kept ends up empty, and destroying it again frees
  // nothing more.
  FreeOwnedArrays(s);
  s->count = 0;
  s->owns = 0;
  s->points = nullptr;
  s->colours = nullptr;
  Drawable2D::ReleaseMaterial(&s->base);
  if ((flags & 1u) != 0) MemoryDeallocate2_(s);
}

// The shapes' base destructor (Shape2D::Destroy): a sprite releases nothing more than its base.
QR_RETAIL_PORT(0x001AB8A0, Shape2D_Destroy);
QR_RETAIL_PORT(0x001AC4B0, Sprite_Construct);
QR_RETAIL_PORT(0x001AC540, Sprite_SetMaterial);
