// The agent's invincibility start: the status bit, the state field and the duration by kind, and
// nothing while already invincible.
#include "game/instances/agent_status.h"

#include "game/guest_map.h"
#include "game/testkit/builders.h"
#include "game/testkit/qtest.h"

namespace {

struct Agent {
  u32 address;  // the agent record; +16 the address of its flag record
  u32& Flags() { return *GuestPointer<u32>(*GuestPointer<u32>(address + 16) + 16); }
  u32& State() { return *GuestPointer<u32>(address + 112); }
  s32& Duration() { return *GuestPointer<s32>(address + 120); }
};
Agent NewAgent() {
  Agent a{GuestAddress(qt::NewBlock(128))};
  *GuestPointer<u32>(a.address + 16) = GuestAddress(qt::NewBlock(32));
  return a;
}

}  // namespace

QT_TEST(AgentStatus, StartsInvincibility) {
  qr::guest::TicksToTime() = 9000.0f;
  struct Case {
    const char* label;
    u32 kind;
    u32 flags;    // before
    u32 state;    // the +112 word afterwards (before: 0x123456E7)
    s32 duration; // +120 afterwards (before: -5)
  } cases[] = {
      {"kind 1: 8 s", 1, 0x1u, 0x12345617u, 72000},
      {"kind 0: 2 s", 0, 0x0u, 0x12345617u, 18000},
      {"kind 2: the bits without a duration", 2, 0x0u, 0x12345617u, -5},
      {"already invincible: nothing", 1, 0x401u, 0x123456E7u, -5},
  };
  for (const Case& c : cases) {
    Agent a = NewAgent();
    a.Flags() = c.flags;
    a.State() = 0x123456E7u;
    a.Duration() = -5;
    FUN_0013f9a0(a.address, c.kind);
    if (a.Flags() != (c.flags | 0x400u) || a.State() != c.state || a.Duration() != c.duration) QT_FAIL(c.label);
  }
  // A null agent, or one without a flag record, is left alone.
  FUN_0013f9a0(0, 1);
  Agent bare{GuestAddress(qt::NewBlock(128))};
  FUN_0013f9a0(bare.address, 1);
  QT_EXPECT_EQ(*GuestPointer<u32>(bare.address + 112), 0u);
}
