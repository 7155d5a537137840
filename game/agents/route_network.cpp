/*
 * Builds, fills, searches and frees the two slot arrays of a route network, which hold guest
 * addresses of separately allocated records, with 0 for an empty slot. A resize frees the old
 * records and makes zeroed slots, the replace functions then hand records over to the network, and
 * the destructor releases what is left. The three nearest-point queries go through one linear
 * walk, and the readers fill records from a stream. The tests at the end decide whether an
 * instance stands on a point.
 */
#include "game/agents/route_network.h"

#include "game/core/checked_alloc.h"
#include "game/core/class_table.h"
#include "game/core/heap.h"
#include "game/core/math/matrix.h"
#include "game/guest_map.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/libc/string.h"
#include "game/loading/stream.h"
#include "game/platform/ports.h"

namespace {

u32* Slots(u32 array) { return GuestPointer<u32>(array); }

void FreePoint(u32 address) {
  if (address == 0) return;
  RoutePoint* p = GuestPointer<RoutePoint>(address);
  // The adjacency array goes first, because its address is held in the record that the next line
  // frees.
  if (p->links != 0) MemoryDeallocate_(GuestPointer<void>(p->links));
  MemoryDeallocate2_(p);
}

void FreeLink(u32 address) {
  if (address != 0) MemoryDeallocate2_(GuestPointer<void>(address));
}

// Puts a record into slot i of an array of `count`, freeing the one there; outside, frees the
// record.
void Replace(u32 array, u16 count, u16 i, u32 record, void (*free)(u32)) {
  if (array == 0 || i >= count) {
    // The record belongs to this function from the call on, so a refused one is freed here and the
    // caller must not use it afterwards.
    free(record);
    return;
  }
  u32& slot = Slots(array)[i];
  // Putting back the record the slot already holds must not free it, or the slot would keep a dead
  // address. A record of 0 frees the old one and leaves the slot empty.
  if (slot != record) free(slot);
  slot = record;
}

// A zeroed array of n record addresses, 0 when the heap refuses it.
u32 NewSlots(u16 n) {
  u32* array = static_cast<u32*>(QR_ALLOCATE2(4u * n, "NewSlots"));
  if (array != nullptr) memset(array, 0, 4u * n);
  return GuestAddress(array);
}

bool Passes(const RoutePoint* p, u32 wanted, u32 excluded) {
  const u32 f = p->point_flags;
  // One shared bit is enough: wanted 0x6 accepts flags 0x2. Wanted bits above the low 16 alone do
  // not switch this test on, so wanted 0x10000 lets every point through to the excluded test.
  if ((wanted & 0xFFFFu) != 0 && (wanted & f) == 0) return false;
  return (excluded & f) == 0;
}

// The walk shared by the three queries: strictly nearer points replace the best.
RoutePoint* Nearest(const RouteNetwork* n, const Vector4* position, s16* index, bool filtered,
                    u32 wanted, u32 excluded) {
  RoutePoint* best = nullptr;
  s16 best_index = -1;
  // Also the search limit: a point whose squared distance is not below this value is not chosen,
  // so the answer can be null although the network has points.
  f32 best_distance = gm::kLargeFloat;
  const u32* points = n->points != 0 ? Slots(n->points) : nullptr;
  for (u32 i = 0; points != nullptr && i < n->point_count; ++i) {
    if (points[i] == 0) continue;
    RoutePoint* p = GuestPointer<RoutePoint>(points[i]);
    if (filtered && !Passes(p, wanted, excluded)) continue;
    const f32 d = gm::DistanceSquared3(position, &p->position);
    if (d < best_distance) {
      best_distance = d;
      best = p;
      best_index = static_cast<s16>(i);
    }
  }
  if (index != nullptr) *index = best_index;
  return best;
}

}  // namespace

RouteNetwork* FUN_0023bf40(RouteNetwork* n, u32 owner) {
  n->table = qr::guest::kRouteNetworkMethods;
  n->owner = owner;
  n->point_count = 0;
  n->link_count = 0;
  n->points = 0;
  n->links = 0;
  return n;
}

void FUN_0023bfc0(RouteNetwork* n) {
  if (n->points != 0) {
    // Slots may be 0, which FreePoint accepts. The records go before the array, since their
    // addresses are read from it.
    for (u32 i = 0; i < n->point_count; ++i) FreePoint(Slots(n->points)[i]);
    MemoryDeallocate_(Slots(n->points));
  }
  // Clearing the address and the count makes a second call harmless, and the destructor can run on
  // a network already emptied.
  n->points = 0;
  n->point_count = 0;
}

void FUN_0023c068(RouteNetwork* n) {
  if (n->links != 0) {
    for (u32 i = 0; i < n->link_count; ++i) FreeLink(Slots(n->links)[i]);
    MemoryDeallocate_(Slots(n->links));
  }
  n->links = 0;
  n->link_count = 0;
}

void FUN_0023bf68(RouteNetwork* n, u32 flags) {
  FUN_0023bfc0(n);
  FUN_0023c068(n);
  if ((flags & 1u) != 0) MemoryDeallocate2_(n);
}

u32* ResizeRoutePoints(RouteNetwork* n, u16 count) {
  // Nothing is carried over from the old array, so point addresses obtained earlier, such as a
  // query's answer, are dead after this call.
  FUN_0023bfc0(n);
  n->points = NewSlots(count);
  // The count follows the array, not the request: if 40 slots are refused it stays 0, and later
  // replacements free their records instead of writing.
  n->point_count = n->points != 0 ? count : 0;
  return Slots(n->points);
}

