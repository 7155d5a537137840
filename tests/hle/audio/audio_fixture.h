#pragma once
// Shared pieces of the audio service tests: deterministic settings, the locator's clock, the
// audio switches cleared, and a service of the test's own (destroyed after the clock that holds
// its hook). SDL runs on its dummy driver unless a test says otherwise.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/env.h"
#include "hle/app/services.h"
#include "hle/app/settings.h"
#include "hle/audio/audio_service.h"
#include "hle/clock/clock.h"
#include "hle/savestate/savestate.h"
#include "hle/stream/stream_service.h"
#include "tests/fixtures/adpcm_writer.h"
#include "tests/fixtures/env_scope.h"

namespace qr::audiotest {

inline constexpr const char* kSwitches[] = {
    "QR_AUDIO_TAP", "QR_AUDIO_PCM", "QR_AUDIO_LOG_EVERY", "QR_AUDIO_CENSUS_EVERY",
    "QR_AUDIO_MIX", "QR_AUDIO_RT",  "QR_AUDIO_BENCH",     "QR_STREAM_TRACE",
    "QR_STREAM_WAIT_CARD"};

using fixtures::EnvScope;

class AudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kSwitches) unsetenv(name);
    orvo::env::ResetCacheForTesting();
    savestate::testing::Reset();
    audio::testing::RegisterSectionAtNextUse();
    audio::testing::BenchAtNextOpening();
    // The stream service's boundary hook lives on the services' clock: it goes first.
    stream::Service().Reset();
    Services::ResetForTest();
    settings_.deterministic = true;
    settings_.hz = 60;
    SetSettings(settings_);
  }
  void TearDown() override {
    stream::Service().Reset();
    Services::ResetForTest();
    service_.reset();
    savestate::testing::Reset();
    SetSettings(Settings());
    title::SampleVoice::SetLegacyMix(false);
    orvo::env::ResetCacheForTesting();
  }

  // A service made now, from the current settings and switches.
  audio::AudioService& Make() {
    service_ = std::make_unique<audio::AudioService>();
    return *service_;
  }
  void Publish() { SetSettings(settings_); }
  Clock& TheClock() { return Services::Get().clock(); }

  // Stores `blocks` looping blocks as sound `key` and marks them loaded.
  void Playable(audio::AudioService& s, uint32_t key, uint32_t blocks = 1) {
    std::vector<uint8_t> flags(blocks, 0);
    flags.back() = 7;
    s.ReserveSounds(16);
    ASSERT_TRUE(s.StoreSoundBank(key, fixtures::PlainAdpcm(flags)));
    s.SoundBankLoaded(static_cast<uint16_t>(key));
  }

  Settings settings_;
  std::unique_ptr<audio::AudioService> service_;
};

}  // namespace qr::audiotest
