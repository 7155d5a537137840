#pragma once
// The music tests' disc: one stream file with music windows at known offsets, opened through the
// process-wide stream service over a disc service of the test's own.

#include <memory>
#include <string>
#include <vector>

#include "hle/disc/disc.h"
#include "hle/stream/stream_service.h"
#include "tests/fixtures/adpcm_writer.h"
#include "tests/fixtures/iso_writer.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/hle/audio/audio_fixture.h"

namespace qr::audiotest {

// Where the windows lie in DATA/MUSIC.BIN.
struct Windows {
  static constexpr uint32_t kVag = 0;            // "VAGp" at 22,050 Hz and 8 blocks: 176 bytes
  static constexpr uint32_t kVagBytes = 176;
  static constexpr uint32_t kStereo = 2048;      // 3 pairs of 2,048-byte blocks, last pair 1,024
  static constexpr uint32_t kStereoBytes = 12288;
  static constexpr uint32_t kHeaderOnly = 16384;  // a 48-byte "VAGp" header and nothing else
  static constexpr uint32_t kBigMono = 20480;     // 200 KiB of blocks, no header
  static constexpr uint32_t kBigMonoBytes = 200 << 10;
  static constexpr uint32_t kBigStereo = kBigMono + kBigMonoBytes;  // 8 pairs of 8,192 bytes
  static constexpr uint32_t kBigStereoBytes = 8 * 2 * 8192;
};

inline std::string Text(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

inline std::string VagHeader(uint32_t rate) {
  std::string h(48, '\0');
  h.replace(0, 4, "VAGp");
  h[16] = char(rate >> 24);
  h[17] = char(rate >> 16);
  h[18] = char(rate >> 8);
  h[19] = char(rate);
  return h;
}

inline std::string MusicFile() {
  std::string f(Windows::kBigStereo + Windows::kBigStereoBytes, '\0');
  auto put = [&f](uint32_t at, const std::string& bytes) { f.replace(at, bytes.size(), bytes); };
  put(Windows::kVag, VagHeader(22050) + Text(fixtures::RandomAdpcm(8, 1)));
  put(Windows::kStereo, Text(fixtures::RandomAdpcm(Windows::kStereoBytes / 16, 2)));
  put(Windows::kHeaderOnly, VagHeader(22050));
  put(Windows::kBigMono, Text(fixtures::RandomAdpcm(Windows::kBigMonoBytes / 16, 3)));
  put(Windows::kBigStereo, Text(fixtures::RandomAdpcm(Windows::kBigStereoBytes / 16, 4)));
  return f;
}

class MusicTest : public AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    fixtures::IsoWriter iso;
    file_bytes_ = MusicFile();
    iso.AddFile("DATA/MUSIC.BIN", file_bytes_);
    const std::string image = dir_ / "music.iso";
    ASSERT_TRUE(iso.Write(image));
    Settings s = settings_;
    s.iso_path = image;
    disc_ = std::make_unique<Disc>(s, Disc::VolumeMaker{});
    stream::Ports ports;
    ports.disc = [this] { return disc_.get(); };
    stream::testing::SetServicePorts(ports);
    stream::Service().Reset();
    ASSERT_EQ(stream::Service().Initialise(4, 0), 0);
    file_ = stream::Service().OpenFile("DATA/MUSIC.BIN");
    ASSERT_GE(file_, 0);
  }
  void TearDown() override {
    stream::Service().Reset();  // removes its hook from the clock, which goes next
    Services::ResetForTest();
    service_.reset();
    stream::testing::SetServicePorts({});
    disc_.reset();
    AudioTest::TearDown();
  }

  std::string Window(uint32_t offset, uint32_t size) const { return file_bytes_.substr(offset, size); }

  fixtures::TempDir dir_;
  std::string file_bytes_;
  std::unique_ptr<Disc> disc_;
  int file_ = -1;
};

}  // namespace qr::audiotest
