/*
 * Walks a network's point slots in index order and appends each point that passes the box test to
 * the caller's list, as a pair of the given value and the slot index.
 */
#include "game/agents/route_network.h"
#include "game/platform/ports.h"
#include "game/script/route_graph.h"
#include "game/world/bounding_box.h"
#include "game/world/segment_cast.h"

void ListRoutePointsInBox(const RouteNetwork* network, u16 value, const BoundingBox* box,
                          RouteBoxList* out) {
  const u32* slots = network->points != 0 ? GuestPointer<const u32>(network->points) : nullptr;
  for (u32 i = 0; slots != nullptr && i < network->point_count; ++i) {
    if (slots[i] == 0) continue;
    const RoutePoint* p = GuestPointer<const RoutePoint>(slots[i]);
    // The stored w is a radius (OnEdgeNode uses it so), so the test gets a copy with w set to 1.
    const Vector4 at{p->position.x, p->position.y, p->position.z, 1.0f};
    if (Box_Contains(box, &at) == 0) continue;
    const u8 k = out->count;
    out->count = static_cast<u8>(k + 1);
    out->values[k] = value;
    out->indices[k] = static_cast<u16>(i);
  }
}

QR_RETAIL_PORT(0x0023C650, ListRoutePointsInBox);
