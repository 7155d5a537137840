#include "game/loading/music_bank.h"

#include "game/core/game_string.h"
#include "game/core/checked_alloc.h"
#include "game/core/heap.h"
#include "game/libc/string.h"
#include "game/loading/load_failures.h"
#include "game/loading/stream_file.h"
#include "game/platform/imports.h"
#include "game/platform/say.h"

namespace {

constexpr u32 kMusicBufferBytes = 2048;

constexpr u32 kMostTrackKind = 2;  // 0 mono, 1 stereo, 2 the track lies in the voice bank

void SayBankLine(const char* file, const char* why) {
  ReportLoadFailure(nullptr, file, why, LoadFailure::kNone);
}

// Reads the named header into a fresh block: the count word then says only what the file holds
// (a file shorter than the two header words holds no entry), and a header that claims more says
// so. 0 when the file is missing or empty.
u32 ReadHeader(StreamFile* f, const char* name, bool* said) {
  if (StreamOpenFile(f, name) == 0) {
    SayBankLine(name, "the file is empty or not on the disc; the bank has no tracks");
    *said = true;
    return 0;
  }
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
  *said = size < kMusicHeaderBytes || block[0] > entries;
  if (size < kMusicHeaderBytes) {
    SayBankLine(name, "the header is cut short; the bank has no tracks");
  } else if (block[0] > entries) {
    SayLine()
        .Text("[quillrun] loading: \"")
        .Escaped(name, 160)
        .Text("\": the header's track count is ")
        .Decimal(block[0])
        .Text(" and the file holds ")
        .Decimal(entries)
        .Text(" tracks; those are kept")
        .Say();
  }
  if (block[0] > entries) block[0] = entries;
  return GuestAddress(block);
}

// Says the first of the header's tracks that the sound system cannot play (a kind past its three,
// said of the header) or that the data file of `size` bytes cannot hold (a window past its end,
// said of the data file), or that the data file is empty: the music plays what the files hold,
// and a damaged bank is named once when it is set.
void CheckTracks(u32 header, const char* header_name, bool header_said, const char* data_name,
                 u32 size) {
  const u32* words = header != 0 ? GuestPointer<const u32>(header) : nullptr;
  const u32 count = words != nullptr ? words[0] : 0;
  for (u32 n = 0; n < count; ++n) {
    const u32* entry = words + (kMusicHeaderBytes + kMusicEntryBytes * n) / 4;
    const u32 kind = entry[0], bytes = entry[1], offset = entry[2];
    if (kind > kMostTrackKind) {
      if (header_said) return;  // its header's line names the damage
      SayLine()
          .Text("[quillrun] loading: \"")
          .Escaped(header_name, 160)
          .Text("\": track ")
          .Decimal(n)
          .Text(" is of a kind the game does not play; the header is damaged")
          .Say();
      return;
    }
    // Kind 2's window is the voice bank's.
    if (kind == kMostTrackKind || u64{offset} + bytes <= size) continue;
    if (size == 0) {
      SayBankLine(data_name, "the file is empty or not on the disc; the bank's tracks are silent");
      return;
    }
    SayLine()
        .Text("[quillrun] loading: \"")
        .Escaped(data_name, 160)
        .Text("\": the window of track ")
        .Decimal(n)
        .Text(" runs past the file's end (")
        .Decimal(size)
        .Text(" bytes); the file is cut short")
        .Say();
    return;
  }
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
  bool header_said = false;
  bank->header = ReadHeader(f, TextOf(&header_name), &header_said);
  DestroyStreamFile(service, f);

  if (bank->data_file != -1) orve_stream_close_file(static_cast<u32>(bank->data_file));
  bank->data_file = -1;
  const u32 length = strlen(name);
  if (length + 4 > kMusicNameBytes) {  // "%s.mb" would not fit: nothing is opened
    StringDelete(&header_name);
    return -1;
  }
  char data_name[kMusicNameBytes];
  memcpy(data_name, name, length);
  memcpy(data_name + length, ".mb", 4);
  bank->data_file = static_cast<s32>(orve_stream_open_file(GuestAddress(data_name)));
  CheckTracks(bank->header, TextOf(&header_name), header_said, data_name,
              bank->data_file != -1 ? orve_stream_file_size() : 0);
  StringDelete(&header_name);
  return bank->data_file;
}

u32 GetMusicBankEntry(const MusicBank* bank, u32 index) {
  if (bank->header == 0) return 0;
  const u32 count = *GuestPointer<u32>(bank->header);
  if (count == 0) return 0;
  const u32 i = index < count ? index : count - 1;
  return bank->header + kMusicHeaderBytes + kMusicEntryBytes * i;
}