u32* ResizeRouteLinks(RouteNetwork* n, u16 count) {
  FUN_0023c068(n);
  n->links = NewSlots(count);
  n->link_count = n->links != 0 ? count : 0;
  return Slots(n->links);
}

void ReplaceRoutePoint(RouteNetwork* n, u16 i, RoutePoint* point) {
  Replace(n->points, n->point_count, i, GuestAddress(point), &FreePoint);
}

void ReplaceRouteLink(RouteNetwork* n, u16 i, RouteLink* link) {
  Replace(n->links, n->link_count, i, GuestAddress(link), &FreeLink);
}

void FUN_0023c510(RouteNetwork* n, u32 owner) { n->owner = owner; }

void FUN_0023c518(RouteNetwork* n, u32 mark) {
  for (u32 i = 0; n->points != 0 && i < n->point_count; ++i) {
    const u32 address = Slots(n->points)[i];
    if (address == 0) continue;
    RoutePoint* p = GuestPointer<RoutePoint>(address);
    // Only the bits under kRouteMarkMask change; the rest of each point's flags are kept.
    p->flags = (p->flags & ~kRouteMarkMask) | (mark & kRouteMarkMask);
  }
}

void ReadRoutePoint(RoutePoint* p, Stream* reader) {
  p->flags = 0;
  // FreePoint frees any non-zero links address, so this must be 0 before the record can be handed
  // to a network.
  p->links = 0;
  // The 16 bytes are x, y, z and then w, the radius that OnEdgeNode compares with.
  StreamReadBytes(reader, &p->position, 16, 1);
  StreamReadShort(reader, &p->point_flags);
  p->flags = qr::guest::RouteSearchMark() & kRouteMarkMask;
}

void ReadRouteLink(RouteLink* link, Stream* reader) {
  // Each read takes the next item of the stream, so the order of these five calls is the data
  // layout: both indices, the value, then both slots.
  StreamReadShort(reader, &link->first_index);
  StreamReadShort(reader, &link->second_index);
  StreamReadShort(reader, &link->value);
  StreamReadShort(reader, &link->first_slot);
  StreamReadShort(reader, &link->second_slot);
}

RoutePoint* NearestRoutePoint(const RouteNetwork* n, const Vector4* position) {
  return Nearest(n, position, nullptr, false, 0, 0);
}

RoutePoint* NearestRoutePointFiltered(const RouteNetwork* n, const Vector4* position, s16* index) {
  // No flags are tested here: with filtered false the two zeros are not looked at, and the
  // difference from NearestRoutePoint is the index output.
  return Nearest(n, position, index, false, 0, 0);
}

RoutePoint* NearestRoutePointExcluding(const RouteNetwork* n, const Vector4* position, s16* index,
                                       u32 wanted, u32 excluded) {
  return Nearest(n, position, index, true, wanted, excluded);
}

namespace {
// Ties FUN_0023bf68 to the class table whose address the constructor stores in the network, so a
// destructor call through the table arrives there.
const ClassTableSlot kRouteNetworkSlots[] = {QR_SLOT_METHOD(kDestructorSlot, 0, &FUN_0023bf68)};
}  // namespace
QR_CLASS_TABLE(RouteNetwork, qr::guest::kRouteNetworkMethods, kRouteNetworkSlots);

QR_RETAIL_PORT(0x0023BF40, FUN_0023bf40);
QR_RETAIL_PORT(0x0023BF68, FUN_0023bf68);
QR_RETAIL_PORT(0x0023BFC0, FUN_0023bfc0);
QR_RETAIL_PORT(0x0023C068, FUN_0023c068);
QR_RETAIL_PORT(0x0023C0E8, ResizeRoutePoints);
QR_RETAIL_PORT(0x0023C1C8, ResizeRouteLinks);
QR_RETAIL_PORT(0x0023C288, NearestRoutePoint);
QR_RETAIL_PORT(0x0023C348, NearestRoutePointFiltered);
QR_RETAIL_PORT(0x0023C410, NearestRoutePointExcluding);
QR_RETAIL_PORT(0x0023C510, FUN_0023c510);
QR_RETAIL_PORT(0x0023C518, FUN_0023c518);
QR_RETAIL_PORT(0x0023C578, ReplaceRoutePoint);
QR_RETAIL_PORT(0x0023C5F8, ReplaceRouteLink);
QR_RETAIL_PORT(0x0023CF48, ReadRoutePoint);
QR_RETAIL_PORT(0x002526A0, ReadRouteLink);

bool OnEdgeNode(const RoutePoint* point, const InstanceContext* instance) {
  const auto* box = reinterpret_cast<const Vector4*>(instance->collision.world_box);
  const f32 middle = box[0].y + (box[1].y - box[0].y) * 0.5f;
  const Vector4& p = point->position;
  // The height window is lopsided: for a point at y 10 the box middle may lie from 9.2 to 13.7.
  if (p.y + 3.7f < middle || middle < p.y - 0.8f) return false;
  const f32 dx = (box[0].x + (box[1].x - box[0].x) * 0.5f) - p.x;
  const f32 dz = (box[0].z + (box[1].z - box[0].z) * 0.5f) - p.z;
  // Comparing squares avoids a root. With w 2, a distance of 1.9 gives 3.61 < 4 and passes, while
  // exactly 2 fails, and a radius of 0 accepts nothing.
  return dx * dx + dz * dz < p.w * p.w;
}

bool FUN_0022c760(const RoutePoint* point, const GameNode* node) {
  return OnEdgeNode(point, node->owner);
}

QR_RETAIL_PORT(0x0022C760, FUN_0022c760);
