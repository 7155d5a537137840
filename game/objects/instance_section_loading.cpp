// The loaders and registration of the instance section's route points and links, positions, paths
// and collision surfaces, and the release of a section's lists (instance_section.h).
#include "game/agents/position_record.h"
#include "game/agents/route_network.h"
#include "game/core/checked_alloc.h"
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/instance_template.h"
#include "game/instances/layout_instance.h"
#include "game/instances/layout_path.h"
#include "game/instances/layout_trigger.h"
#include "game/libc/string.h"
#include "game/loading/binary_reader.h"
#include "game/objects/chunk_table.h"
#include "game/objects/instance_section.h"
#include "game/objects/object_instance_context.h"
#include "game/platform/imports.h"
#include "game/platform/ports.h"
#include "game/platform/say.h"
#include "game/world/collision_surface.h"

namespace {

u32 ListCount(const GrowableList* list) { return list != nullptr ? list->count : 0; }

// The section's route network, made by its first point or link (owned by the route graph and
// replacing the entry's network, which is freed); null without a route graph.
RouteNetwork* SectionNetwork(InstanceSectionData* data) {
  // A section's points and links share one network. Whichever record arrives first makes it, and
  // later ones take this return, so the replacement of an older network below runs at most once
  // per section.
  if (data->network != 0) return GuestPointer<RouteNetwork>(data->network);
  ChunkEntry* entry = data->entry;
  if (entry == nullptr || entry->table == nullptr || entry->table->route_slots == 0) return nullptr;
  auto* network = QR_NEW(RouteNetwork, "SectionNetwork");
  if (network == nullptr) return nullptr;
  FUN_0023bf40(network, entry->table->route_slots);
  if (entry->route_network != 0) {
    // An earlier network of the chunk would be lost: it leaves the graph and is freed.
    auto* old = GuestPointer<RouteNetwork>(entry->route_network);
    u32* slots = GuestPointer<u32>(old->owner);
    // The slot is cleared only while it still names the old network; if something else already
    // occupies it, that entry must survive. The id is checked first so that the slot array is not
    // read past its end.
    if (slots != nullptr && entry->id < kRouteNetworkSlots && slots[entry->id] == GuestAddress(old))
      slots[entry->id] = 0;
    CallClassTableAt(old, RouteNetwork::kTableWord, kDestructorSlot, u32{3});
  }
  // The entry's word is overwritten as well, since it may still hold the address of the network
  // destroyed just above.
  data->network = GuestAddress(network);
  entry->route_network = data->network;
  return network;
}

// The 16-bit array size a sub-section's count gives.
u16 ArraySize(u32 count) { return static_cast<u16>(count > 0xFFFFu ? 0xFFFFu : count); }

// A list of the chunk entry (`*entry_list`), made with capacity and step `count` when missing, and
// remembered by the section in `*in_use`.
GrowableList* EntryList(GrowableList** in_use, GrowableList** entry_list, u32 count) {
  // `*in_use` marks that this section already has its list. While it is null the entry may still
  // own a list from earlier, and the section then appends to that one instead of making a second.
  if (*in_use != nullptr) return *in_use;
  if (*entry_list == nullptr) {
    auto* list = QR_NEW(GrowableList, "EntryList");
    if (list == nullptr) return nullptr;
    // A count of 25 gives capacity 25 and step 25. A count of 0 gives capacity 0 but step 10, so
    // the step is never zero.
    InitGrowableList(list, count, count != 0 ? count : 10);
    *entry_list = list;
  }
  *in_use = *entry_list;
  return *in_use;
}

// Frees one record according to who owns it. Route points and links are put on the section's list
// even though they are not freed here, because the length of that list gives LoadRoutePoint and
// LoadRouteLink their next index.
void ReleaseRecord(u32 kind, u32 record) {
  switch (kind) {
    case kSectionInstances:
      DestroyLayoutInstance(GuestPointer<LayoutInstance>(record), 3);
      break;
    case kSectionTriggers:
    case kSectionCameras:
      CallClassTableAt(GuestPointer<void>(record), LayoutTrigger::kTableWord, kDestructorSlot,
                       u32{3});
      break;
    case kSectionSurfaces:
      MemoryDeallocate2_(GuestPointer<void>(record));
      break;
    default:
      // Route points and links, positions and paths: the chunk entry's.
      break;
  }
}

}  // namespace

// Runs `load` over a stream of the item's `size` bytes. The reader lives on this stack frame and
// is closed on return, so `load` must not keep the stream pointer.
void WithItemStream(InstanceRecordReader* reader, u32 data, u32 size,
                    void (*load)(InstanceRecordReader*, Stream*)) {
  BinaryReader item;
  CreateBinReader(&item, GuestPointer<void>(data), size, 0, 1);
  load(reader, AsStream(&item));
  DeleteBinaryReader(&item, 2);
}

// The record is not freed when the append fails, because by this time the network or the chunk
// entry may already point to it.
void ListSectionRecord(InstanceRecordReader* reader, void* record) {
  if (!AppendSectionRecord(reader->list, GuestAddress(record))) {
    Say("[quillrun] instance section: no room to list a record; it is kept but not released\n");
  }
}

