// The sound module's static initialisation: both voice cores, both record pools, the listener and
// the two stream banks.
#include "game/guest_map.h"
#include "game/loading/music_bank.h"
#include "game/sound/sound_core.h"
#include "game/sound/sound_pools.h"

namespace {
inline constexpr u32 kVoiceFlagsKept = 1u << 7;  // the core bit; bits 0-6 and 8-14 are cleared

void InitCore(SoundCore* core) {
  core->idle_frames = 0;
  core->busy_mask = 0;
  core->reverb_mode = 0;
  for (SoundVoice& v : core->voices) {
    v.polls = 0;
    v.pitch_factor = -1.0f;
    v.volume = -1.0f;
    v.flags &= ~0x7FFFu | kVoiceFlagsKept;
  }
  SetReverbVolume(core, 1.0f, 1.0f);
  core->depth_left = 0x7FFF;
  core->depth_right = 0x7FFF;
}

void InitBank(u8* record) {
  auto* bank = reinterpret_cast<MusicBank*>(record);
  bank->header = 0;
  bank->data_file = -1;
}
}  // namespace

void InitSoundStatics(s32 initialise, s32 priority) {
  if (initialise != 1 || priority != 0xFFFF) return;
  SoundCore* cores = SoundCores();
  InitCore(&cores[0]);
  InitCore(&cores[1]);
  for (u32 c = 0; c < kSoundCores; ++c)
    cores[c].core_word |= kCoreReverbFields;  // delay, feedback 127
  ConstructInstanceSounds(InstanceSoundPool(), 128);
  qr::guest::SoundListener() = 0;
  ConstructMusicEmitters(MusicEmitterPool(), 32);
  InitBank(qr::guest::MusicBank());
  InitBank(qr::guest::VoiceBank());
}

void SoundStaticInit() { InitSoundStatics(1, 0xFFFF); }

#include "game/sound/ports.h"
namespace {
// Every named port is a function of the module.
#define QR_SOUND_PORT_EXISTS(name) static_assert(sizeof(&name) == 4);
QR_SOUND_NAMED_PORTS(QR_SOUND_PORT_EXISTS)
#undef QR_SOUND_PORT_EXISTS
}  // namespace
