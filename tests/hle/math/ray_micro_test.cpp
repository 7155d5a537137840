// The ray diagnostics: the micro image assembled from a DMA chain in guest memory, and synthetic
// micro programs at the ray entry answering or compared with the ray imports.
#include "hle/math/ray_micro.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/bytes.h"
#include "engine/base/env.h"
#include "engine/vu/vu_unit.h"
#include "game/guest_map.h"
#include "hle/math/math_imports.h"
#include "tests/engine/vu/vu_words.h"
#include "tests/fixtures/bound_memory.h"
#include "tests/fixtures/env_scope.h"

namespace qr::math {
namespace {

using title::Vec4;
namespace vw = orvo::vu::test;

// DMA tag words: identifier in bits 28..30 (1 CNT, 6 RET, 7 END), quadword count in the low 16.
constexpr uint32_t kCnt = 1u << 28, kEnd = 7u << 28, kRet = 6u << 28;
uint32_t Mpg(uint32_t address, uint32_t bundles) { return 0x4Au << 24 | (bundles & 0xFF) << 16 | (address / 8); }

// A chain writer: tags at consecutive addresses, each with its two upper words and its data.
class Chain {
 public:
  explicit Chain(fixtures::BoundMemory& mem, uint32_t at) : mem_(mem), at_(at) {}
  // data is padded to whole quadwords.
  void Tag(uint32_t id, uint32_t upper0, uint32_t upper1, std::vector<uint8_t> data) {
    data.resize((data.size() + 15) / 16 * 16);
    const uint32_t qwc = uint32_t(data.size() / 16);
    uint8_t head[16] = {};
    orvo::bytes::Store32(head, id | qwc);
    orvo::bytes::Store32(head + 8, upper0);
    orvo::bytes::Store32(head + 12, upper1);
    std::memcpy(mem_.begin() + at_, head, 16);
    if (!data.empty()) std::memcpy(mem_.begin() + at_ + 16, data.data(), data.size());
    at_ += 16 + uint32_t(data.size());
  }
  uint32_t at() const { return at_; }