// ---- route points and links ----

bool RegisterRoutePoint(InstanceSectionData* data, u32 n, u32 count, RoutePoint* point) {
  // Takes over `point` whatever the outcome: it either goes into the network or is freed here.
  // After a false return the caller must not touch it again.
  RouteNetwork* network = SectionNetwork(data);
  // The first point sizes the array for the whole sub-section. With count 3 the indices 0 to 2
  // fit; a count of 70000 is clamped to 65535, so later records fail the range check below instead
  // of wrapping round to low indices.
  if (network != nullptr && network->point_count == 0) ResizeRoutePoints(network, ArraySize(count));
  if (network == nullptr || network->points == 0 || n >= network->point_count) {
    MemoryDeallocate2_(point);
    return false;
  }
  ReplaceRoutePoint(network, static_cast<u16>(n), point);
  return true;
}

// Same contract as RegisterRoutePoint, with the link array sized on its own: the network may
// already hold points when its first link arrives.
bool RegisterRouteLink(InstanceSectionData* data, u32 n, u32 count, RouteLink* link) {
  RouteNetwork* network = SectionNetwork(data);
  if (network != nullptr && network->link_count == 0) ResizeRouteLinks(network, ArraySize(count));
  if (network == nullptr || network->links == 0 || n >= network->link_count) {
    MemoryDeallocate2_(link);
    return false;
  }
  ReplaceRouteLink(network, static_cast<u16>(n), link);
  return true;
}

void LoadRoutePoint(InstanceRecordReader* reader, u32 data, u32 size, u32*) {
  WithItemStream(reader, data, size, [](InstanceRecordReader* reader, Stream* stream) {
    auto* point = ZeroFilled(QR_NEW(RoutePoint, "LoadRoutePoint"));
    if (point == nullptr) return;
    ReadRoutePoint(point, stream);
    // The index is the number of records listed so far, so the first point gets 0 and the third
    // gets 2. It has to be read before ListSectionRecord lengthens the list.
    if (RegisterRoutePoint(reader->data, ListCount(*reader->list), reader->count, point)) {
      ListSectionRecord(reader, point);
    }
  });
}

void LoadRouteLink(InstanceRecordReader* reader, u32 data, u32 size, u32*) {
  WithItemStream(reader, data, size, [](InstanceRecordReader* reader, Stream* stream) {
    auto* link = ZeroFilled(QR_NEW(RouteLink, "LoadRouteLink"));
    if (link == nullptr) return;
    ReadRouteLink(link, stream);
    if (RegisterRouteLink(reader->data, ListCount(*reader->list), reader->count, link)) {
      ListSectionRecord(reader, link);
    }
  });
}

// ---- positions and paths ----

bool AddSectionPosition(InstanceSectionData* data, u32 count, Vector4* position) {
  ChunkEntry* entry = data->entry;
  if (entry == nullptr) return false;
  // Sampled before EntryList fills in `data->positions`; taken afterwards it would be false on
  // every successful call and `record_base` would never be set.
  const bool first = data->positions == nullptr;
  GrowableList* list = EntryList(&data->positions, &entry->records, count);
  if (list == nullptr) return false;
  if (first && (data->flags & kSectionDirectIds) != 0) entry->record_base = count;
  return AppendToGrowableList(list, GuestAddress(position));
}

// On false the path still belongs to the caller, which has to destroy it. The same holds for
// AddSectionPosition, but not for the route registrations, which free what they reject.
bool AddSectionPath(InstanceSectionData* data, u32 count, LayoutPath* path) {
  ChunkEntry* entry = data->entry;
  if (entry == nullptr) return false;
  GrowableList* list = EntryList(&data->paths, &entry->objects, count);
  return list != nullptr && AppendToGrowableList(list, GuestAddress(path));
}

void LoadPosition(InstanceRecordReader* reader, u32 data, u32 size, u32*) {
  WithItemStream(reader, data, size, [](InstanceRecordReader* reader, Stream* stream) {
    auto* position = ZeroFilled(QR_NEW(Vector4, "LoadPosition"));
    if (position == nullptr) return;
    ReadPositionRecord(position, stream);
    // Listing comes after the entry has accepted the position, so a rejected one can be destroyed
    // here without leaving its address in the section's list.
    if (!AddSectionPosition(reader->data, reader->count, position)) {
      DestroyPositionRecord(position, 3);
      return;
    }
    ListSectionRecord(reader, position);
  });
}

void LoadPath(InstanceRecordReader* reader, u32 data, u32 size, u32*) {
  WithItemStream(reader, data, size, [](InstanceRecordReader* reader, Stream* stream) {
    auto* path = QR_NEW(LayoutPath, "LoadPath");
    if (path == nullptr) return;
    InitLayoutPath(path);
    ReadPath(path, stream);
    if (!AddSectionPath(reader->data, reader->count, path)) {
      DestroyLayoutPath(path, 3);
      return;
    }
    ListSectionRecord(reader, path);
  });
}

// ---- collision surfaces ----

