/*
 * Checks when a streamed read reaches guest memory and which counter records the way it got there.
 * Read normally leaves one pending entry on its channel, with an end time from the drive model; a
 * clock boundary, a poll, a Wait or a forced landing then delivers it. Instant and loading modes
 * deliver inside the call. Further tests cover the buffer window, sound banks, read-ahead, the
 * reader's jobs, saved state and the guest imports. Times are worked out from a 16.667 ms field.
 */
#include "hle/stream/stream_service.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "hle/audio/audio_service.h"
#include "hle/stream/stream_imports.h"
#include "tests/fixtures/required_tools.h"
#include "tests/hle/stream/stream_fixture.h"

namespace qr::streamtest {
namespace {

using stream::StreamService;

// The clock time after n boundaries is n times 16.667 ms. The read ends at about 42.926 ms, so
// boundaries 1 and 2 are too early and the third, at 50.001, delivers it.
TEST_F(StreamTest, ReadLandsAtTheFirstBoundaryThatReachesItsDriveEnd) {
  StreamService& s = *service_;
  ASSERT_EQ(s.Initialise(4, 0), 0);
  const int id = s.OpenFile("cdrom0:\\DATA\\STREAM.BIN;1");
  EXPECT_EQ(s.last_file_size(), kFileBytes);
  // The arguments are channel, file id, offset in the file, length and guest address.
  s.Read(0, id, 0, 2048, kDest);
  ASSERT_EQ(s.pendings_count(), 1u);
  // One sector after a short seek from sector 0: 42 ms + 1/1.08 ms.
  EXPECT_NEAR(s.PendingEndMs(0), 42.0 + 1 / 1.08, 1e-9);
  EXPECT_TRUE(Untouched(kDest, 2048));
  clock_->Boundary();  // 16.667
  clock_->Boundary();  // 33.334
  EXPECT_EQ(s.pendings_count(), 1u);
  EXPECT_TRUE(Untouched(kDest, 2048));
  clock_->Boundary();  // 50.001
  EXPECT_EQ(s.pendings_count(), 0u);
  EXPECT_TRUE(Landed(kDest, data_.substr(0, 2048)));
  EXPECT_EQ(s.saved().landed_at_boundary, 1u);
  EXPECT_EQ(s.saved().delivered, 1u);
  EXPECT_EQ(s.saved().bytes, 2048u);
}

// A poll compares the drive end with the end of the current field, not its start. After two
// boundaries the clock stands at 33.334 ms, so the boundary itself left the read pending, but the
// field ends at 50.001 and a poll in it may deliver. A poll that finds the channel busy adds a
// charge to the frame, so a guest that spins on it uses up time.
TEST_F(StreamTest, APollComparesWithTheFieldEdgeAndChargesTheFrameWhileBusy) {
  StreamService& s = *service_;
  ASSERT_EQ(s.Initialise(2, 0), 0);
  const int id = s.OpenFile("DATA/STREAM.BIN");
  s.Read(1, id, 0, 100, kDest);
  EXPECT_EQ(s.IsReading(1), 1);  // 42.9 ms is beyond the edge 16.667
  EXPECT_EQ(clock_->in_frame_charge(), stream::kBusyPollCharge);
  EXPECT_EQ(s.saved().busy_polls, 1u);
  clock_->Boundary();
  clock_->Boundary();  // c = 2: the edge 50.001 passes the drive end
  ASSERT_EQ(s.pendings_count(), 1u);
  EXPECT_EQ(s.IsReading(1), 0);
  EXPECT_EQ(s.saved().landed_at_poll, 1u);
  EXPECT_TRUE(Landed(kDest, data_.substr(0, 100)));
}

TEST_F(StreamTest, AFieldIsSixteenPoint667MsAt60HzAnd20At50) {
  // The 60 Hz field is the rounded 16.667, not 1000 / 60. Every expected time in these tests rests
  // on that value.
  EXPECT_DOUBLE_EQ(service_->FrameMs(), 16.667);
  for (int i = 0; i < 3; ++i) clock_->Boundary();
  EXPECT_DOUBLE_EQ(service_->FrameMs() * double(service_->DriveFrame()), 50.001);
  settings_.hz = 50;
  Publish();
  EXPECT_DOUBLE_EQ(service_->FrameMs(), 20.0);
  // Three boundaries have passed, so the current field ends at 4 * 20. The new rate is applied to
  // the whole count, not just to fields after the change.
  EXPECT_DOUBLE_EQ(service_->FrameEndMs(), 80.0);
}

// Wait runs clock boundaries itself until the channel is free, and returns without one if nothing
// is pending. It tests the same field edge as a poll, which is why two boundaries are enough where
// a plain boundary landing takes three.
TEST_F(StreamTest, AWaitRunsBoundariesUntilTheDriveHasDelivered) {
  StreamService& s = *service_;
  ASSERT_EQ(s.Initialise(2, 0), 0);
  const int id = s.OpenFile("DATA/STREAM.BIN");
  EXPECT_EQ(s.Wait(0), 0);  // nothing pending: no boundary
  EXPECT_EQ(clock_->boundary_count(), 0u);
  s.Read(0, id, 0, 2048, kDest);
  EXPECT_EQ(s.Wait(0), 0);
  EXPECT_EQ(s.pendings_count(), 0u);
  EXPECT_TRUE(Landed(kDest, data_.substr(0, 2048)));
  // Edges 16.667 and 33.334 are short of 42.9; the edge 50.001 of field 2 is not.
  EXPECT_EQ(clock_->boundary_count(), 2u);
  // Counted once for each boundary the wait had to run, not once per call.
  EXPECT_EQ(s.saved().waits_on_drive, 2u);
  EXPECT_EQ(s.saved().landed_at_wait, 1u);
}

// A channel holds one pending read. Starting another, detaching the buffer or closing the file
// delivers the old read early, so its bytes are not lost; each case adds to the forced count.
TEST_F(StreamTest, ASecondReadOnABusyChannelLandsTheFirstByForce) {
  StreamService& s = *service_;
  ASSERT_EQ(s.Initialise(2, 0), 0);
  const int id = s.OpenFile("DATA/STREAM.BIN");
  s.Read(0, id, 0, 100, kDest);
  s.Read(0, id, 100, 100, kDest + 0x1000);
  EXPECT_EQ(s.saved().forced, 1u);
  EXPECT_TRUE(Landed(kDest, data_.substr(0, 100)));
  EXPECT_TRUE(Untouched(kDest + 0x1000, 100));
  EXPECT_EQ(s.pendings_count(), 1u);
  // Detaching and closing force too.
  s.DetachBuffer(0);
  EXPECT_EQ(s.saved().forced, 2u);
  EXPECT_TRUE(Landed(kDest + 0x1000, data_.substr(100, 100)));
  // The read is on channel 1, so closing has to find pending reads by file id, whatever their
  // channel.
  s.Read(1, id, 0, 10, kDest + 0x2000);
  s.CloseFile(id);
  EXPECT_EQ(s.saved().forced, 3u);
  EXPECT_EQ(s.saved().closes, 1u);
  // The id is no longer open, so this second close only counts as a bad file.
  s.CloseFile(id);
  EXPECT_EQ(s.saved().bad_file, 1u);
}

// Opening a missing file, a directory or an empty name still returns an id, with size 0. A read on
// such an id completes in the call with no bytes, so a guest that waits for it isn't stuck.
TEST_F(StreamTest, MissingFilesGetIdsAndLandEmptyAtOnce) {
  StreamService& s = *service_;
  ASSERT_EQ(s.Initialise(1, 0), 0);
  const std::vector<const char*> names = {"NOPE.BIN", "DATA/SUB", ""};
  for (const char* name : names) {
    const int id = s.OpenFile(name);
    EXPECT_EQ(s.last_file_size(), 0u) << name;
    s.Read(0, id, 0, 100, kDest);
    EXPECT_EQ(s.pendings_count(), 0u) << name;
  }
  s.Read(0, 999, 0, 100, kDest);  // an id never opened
  // The three failed opens count as missing. All four reads, the one on id 999 included, count as
  // bad file and as delivered.
  EXPECT_EQ(s.saved().missing, 3u);
  EXPECT_EQ(s.saved().bad_file, 4u);
  EXPECT_EQ(s.saved().delivered, 4u);
  EXPECT_TRUE(Untouched(kDest, 100));
}

// Ids run upwards from 0, and a failed open uses one up too. Closing an id doesn't free it, so a
// stale id can't come to mean another file.
TEST_F(StreamTest, FileIdsAreNeverReused) {
  StreamService& s = *service_;
  const int a = s.OpenFile("DATA/STREAM.BIN");
  s.CloseFile(a);
  const int b = s.OpenFile("DATA/STREAM.BIN");
  const int c = s.OpenFile("NOPE");
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(c, 2);
}

// The read starts at 4990 of 5000, so 10 bytes land and the other 90 stay untouched. Starting
// exactly at the end is also a short read, of zero bytes.
TEST_F(StreamTest, ReadsAreCutAtTheFileEndAndCountShort) {
  StreamService& s = *service_;
  s.SetInstant(true);
  ASSERT_EQ(s.Initialise(1, 0), 0);
  const int id = s.OpenFile("DATA/STREAM.BIN");
  s.Read(0, id, kFileBytes - 10, 100, kDest);
  EXPECT_TRUE(Landed(kDest, data_.substr(kFileBytes - 10)));
  EXPECT_TRUE(Untouched(kDest + 10, 90));
  EXPECT_EQ(s.saved().short_reads, 1u);
  s.Read(0, id, kFileBytes, 100, kDest + 0x100);  // at the end: nothing
  EXPECT_EQ(s.saved().short_reads, 2u);
  EXPECT_TRUE(Untouched(kDest + 0x100, 100));
}

TEST_F(StreamTest, InstantModeLandsInTheCall) {
  StreamService& s = *service_;
  // Instant mode comes from the published settings here, where other tests call SetInstant. With
  // nothing left pending, the later poll has no landing to count.
  settings_.stream_instant = true;
  Publish();
  ASSERT_EQ(s.Initialise(1, 0), 0);
  EXPECT_TRUE(s.instant());
  const int id = s.OpenFile("DATA/STREAM.BIN");
  s.Read(0, id, 0, 200, kDest);
  EXPECT_TRUE(Landed(kDest, data_.substr(0, 200)));
  EXPECT_EQ(s.IsReading(0), 0);
  EXPECT_EQ(s.saved().landed_at_poll, 0u);
}

TEST_F(StreamTest, LoadingModeWithTheReaderOffLandsInTheCall) {
  StreamService& s = *service_;
  ASSERT_EQ(s.Initialise(1, 0), 0);
  const int id = s.OpenFile("DATA/STREAM.BIN");
  s.SetLoading(true);
  s.Read(0, id, 0, 3000, kDest);
  EXPECT_EQ(s.pendings_count(), 0u);
  EXPECT_TRUE(Landed(kDest, data_.substr(0, 3000)));
  EXPECT_EQ(s.report().device_reads, 1u);
  EXPECT_EQ(s.report().device_bytes, 3000u);
  // The head moves past the read; no drive time is charged.
  EXPECT_EQ(s.drive()->head(), sector_ + 2);
  EXPECT_EQ(s.drive()->busy_ms(), 0.0);
  // Off again: reads follow the drive.
  s.SetLoading(false);
  s.Read(0, id, 0, 10, kDest);
  EXPECT_EQ(s.pendings_count(), 1u);
}

// Turning loading on also affects reads already under way: they lose their drive time and are due
// at the next poll. The pause callback fires on a change of mode only, so the repeated
// SetLoading(true) adds no entry to pauses.
TEST_F(StreamTest, SwitchingLoadingOnMarksPendingReadsDeviceSpeed) {
  std::vector<bool> pauses;
  stream::Ports ports;
  ports.pause_links = [&](bool on) { pauses.push_back(on); };
  service_ = MakeService(ports);
  StreamService& t = *service_;
  ASSERT_EQ(t.Initialise(1, 0), 0);
  const int id = t.OpenFile("DATA/STREAM.BIN");
  t.Read(0, id, 0, 10, kDest);
  t.SetLoading(true);
  t.SetLoading(true);
  EXPECT_TRUE(t.pendings().at(0).device_speed);
  EXPECT_EQ(t.IsReading(0), 0);  // no job: due at once
  t.SetLoading(false);
  EXPECT_EQ(pauses, (std::vector<bool>{true, false}));
}

TEST_F(StreamTest, DestinationsOutsideGuestMemoryAreDroppedWithALine) {
  StreamService& s = *service_;
  s.SetInstant(true);
  ASSERT_EQ(s.Initialise(1, 0), 0);
  const int id = s.OpenFile("DATA/STREAM.BIN");
  ::testing::internal::CaptureStderr();
  // The first 50 bytes would fit, but a read that crosses the end of memory is dropped whole, not
  // clipped. It still counts as delivered, so the channel doesn't stay busy.
  s.Read(0, id, 0, 100, MainMemory::kSize - 50);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "[quillrun] stream: read of 100 bytes to 0x01FFFFCE is outside guest memory\n");
  EXPECT_EQ(s.saved().delivered, 1u);
  EXPECT_TRUE(Untouched(MainMemory::kSize - 50, 50));
}

// A refused count leaves the service with no channels, so the attach and the poll on channel 0
// each count as a bad channel.
TEST_F(StreamTest, InitialiseRefusesBadCountsAndAMissingDisc) {
  EXPECT_EQ(service_->Initialise(0, 0), -1);
  EXPECT_EQ(service_->Initialise(257, 0), -1);
  EXPECT_EQ(service_->channel_count(), 0);
  service_->AttachBuffer(0, 64, 0, 0);
  EXPECT_EQ(service_->IsReading(0), 0);
  EXPECT_EQ(service_->saved().bad_channel, 2u);
  MakeServices("");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(service_->Initialise(4, 0), -1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[quillrun] stream: no disc image open -- Initialise fails\n");
  EXPECT_EQ(service_->state(), 0u);
  // The count is taken before the disc is looked at: a missing disc fails the call with state 0
  // but leaves the four channels set.
  EXPECT_EQ(service_->channel_count(), 4);
  EXPECT_EQ(service_->Update(), 0);  // state 0
}

// Sizes are rounded up to 64 bytes and placed in the lowest gap that fits. Channels 0 and 1
// therefore sit at 0x60000 and 0x60040, and once channel 0 is detached its place goes to channel
// 2.
TEST_F(StreamTest, BuffersAllocateFirstFitInTheWindow) {
  StreamService& s = *service_;
  ASSERT_EQ(s.Initialise(8, 0), 0);
  s.AttachBuffer(0, 64, 1, 0);
  s.AttachBuffer(1, 64, 2, 9);
  EXPECT_EQ(s.ChannelBufferAddress(0), 0x60000u);
  EXPECT_EQ(s.ChannelBufferAddress(1), 0x60040u);
  EXPECT_EQ(s.buffers().at(0).extra, 64u);  // no extra given: the size
  EXPECT_EQ(s.buffers().at(1).extra, 9u);
  s.DetachBuffer(0);
  s.AttachBuffer(2, 1, 0, 0);  // rounds to 64 and takes the freed gap
  EXPECT_EQ(s.ChannelBufferAddress(2), 0x60000u);
  // A size of 0 is recorded with address 0 and takes no room in the window.
  s.AttachBuffer(3, 0, 5, 0);
  EXPECT_EQ(s.buffers().at(3).address, 0u);
  EXPECT_EQ(s.buffers().at(3).reserved, 0u);
  EXPECT_EQ(s.buffers().at(3).extra, 0u);
  // Only channels 1 and 2 hold memory now, 64 bytes each.
  EXPECT_EQ(s.FreeBufferMemory(), stream::kWindowBytes - 128);
  // Adding 63 to round up gives 0x2F after the 32-bit wrap, and masking that to a multiple of 64
  // gives 0. The entry is kept but reserves nothing.
  s.AttachBuffer(4, 0xFFFFFFF0u, 0, 0);  // rounds to 0 in 32 bits
  EXPECT_EQ(s.buffers().at(4).reserved, 0u);

  MakeServices(image_);
  StreamService& t = *service_;
  ASSERT_EQ(t.Initialise(4, 0), 0);
  // This one buffer fills the window, from 0x60000 up to 0x200000, so the next request has no gap
  // to go to.
  t.AttachBuffer(0, 0x1A0000, 0, 0);
  EXPECT_EQ(t.ChannelBufferAddress(0), 0x60000u);
  EXPECT_EQ(t.FreeBufferMemory(), 0u);
  ::testing::internal::CaptureStderr();
  t.AttachBuffer(1, 64, 0, 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[quillrun] stream: buffer pool full (channel 1 wants 64 bytes)\n");
  EXPECT_EQ(t.saved().refused, 1u);
  // A refused buffer leaves no entry, unlike one of size 0.
  EXPECT_EQ(t.buffers().count(1), 0u);
}

TEST_F(StreamTest, FileRangesAndExpectedBytesAreClipped) {
  StreamService& s = *service_;
  const int id = s.OpenFile("DATA/STREAM.BIN");
  unsigned long long at = 0;
  unsigned long length = 0;
  ASSERT_TRUE(s.FileRange(id, 100, 100000, at, length));
  // The position is a byte offset in the whole image: the file's first sector times 2048, plus the
  // offset in the file. The length is cut from 100000 to the 4900 bytes that remain.
  EXPECT_EQ(at, uint64_t(sector_) * 2048 + 100);
  EXPECT_EQ(length, kFileBytes - 100);
  EXPECT_FALSE(s.FileRange(s.OpenFile("NOPE"), 0, 1, at, length));
  const uint64_t image = disc_->volume().ImageBytes();
  // The range starts 10 bytes before the image ends, so only 10 can be expected.
  EXPECT_EQ(s.ExpectedBytes(image - 10, 100, 0, 100), 10u);
  EXPECT_EQ(s.ExpectedBytes(0, 100, 100, 10), 0u);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(s.ReadFileBytes(id, 10, 20, bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), data_.substr(10, 20));
}

// Bank data goes to the store callback when the read lands, not when it is asked for. Bank 8
// starts at the file's end: it lands in the call, and the store is still told, with an empty
// vector, so that the bank is known to have arrived.
TEST_F(StreamTest, SoundBanksGoToTheStoreEvenWhenEmpty) {
  std::vector<std::pair<uint32_t, size_t>> banks;
  stream::Ports ports;
  ports.store_sound_bank = [&](uint32_t bank, std::vector<uint8_t> bytes) {
    banks.emplace_back(bank, bytes.size());
  };
  service_ = MakeService(ports);
  StreamService& s = *service_;
  ASSERT_EQ(s.Initialise(1, 0), 0);
  const int id = s.OpenFile("DATA/STREAM.BIN");
  s.ReadSoundBank(0, 7, id, 0, 500);
  EXPECT_TRUE(banks.empty());
  EXPECT_EQ(s.Wait(0), 0);
  s.ReadSoundBank(0, 8, id, kFileBytes, 500);
  EXPECT_EQ(banks, (std::vector<std::pair<uint32_t, size_t>>{{7, 500}, {8, 0}}));
  EXPECT_EQ(s.saved().banks_delivered, 2u);
}

// With no store port set, the same landing registers the bytes as a sound under the bank's number.
TEST_F(StreamTest, WithoutAStoreSoundBanksGoToTheAudioService) {
  audio::Service().ReserveSounds(4);
  StreamService& s = *service_;
  ASSERT_EQ(s.Initialise(1, 0), 0);
  const int id = s.OpenFile("DATA/STREAM.BIN");
  s.ReadSoundBank(0, 6, id, 0, 64);
  EXPECT_EQ(s.Wait(0), 0);
  ASSERT_TRUE(audio::Service().registry().HasSound(6));
  EXPECT_EQ(audio::Service().registry().Inspect().samples.at(6).bytes->size(), 64u);
}

TEST_F(StreamTest, TheModelLineAndTheDriveScale) {
  struct Case {
    const char* scale;
    bool instant;
    const char* line;
    double drive_scale;
  };
  // Text that isn't a usable number and negative values both end at the floor of 0.01, so drive
  // time never becomes zero or runs backwards. An unset variable means 1.0.
  const Case cases[] = {
      {nullptr, false, "[quillrun] stream: drive model (the modelled DVD)\n", 1.0},
      {"2", false, "[quillrun] stream: drive model (scaled)\n", 2.0},
      {"abc", false, "[quillrun] stream: drive model (scaled)\n", 0.01},
      {"-1", false, "[quillrun] stream: drive model (scaled)\n", 0.01},
      {nullptr, true, "[quillrun] stream: instant model\n", 1.0},
  };
  for (const Case& c : cases) {
    if (c.scale != nullptr) setenv("QR_STREAM_DRIVE_SCALE", c.scale, 1);
    // Setting the variable isn't enough: the cached value must be dropped first and the switches
    // read afterwards.
    orvo::env::ResetCacheForTesting();
    stream::testing::RereadSwitches();
    settings_.verbose = true;
    settings_.stream_instant = c.instant;
    Publish();
    MakeServices(image_);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(service_->Initialise(1, 0), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line) << (c.scale ? c.scale : "-");
    EXPECT_DOUBLE_EQ(stream::GetSwitches().drive_scale, c.drive_scale);
    // Clears the variable so that the last case, which sets none, doesn't inherit the -1 before
    // it.
    ResetSwitches();
  }
  // The scale multiplies drive time: 1 sector after a short seek at scale 0.01.
  setenv("QR_STREAM_DRIVE_SCALE", "0.001", 1);
  orvo::env::ResetCacheForTesting();
  stream::testing::RereadSwitches();
  settings_.verbose = false;
  settings_.stream_instant = false;
  Publish();
  MakeServices(image_);
  ASSERT_EQ(service_->Initialise(1, 0), 0);
  const int id = service_->OpenFile("DATA/STREAM.BIN");
  service_->Read(0, id, 0, 10, kDest);
  // 0.001 is raised to the floor of 0.01, which makes the end about 0.43 ms.
  EXPECT_NEAR(service_->PendingEndMs(0), (42.0 + 1 / 1.08) * 0.01, 1e-9);
  EXPECT_EQ(service_->IsReading(0), 0);  // inside the first field
}

// The value isn't parsed as a number: "10" turns the trace on and "01" does not.
TEST_F(StreamTest, TheTraceSwitchLooksAtTheFirstCharacterOnly) {
  const std::pair<const char*, bool> cases[] = {{"10", true}, {"01", false}, {"1", true}, {"", false}};
  for (const auto& [value, on] : cases) {
    setenv("QR_STREAM_TRACE", value, 1);
    orvo::env::ResetCacheForTesting();
    stream::testing::RereadSwitches();
    // A new service starts its ids at 0 again, which the expected trace line relies on.
    MakeServices(image_);
    ::testing::internal::CaptureStderr();
    service_->OpenFile("NOPE");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, on ? "[stream] open #0 \"NOPE\" -> MISSING 0 bytes\n" : "") << value;
  }
}

// A second Initialise must not add a second hook, or the drive would be served twice per boundary.
// Destroying the service must take the hook away while the clock lives on, since it would
// otherwise call into a dead object.
TEST_F(StreamTest, TheDriveHookIsAddedOnceAndLeavesWithTheService) {
  ASSERT_EQ(service_->Initialise(1, 0), 0);
  service_->Initialise(1, 0);
  const int id = service_->OpenFile("DATA/STREAM.BIN");
  service_->Read(0, id, 0, 10, kDest);
  size_t hooks = 0;
  // The comparison adds 1 for each hook of that name.
  for (const auto& hook : clock_->hooks()) hooks += hook.name == "stream drive";
  EXPECT_EQ(hooks, 1u);
  service_.reset();
  hooks = 0;
  for (const auto& hook : clock_->hooks()) hooks += hook.name == "stream drive";
  EXPECT_EQ(hooks, 0u);
}

// An archive whose data file holds entries of 10 MiB, 300 KiB and 400 KiB, with a gap.
class StreamAheadTest : public StreamTest {
 protected:
  static constexpr uint32_t kBig = 10 * 1024 * 1024;
  static constexpr uint32_t kSmall = 300 * 1024;
  static constexpr uint32_t kMiddle = 400 * 1024;
  // Bytes between two entries that belong to neither.
  static constexpr uint32_t kGap = 0x10000;

  // Writes the index by hand: four zero bytes, then for each entry the name's length, the name,
  // the offset and the size. The numbers are 32-bit little-endian, so "BIG" takes 4 + 3 + 4 + 4 =
  // 15 bytes. Offsets count from the start of the data file.
  void ExtraFiles(fixtures::IsoWriter& iso) override {
    std::string index(4, '\0');
    auto put = [&](const std::string& name, uint32_t offset, uint32_t size) {
      auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) index.push_back(char(v >> (8 * i)));
      };
      u32(uint32_t(name.size()));
      index += name;
      u32(offset);
      u32(size);
    };
    put("BIG", 0, kBig);
    put("SMALL", kBig, kSmall);
    put("MIDDLE", kBig + kSmall + kGap, kMiddle);
    iso.AddFile("ZORBI6/ZORBI.BH", index);
    iso.AddFile("ZORBI6/ZORBI.BD", std::string(kBig + kSmall + kGap + kMiddle, 'x'));
  }
};

