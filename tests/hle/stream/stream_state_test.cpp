// The stream service's "QRST" section: round trips, pending reads landing after a restore, and
// refusals that leave the service as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/savestate/savestate.h"
#include "tests/hle/stream/stream_fixture.h"

namespace qr::streamtest {
namespace {

using stream::StreamService;

void PutU32(std::vector<uint8_t>& p, uint32_t v) { orvo::savestate::PutU32(p, v); }

// A version 1 payload: header, files, buffers and the given number of counter bytes.
std::vector<uint8_t> V1(uint32_t state, const std::vector<std::string>& missing_names,
                        size_t counter_bytes) {
  std::vector<uint8_t> p;
  // The header is six 32-bit words, 24 bytes in all. The fourth word comes back as next_file_id()
  // (9), and the sixth is the file count at offset 20.
  PutU32(p, 1);
  PutU32(p, state);
  PutU32(p, 4);
  PutU32(p, 9);
  PutU32(p, 0);
  PutU32(p, uint32_t(missing_names.size()));
  uint32_t id = 0;
  for (const std::string& name : missing_names) {
    PutU32(p, id++);
    // A missing file has offset 0, size 0 and a zero found byte, so a restore has no extent to
    // compare with a disc.
    orvo::savestate::PutU64(p, 0);
    PutU32(p, 0);
    p.push_back(0);
    savestate::PutString(p, name);
  }
  PutU32(p, 0);  // buffers
  // With every byte 1, each 64-bit counter reads 0x0101010101010101 in either byte order, so a
  // counter that was read can't be confused with one left at zero.
  for (size_t i = 0; i < counter_bytes; ++i) p.push_back(1);
  return p;
}

class StreamStateTest : public StreamTest {
 protected:
  // A running service with a file, two buffers and a read pending on channel 2.
  std::vector<uint8_t> SaveWithAPendingRead() {
    StreamService& s = *service_;
    EXPECT_EQ(s.Initialise(4, 0), 0);
    id_ = s.OpenFile("DATA/STREAM.BIN");
    // A file that isn't found still takes an id and a place in the table: after these two opens
    // next_file_id() is 2 and files() holds two entries.
    s.OpenFile("NOPE");
    s.AttachBuffer(0, 100, 1, 2);
    s.AttachBuffer(3, 64, 3, 4);
    s.Read(2, id_, 10, 300, kDest);
    std::vector<uint8_t> payload;
    s.Serialize(payload);
    return payload;
  }

  // The offset of the pending record's drive end in the payload made above.
  size_t DriveEndOffset(const std::vector<uint8_t>& payload) const {
    // The drive end sits 20 + 4 + 8 bytes before the byte count, 300 bytes and the drive position.
    return payload.size() - 20 - 300 - 4 - 8;
  }

