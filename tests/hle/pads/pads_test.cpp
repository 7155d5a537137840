// The pads service over a bound guest memory and a deterministic clock: the imports with their
// refusals, the boundary sampling with its samplers, observer and press word, and section QRPD.
#include "hle/pads/pads.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <utility>

#include "engine/games/slus_20000_zorbi_velkorn/input/input_state_codec.h"
#include "hle/pads/pads_imports.h"
#include "tests/hle/pads/pads_fixture.h"

struct Z_env_instance_t;
// Declared by hand so that the test can call the import through its C entry as well. The instance
// pointer comes first, and the test passes null for it.
extern "C" uint32_t Z_envZ_orve_pads_get_state(Z_env_instance_t*, uint32_t, uint32_t);

namespace qr {
namespace {

using padstest::kBuffer;
using padstest::kReport;
// One past the last guest address. An area of n bytes fits when it starts at kEnd - n or lower,
// the limit that the range cases below probe from both sides.
constexpr uint32_t kEnd = MainMemory::kSize;

class PadsTest : public padstest::PadsFixture {
 protected:
  Pads& pads() { return Services::Get().pads(); }
  Clock& clock() { return Services::Get().clock(); }
  // The report of pad (0, 0) after one more boundary.
  std::vector<uint8_t> ReportAfterBoundary() {
    // The boundary has to come first, because the report shows what the last boundary sampled. The
    // bytes are returned as a copy, since the next call writes to the same kReport.
    Boundary();
    EXPECT_EQ(orve_pads_read(0, 0, kReport), 32u);
    return std::vector<uint8_t>(At(kReport), At(kReport) + 32);
  }
};

TEST_F(PadsTest, ImportsRefuseBadPadsAndRangesWritingNothing) {
  EXPECT_EQ(orve_pads_initialise(), 1u);
  EXPECT_TRUE(Services::Get().has_pads());
  EXPECT_EQ(orve_pads_open(0, 0, 0), 0u);
  EXPECT_FALSE(pads().model().IsOpen(0, 0));
  EXPECT_EQ(pads().BufferOf(0, 0), 0u);
  EXPECT_EQ(orve_pads_open(2, 0, kBuffer), 0u);
  EXPECT_EQ(orve_pads_open(0, 4, kBuffer), 0u);
  // A fill that no report starts with, so that a refused read which wrote anyway would be noticed.
  std::memset(At(kReport), 0xEE, 32);
  struct Case {
    const char* label;
    uint32_t result;
    uint32_t want;
  };
  // The calls run while this array is being filled, in the order written, so all thirteen have
  // been made before the first check. A refused request-state query answers 1 where the others
  // answer 0.
  const Case cases[] = {
      {"close port 2", orve_pads_close(2, 0), 0},
      {"read port 2", orve_pads_read(2, 0, kReport), 0},
      {"state port 2", orve_pads_get_state(2, 0), 0},
      {"request port 2", orve_pads_get_request_state(2, 0), 1},
      {"request slot 4", orve_pads_get_request_state(0, 4), 1},
      {"mode info", orve_pads_info_mode(2, 0, 1, 0), 0},
      {"set mode", orve_pads_set_main_mode(0, 9, 1, 3), 0},
      {"actuator info", orve_pads_info_actuator(5, 0, 0xFFFFFFFF, 0), 0},
      {"alignment port 2", orve_pads_set_actuator_align(2, 0, kBuffer), 0},
      {"alignment past the end", orve_pads_set_actuator_align(0, 0, kEnd - 5), 0},
      {"motors past the end", orve_pads_set_actuator_direct(0, 0, 0xFFFFFFFF), 0},
      {"pressure info", orve_pads_info_pressure_mode(2, 0), 0},
      {"enter pressure", orve_pads_enter_pressure_mode(0, 4), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, c.want) << c.label;
  // Three refused opens (buffer 0, port 2, slot 4) and the thirteen calls of the table. The extra
  // call through the C entry stands after this check, so it does not disturb the sum.
  EXPECT_EQ(pads().refusals(), 3u + 13u);
  EXPECT_EQ(*At(kReport), 0xEE);
  // The entry counts its crossing and reaches the same function.
  EXPECT_EQ(Z_envZ_orve_pads_get_state(nullptr, 2, 0), 0u);
}

// Opening clears 256 bytes: byte 255 turns 0 and byte 256 keeps 0xAB. With just 100 bytes left
// before the end nothing is cleared, not even those 100, yet the pad opens and keeps its address.
TEST_F(PadsTest, OpeningZeroesTheBufferOnlyWhenItFitsInGuestMemory) {
  std::memset(At(kBuffer), 0xAB, 300);
  EXPECT_EQ(orve_pads_open(0, 1, kBuffer), 2u);
  EXPECT_EQ(*At(kBuffer), 0);
  EXPECT_EQ(*At(kBuffer + 255), 0);
  EXPECT_EQ(*At(kBuffer + 256), 0xAB);
  EXPECT_EQ(pads().BufferOf(0, 1), kBuffer);

  const uint32_t tail = kEnd - 100;
  std::memset(At(tail), 0xCD, 100);
  EXPECT_EQ(orve_pads_open(1, 3, tail), 6u);  // opened all the same
  EXPECT_EQ(*At(tail), 0xCD);
  EXPECT_EQ(*At(kEnd - 1), 0xCD);
  EXPECT_EQ(pads().BufferOf(1, 3), tail);
  EXPECT_EQ(orve_pads_close(1, 3), 1u);
  EXPECT_EQ(pads().BufferOf(1, 3), 0u);
  EXPECT_EQ(orve_pads_close(1, 3), 0u);
}

TEST_F(PadsTest, APadIsReadOnlyOnceABoundaryHasSampledIt) {
  ASSERT_EQ(orve_pads_open(0, 0, kBuffer), 1u);
  std::memset(At(kReport), 0xEE, 32);
  EXPECT_EQ(orve_pads_read(0, 0, kReport), 0u);
  // The request state is 2 while an open pad waits for its first boundary. Compare 1 for a refused
  // or unplugged pad.
  EXPECT_EQ(orve_pads_get_request_state(0, 0), 2u);
  EXPECT_EQ(orve_pads_info_pressure_mode(0, 0), 0u);
  EXPECT_EQ(*At(kReport), 0xEE);
  Boundary();
  EXPECT_EQ(orve_pads_get_state(0, 0), 6u);
  // Stable is enough: pressure mode was never entered.
  EXPECT_EQ(orve_pads_info_pressure_mode(0, 0), 1u);
  EXPECT_EQ(orve_pads_read(0, 0, kReport), 32u);
  // Byte 1 is 0x73 here and turns to 0x79 after pressure mode has been entered and one more
  // boundary has passed. Button bytes are inverted, so 0xFF means nothing is pressed.
  EXPECT_EQ(*At(kReport + 1), 0x73);
  EXPECT_EQ(*At(kReport + 2), 0xFF);
  EXPECT_EQ(orve_pads_read(0, 0, kEnd - 31), 0u);  // one byte past the end
  EXPECT_EQ(orve_pads_info_mode(0, 0, 4, 0xFFFFFFFF), 2u);
  EXPECT_EQ(orve_pads_info_actuator(0, 0, 0xFFFFFFFF, 0), 2u);
  EXPECT_EQ(orve_pads_enter_pressure_mode(0, 0), 1u);
  // Entering the mode moves the state from 6 to 5 at once, while the report keeps its old form
  // until the next boundary.
  EXPECT_EQ(orve_pads_get_state(0, 0), 5u);
  EXPECT_EQ(orve_pads_info_pressure_mode(0, 0), 1u);
  EXPECT_EQ(ReportAfterBoundary()[1], 0x79);
}

TEST_F(PadsTest, ActuatorCallsReadSixGuestBytes) {
  std::vector<std::pair<uint8_t, uint8_t>> motors;
  pads().SetMotorSink([&](unsigned port, unsigned slot, uint8_t small, uint8_t large) {
    EXPECT_EQ(port + slot, 0u);
    motors.emplace_back(small, large);
    return true;
  });
  orve_pads_open(0, 0, kBuffer);
  Boundary();
  // Each byte says which motor the data byte at the same position drives: position 0 goes to motor
  // 1 (large), position 1 to motor 0 (small), and 0xFF to none. The data 0xC8, 1 therefore reaches
  // the sink as small 1, large 0xC8.
  const uint8_t align[6] = {1, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  std::memcpy(At(0x3000), align, 6);
  EXPECT_EQ(orve_pads_set_actuator_align(0, 0, 0x3000), 1u);
  Boundary();
  const uint8_t data[6] = {0xC8, 1, 0, 0, 0, 0};
  std::memcpy(At(0x3010), data, 6);
  EXPECT_EQ(orve_pads_set_actuator_direct(0, 0, 0x3010), 1u);
  ASSERT_EQ(motors.size(), 1u);
  EXPECT_EQ(motors[0], std::make_pair(uint8_t(1), uint8_t(0xC8)));
  EXPECT_EQ(orve_pads_set_actuator_direct(0, 0, kEnd - 6), 1u);  // the last six bytes fit
}

// The observer gets the sample before the word is added, so it never sees cross while the guest's
// report has it. Swapped, 0x0040 is 0x4000, which clears bit 0x40 of report byte 3; select,
// 0x0001, clears bit 0 of byte 2.
TEST_F(PadsTest, ThePressWordIsForcedAfterTheObserver) {
  Pads& p = pads();
  p.SetPressWord(0x0040);  // cross, in the swapped order
  std::vector<uint16_t> observed;
  p.SetSampleObserver([&](unsigned port, unsigned slot, Pads::Sample s) {
    if (port == 0 && slot == 0) observed.push_back(s.buttons);
  });
  orve_pads_open(0, 0, kBuffer);
  orve_pads_open(0, 1, kBuffer + 0x100);
  for (int i = 0; i < 3; ++i) {
    const std::vector<uint8_t> r = ReportAfterBoundary();
    EXPECT_EQ(r[3] & 0x40, 0);  // cross pressed
    EXPECT_EQ(r[2], 0xFF);
  }
  // Whichever sampler answers.
  p.SetOverrideSampler([](unsigned, unsigned) {
    Pads::Sample s;
    s.connected = 1;
    s.buttons = 0x0001;  // select
    return s;
  });
  const std::vector<uint8_t> r = ReportAfterBoundary();
  EXPECT_EQ(r[3] & 0x40, 0);
  EXPECT_EQ(r[2], 0xFE);
  ASSERT_EQ(observed.size(), 4u);
  for (uint16_t b : observed) EXPECT_EQ(b & 0x4000, 0);
  // Pad 1 is not forced.
  EXPECT_EQ(orve_pads_read(0, 1, kReport), 32u);
  // Only byte 3 is checked, because the override sampler gives select to this pad too and that
  // shows in byte 2.
  EXPECT_EQ(*At(kReport + 3), 0xFF);
}

TEST_F(PadsTest, OnlyOpenPadsAreSampled) {
  std::map<std::pair<unsigned, unsigned>, int> asked;
  Pads& p = pads();
  p.SetSampler([&](unsigned port, unsigned slot) {
    asked[{port, slot}] += 1;
    Pads::Sample s;
    s.connected = 1;
    return s;
  });
  // A null primary sampler is ignored, whereas a null override sampler removes the override, as
  // the end of the test relies on.
  p.SetSampler(nullptr);  // an empty sampler changes nothing
  orve_pads_open(1, 2, kBuffer);
  Boundary();
  Boundary();
  EXPECT_EQ(asked, (std::map<std::pair<unsigned, unsigned>, int>{{{1, 2}, 2}}));
  orve_pads_close(1, 2);
  Boundary();
  EXPECT_EQ(asked[std::make_pair(1u, 2u)], 2);
  // The override sampler is asked instead, and clearing it brings the primary back.
  int overrides = 0;
  p.SetOverrideSampler([&](unsigned, unsigned) {
    overrides += 1;
    return Pads::Sample{};
  });
  orve_pads_open(0, 0, kBuffer);
  Boundary();
  EXPECT_EQ(overrides, 1);
  EXPECT_EQ(orve_pads_get_state(0, 0), 0u);  // not connected
  p.SetOverrideSampler(nullptr);
  Boundary();
  // One call, not two: the primary was not asked for this pad while the override answered.
  EXPECT_EQ(asked[std::make_pair(0u, 0u)], 1);
  EXPECT_EQ(orve_pads_get_state(0, 0), 6u);
}

TEST_F(PadsTest, TheIdleSamplerFollowsThePadPresentSetting) {
  // Set before the first call that reaches the pads service, so the service is made with the pad
  // absent. No sampler is installed, which leaves the answer to the idle one.
  settings_.pad_connected = false;
  SetSettings(settings_);
  orve_pads_open(0, 0, kBuffer);
  Boundary();
  EXPECT_EQ(orve_pads_get_state(0, 0), 0u);
  EXPECT_EQ(orve_pads_get_request_state(0, 0), 1u);
}

TEST_F(PadsTest, TheHookComesAndGoesWithTheService) {
  auto names = [this] {
    std::vector<std::string> out;
    for (const Clock::Entry& e : clock().hooks()) out.push_back(e.name);
    return out;
  };
  // Outlives the service built in the inner block, so the hook list can be read after the
  // destructor has removed its entry.
  Clock own(settings_);
  {
    Pads local(own, settings_);
    ASSERT_EQ(own.hooks().size(), 1u);
    EXPECT_EQ(own.hooks()[0].name, "pads");
  }
  EXPECT_TRUE(own.hooks().empty());
  // The call is made for its effect: asking the locator for the service creates it, and with it
  // the hook on the locator's clock.
  pads();
  EXPECT_EQ(names(), std::vector<std::string>{"pads"});
}

orvo::savestate::Blob Captured(Pads& p) {
  orvo::savestate::Blob blob;
  blob.tag = savestate::MakeTag("QRPD");
  blob.version = 1;
  p.Serialize(blob.payload);
  return blob;
}

TEST_F(PadsTest, SectionRoundTrips) {
  Pads& p = pads();
  orve_pads_open(0, 0, kBuffer);
  orve_pads_open(1, 1, kBuffer + 0x400);
  Boundary();
  orve_pads_set_main_mode(1, 1, 0, 3);
  p.SetPressWord(0x1234);
  const orvo::savestate::Blob blob = Captured(p);
  // The first 44 bytes end with the snapshot's length at offset 40. The 486 that follow are 30
  // bytes and then 57 for each of the eight pads: 30 + 8 x 57.
  ASSERT_EQ(blob.payload.size(), 44u + 486u);
  const title::Input::Snapshot saved = p.model().snapshot();

  // Changes what the section holds, namely an open pad with its buffer, the model's state and the
  // press word, so that Restore has something to bring back in each.
  orve_pads_close(0, 0);
  Boundary();
  p.SetPressWord(0);
  std::string error;
  ASSERT_TRUE(p.Restore(blob, &error)) << error;
  EXPECT_EQ(p.model().snapshot(), saved);
  EXPECT_EQ(p.BufferOf(0, 0), kBuffer);
  EXPECT_EQ(p.BufferOf(1, 1), kBuffer + 0x400);
  EXPECT_EQ(p.press_word(), 0x1234u);
  EXPECT_EQ(orve_pads_get_state(1, 1), 5u);

  // The registered section reaches the same service.
  const orvo::savestate::SectionSpec* spec = savestate::Registry().Find(savestate::MakeTag("QRPD"));
  ASSERT_NE(spec, nullptr);
  EXPECT_STREQ(spec->name, "qr::Pads");
  EXPECT_FALSE(spec->required);
  orvo::savestate::Blob registered = blob;
  registered.payload.clear();
  spec->serialize(registered.payload);
  EXPECT_EQ(registered.payload, blob.payload);
  // Moves the word away from the saved value again; otherwise the check after the registered
  // restore would pass even if that restore did nothing.
  p.SetPressWord(7);
  ASSERT_TRUE(spec->validate(blob, error)) << error;
  ASSERT_TRUE(spec->restore(blob, error)) << error;
  EXPECT_EQ(p.press_word(), 0x1234u);
}

TEST_F(PadsTest, ARefusedSectionChangesNothing) {
  Pads& p = pads();
  orve_pads_open(0, 2, kBuffer);
  Boundary();
  // Taken before pad (1, 0) is opened and the press word is set. A Restore that applied some part
  // before failing would lose that buffer or put the word back to 0, and the checks in the loop
  // would show it.
  const orvo::savestate::Blob good = Captured(p);
  orve_pads_open(1, 0, kBuffer + 0x200);
  p.SetPressWord(0x40);
  const title::Input::Snapshot before = p.model().snapshot();

  struct Damage {
    const char* label;
    void (*damage)(std::vector<uint8_t>&);
    std::string error;
  };
  const Damage damages[] = {
      {"empty", [](std::vector<uint8_t>& b) { b.clear(); }, "qr::Pads: payload version"},
      {"three bytes", [](std::vector<uint8_t>& b) { b.resize(3); }, "qr::Pads: payload version"},
      {"version 2", [](std::vector<uint8_t>& b) { b[0] = 2; }, "qr::Pads: payload version"},
      {"39 bytes", [](std::vector<uint8_t>& b) { b.resize(39); }, "qr::Pads: payload truncated"},
      {"no blob length", [](std::vector<uint8_t>& b) { b.resize(40); },
       "qr::Pads: payload truncated"},
      {"blob cut short", [](std::vector<uint8_t>& b) { b.resize(b.size() - 1); },
       "qr::Pads: payload truncated"},
      {"blob over 65,536 bytes", [](std::vector<uint8_t>& b) {
         b.resize(44);
         b[40] = 0x01;
         b[42] = 0x01;  // 65,537
         b.resize(44 + 65537, 0);
       }, "qr::Pads: payload truncated"},
      {"a 0-byte blob", [](std::vector<uint8_t>& b) { b.resize(44); b[40] = 0; b[41] = 0; },
       "qr::Pads: Input: invalid snapshot payload length, version or field encoding"},
      {"a pad state the model refuses", [](std::vector<uint8_t>& b) { b[44 + 30 + 2 * 57 + 1] = 5; },
       "qr::Pads: Input: inconsistent device state or pending command"},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.label);
    orvo::savestate::Blob blob = good;
    d.damage(blob.payload);
    std::string error;
    // Check and Restore must refuse with the same message, so a section that passes the check is
    // not turned down later for one of these reasons.
    EXPECT_FALSE(p.Check(blob, &error));
    EXPECT_EQ(error, d.error);
    error.clear();
    EXPECT_FALSE(p.Restore(blob, &error));
    EXPECT_EQ(error, d.error);
    EXPECT_EQ(p.model().snapshot(), before);
    EXPECT_EQ(p.BufferOf(1, 0), kBuffer + 0x200);
    EXPECT_EQ(p.BufferOf(0, 2), kBuffer);
    EXPECT_EQ(p.press_word(), 0x40u);
  }
  // Bytes after the blob are ignored.
  orvo::savestate::Blob longer = good;
  longer.payload.push_back(9);
  std::string error;
  EXPECT_TRUE(p.Restore(longer, &error)) << error;
  // The word was 0 when the good section was captured, so this shows that the longer payload was
  // really applied and not just accepted.
  EXPECT_EQ(p.press_word(), 0u);
}

}  // namespace
}  // namespace qr
