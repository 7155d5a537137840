// The attachment solve's benchmark workload, run inside a game module: 200 owners, each with an
// attachment node holding four links to objects of its own (a captured rigid link, a rigid link on
// the owner's frame, a follow link and an aim link); every call of the entry moves the owners a
// little and runs each node's per-frame step once.
#include "game/core/heap.h"
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/instances/instance_context.h"
#include "game/objects/attachment_node.h"
#include "game/objects/attachment_ops.h"
#include "game/platform/module.h"

namespace {

constexpr u32 kOwners = 200;
constexpr u32 kLinksEach = 4;

InstanceContext* g_owners[kOwners];
AttachmentNode* g_nodes[kOwners];
u32 g_frame;

InstanceContext* NewPlaced(f32 x, f32 z) {
  InstanceContext* c = InitInstanceContext(static_cast<InstanceContext*>(MemoryAllocate(sizeof(InstanceContext))));
  InitIdentityMatrix(&c->place->matrix);
  c->place->matrix.m[12] = x;
  c->place->matrix.m[14] = z;
  c->place->flags = kPlaceTranslationNewer | kPlaceMatrixNewer;
  return c;
}

void SetUp() {
  const u32 modes[kLinksEach] = {kRigid, kRigid, kFollow, kAim};
  for (u32 i = 0; i < kOwners; ++i) {
    const f32 x = static_cast<f32>(i);
    g_owners[i] = NewPlaced(x, 0.0f);
    g_nodes[i] = AttachmentsOf(g_owners[i]);
    for (u32 k = 0; k < kLinksEach; ++k) {
      InstanceContext* object = NewPlaced(x, static_cast<f32>(k + 1));
      AttachRider(g_nodes[i], g_owners[i], object, k == 0 ? kAttachCapture : 0, nullptr);
      SetLastLinkMode(modes[k]);
    }
  }
}

}  // namespace

QR_EXPORT("entry") void AttachmentsWorkload() {
  if (g_owners[0] == nullptr) SetUp();
  g_frame += 1;
  for (u32 i = 0; i < kOwners; ++i) {
    g_owners[i]->place->matrix.m[13] = static_cast<f32>(g_frame & 15u) * 0.125f;
    UpdateAttachmentNode(g_nodes[i]);
  }
}