  int id_ = -1;
};

TEST_F(StreamStateTest, APendingReadRestoresWithItsBytesAndLandsAtItsDriveEnd) {
  const std::vector<uint8_t> payload = SaveWithAPendingRead();
  // The expected end and drive position are copied out now, because MakeServices sets up the
  // service again before the restore.
  const double end = service_->PendingEndMs(2);
  const ReadTiming::Position position = service_->drive()->position();

  MakeServices(image_);
  std::string error;
  ASSERT_TRUE(service_->Restore(payload, &error)) << error;
  StreamService& s = *service_;
  EXPECT_EQ(s.state(), 1u);
  EXPECT_EQ(s.channel_count(), 4);
  EXPECT_EQ(s.next_file_id(), 2u);
  EXPECT_EQ(s.files().size(), 2u);
  EXPECT_EQ(s.ChannelBufferAddress(3), 0x60080u);
  EXPECT_EQ(s.buffers().at(0).extra, 2u);
  EXPECT_EQ(s.saved().reads, 1u);
  EXPECT_EQ(s.saved().attaches, 2u);
  EXPECT_DOUBLE_EQ(s.PendingEndMs(2), end);
  EXPECT_EQ(s.drive()->head(), position.head);
  EXPECT_DOUBLE_EQ(s.drive()->busy_ms(), position.busy_ms);
  // Initialise is not called after MakeServices, yet the restored service must have its hook.
  EXPECT_TRUE(s.hook_added());
  // Saving again must give the same bytes, which also covers the fields not compared one by one
  // above.
  std::vector<uint8_t> again;
  s.Serialize(again);
  EXPECT_EQ(again, payload);
  while (s.pendings_count() != 0 && clock_->boundary_count() < 10) clock_->Boundary();
  // The cap of ten boundaries makes a read that never lands fail here instead of looping forever.
  EXPECT_EQ(clock_->boundary_count(), 3u);
  EXPECT_TRUE(Landed(kDest, data_.substr(10, 300)));
}

TEST_F(StreamStateTest, InstantModeLandsRestoredReadsDuringTheRestore) {
  const std::vector<uint8_t> payload = SaveWithAPendingRead();
  MakeServices(image_);
  // Instant mode has to be on before Restore, since the read is expected to land inside that call,
  // with no clock boundary.
  service_->SetInstant(true);
  std::string error;
  ASSERT_TRUE(service_->Restore(payload, &error)) << error;
  EXPECT_EQ(service_->pendings_count(), 0u);
  EXPECT_TRUE(Landed(kDest, data_.substr(10, 300)));
  EXPECT_EQ(service_->saved().forced, 1u);
}

TEST_F(StreamStateTest, RefusalsLeaveTheServiceAsItWas) {
  const std::vector<uint8_t> good = SaveWithAPendingRead();
  const size_t end_at = DriveEndOffset(good);
  auto with_end = [&](double v) {
    std::vector<uint8_t> p = good;
    // Overwriting in place keeps every length right, so only the check on the value itself can
    // refuse this payload.
    std::memcpy(p.data() + end_at, &v, 8);
    return p;
  };
  auto version = [&](uint32_t v) {
    std::vector<uint8_t> p = good;
    std::memcpy(p.data(), &v, 4);
    return p;
  };
  auto cut = [&](size_t drop) { return std::vector<uint8_t>(good.begin(), good.end() - drop); };
  std::vector<uint8_t> bad_position = good;
  const double negative = -1;
  // This replaces the first double of the 20-byte drive position that closes the payload.
  std::memcpy(bad_position.data() + good.size() - 20, &negative, 8);
  std::vector<uint8_t> too_many_files = good;
  const uint32_t files = 4097;
  std::memcpy(too_many_files.data() + 20, &files, 4);
  struct Case {
    const char* what;
    std::vector<uint8_t> payload;
    // Given without the "qr::stream: " prefix, which the loop adds when comparing.
    const char* error;
  };
  // Faults in the header give the bare "payload"; later ones name their part. The cuts follow the
  // layout: 40 bytes leave the header and 16 bytes of the first file, ending just before its found
  // byte. Dropping 20 + 100 removes the drive position and leaves 200 of the 300 pending bytes.
  // Dropping 4 leaves 16 of the drive's 20.
  const Case cases[] = {
      {"short header", std::vector<uint8_t>(good.begin(), good.begin() + 23), "payload"},
      {"version 3", version(3), "payload"},
      {"version 0", version(0), "payload"},
      {"4,097 files", too_many_files, "payload"},
      {"files cut", std::vector<uint8_t>(good.begin(), good.begin() + 40), "payload truncated (files)"},
      {"negative drive end", with_end(-0.5), "a pending read's drive end is not a time"},
      {"NaN drive end", with_end(std::nan("")), "a pending read's drive end is not a time"},
      {"infinite drive end", with_end(std::numeric_limits<double>::infinity()),
       "a pending read's drive end is not a time"},
      {"pending bytes cut", cut(20 + 100), "payload truncated (pending bytes)"},
      {"drive cut", cut(4), "payload truncated (drive)"},
      {"drive invalid", bad_position, "the drive position is not valid"},
  };
  MakeServices(image_);
  // The service gets a state unlike the payload's (two channels, another file, its own read), so a
  // refusal that had already applied some part would show in the bytes.
  ASSERT_EQ(service_->Initialise(2, 0), 0);
  service_->OpenFile("DATA/FAR.BIN");
  service_->Read(1, 0, 0, 10, kDest);
  std::vector<uint8_t> before;
  service_->Serialize(before);
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(service_->Restore(c.payload, &error)) << c.what;
    EXPECT_EQ(error, std::string("qr::stream: ") + c.error) << c.what;
    // Check must refuse whatever Restore refuses; the comparison below covers both calls.
    EXPECT_FALSE(service_->Check(c.payload, &error)) << c.what;
    std::vector<uint8_t> after;
    service_->Serialize(after);
    EXPECT_EQ(after, before) << c.what;
  }
}

TEST_F(StreamStateTest, AFoundFileMustBeOnThisDiscAtTheSavedExtent) {
  std::vector<uint8_t> payload = SaveWithAPendingRead();
  // The first file's size field: 24 header bytes, id 4, offset 8.
  uint32_t size = 0;
  std::memcpy(&size, payload.data() + 36, 4);
  // Guards the hand-counted offset: if the layout moves, the test stops here rather than altering
  // some other field.
  ASSERT_EQ(size, kFileBytes);
  size += 1;
  std::memcpy(payload.data() + 36, &size, 4);
  MakeServices(image_);
  std::string error;
  EXPECT_FALSE(service_->Restore(payload, &error));
  EXPECT_EQ(error, "qr::stream: an open file is not on this disc at the saved extent");
  EXPECT_TRUE(service_->files().empty());

  // Without a disc, a running state is refused too.
  const std::vector<uint8_t> good = [&] {
    MakeServices(image_);
    return SaveWithAPendingRead();
  }();
  MakeServices("");
  // This payload holds a found file, so the file check refuses it before the missing disc is
  // reported as such.
  EXPECT_FALSE(service_->Restore(good, &error));
  EXPECT_EQ(error, "qr::stream: an open file is not on this disc at the saved extent");
}

TEST_F(StreamStateTest, VersionOnePayloads) {
  MakeServices("");  // not-found files are taken as they are, without a disc
  std::string error;
  ASSERT_TRUE(service_->Restore(V1(0, {"GONE.BIN", "ALSO"}, 0), &error)) << error;
  EXPECT_EQ(service_->files().size(), 2u);
  EXPECT_EQ(service_->next_file_id(), 9u);
  EXPECT_EQ(service_->saved().opens, 0u);
  EXPECT_EQ(service_->pendings_count(), 0u);

  ASSERT_TRUE(service_->Restore(V1(0, {}, 136), &error)) << error;
  // 136 bytes are 17 counters of 8 bytes.
  EXPECT_EQ(service_->saved().opens, 0x0101010101010101u);
  EXPECT_EQ(service_->saved().bad_file, 0x0101010101010101u);
  EXPECT_EQ(service_->saved().landed_at_poll, 0u);  // the last six stay zero
  EXPECT_EQ(service_->saved().forced, 0u);

  // With no files to refuse, the running state itself meets the missing disc and gives its own
  // message.
  EXPECT_FALSE(service_->Restore(V1(1, {}, 136), &error));
  EXPECT_EQ(error, "qr::stream: the stream was running but no disc is open");
}

TEST_F(StreamStateTest, TheSectionIsRegisteredByTheOneService) {
  stream::Service();
  stream::RegisterSection();  // the fixture reset the registry
  bool found = false;
  for (const auto& spec : savestate::Registry().specs()) {
    if (spec.tag == orvo::savestate::MakeTag("QRST")) {
      found = true;
      EXPECT_STREQ(spec.name, "qr::stream::StreamService");
      EXPECT_FALSE(spec.required);
    }
  }
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace qr::streamtest

namespace qr::streamtest {
namespace {

TEST_F(StreamStateTest, TheRegisteredSectionSavesAndRestoresTheOneService) {
  stream::Ports ports;
  ports.disc = [this] { return disc_.get(); };
  ports.clock = [this] { return clock_.get(); };
  ports.reader_async = [] { return false; };
  stream::testing::SetServicePorts(ports);
  StreamService& s = stream::Service();
  stream::RegisterSection();
  // Read rather than assumed to be zero, since the one service may have been used by an earlier
  // test.
  const uint32_t before = s.next_file_id();
  s.OpenFile("DATA/FAR.BIN");
  const orvo::savestate::SectionSpec* spec =
      savestate::Registry().Find(orvo::savestate::MakeTag("QRST"));
  ASSERT_NE(spec, nullptr);
  savestate::Blob blob;
  blob.tag = spec->tag;
  blob.version = 1;
  spec->serialize(blob.payload);
  // Opened after the save, this moves the next id to before + 2; the restore must bring it back to
  // before + 1.
  s.OpenFile("NOPE");
  std::string error;
  ASSERT_TRUE(spec->validate(blob, error)) << error;
  ASSERT_TRUE(spec->restore(blob, error)) << error;
  EXPECT_EQ(s.next_file_id(), before + 1);
  // The payload starts with its own version word, whose low byte becomes 3 here while blob.version
  // stays 1.
  blob.payload[0] = 3;
  EXPECT_FALSE(spec->validate(blob, error));
  EXPECT_EQ(error, "qr::stream: payload");
  EXPECT_EQ(s.next_file_id(), before + 1);
  // The ports' lambdas capture this fixture, and the one service outlives it, so they are cleared
  // before the test ends.
  stream::testing::SetServicePorts({});
}

}  // namespace
}  // namespace qr::streamtest