// AheadEntry finds the archive entry that holds an image position and asks for the data up to that
// entry's end, capped at kAheadMost. It passes on the size of the current read, so the callback
// knows which part is already being fetched.
TEST_F(StreamAheadTest, TheRestOfAnEntryIsAskedForWhenEnoughRemains) {
  struct Ask {
    uint64_t start, end, first;
  };
  std::vector<Ask> asks;
  stream::Ports ports;
  ports.ahead_budget = [] { return uint64_t(64) << 20; };
  ports.read_ahead = [&](uint64_t start, uint64_t end, uint64_t first) {
    asks.push_back({start, end, first});
    return true;
  };
  service_ = MakeService(ports);
  orvo::app::IsoFs::Entry bd;
  // The service isn't initialised in this test, so the volume has to be opened here before Find
  // can use it.
  ASSERT_TRUE(disc_->Initialise());
  ASSERT_TRUE(disc_->volume().Find("ZORBI6/ZORBI.BD", &bd));
  const uint64_t base = uint64_t(bd.sector) * 2048;
  const unsigned long n = 100 * 1024;
  struct Case {
    uint64_t start;
    bool asked;
    uint64_t end;
  };
  // What counts is the data left after the current 100 KiB. SMALL leaves 200 KiB, too little to
  // ask for; MIDDLE leaves 300 KiB and is asked for up to its end, as it lies below the cap.
  const Case cases[] = {
      {base, true, base + stream::kAheadMost},                                  // 10 MiB entry
      {base + kBig, false, 0},                                                  // 200 KiB remain
      {base + kBig + kSmall + kGap, true, base + kBig + kSmall + kGap + kMiddle},  // whole entry
      {base + kBig + kSmall + 16, false, 0},                                    // in the gap
      {0, false, 0},                                                            // before any entry
  };
  for (const Case& c : cases) {
    asks.clear();
    service_->AheadEntry(c.start, n);
    ASSERT_EQ(asks.size(), c.asked ? 1u : 0u) << c.start - base;
    if (c.asked) {
      EXPECT_EQ(asks[0].start, c.start);
      EXPECT_EQ(asks[0].end, c.end);
      EXPECT_EQ(asks[0].first, n);
    }
  }
  EXPECT_EQ(service_->report().entries_ahead, 2u);
  // No budget: nothing is asked.
  stream::Ports none;
  none.ahead_budget = [] { return uint64_t(0); };
  // The service was given a copy of ports, so the callback is still here to share. It would record
  // a call, which shows that the zero budget stops the request earlier.
  none.read_ahead = ports.read_ahead;
  service_ = MakeService(none);
  asks.clear();
  service_->AheadEntry(base, n);
  EXPECT_TRUE(asks.empty());
}

}  // namespace
}  // namespace qr::streamtest

