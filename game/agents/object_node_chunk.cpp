#include "game/agents/particle_set.h"
#include "game/instances/instance_node.h"
#include "game/libc/string.h"
#include "game/physics/object_rigid_body.h"
#include "game/platform/ports.h"
#include "game/world/body_register.h"
#include "game/world/chunk_world.h"

namespace {

ChunkData* MessageChunk(const u8* message) {
  u32 address;
  memcpy(&address, message + 4, sizeof address);
  return GuestPointer<ChunkData>(address);
}

}  // namespace

s32 ObjectNodeChangeChunk(InstanceNodeType0* node, u32, const u8* message) {
  if ((message[2] & 0x04u) == 0) return 0;
  ChunkData* chunk = MessageChunk(message);
  ObjectRigidBody* body = node->rigid_body;
  // A message without a chunk, or a chunk without room for its register, leaves the body listed
  // where it is rather than in no list at all.
  ChunkBodyRegister* to = body != nullptr && chunk != nullptr ? ChunkRigidBodiesOf(chunk) : nullptr;
  if (to != nullptr && body->register_ != nullptr && body->register_ != to) {
    ChunkBodyRegister* from = body->register_;
    const bool in_first = BodyRegisterRemoveFirst(from, body) != 0;
    const bool in_second = BodyRegisterRemoveSecond(from, body) != 0;
    if (in_first) BodyRegisterAddFirst(to, body);
    if (in_second) BodyRegisterAddSecond(to, body);
  }
  if (node->particle_set != 0)
    HandOverParticleSet(GuestPointer<ParticleSet>(node->particle_set), 0, message);
  return 1;
}

QR_RETAIL_PORT(0x0023D7F0, ObjectNodeChangeChunk);
