// The SDL audio device on SDL's own drivers: "dummy" (no output) and "disk" (the pulled frames go
// to a file, so the test can see them arrive).
#include "engine/platform/sdl/sdl_audio_sink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/fixtures/env_scope.h"
#include "tests/fixtures/temp_dir.h"

namespace orvo::platform::sdl {
namespace {

using namespace std::chrono_literals;

using qr::fixtures::EnvScope;

// The first `most` bytes of a file (all of it when shorter), read in one piece.
std::vector<char> FileBytes(const std::string& path, size_t most) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes(most);
  in.read(bytes.data(), std::streamsize(most));
  bytes.resize(size_t(in.gcount()));
  return bytes;
}

TEST(SdlAudioSink, OpensTheDummyDeviceAndCallsTheRefill) {
  EnvScope driver("SDL_AUDIODRIVER", "dummy");
  auto ring = std::make_unique<AudioPullRing>();
  SdlAudioSink sink;
  std::atomic<int> refills{0};
  sink.SetRefill([](void* user, int frames) {
    if (frames > 0) static_cast<std::atomic<int>*>(user)->fetch_add(1);
  }, &refills);
  AudioDeviceSpec spec;
  ASSERT_TRUE(sink.Open(spec, ring.get()));
  EXPECT_TRUE(sink.Running());
  EXPECT_TRUE(sink.Open(spec, ring.get()));
  EXPECT_EQ(sink.DeviceSampleRate(), 48000);
  EXPECT_EQ(sink.DeviceChannels(), 2);
  EXPECT_GT(sink.DeviceBufferFrames(), 0);
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (refills.load() == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(2ms);
  }
  sink.Close();
  EXPECT_FALSE(sink.Running());
  EXPECT_GT(refills.load(), 0);
}

TEST(SdlAudioSink, PulledFramesReachTheDevice) {
  qr::fixtures::TempDir dir;
  const std::string file = dir / "out.raw";
  EnvScope driver("SDL_AUDIODRIVER", "disk");
  EnvScope out("SDL_DISKAUDIOFILE", file);
  EnvScope delay("SDL_DISKAUDIODELAY", "1");
  auto ring = std::make_unique<AudioPullRing>();
  std::vector<float> frames(2 * 1024);
  for (size_t i = 0; i < frames.size(); ++i) frames[i] = float(i + 1) / 4096.0f;
  ring->PushRaw(frames.data(), 1024);
  struct Tap {
    std::atomic<int> frames{0};
  } tap;
  SdlAudioSink sink;
  sink.SetTap([](void* user, const float*, int count) {
    static_cast<Tap*>(user)->frames.fetch_add(count);
  }, &tap);
  ASSERT_TRUE(sink.Open(AudioDeviceSpec{}, ring.get()));
  const size_t wanted = frames.size() * sizeof(float);
  // SDL writes silence to the device while it is still paused after the open: the frames follow
  // whatever zero samples came first.
  auto start = [](const std::vector<char>& bytes) {
    size_t at = 0;
    while (at + sizeof(float) <= bytes.size() &&
           std::all_of(bytes.begin() + ptrdiff_t(at), bytes.begin() + ptrdiff_t(at + sizeof(float)),
                       [](char c) { return c == 0; })) {
      at += sizeof(float);
    }
    return at;
  };
  // The driver writes on until the close, a buffer a millisecond: only the file's first 64 MiB
  // are read, and the wait ends there. Reading the whole growing file char by char again and again
  // fell behind the writer in the sanitizer build on a loaded machine and filled the disk.
  constexpr size_t kMostRead = size_t(64) << 20;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  std::vector<char> written = FileBytes(file, kMostRead);
  while (written.size() < start(written) + wanted && written.size() < kMostRead &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
    written = FileBytes(file, kMostRead);
  }
  sink.Close();
  written = FileBytes(file, kMostRead);
  const size_t at = start(written);
  ASSERT_GE(written.size(), at + wanted)
      << "the device did not take the frames within 10 s or its first 64 MiB";
  EXPECT_EQ(std::memcmp(written.data() + at, frames.data(), wanted), 0);
  EXPECT_GE(tap.frames.load(), 1024);
  EXPECT_GE(ring->pulled(), 1024u);
}

TEST(SdlAudioSink, FailuresLeaveItClosed) {
  auto ring = std::make_unique<AudioPullRing>();
  SdlAudioSink sink;
  AudioDeviceSpec mono;
  mono.channels = 1;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(sink.Open(mono, ring.get()));
  {
    EnvScope driver("SDL_AUDIODRIVER", "no-such-driver");
    EXPECT_FALSE(sink.Open(AudioDeviceSpec{}, ring.get()));
  }
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("audio_sink: 1 channels requested, the ring is stereo\n"), std::string::npos);
  EXPECT_NE(err.find("audio_sink: SDL_InitSubSystem(AUDIO) failed: "), std::string::npos) << err;
  EXPECT_FALSE(sink.Running());
}

}  // namespace
}  // namespace orvo::platform::sdl
