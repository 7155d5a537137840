// The sound system's making and the two stream banks: loading them and binding the music players
// to the music bank's stream buffers.
#include "game/core/checked_alloc.h"
#include "game/guest_map.h"
#include "game/loading/music_bank.h"
#include "game/loading/stream_file.h"
#include "game/platform/platform.h"
#include "game/platform/ports.h"
#include "game/sound/music.h"
#include "game/sound/sound_core.h"

namespace {
inline constexpr u32 kBuffersPerInterleave = 4;  // a player's stream buffer is 4 interleave blocks

MusicBank* BankAt(u8* record) { return reinterpret_cast<MusicBank*>(record); }
}  // namespace

void CreateMusic() {
  auto* block = ZeroFilled(QR_NEW(SoundSystem, "CreateMusic"));
  if (block == nullptr) return;
  qr::guest::SoundSystem() = GuestAddress(ConstructMusic(block));
}
QR_RETAIL_PORT(0x001E6880, CreateMusic);

void SetMusicBank(const char* path) {
  MusicBank* bank = BankAt(qr::guest::MusicBank());
  (void)LoadMusicBank(bank, path);
  SoundSystem* system = TheSoundSystem();
  if (system == nullptr) return;
  for (MusicPlayer& p : system->players) CreateMusicBuffers(&p, bank);
}
QR_RETAIL_PORT(0x001E6A10, SetMusicBank);

void SetVoiceBank(const char* path) { (void)LoadMusicBank(BankAt(qr::guest::VoiceBank()), path); }
QR_RETAIL_PORT(0x001E6A70, SetVoiceBank);

void CreateMusicBuffers(MusicPlayer* player, const MusicBank* bank) {
  if (player->stream != 0 || bank->header == 0) return;
  const u32 interleave = GuestPointer<u32>(bank->header)[1];
  // The interleave is disc data: four times it may pass 32 bits.
  const u64 bytes = u64(interleave) * kBuffersPerInterleave;
  const s32 free = GetStreamBufferMemory();
  if (free <= 0 || bytes >= u64(free)) return;
  GameStreamService* service = TheGameStreamService();
  StreamFile* first =
      OpenStreamFile(service, u32(bytes), player->sound_memory, kMusicChannelMemory);
  if (first == nullptr) return;
  StreamFile* second =
      OpenStreamFile(service, 0, player->sound_memory + kMusicChannelMemory, kMusicChannelMemory);
  if (second == nullptr) {
    DestroyStreamFile(service, first);  // all or nothing: the player stays unbound
    return;
  }
  player->stream = GuestAddress(first);
  player->stream2 = GuestAddress(second);
  player->buffer = u32(Platform::Audio::ChannelBufferAddress(s32(first->channel)));
  SetMusicState(player, kMusicIdle);
}
