#include "game/loading/music_bank.h"

#include "game/core/game_string.h"
#include "game/core/checked_alloc.h"
#include "game/core/heap.h"
#include "game/libc/string.h"
#include "game/loading/stream_file.h"
#include "game/platform/imports.h"

namespace {

constexpr u32 kMusicBufferBytes = 2048;

// Reads the named header into a fresh block: the count word then says only what the file holds
// (a file shorter than the two header words holds no entry). 0 when the file is missing.
u32 ReadHeader(StreamFile* f, const char* name) {
  if (StreamOpenFile(f, name) == 0) return 0;
  const u32 size = f->file_size;
  u32* block = static_cast<u32*>(
      QR_ALLOCATE_ALIGNED(size < kMusicHeaderBytes ? kMusicHeaderBytes : size, 64, "ReadHeader"));
  if (block == nullptr) {
    StreamCloseFile(f);
    return 0;
  }
  block[0] = 0;
  block[1] = 0;
  f->flags |= kStreamBusy;
  orve_stream_read(f->channel, static_cast<u32>(f->file_id), 0, size, GuestAddress(block));
  StreamWait(f);
  StreamCloseFile(f);
  const u32 entries = size < kMusicHeaderBytes ? 0 : (size - kMusicHeaderBytes) / kMusicEntryBytes;
  if (block[0] > entries) block[0] = entries;
  return GuestAddress(block);
}

}  // namespace

s32 LoadMusicBank(MusicBank* bank, const char* name) {
  GameStreamService* service = TheGameStreamService();
  if (service == nullptr) return -1;
  if (name == nullptr) name = "";
  StreamFile* f = OpenStreamFile(service, kMusicBufferBytes, 0, 0);
  if (f == nullptr) return -1;  // the heap is full: the bank is left as it was
  if (bank->header != 0) {
    FreeMemory(GetHeapManager_(), GuestPointer<void>(bank->header));
    bank->header = 0;
  }
  GameString header_name = {};
  CopyToString(&header_name, name);
  ConcatenateString(&header_name, ".");
  ConcatenateString(&header_name, "mh");
  bank->header = ReadHeader(f, TextOf(&header_name));
  StringDelete(&header_name);
  DestroyStreamFile(service, f);

  if (bank->data_file != -1) orve_stream_close_file(static_cast<u32>(bank->data_file));
  bank->data_file = -1;
  const u32 length = strlen(name);
  if (length + 4 > kMusicNameBytes) return -1;  // "%s.mb" would not fit: nothing is opened
  char data_name[kMusicNameBytes];
  memcpy(data_name, name, length);
  memcpy(data_name + length, ".mb", 4);
  bank->data_file = static_cast<s32>(orve_stream_open_file(GuestAddress(data_name)));
  return bank->data_file;
}

u32 GetMusicBankEntry(const MusicBank* bank, u32 index) {
  if (bank->header == 0) return 0;
  const u32 count = *GuestPointer<u32>(bank->header);
  if (count == 0) return 0;
  const u32 i = index < count ? index : count - 1;
  return bank->header + kMusicHeaderBytes + kMusicEntryBytes * i;
}
