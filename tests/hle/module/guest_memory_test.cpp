#include "hle/module/guest_memory.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/bytes.h"
#include "game/guest_map.h"
#include "hle/module/guard_pages.h"

namespace {

class BoundMemory : public testing::Test {
 protected:
  void SetUp() override {
    qr::Env() = GameModuleEnv{};
    mem_ = std::make_unique<MainMemory>();
  }
  void TearDown() override { qr::Env() = GameModuleEnv{}; }
  void Bind() { qr::BindMainMemory(qr::Env(), *mem_); }
  std::unique_ptr<MainMemory> mem_;
};

TEST_F(BoundMemory, NothingBeforeBinding) {
  EXPECT_EQ(qr::GuestMemory(), nullptr);
  EXPECT_EQ(qr::GuestMemorySize(), 0u);
  EXPECT_EQ(qr::GuestString(0, 16), nullptr);
  EXPECT_EQ(qr::GuestRange(0, 1), nullptr);
}

TEST_F(BoundMemory, BindingSetsTheDescriptor) {
  Bind();
  GameModuleEnv& env = qr::Env();
  EXPECT_EQ(env.main, mem_.get());
  EXPECT_EQ(env.memory.data, mem_->begin());
  EXPECT_EQ(env.memory_end, mem_->begin() + 0x2000000);
  EXPECT_EQ(env.page_size, 65536u);
  EXPECT_EQ(env.memory.pages, 512u);
  EXPECT_EQ(env.memory.max_pages, 512u);
  EXPECT_EQ(env.memory.size, 33554432u);
  EXPECT_EQ(qr_env_memory(&env), &env.memory);
  EXPECT_EQ(qr_env_instance(&env), nullptr);
  EXPECT_EQ(qr::GuestMemory(), mem_->begin());
  EXPECT_EQ(qr::GuestMemorySize(), 33554432u);
}

TEST_F(BoundMemory, GuestStringNeedsTheNulWithinBothLimits) {
  Bind();
  uint8_t* g = mem_->begin();
  std::memcpy(g + 0x1000, "abc", 4);       // NUL at byte 3
  std::memset(g + 0x2000, 'x', 8);         // no NUL until byte 8
  g[0x1FFFFFF] = 0;
  struct Case {
    uint32_t address;
    uint64_t max;
    const char* want;  // null: refused
  };
  const Case cases[] = {
      {0x1000, 4, "abc"},  // NUL exactly at max - 1
      {0x1000, 3, nullptr},
      {0x1000, 0, nullptr},
      {0x2000, 8, nullptr},
      {0x2000, 9, "xxxxxxxx"},
      {0x01FFFFFF, 16, ""},
      {0x02000000, 16, nullptr},
      {0xFFFFFFFF, 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.address << " max " << c.max);
    const char* s = qr::GuestString(c.address, c.max);
    if (c.want == nullptr) {
      EXPECT_EQ(s, nullptr);
    } else {
      ASSERT_NE(s, nullptr);
      EXPECT_STREQ(s, c.want);
      EXPECT_EQ(s, reinterpret_cast<const char*>(g + c.address));  // in place
    }
  }
  g[0x1FFFFFF] = 'y';
  EXPECT_EQ(qr::GuestString(0x01FFFFFF, 16), nullptr);
}

// With guard pages, only a fault of module code becomes a trap: host code that strays past the
// guest bytes (just past the end, or at the far end of the reservation) still ends the process with
// the signal, after a line that names the address, and the bytes below the end stay ordinary
// memory.
TEST_F(BoundMemory, HostFaultsInTheGuardPagesStillEndTheProcess) {
  if (!qr::guard::kEnabled) GTEST_SKIP() << "built with explicit checks";
  Bind();
  ASSERT_TRUE(mem_->guarded());
  ASSERT_GE(uint64_t(mem_->guard_end() - mem_->begin()), (uint64_t(1) << 33) + 8);
  mem_->end()[-1] = 7;
  EXPECT_EQ(mem_->end()[-1], 7);
  EXPECT_FALSE(qr::guard::InModuleCode(uintptr_t(&qr::GuestMemory)));
  for (uint8_t* at : {mem_->end(), mem_->guard_end() - 1}) {
    char said[96];
    std::snprintf(said, sizeof said, "fatal SIGSEGV at address 0x%llx, pc 0x[0-9a-f]+ \\(host code\\)",
                  static_cast<unsigned long long>(uintptr_t(at)));
    EXPECT_EXIT(
        {
          volatile uint8_t* p = at;
          *p = 1;
        },
        testing::KilledBySignal(SIGSEGV), said);
  }
}

// The memory at the module's base is one file mapped twice, the second view 4 GiB up: module code
// forms an address sum in 64 bits, and one past 2^32 must read and write the wrapped address's
// bytes (both ends of the memory through either view; a clear empties both), must fault where the
// wrapped address lies past the memory, and a forked child's writes must stay its own.
TEST_F(BoundMemory, TheMemoryAtTheModuleBaseIsMirroredFourGigabytesUp) {
  if (!qr::guard::kEnabled) GTEST_SKIP() << "built with explicit checks";
  if (!mem_->at_module_base()) GTEST_SKIP() << "another memory holds the module's base";
  ASSERT_TRUE(mem_->mirrored());
  uint8_t* const mirror = mem_->begin() + MainMemory::kMirror;
  mem_->begin()[0] = 0x11;
  mirror[MainMemory::kSize - 1] = 0x22;
  EXPECT_EQ(mirror[0], 0x11);
  EXPECT_EQ(mem_->end()[-1], 0x22);
  mem_->Clear();
  EXPECT_EQ(mirror[0], 0);
  EXPECT_EQ(mem_->end()[-1], 0);
  mem_->begin()[0x200] = 5;
  EXPECT_EXIT(
      {
        mem_->begin()[0x200] = 9;
        std::exit(mirror[0x200] == 9 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_EQ(mem_->begin()[0x200], 5);
  EXPECT_EQ(mirror[0x200], 5);
  EXPECT_EXIT(
      {
        volatile uint8_t* p = mirror + MainMemory::kSize;
        *p = 1;
      },
      testing::KilledBySignal(SIGSEGV), "");
}

TEST(Rd32, ReadsLittleEndian) {
  const uint8_t b[4] = {0x78, 0x56, 0x34, 0x12};
  EXPECT_EQ(orvo::bytes::Load32(b), 0x12345678u);
}

// Fixed objects the retail layout lays over each other: two scratch buffers never in use at once
// (a script's state jump table while the script is read; the collision leaf list during one box
// query), the leaf list over the upper half of the jump table's 512 entries.
bool SharesItsRegion(const qr::guest::Entry& a, const qr::guest::Entry& b) {
  const std::string x = a.name, y = b.name;
  return (x == "StateJumpTable" && y == "CollisionLeafList") || (x == "CollisionLeafList" && y == "StateJumpTable");
}

// The guest map: the ranges tile memory in order, and every fixed object lies in the retail data
// image or its zero fill without overlapping another (but the one pair the retail layout shares).
TEST(GuestMap, RangesTileMemoryAndObjectsDoNotOverlap) {
  using qr::guest::Kind;
  uint32_t next = 0;
  std::vector<const qr::guest::Entry*> objects;
  for (const qr::guest::Entry& e : qr::guest::kMap) {
    if (e.kind == Kind::kRange) {
      EXPECT_EQ(e.address, next) << e.name << " does not follow the previous range";
      next = e.address + e.size;
    } else {
      objects.push_back(&e);
    }
  }
  EXPECT_EQ(next, qr::guest::kMemorySize);
  for (size_t i = 0; i < objects.size(); ++i) {
    const qr::guest::Entry& a = *objects[i];
    EXPECT_GT(a.size, 0u) << a.name;
    EXPECT_GE(a.address, qr::guest::kRetailDataImage) << a.name;
    EXPECT_LE(uint64_t(a.address) + a.size, uint64_t(qr::guest::kRetailZeroFill) + qr::guest::kRetailZeroFillSize)
        << a.name;
    for (size_t j = i + 1; j < objects.size(); ++j) {
      const qr::guest::Entry& b = *objects[j];
      EXPECT_TRUE(a.address + a.size <= b.address || b.address + b.size <= a.address || SharesItsRegion(a, b))
          << a.name << " overlaps " << b.name;
    }
  }
}

TEST(GuestMap, LayoutValues) {
  EXPECT_EQ(qr::guest::kStackPointerStart, qr::guest::kDataStack + qr::guest::kDataStackSize);
  EXPECT_EQ(qr::guest::kRetailDataImage, 0x2D9D90u);
  EXPECT_EQ(qr::guest::kRetailZeroFill, 0x30A480u);
  EXPECT_EQ(qr::guest::kHeapBase, qr::guest::kGameHeap);
  EXPECT_EQ(qr::guest::kHeapBase, 0x3DB200u);
  EXPECT_EQ(qr::guest::kFrameCounter, 0x309B68u);
  EXPECT_EQ(qr::guest::kFrameCounterSize, 4u);
}

}  // namespace
