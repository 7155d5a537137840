/*
 * Writes a small disc image for each test, clears guest memory and builds a disc, a clock and a
 * stream service on top. The service reaches the other two through port callbacks, so they must
 * exist before it and outlive it. Settings, switches, save-state and archive data are process-wide
 * and are put back in TearDown.
 */
#pragma once
// Shared pieces of the stream service tests: an image with a few files in a temporary folder, the
// disc service over it, a deterministic clock and a service bound to both, one guest memory.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "engine/base/env.h"
#include "hle/app/settings.h"
#include "hle/clock/clock.h"
#include "hle/disc/disc.h"
#include "hle/disc/archive.h"
#include "hle/module/guest_memory.h"
#include "hle/savestate/savestate.h"
#include "hle/stream/stream_service.h"
#include "tests/fixtures/iso_writer.h"
#include "tests/fixtures/temp_dir.h"

namespace qr::streamtest {

// One memory is made on the first call and never freed, so the binding holds until the process
// ends. Contents survive from test to test unless the caller clears them.
inline MainMemory& BoundMemory() {
  static MainMemory* memory = new MainMemory();
  BindMainMemory(Env(), *memory);
  return *memory;
}

// Bytes of a recognisable pattern.
inline std::string Pattern(size_t n, uint8_t seed = 1) {
  std::string out(n, '\0');
  // The value wraps at 256: with seed 1, index 20 gives 261, stored as 5. As 13 is odd, the
  // pattern repeats only after 256 bytes, so data from a slightly wrong offset shows up.
  for (size_t i = 0; i < n; ++i) out[i] = char(uint8_t(i * 13 + seed));
  return out;
}

inline void ResetSwitches() {
  for (const char* name : {"QR_STREAM_TRACE", "QR_STREAM_WAIT_CARD", "QR_STREAM_DRIVE_SCALE"}) {
    unsetenv(name);
  }
  // Values are cached, so the cache must be dropped after the variables are unset and before the
  // switches are read again.
  orvo::env::ResetCacheForTesting();
  stream::testing::RereadSwitches();
}

class StreamTest : public ::testing::Test {
 protected:
  // Two full sectors of 2048 bytes and 904 more, so the file ends inside a sector.
  static constexpr uint32_t kFileBytes = 5000;
  static constexpr uint32_t kDest = 0x400000;

  void SetUp() override {
    ResetSwitches();
    savestate::testing::Reset();
    settings_.deterministic = true;
    settings_.hz = 60;
    PublishSettings(settings_);
    memory_ = &BoundMemory();
    // Untouched looks for zero bytes, which means something only if memory starts out cleared.
    memory_->Clear();
    fixtures::IsoWriter iso;
    data_ = Pattern(kFileBytes);
    iso.AddFile("DATA/STREAM.BIN", data_);
    iso.AddFile("DATA/FAR.BIN", Pattern(4096, 7));
    iso.AddDirectory("DATA/SUB");
    // Derived fixtures add their files here, before the image is written.
    ExtraFiles(iso);
    image_ = dir_ / "disc.iso";
    std::string error;
    ASSERT_TRUE(iso.Write(image_, fixtures::IsoSectors::k2048, &error)) << error;
    ASSERT_TRUE(iso.Extent("DATA/STREAM.BIN", &sector_, nullptr));
    MakeServices(image_);
  }

  void TearDown() override {
    // The service goes first because it removes its hook from the clock, which must still exist.
    service_.reset();
    clock_.reset();
    disc_.reset();
    savestate::testing::Reset();
    archive::testing::Reset();
    PublishSettings(Settings{});
    ResetSwitches();
  }

  virtual void ExtraFiles(fixtures::IsoWriter&) {}

  // Makes the disc, clock and service again (the image path empty: no disc).
  void MakeServices(const std::string& image) {
    service_.reset();
    clock_.reset();
    disc_.reset();
    Settings s = settings_;
    s.iso_path = image;
    disc_ = std::make_unique<Disc>(s, Disc::VolumeMaker{});
    clock_ = std::make_unique<Clock>(settings_);
    service_ = MakeService();
  }

  // The disc and clock ports are always replaced by the fixture's own; the reader port is filled
  // only if the test left it empty. The callbacks look the pointers up at call time.
  std::unique_ptr<stream::StreamService> MakeService(stream::Ports extra = {}) {
    extra.disc = [this] { return disc_.get(); };
    extra.clock = [this] { return clock_.get(); };
    if (!extra.reader_async) extra.reader_async = [] { return false; };
    return std::make_unique<stream::StreamService>(std::move(extra));
  }

  void Publish() { PublishSettings(settings_); }

  // The range isn't checked: address plus size must lie within guest memory.
  bool Landed(uint32_t address, const std::string& expected) const {
    return std::memcmp(memory_->begin() + address, expected.data(), expected.size()) == 0;
  }
  bool Untouched(uint32_t address, size_t n) const {
    for (size_t i = 0; i < n; ++i) {
      if (memory_->begin()[address + i] != 0) return false;
    }
    return true;
  }

  // A change made here reaches the running service only after Publish.
  Settings settings_;
  fixtures::TempDir dir_;
  std::string image_;
  std::string data_;
  uint32_t sector_ = 0;
  MainMemory* memory_ = nullptr;
  std::unique_ptr<Disc> disc_;
  std::unique_ptr<Clock> clock_;
  std::unique_ptr<stream::StreamService> service_;
};

}  // namespace qr::streamtest
