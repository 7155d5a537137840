// The retail addresses of the sound system's entry points the game's data and the other
// subsystems call.
#include "game/sound/button_bindings.h"
#include "game/sound/chunk_change.h"
#include "game/sound/instance_sounds.h"
#include "game/sound/sound_groups.h"
#include "game/sound/sound_update.h"
#include "game/testkit/qtest.h"

// Looks up each retail address with RetailPortIndex and expects the index that PortIndex gives for
// the port's own function pointer. A row ties the two together, so a port that moves to another
// address needs its row changed too.
QT_TEST(SoundRetailAddresses, EachReachesItsPort) {
  const struct {
    const char* name;
    u32 address;
    u32 port;
  } ports[] = {
      {"StopAllSound", 0x001E0560u, qt::PortIndex(&StopAllSound)},
      {"UpdateSound", 0x001E0768u, qt::PortIndex(&UpdateSound)},
      {"PlaySoundById", 0x001E5D10u, qt::PortIndex(&PlaySoundById)},
      {"PlaySound", 0x001E5D98u, qt::PortIndex(&PlaySound)},
      {"SetSoundListener", 0x001E5FA8u, qt::PortIndex(&SetSoundListener)},
      {"PauseSound", 0x001E65E0u, qt::PortIndex(&PauseSound)},
      {"ResumeSound", 0x001E6600u, qt::PortIndex(&ResumeSound)},
      {"SetGroupVolume", 0x001E6778u, qt::PortIndex(&SetGroupVolume)},
      {"GroupVolumeLevel", 0x001E6838u, qt::PortIndex(&GroupVolumeLevel)},
      {"FadeSoundGroups", 0x001E68A8u, qt::PortIndex(&FadeSoundGroups)},
      {"the character's action inputs", 0x00163270u, qt::PortIndex(&FUN_00163270)},
  };
  for (const auto& p : ports) {
    // Two lookups that both gave 0 would compare equal on the next line, so a row must first show
    // a nonzero index.
    QT_EXPECT_NE(p.port, 0u);
    QT_EXPECT_EQ(qt::RetailPortIndex(p.address), p.port);
  }
}