namespace qr::streamtest {
namespace {

using stream::StreamService;

TEST_F(StreamTest, OnTheReaderPathAReadLandsFromItsJob) {
  stream::Ports ports;
  ports.reader_async = [] { return true; };
  ports.ahead_budget = [] { return uint64_t(0); };
  service_ = MakeService(ports);
  StreamService& s = *service_;
  ASSERT_EQ(s.Initialise(2, 0), 0);
  const int id = s.OpenFile("DATA/STREAM.BIN");
  // Only 1000 of the 2000 bytes exist. The job is made with the cut length, and the short read is
  // counted at once, not at the landing.
  s.Read(0, id, 4000, 2000, kDest);  // cut at the file's end
  ASSERT_EQ(s.pendings_count(), 1u);
  const StreamService::Pending& p = s.pendings().at(0);
  ASSERT_TRUE(p.job);
  EXPECT_EQ(p.job->length, kFileBytes - 4000u);
  EXPECT_STREQ(p.job->kind, "stream");
  EXPECT_EQ(s.saved().short_reads, 1u);
  EXPECT_EQ(s.PendingBytes(p), kFileBytes - 4000u);
  std::vector<uint8_t> payload;
  // Taken while the read is still pending, so the state must hold the bytes themselves: a job
  // can't be carried over to another service.
  s.Serialize(payload);  // the job's bytes go into the state
  // The wait removes the pending entry, so p must not be used from here on.
  EXPECT_EQ(s.Wait(0), 0);
  EXPECT_TRUE(Landed(kDest, data_.substr(4000)));
  EXPECT_TRUE(Untouched(kDest + 1000, 1000));

  MakeServices(image_);
  std::string error;
  ASSERT_TRUE(service_->Restore(payload, &error)) << error;
  ASSERT_EQ(service_->pendings_count(), 1u);
  // The restored read has no job and carries its 1000 bytes itself.
  EXPECT_FALSE(service_->pendings().at(0).job);
  EXPECT_EQ(service_->pendings().at(0).bytes.size(), kFileBytes - 4000u);
}

// An image made by xorriso, not by the project's own writer.
TEST(StreamXorriso, ReadsAFileOfAnImageMadeByXorriso) {
  QR_REQUIRE_TOOLS("xorriso");
  fixtures::TempDir dir;
  const std::string tree = dir / "tree";
  std::filesystem::create_directories(tree + "/MUSIC");
  const std::string data = Pattern(7000, 3);
  {
    std::FILE* f = std::fopen((tree + "/MUSIC/TRACK.BIN").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(data.data(), 1, data.size(), f);
    // The file must be closed before the tool runs, so that buffered bytes reach the disk.
    std::fclose(f);
  }
  const std::string image = dir / "x.iso";
  const std::string command = "xorriso -as mkisofs -quiet -o '" + image + "' '" + tree +
                              "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  Settings settings;
  settings.deterministic = true;
  settings.iso_path = image;
  PublishSettings(settings);
  MainMemory& memory = BoundMemory();
  memory.Clear();
  Disc disc(settings, Disc::VolumeMaker{});
  Clock clock(settings);
  stream::Ports ports;
  ports.disc = [&] { return &disc; };
  ports.clock = [&] { return &clock; };
  ports.reader_async = [] { return false; };
  {
    // The scope ends the service while the disc and clock it refers to are still alive, and before
    // the settings are put back.
    StreamService s(ports);
    ASSERT_EQ(s.Initialise(1, 0), 0);
    // Lower case, backslashes, the device prefix and the version suffix must all resolve to
    // MUSIC/TRACK.BIN.
    const int id = s.OpenFile("cdrom0:\\music\\track.bin;1");
    EXPECT_EQ(s.last_file_size(), 7000u);
    // Bytes 100 to 5099 start inside the first sector and end inside the third, so joins between
    // sectors are covered too.
    s.Read(0, id, 100, 5000, 0x100000);
    EXPECT_EQ(s.Wait(0), 0);
    EXPECT_EQ(std::memcmp(memory.begin() + 0x100000, data.data() + 100, 5000), 0);
  }
  // There is no fixture here to restore the default settings.
  PublishSettings(Settings{});
}

TEST_F(StreamTest, TheOpenImportChecksTheGuestString) {
  // The one service reaches this test's disc.
  stream::Ports ports;
  ports.disc = [this] { return disc_.get(); };
  ports.clock = [this] { return clock_.get(); };
  // The imports use the process-wide service, not service_, so that one is pointed at this test's
  // disc and clock.
  stream::testing::SetServicePorts(ports);
  // The count keeps growing for the life of the process, so the test compares against its starting
  // value.
  const uint64_t refused = StreamImportRefusals();
  const uint32_t name_at = 0x300000;
  // Fifteen characters and the terminator.
  std::memcpy(memory_->begin() + name_at, "DATA/STREAM.BIN", 16);
  const uint32_t id = orve_stream_open_file(name_at);
  EXPECT_EQ(orve_stream_file_size(), kFileBytes);
  EXPECT_EQ(StreamImportRefusals(), refused);
  // No terminator before the end of guest memory: the empty name, counted.
  std::memset(memory_->begin() + MainMemory::kSize - 4, 'A', 4);
  const uint32_t missing = orve_stream_open_file(MainMemory::kSize - 4);
  EXPECT_EQ(StreamImportRefusals(), refused + 1);
  // A refused name still goes through as an open and uses the next id. The check is relative to
  // the first id because the shared service may have opened files before.
  EXPECT_EQ(missing, id + 1);
  EXPECT_EQ(orve_stream_file_size(), 0u);
  orve_stream_close_file(id);
  orve_stream_close_file(missing);
  EXPECT_EQ(int32_t(orve_stream_is_reading(0xFFFFFFFFu)), 0);  // channel -1
  // The callbacks refer to this fixture and must be gone before it is.
  stream::testing::SetServicePorts({});
}

}  // namespace
}  // namespace qr::streamtest

namespace qr::streamtest {
namespace {

TEST(StreamSummary, TheWindowLinePrintsOnlyWhatGrewAndTheExitsLineAlways) {
  ::testing::internal::CaptureStderr();
  stream::LogWindow(0, 0);  // the exit's form: always printed; takes the snapshot
  stream::LogWindow(5, 9);  // nothing grew since
  const std::string err = ::testing::internal::GetCapturedStderr();
  // rfind with position 0 can match only at the start, so this checks how the output begins and
  // leaves the rest of the line free.
  EXPECT_EQ(err.rfind("[qr.stream] presents 0-0: 0 reads put off for the card (0.0 MB: the drive "
                      "model's time came before the card's bytes; the game polled on -- 0 polls "
                      "and 0 boundaries found them still reading), 0 frames parked",
                      0),
            0u)
      << err;
  EXPECT_EQ(err.find("presents 5-9"), std::string::npos);
}

}  // namespace
}  // namespace qr::streamtest

namespace qr::streamtest {
namespace {

// With QR_DISC_ASYNC the reader thread reads the job; the landing waits for it in any mode.
TEST_F(StreamTest, TheReaderThreadsJobLandsWhole) {
  setenv("QR_DISC_ASYNC", "1", 1);
  orvo::env::ResetCacheForTesting();
  // The reader's state is reset after the variable is set and before the service is made, so that
  // both see the new mode.
  io::testing::Reset();
  settings_.deterministic = false;  // play-mode due rule: a job must be done to land
  Publish();
  stream::Ports ports;
  ports.reader_async = [] { return io::Async(); };
  // Only the service is replaced: clock_ is still the one built with deterministic settings in
  // SetUp.
  service_ = MakeService(ports);
  stream::StreamService& s = *service_;
  ASSERT_EQ(s.Initialise(2, 0), 0);
  const int id = s.OpenFile("DATA/STREAM.BIN");
  // If the reader doesn't run in asynchronous mode, only the steps above are exercised.
  if (io::Async()) {
    s.Read(0, id, 0, kFileBytes, kDest);
    // Two jobs over overlapping parts of the file are outstanding at once. The destinations are
    // 0x2000 apart, more than the 5000 bytes of the first read, so neither can hide damage to the
    // other.
    s.Read(1, id, 100, 200, kDest + 0x2000);
    EXPECT_EQ(s.Wait(0), 0);
    EXPECT_EQ(s.Wait(1), 0);
    EXPECT_TRUE(Landed(kDest, data_));
    EXPECT_TRUE(Landed(kDest + 0x2000, data_.substr(100, 200)));
    EXPECT_EQ(s.pendings_count(), 0u);
  }
  // The service goes before the reader is reset, so it can't be left holding jobs of a reader that
  // has been torn down.
  service_.reset();
  unsetenv("QR_DISC_ASYNC");
  orvo::env::ResetCacheForTesting();
  io::testing::Reset();
}

}  // namespace
}  // namespace qr::streamtest
