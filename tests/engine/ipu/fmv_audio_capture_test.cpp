/*
 * Drives FmvAudioCapture with packets built by hand and collects what it pushes in a Sink. Sound
 * streams come from the movie fixtures; Send() cuts them up and Packet() puts a four-byte header
 * with the track number before each piece. The capture strips those headers, reads the stream's
 * own header, then pushes complete blocks as interleaved stereo samples. Comparing the Sink with
 * the source frames shows lost, repeated or reordered samples alike.
 */
#include "engine/ipu/fmv_audio_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/fixtures/movie/movie_writer.h"

namespace orvo::ipu {
namespace {

using Bytes = std::vector<uint8_t>;

struct Sink : FmvPcmSink {
  void Push(const int16_t* frames, uint32_t count) override {
    // A frame is two samples, one per channel, so `count` frames are 2 * count values.
    pcm.insert(pcm.end(), frames, frames + 2 * count);
    ++pushes;
  }
  void GateOpen() override {}
  void Flush() override {}
  std::vector<int16_t> pcm;
  int pushes = 0;
};

// Lays out 0xFF, 0, then the track with its high byte first: track 1 gives FF 00 00 01. With `n` 0
// the pointer is not used, so it may be null.
Bytes Packet(uint16_t track, const uint8_t* bytes, size_t n) {
  Bytes p(4 + n);
  p[0] = 0xFF;
  p[2] = uint8_t(track >> 8);
  p[3] = uint8_t(track);
  if (n != 0) std::copy(bytes, bytes + n, p.begin() + 4);
  return p;
}

// Hands `stream` to the capture in packets of `piece` bytes of track `track`.
void Send(FmvAudioCapture& c, const Bytes& stream, size_t piece, uint16_t track) {
  for (size_t at = 0; at < stream.size(); at += piece) {
    const Bytes p = Packet(track, stream.data() + at, std::min(piece, stream.size() - at));
    c.OnAudioPes(p.data(), p.size());
  }
}

TEST(FmvAudioCapture, BlocksBecomeInterleavedFrames) {
  const std::vector<int16_t> frames = qr::fixtures::SoundFrames(512, 7);
  // One-byte packets split the header and every sample; 5000 is more than the stream holds, so it
  // arrives in one packet.
  for (size_t piece : {1u, 100u, 1024u, 5000u}) {
    Sink sink;
    FmvAudioCapture c(sink, -1);
    Send(c, qr::fixtures::SoundStream(frames), piece, 0);
    EXPECT_TRUE(c.header_parsed()) << piece;
    EXPECT_EQ(sink.pcm, frames) << piece;
    EXPECT_EQ(c.data_remaining(), 0u) << piece;
  }
}

TEST(FmvAudioCapture, TrackSelection) {
  const std::vector<int16_t> a = qr::fixtures::SoundFrames(256, 1), b = qr::fixtures::SoundFrames(256, 9);
  const Bytes track0 = qr::fixtures::SoundStream(a), track1 = qr::fixtures::SoundStream(b);
  {
    Sink sink;
    FmvAudioCapture c(sink, 1);
    for (size_t at = 0; at < track1.size(); at += 300) {
      // The two tracks take turns, 300 bytes each; both streams have the same length, so one
      // offset serves for both.
      Send(c, Bytes(track0.begin() + at, track0.begin() + std::min(at + 300, track0.size())), 300, 0);
      Send(c, Bytes(track1.begin() + at, track1.begin() + std::min(at + 300, track1.size())), 300, 1);
    }
    EXPECT_EQ(sink.pcm, b);
    // Rounds up to count the short last packet: 1056 bytes make 4.
    EXPECT_EQ(c.other_track_packets(), (track0.size() + 299) / 300);
  }
  {
    // Every track kept: the payloads form one stream in packet order.
    Sink sink;
    // A negative track keeps all of them; -7 is reported as -1.
    FmvAudioCapture c(sink, -7);
    EXPECT_EQ(c.track(), -1);
    const std::vector<int16_t> two = qr::fixtures::SoundFrames(512, 3);
    const Bytes stream = qr::fixtures::SoundStream(two);
    for (size_t at = 0, n = 0; at < stream.size(); at += 400, ++n) {
      const Bytes piece(stream.begin() + at, stream.begin() + std::min(at + 400, stream.size()));
      Send(c, piece, 400, uint16_t(n % 2));
    }
    EXPECT_EQ(sink.pcm, two);
    EXPECT_EQ(c.other_track_packets(), 0u);
  }
}

TEST(FmvAudioCapture, RefusedHeadersDisableTheSoundForGood) {
  using qr::fixtures::SoundHeader;
  // Each header differs in one field from the accepted {16, 1, 48000, 2, 512}.
  struct Case {
    const char* label;
    SoundHeader header;
  } cases[] = {
      {"44,100 Hz", {16, 1, 44100, 2, 512}}, {"mono", {16, 1, 48000, 1, 512}},
      {"version 2", {16, 2, 48000, 2, 512}}, {"256-byte channel blocks", {16, 1, 48000, 2, 256}},
      {"header 15", {15, 1, 48000, 2, 512}}, {"header 257", {257, 1, 48000, 2, 512}},
  };
  const std::vector<int16_t> frames = qr::fixtures::SoundFrames(256, 2);
  for (const Case& c : cases) {
    Sink sink;
    FmvAudioCapture capture(sink, -1);
    Send(capture, qr::fixtures::SoundStream(frames, c.header), 700, 0);
    EXPECT_TRUE(capture.disabled()) << c.label;
    EXPECT_FALSE(capture.header_parsed()) << c.label;
    EXPECT_TRUE(sink.pcm.empty()) << c.label;
    // A good stream after it is ignored too.
    Send(capture, qr::fixtures::SoundStream(frames), 700, 0);
    EXPECT_TRUE(sink.pcm.empty()) << c.label;
  }
  Bytes damaged[2] = {qr::fixtures::SoundStream(frames), qr::fixtures::SoundStream(frames)};
  // The second tag sits at offset 24, after the first tag, its size word and the 16 header bytes.
  damaged[0][3] = 'x';   // "SShx"
  damaged[1][24] = 'X';  // "XSbd"
  for (const Bytes& d : damaged) {
    Sink sink;
    FmvAudioCapture capture(sink, -1);
    Send(capture, d, 2000, 0);
    EXPECT_TRUE(capture.disabled());
  }
  // A longer header: the words past the first 16 bytes are not read.
  Sink sink;
  FmvAudioCapture capture(sink, -1);
  Send(capture, qr::fixtures::SoundStream(frames, {40, 1, 48000, 2, 512}), 30, 0);
  EXPECT_EQ(sink.pcm, frames);
}

TEST(FmvAudioCapture, OnlyCompleteBlocksOfTheDeclaredDataArePushed) {
  const std::vector<int16_t> frames = qr::fixtures::SoundFrames(512, 4);
  Bytes stream = qr::fixtures::SoundStream(frames, {}, /*extra=*/3000);
  {
    Sink sink;
    FmvAudioCapture c(sink, -1);
    Send(c, stream, 900, 0);
    EXPECT_EQ(sink.pcm, frames);  // the bytes past the data size are dropped
  }
  {
    // The last block arrives short: it is never pushed.
    Sink sink;
    FmvAudioCapture c(sink, -1);
    // 32 header bytes and all but one of the 2048 data bytes. The first 1024-byte block (256
    // frames, 512 samples) is whole; the second has 1023 bytes.
    stream.resize(32 + 2048 - 1);
    Send(c, stream, 900, 0);
    EXPECT_EQ(sink.pcm, std::vector<int16_t>(frames.begin(), frames.begin() + 512));
    EXPECT_EQ(c.data_remaining(), 1u);
  }
}

TEST(FmvAudioCapture, PayloadsThatCarryNoSound) {
  const Bytes stream = qr::fixtures::SoundStream(qr::fixtures::SoundFrames(256, 5));
  Sink sink;
  FmvAudioCapture c(sink, -1);
  Bytes wrong_first = Packet(0, stream.data(), stream.size());
  wrong_first[0] = 0xFE;
  const Bytes only_header = Packet(0, nullptr, 0);
  // None of these four may change the state: a wrong first byte, a header without payload, fewer
  // than four bytes, and a null pointer with a length. The stream sent afterwards must still
  // decode from its start.
  c.OnAudioPes(wrong_first.data(), wrong_first.size());
  c.OnAudioPes(only_header.data(), only_header.size());
  c.OnAudioPes(wrong_first.data(), 3);
  c.OnAudioPes(nullptr, 100);
  EXPECT_FALSE(c.header_parsed());
  EXPECT_FALSE(c.disabled());
  EXPECT_TRUE(sink.pcm.empty());
  Send(c, stream, 5000, 0);
  EXPECT_EQ(sink.pcm.size(), 512u);
  // Reset() makes the capture look for a stream header again. The Sink keeps its 512 values, so
  // the second pass brings it to 1024.
  c.Reset();
  EXPECT_FALSE(c.header_parsed());
  Send(c, stream, 5000, 0);
  EXPECT_EQ(sink.pcm.size(), 1024u);
}

}  // namespace
}  // namespace orvo::ipu
