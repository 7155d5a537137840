// The fuzz entry of the sound section and sound bank readers (tests/fuzz/sound_bank_module_fuzz.cpp
// feeds it): the input is a package of sounds, as the front-end package holds the menus' sounds (a
// sound section whose items are sound items, then their sample banks), on the disc the fuzz
// program's set-up makes. It is queued for the game's sound table as the global resources queue
// the front-end package, and loaded: the section reader, the sound items' reader and, at the
// section's end, each sound's bank read into the host's audio service. The sounds are then
// released; a read left queued is a crash. Outside a fuzz run there is no such disc.
#include "game/core/heap.h"
#include "game/loading/reader_storage.h"
#include "game/loading/sound_section.h"
#include "game/loading/stream_file.h"
#include "game/loading/resource_set.h"
#include "game/testkit/qtest.h"

QT_TEST(ReaderFuzz, SoundBank) {
  if (qt::FuzzInputSize() == 0) return;
  InitStreamSystem(9);
  InitReadersStorage(0);
  InitReadersStorage(1);
  auto* set = static_cast<GameResourcesPrototype*>(MemoryAllocate(sizeof(GameResourcesPrototype)));
  auto* sounds = static_cast<CodeSfxItem*>(MemoryAllocate(sizeof(CodeSfxItem)));
  if (set == nullptr || sounds == nullptr) return;
  InitializeAllGameResources(set);
  InitCodeSfxItem(sounds, GuestAddress(set->tables[kSoundResources]), 0);
  AddResourcePackageToLoadQueue(&sounds->base, "cdrom0:\\PACK\\SOUNDS.BIN;1", 0);
  LoadQueuedSectionsIntoMemory_();
  for (u32 n = 0; n < 2; ++n) {
    if (InitReadersStorage(n)->count != 0) qt::FuzzCrash("a read was left on the load queue");
  }
  ReleaseAllCodeResources(set);
}
