// The nine graphics resource tables: each maps a u32 id to a resource record in guest memory over
// an entry array sorted by id (descending), counts references in the records' headers, makes a
// record on first use of an id and retires a record whose last reference went, at once or through
// the kind's deletion ring. `GraphicsTable<Kind>` is the typed face of one table; the work is done
// once, on the kind's row of `GraphicsKinds`. Game fiber only.
#pragma once

#include "game/graphics/graphics_records.h"

enum GraphicsKind : u32 {  // in the order of a graphics section's sub-sections
  kTextureKind = 0,
  kMaterialKind,
  kModelKind,
  kRigidModelKind,
  kSkinKind,
  kBlendSkinKind,
  kMeshKind,
  kLodKind,
  kSkyKind,
  kGraphicsKinds
};

// What differs between the kinds: the table record, the maker and the deleter of its records.
struct GraphicsKindOps {
  u32 table;              // guest address of the table record
  void* (*make)(u32 id);  // Platform::Graphics::New<Kind>
  void (*remove)(void*);  // Platform::Graphics::Delete<Kind>
};
const GraphicsKindOps& GraphicsKindRow(GraphicsKind kind);
GraphicsTableRecord* GraphicsTableOf(GraphicsKind kind);

// A reference taken: count + 1 within 16 bits, the hold flag cleared.
void TakeGraphicsReference(GraphicsResourceHeader* header);
// A reference dropped: count - 1 within 16 bits; true when the record is to be forgotten (the count
// was 1 and the hold flag is clear).
[[nodiscard]] bool DropGraphicsReference(GraphicsResourceHeader* header);

// The entry holding `id`, null when none.
GraphicsEntry* FindGraphicsEntry(const GraphicsTableRecord* t, u32 id);
// 0 when a new entry was added, 1 when the entry of `id` now holds `resource` (the old record is
// neither released nor deleted). A table that cannot grow (its u16 capacity would wrap, or the
// heap refuses) is left unchanged: the record's id becomes kNoGraphicsId, so that its release
// deletes it, and one line says so.
u32 InsertGraphics(GraphicsTableRecord* t, u32 resource, u32 id);
void InsertGraphicsAt(GraphicsTableRecord* t, s32 position, u32 resource, u32 id);
// The record of *id with one reference more; an absent id gets a new record of the kind (count 1),
// the table's made hook (class-table entry 1) and an entry. `created` (may be null) says whether
// the id was absent. 0 when the heap refuses the record.
u32 AcquireGraphics(GraphicsTableRecord* t, GraphicsKind kind, const u32* id, bool* created);
// Removes the entry of `id` (whichever record it holds) and retires `resource`: deleted at once
// without a ring, else queued (a full ring first deletes its oldest record).
void ForgetGraphics(GraphicsTableRecord* t, GraphicsKind kind, u32 resource, u32 id);
// Drops one reference for every id of the pending list (absent ids skipped), then clears the
// table's pending word; the list itself is its owner's.
void ReleasePendingGraphics(GraphicsTableRecord* t, GraphicsKind kind);
// Deletes every record of the table and of its ring regardless of counts and frees the entry
// array; the growth step and the pending word stay.
void ReleaseAllGraphics(GraphicsTableRecord* t, GraphicsKind kind);

// Builds the nine table records at their guest addresses (only for the arguments 1, 0xFFFF).
void InitGraphicsResourceTables(u32 stage, u32 mask);

template <typename Kind>
struct GraphicsTable {
  using Resource = typename Kind::Resource;
  static GraphicsTableRecord* Record() { return GraphicsTableOf(Kind::kKind); }
  static GraphicsEntry* Find(GraphicsTableRecord* t, u32 id) { return FindGraphicsEntry(t, id); }
  static u32 Insert(GraphicsTableRecord* t, Resource* const* r, u32 id) {
    return InsertGraphics(t, GuestAddress(*r), id);
  }
  static void InsertAt(GraphicsTableRecord* t, s32 position, Resource* const* r, u32 id) {
    InsertGraphicsAt(t, position, GuestAddress(*r), id);
  }
  static Resource* Acquire(GraphicsTableRecord* t, const u32* id, bool* created) {
    return GuestPointer<Resource>(AcquireGraphics(t, Kind::kKind, id, created));
  }
  static void Forget(GraphicsTableRecord* t, Resource* r, u32 id) {
    ForgetGraphics(t, Kind::kKind, GuestAddress(r), id);
  }
  static void ReleasePending(GraphicsTableRecord* t) { ReleasePendingGraphics(t, Kind::kKind); }
  static void ReleaseAll(GraphicsTableRecord* t) { ReleaseAllGraphics(t, Kind::kKind); }
};

struct TextureKind {
  using Resource = GameTexture;
  static constexpr GraphicsKind kKind = kTextureKind;
};
struct MaterialKind {
  using Resource = MaterialResource;
  static constexpr GraphicsKind kKind = kMaterialKind;
};
struct ModelKind {
  using Resource = RigidModelData;
  static constexpr GraphicsKind kKind = kModelKind;
};
struct RigidModelKind {
  using Resource = RigidModel;
  static constexpr GraphicsKind kKind = kRigidModelKind;
};
struct SkinKind {
  using Resource = Skin;
  static constexpr GraphicsKind kKind = kSkinKind;
};
struct BlendSkinKind {
  using Resource = BlendSkin;
  static constexpr GraphicsKind kKind = kBlendSkinKind;
};
struct MeshKind {
  using Resource = RigidModel;
  static constexpr GraphicsKind kKind = kMeshKind;
};
struct LodKind {
  using Resource = Lod;
  static constexpr GraphicsKind kKind = kLodKind;
};
struct SkyKind {
  using Resource = Sky;
  static constexpr GraphicsKind kKind = kSkyKind;
};