void ReadCollisionSurface(CollisionSurface* s, Stream* stream) {
  // The order of the reads is the layout of the item. The pointer arrays below therefore follow
  // the stream and jump between fields, so they must not be sorted to match the struct.
  StreamReadInt(stream, reinterpret_cast<s32*>(&s->flags));
  u16* const ids[] = {&s->kind,
                      &s->sounds_1_2_3[0],
                      &s->sounds_1_2_3[1],
                      &s->particles[0],
                      &s->particles[1],
                      &s->sounds_0_4_5[0],
                      &s->sounds_0_4_5[1],
                      &s->particles[2],
                      &s->sounds_1_2_3[2],
                      &s->sounds_0_4_5[2]};
  for (u16* id : ids) StreamReadShort(stream, id);
  // One more 16-bit value follows the ids and is dropped. It must still be consumed, or the floats
  // after it would be read two bytes early.
  u16 skipped = 0;
  StreamReadShort(stream, &skipped);
  // `physical[3]` and `physical[4]` are absent from this list, so whatever the caller stored in
  // them survives the read.
  f32* const values[] = {&s->levels[0],   &s->levels[1],   &s->levels[2],   &s->levels[3],
                         &s->levels[4],   &s->physical[0], &s->physical[1], &s->physical[2],
                         &s->physical[5], &s->physical[6]};
  for (f32* value : values) StreamReadFloat(stream, value);
  StreamReadBytes(stream, &s->vector, sizeof(Vector4), 1);
  StreamReadBytes(stream, s->damage, sizeof(s->damage), 1);
}
QR_RETAIL_PORT(0x0027EE28, ReadCollisionSurface);

// Returns false without freeing the surface when the table is full, so ownership stays with the
// caller in both cases.
bool RegisterCollisionSurface(CollisionSurface* surface) {
  if (qr::guest::StoredCollisionSurfaces() < 0 ||
      static_cast<u32>(qr::guest::StoredCollisionSurfaces()) >= kMostCollisionSurfaces) {
    Say("[quillrun] instance section: the surface table holds 128 surfaces; another is not kept\n");
    return false;
  }
  CopySurfaceIntoTable(reinterpret_cast<CollisionSurface*>(qr::guest::CollisionSurfaces()),
                       surface);
  return true;
}
QR_RETAIL_PORT(0x0026AF98,
               RegisterCollisionSurface);  // also known as `LayoutInstances::RegisterSurface`

void LoadCollisionSurface(InstanceRecordReader* reader, u32 data, u32 size, u32*) {
  WithItemStream(reader, data, size, [](InstanceRecordReader* reader, Stream* stream) {
    auto* surface = ZeroFilled(QR_NEW(CollisionSurface, "LoadCollisionSurface"));
    if (surface == nullptr) return;
    // What the item does not carry: none for every id, 1.0 for the two values between physical
    // values 3 and 4, a reset damage record.
    surface->id = -1;
    for (u16& id : surface->sounds_0_4_5) id = 0xFFFF;
    for (u16& id : surface->sounds_1_2_3) id = 0xFFFF;
    for (u16& id : surface->particles) id = 0xFFFF;
    surface->physical[3] = 1.0f;
    surface->physical[4] = 1.0f;
    ResetDamageRecord(reinterpret_cast<DamageRecord*>(surface->damage));
    // The defaults have to be stored before this call, since it overwrites the fields the item
    // carries and a later reset would wipe them.
    ReadCollisionSurface(surface, stream);
    // The result is not needed here: the surface is listed either way, and ReleaseRecord frees it
    // together with the section.
    RegisterCollisionSurface(surface);
    ListSectionRecord(reader, surface);
  });
}
QR_RETAIL_PORT(0x0026E930, LoadCollisionSurface);

// ---- release ----

void ReleaseSectionList(GrowableList** slot, u32 kind) {
  if (*slot == nullptr) return;
  // Templates have their own release routine, which takes the slot itself, so the generic walk
  // below must not run for them.
  if (kind == kSectionTemplates) {
    ReleaseTemplateList(slot, 1);
    return;
  }
  GrowableList* list = *slot;
  const u32* records = GuestPointer<const u32>(list->array);
  // A list without an array and zero entries are both skipped. The records go first, because their
  // addresses are stored in the array that FreeGrowableList gives up.
  for (u32 i = 0; records != nullptr && i < list->count; ++i) {
    if (records[i] != 0) ReleaseRecord(kind, records[i]);
  }
  FreeGrowableList(list);
  MemoryDeallocate2_(list);
  *slot = nullptr;
}

// The index doubles as the record kind, so `lists` must stay in the order of the section kinds.
// Emptied slots are null, and ReleaseSectionList returns at once for those.
void ReleaseInstanceSectionRecords(InstanceSectionData* data) {
  for (u32 k = 0; k < kInstanceSectionKinds; ++k) ReleaseSectionList(&data->lists[k], k);
}

QR_RETAIL_PORT(0x0026E088, LoadRoutePoint);
QR_RETAIL_PORT(0x0026E1F0, LoadRouteLink);
QR_RETAIL_PORT(0x0026E358, LoadPosition);