 private:
  fixtures::BoundMemory& mem_;
  uint32_t at_;
};

std::vector<uint8_t> Bytes(std::vector<uint32_t> words) {
  std::vector<uint8_t> out(words.size() * 4);
  for (size_t i = 0; i < words.size(); ++i) orvo::bytes::Store32(out.data() + 4 * i, words[i]);
  return out;
}
std::vector<uint8_t> Filled(size_t n, uint8_t value) { return std::vector<uint8_t>(n, value); }

// Micro programs at the ray entry (lower word first in each bundle): vi02 set to `vi02`, vf31 set
// to the ray end (vf5), then the end bundle and its delay slot.
std::vector<uint32_t> RayProgram(uint32_t vi02) {
  const uint32_t iaddiu = vw::Lower(0x08, 2, 0, (vi02 >> 11) & 15, int32_t(vi02 & 0x7FF));  // IADDIU vi02, vi00
  const uint32_t move = vw::LowerSpecial(12, 0, 31, 5, vw::kXyzw);                          // MOVE vf31, vf5
  return {iaddiu, vw::UpperNop(), move, vw::UpperNop(true), vw::LowerNop(), vw::UpperNop()};
}

class RayMicroTest : public testing::Test, public fixtures::BoundMemory {
 protected:
  void SetUp() override {
    unsetenv("QR_MATH_RAY_MICRO");
    unsetenv("QR_MATH_RAY_COMPARE");
    orvo::env::ResetCacheForTesting();
    RayMicro::Instance().ResetForTest();
    ResetForTesting();
  }
  void TearDown() override {
    RayMicro::Instance().ResetForTest();
    ResetForTesting();
  }
  // The chain of the game's ray program: one END tag whose upper word uploads `program` at the
  // entry.
  void PutRayChain(const std::vector<uint32_t>& program) {
    Chain chain(*this, kRayChainAt);
    chain.Tag(kEnd, 0, Mpg(kRayEntry, uint32_t(program.size() / 2)), Bytes(program));
  }
  // A ray from (2,3,1) to (2,3,-1) and the triangle (0,0,0) (10,0,0) (0,10,0): a hit at z 0
  // for the imports; `crossing` false moves the ray beside the triangle (a miss).
  uint32_t Cast(bool crossing) {
    const float x = crossing ? 2 : 20;
    Put(0x1000, Vec4{x, 3, 1, 0});
    Put(0x1010, Vec4{x, 3, -1, 0});
    Put(0x2000, std::array<Vec4, 3>{Vec4{0, 0, 0, 0}, Vec4{10, 0, 0, 0}, Vec4{0, 10, 0, 0}});
    Put(0x2030, Vec4{0, 0, 0, 1e30f});
    Put(0x3000, Vec4{9, 9, 9, 9});
    orve_math_set_ray(0x1000, 0x1010);
    orve_math_start_ray_triangle(0x2000, 0x2030);
    return orve_math_finish_ray_triangle(0x3000);
  }
};

TEST_F(RayMicroTest, WithoutASwitchNothingIsAssembledOrPrinted) {
  PutRayChain(RayProgram(0x0900));
  testing::internal::CaptureStderr();
  EXPECT_EQ(Cast(false), 0u);
  EXPECT_EQ(Cast(true), 1u);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(RayMicro::Instance().armed());
  EXPECT_EQ(RayMicro::Instance().image()[kRayEntry], 0);
}

TEST_F(RayMicroTest, ChainWalk) {
  struct Case {
    const char* name;
    void (*write)(Chain&);
    uint32_t at;       // image address looked at
    uint8_t expected;  // its byte after assembly
  };
  const Case cases[] = {
      {"an upload in a tag's upper word takes the tag's data",
       [](Chain& c) { c.Tag(kEnd, 0, Mpg(0x100, 2), Filled(16, 0xAA)); }, 0x10F, 0xAA},
      {"an upload inside the data, after other words",
       [](Chain& c) {
         std::vector<uint8_t> d = Bytes({0, 0x01000404, Mpg(0x200, 1)});
         for (uint8_t b : Filled(8, 0xBB)) d.push_back(b);
         c.Tag(kEnd, 0, 0, d);
       },
       0x207, 0xBB},
      {"a CNT tag moves on to the next tag",
       [](Chain& c) {
         c.Tag(kCnt, 0, 0, Filled(32, 0));
         c.Tag(kEnd, 0, Mpg(0x300, 1), Filled(8, 0xCC));
       },
       0x300, 0xCC},
      {"the walk stops after a RET tag",
       [](Chain& c) {
         c.Tag(kRet, 0, 0, Filled(16, 0));
         c.Tag(kEnd, 0, Mpg(0x300, 1), Filled(8, 0xCC));
       },
       0x300, 0x00},
      {"the walk stops after 16 tags",
       [](Chain& c) {
         for (int i = 0; i < 16; ++i) c.Tag(kCnt, 0, 0, {});
         c.Tag(kEnd, 0, Mpg(0x300, 1), Filled(8, 0xCC));
       },
       0x300, 0x00},
      {"a count of 0 uploads 256 bundles",
       [](Chain& c) { c.Tag(kEnd, 0, Mpg(0x000, 0), Filled(2048, 0xDD)); }, 0x7FF, 0xDD},
      {"an upload ending past the image is not copied",
       [](Chain& c) { c.Tag(kEnd, 0, Mpg(0xFF8, 2), Filled(16, 0xEE)); }, 0xFF8, 0x00},
      {"an upload running past the tag's data is not copied",
       [](Chain& c) { c.Tag(kEnd, 0, Mpg(0x400, 4), Filled(16, 0xEE)); }, 0x400, 0x00},
      {"an upload's bytes are not scanned as commands",
       [](Chain& c) {
         // The first upload's data holds a word that looks like an upload to 0x500.
         std::vector<uint8_t> d = Bytes({Mpg(0x500, 1), 0});
         for (uint8_t b : Filled(8, 0x11)) d.push_back(b);
         c.Tag(kEnd, 0, Mpg(0x600, 1), d);
       },
       0x500, 0x00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::memset(begin() + kRayChainAt, 0, 0x4000);
    Chain chain(*this, kRayChainAt);
    c.write(chain);
    RayMicro::Image image{};
    RayMicro::AssembleImage(kRayChainAt, image);
    EXPECT_EQ(image[c.at], c.expected);
  }
}

TEST_F(RayMicroTest, AChainAtTheEndOfGuestMemoryStops) {
  // A tag whose data would run past guest memory's end is not read; nor is one outside it.
  orvo::bytes::Store32(begin() + guest::kMemorySize - 16, kEnd | 4);
  orvo::bytes::Store32(begin() + guest::kMemorySize - 4, Mpg(0, 1));
  RayMicro::Image image{};
  image.fill(0x5A);
  RayMicro::AssembleImage(guest::kMemorySize - 16, image);
  RayMicro::AssembleImage(guest::kMemorySize, image);
  RayMicro::AssembleImage(0xFFFFFFF0u, image);
  EXPECT_EQ(image[0], 0x5A);
}

TEST_F(RayMicroTest, RetailAnswersReplaceThePortsAnswer) {
  fixtures::EnvScope micro("QR_MATH_RAY_MICRO", "1");
  PutRayChain(RayProgram(0x0900));
  testing::internal::CaptureStderr();
  // The micro program hits where the port misses: its vf31 (the ray end) is the game's answer.
  EXPECT_EQ(Cast(false), 1u);
  const std::string out = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out,
            "[qr.math] ray casts: retail 0xAB8 micro on the interpreter (answers); the body is title::RayMath "
            "(QR_MATH_RAY=retail)\n");
  EXPECT_EQ(Get<Vec4>(0x3000), (Vec4{20, 3, -1, 0}));
  EXPECT_TRUE(RayMicro::Instance().armed());
  EXPECT_EQ(RayMicro::Instance().counters().compared, 0u);  // answers only: nothing counted
}

TEST_F(RayMicroTest, ARetailMissIsAMissEvenWhereThePortHits) {
  fixtures::EnvScope micro("QR_MATH_RAY_MICRO", "1");
  PutRayChain(RayProgram(0x0800));
  testing::internal::CaptureStderr();
  EXPECT_EQ(Cast(true), 0u);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(Get<Vec4>(0x3000), (Vec4{9, 9, 9, 9}));
}

TEST_F(RayMicroTest, ComparisonCountsAndLeavesThePortsAnswer) {
  fixtures::EnvScope compare("QR_MATH_RAY_COMPARE", "1");
  PutRayChain(RayProgram(0x0900));
  testing::internal::CaptureStderr();
  EXPECT_EQ(Cast(false), 0u);  // micro-only hit: the port's miss stands
  EXPECT_EQ(Cast(true), 1u);   // both hit, at different distances
  const std::string out = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Get<Vec4>(0x3000), (Vec4{2, 3, 0, 0.5f}));
  const RayMicro::Counters& n = RayMicro::Instance().counters();
  EXPECT_EQ(n.compared, 2u);
  EXPECT_EQ(n.micro_only, 1u);
  EXPECT_EQ(n.port_only, 0u);
  EXPECT_EQ(n.agree, 1u);
  EXPECT_EQ(n.differing, 1u);
  EXPECT_EQ(out.rfind("[qr.math] ray casts: retail 0xAB8 micro on the interpreter ( compared); the body is ", 0), 0u)
      << out;
  EXPECT_NE(out.find("[qr.math] ray cast disagrees: port 0 micro 1; ray (20.000 3.000 1.000)->(20.000 3.000 -1.000) "
                     "tri (0.00 0.00 0.00)(10.00 0.00 0.00)(0.00 10.00 0.00) nearest 0 micro w 0\n"),
            std::string::npos)
      << out;
}

TEST_F(RayMicroTest, DisagreementLinesStopAtFortyAndTheSummaryPrintsEveryThousand) {
  fixtures::EnvScope compare("QR_MATH_RAY_COMPARE", "1");
  PutRayChain(RayProgram(0x0900));
  testing::internal::CaptureStderr();
  for (int i = 0; i < 1000; ++i) Cast(false);
  const std::string out = testing::internal::GetCapturedStderr();
  size_t lines = 0;
  for (size_t at = out.find("ray cast disagrees"); at != std::string::npos; at = out.find("ray cast disagrees", at + 1)) {
    ++lines;
  }
  EXPECT_EQ(lines, 40u);
  EXPECT_NE(out.find("[qr.math] ray casts compared: 1000 (agree 0, port-only hits 0, micro-only hits 1000, hits "
                     "differing 0)\n"),
            std::string::npos);
}

}  // namespace
}  // namespace qr::math
