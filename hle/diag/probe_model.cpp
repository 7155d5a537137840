// The played character's model line: its model node's OGI, the animator's joint nodes and the
// newest player of its root joint (the animation it plays or blends into, and how far it is).
#include <cstdio>

#include "engine/base/notice.h"
#include "hle/diag/guest_read.h"
#include "hle/diag/probe.h"
#include "hle/diag/probe_reads.h"

namespace qr::probe {
namespace {

using diag::F32;
using diag::Follow;
using diag::S32;
using diag::U32;
using diag::U8;

// Record sizes the line reads (of the model node, the OGI, the animator, a joint node, a joint
// animation list, a player, a cursor) and its walk bounds.
constexpr uint32_t kModelNodeBytes = 48, kOgiBytes = 144, kAnimatorBytes = 64;
constexpr uint32_t kJointNodeBytes = 160, kListBytes = 12, kPlayerRecordBytes = 48;
constexpr uint32_t kCursorBytes = 20, kAnimationBytes = 36;
constexpr uint32_t kLinkBytes = 8;  // a controller link: next link, controller
constexpr uint32_t kMaxJoints = 255, kMaxPlayers = 64, kMaxLinks = 16;
constexpr uint32_t kModelNodeSlot = 216 + 4 * 3;  // the context's node table: class 3
constexpr uint32_t kJointsInformation = 12;       // of an Animation: its joint block's information

struct Joints {
  uint32_t nodes = 0, listeners = 0;
};

// The non-zero entries of the animator's joint table (joint index to joint node), and the joint
// controllers (listeners) hung on those nodes, each node's chain followed at most 16 links.
Joints JointNodes(uint32_t animator) {
  const uint32_t table = Follow(animator, 24, 8);
  const uint32_t entries = U32(table, 0), count = U32(table, 4);
  Joints j;
  for (uint32_t i = 0; i < count && i < kMaxJoints; ++i) {
    const uint32_t node = Follow(entries, 4ull * i, kJointNodeBytes);
    if (node == 0) continue;
    ++j.nodes;
    uint32_t link = Follow(node, 88, kLinkBytes);
    for (uint32_t n = 0; link != 0 && n < kMaxLinks; ++n, link = Follow(link, 0, kLinkBytes)) {
      ++j.listeners;
    }
  }
  return j;
}

struct Newest {
  uint32_t players = 0, player = 0;
};

// The root joint's joint-list players: how many, and the last (the newest).
Newest RootPlayers(uint32_t animator) {
  Newest n;
  const uint32_t root = Follow(animator, 8, kJointNodeBytes);
  const uint32_t list = Follow(root, 92, kListBytes);
  for (uint32_t p = Follow(list, 4, kPlayerRecordBytes); p != 0 && n.players < kMaxPlayers;
       p = Follow(p, 44, kPlayerRecordBytes)) {
    n.player = p;
    ++n.players;
  }
  return n;
}

// The id of the animation a player plays through its joint cursor; -1 for none (a stop player).
int32_t PlayerAnimation(uint32_t player) {
  const uint32_t cursor = Follow(player, 4, kCursorBytes);
  const uint32_t information = U32(cursor, 0);
  const uint32_t animation = information - kJointsInformation;
  if (information < kJointsInformation || !diag::Has(animation, kAnimationBytes)) return -1;
  return S32(animation, 4) & 0x7FFF;
}

}  // namespace

void PrintModel(uint64_t boundary, uint32_t context) {
  const uint32_t node = Follow(context, kModelNodeSlot, kModelNodeBytes);
  if (node == 0) return;
  const uint32_t ogi = Follow(node, 28, kOgiBytes), animator = Follow(node, 36, kAnimatorBytes);
  char line[320];
  int n = std::snprintf(line, sizeof line,
                        "[probe] @%llu model ogi %d joints %u rigid %u skin %u animator %s",
                        (unsigned long long)boundary, ogi != 0 ? S32(ogi, 4) & 0x7FFF : -1,
                        U8(ogi, 64), U8(ogi, 69), U8(ogi, 70), animator != 0 ? "yes" : "none");
  if (animator != 0) {
    const Newest newest = RootPlayers(animator);
    const uint32_t p = newest.player;
    const Joints joints = JointNodes(animator);
    n += std::snprintf(
        line + n, sizeof line - n,
        " nodes %u slots %u listeners %u posed %u players %u anim %d elapsed %d length %d "
        "weight %.2f",
        joints.nodes, (U32(animator, 0) >> 1) & 0xFF, joints.listeners, U32(animator, 0) & 1,
        newest.players, p != 0 ? PlayerAnimation(p) : -1, S32(p, 24), S32(p, 20), F32(p, 40));
  }
  orvo::notice::Printf("%s\n", line);
}

}  // namespace qr::probe
