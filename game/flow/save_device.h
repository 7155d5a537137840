// The save device: one memory-card job at a time (a kind, 1-13), each a short chain of numbered
// states of which one runs a frame. Every card operation is a request to the host's memory-card
// service (Platform::Saves) that completes through later card updates: the device issues it in one
// state and polls for its result in the next ones, never blocking. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/clock.h"
#include "game/core/game_string.h"
#include "game/core/virtual_call.h"
#include "game/platform/module.h"
#include "game/platform/platform.h"

struct FolderFile;
struct SaveFile;

// The icon files a save carries beside its own files: the icon description and the copied files.
struct IconFiles {
  u8 count;
  u8 capacity;
  u16 unused;
  u32 description;  // the IconSysFile, or 0
  u32 entries;      // heap array of `capacity` file addresses
};
static_assert(sizeof(IconFiles) == 12);

IconFiles* ConstructIconFiles(IconFiles* list, u32 capacity, u32 description);
// Adds a file; a full list keeps what it has.
void AddIconFile(IconFiles* list, SaveFile* file);
// Destroys every entry (freeing it), the array, and the record when bit 0 of `flags` is set.
void DestroyIconFiles(IconFiles* list, u32 flags);

struct SaveDevice {
  u32 word;         // see save_device_word
  u32 file_index;   // bits 0-3: the list entry being read or written
  s32 started;      // clock time at which the current kind began
  s32 delay;        // clock units before results are asked for; the length of the waits
  u32 icon_files;   // IconFiles
  u32 folder;       // FolderFile
  u32 banks;        // heap array of slot-count BankFile addresses
  u32 list;         // heap array of 2 x slot-count file addresses: the current read or write
  u32 table;
  s32 port;
  s32 slot;
  GameString id;           // prefix and serial
  GameString folder_name;  // the save's folder on the card
  s32 last_update;         // the card update's answer: pending request, 0 or -1
  Platform::Saves::StorageInfo info;
  s32 measured;    // the save's size in KiB, negative when there is none
  s32 found_size;  // the found file's size
  u32 rebuild_slot;  // the slot file being read while an unreadable header is rebuilt
  u8 unused[32];
  Platform::Saves::FileEntry entry;  // the found file's entry

  // Kind 6 reads the header file; when the card is there but the header cannot be found, read or
  // accepted, the kind goes on to rebuild the header's summaries from the slot files that can be
  // read (each parsed for its summary only, nothing given to the game) and ends as a read does, so
  // that no save is lost to a damaged header. A slot file missing or refused leaves its slot empty.
  //
  // Requests a kind: true when taken (or already running: a kind that ended or failed is taken
  // again), false for a kind outside 1-13, which changes only the requested-kind bits (retail
  // 0x002A08F8).
  static u32 Ask(SaveDevice* d, u32 kind, u32 argument);

  // One state of the current kind: true while it runs, false when it ended, failed or the device
  // idles (retail 0x002A0AA8).
  static u32 Step(SaveDevice* d, const TimeClock* clock);

  // Retail 0x002A2F78.
  static SaveDevice* Construct(SaveDevice* d, u32 slots, IconFiles* icon_files, FolderFile* folder,
                               const char* folder_name);

  // The status (bits 16-19 of the first word) := the value's low four bits; answers true (retail
  // 0x002A7D78).
  static u32 SetState(SaveDevice* d, u32 value);

  // The base part's destructor: the base's class word, the slot and list arrays freed (when set)
  // and cleared, the record freed when bit 0 of `flags` is set (retail 0x002A7DE8).
  static void DestroyBase(SaveDevice* d, u32 flags);

  // Retail 0x002A8E18.
  static void Destroy(SaveDevice* d, u32 flags);
};
static_assert(offsetof(SaveDevice, table) == 32 && offsetof(SaveDevice, id) == 44);
static_assert(offsetof(SaveDevice, info) == 72 && offsetof(SaveDevice, measured) == 84);
static_assert(offsetof(SaveDevice, entry) == 128 && sizeof(SaveDevice) == 192);

namespace save_device_word {
inline constexpr u32 kSlotCount = 0xFu;
inline constexpr u32 kArgumentShift = 4;
inline constexpr u32 kCurrentShift = 8;
inline constexpr u32 kRequestedShift = 12;
inline constexpr u32 kStatusShift = 16;
inline constexpr u32 kStateShift = 20;
inline constexpr u32 kStateMask = 0x3Fu;
inline constexpr u32 kWriteEveryFile = 1u << 26;
inline constexpr u32 kCountShift = 27;
inline constexpr u32 kNoRequest = 14;
}  // namespace save_device_word

// The device kinds.
namespace save_kind {
inline constexpr u32 kCheck = 1, kFormat = 2, kMeasure = 3, kCreate = 4, kWrite = 5,
                     kReadFolder = 6;
inline constexpr u32 kFind = 7, kWriteBank = 8, kReadBank = 9, kWaitFormatted = 10, kWaitSaved = 11;
inline constexpr u32 kWaitLoaded = 12, kWaitThenGiveUp = 13;
}  // namespace save_kind

inline u32 SaveDeviceCurrentKind(const SaveDevice* d) {
  return (d->word >> save_device_word::kCurrentShift) & 0xFu;
}
inline u32 SaveDeviceStatus(const SaveDevice* d) {
  return (d->word >> save_device_word::kStatusShift) & 0xFu;
}
inline u32 SaveDeviceState(const SaveDevice* d) {
  return (d->word >> save_device_word::kStateShift) & save_device_word::kStateMask;
}

// The class-table methods (callers go through the table at +32).
// Also known as `SaveDevice::Request`: issues card operation `code`; `next` when the host took it.
u32 SaveDeviceRequest(SaveDevice* d, u32 code, u32 next);
// Also known as `SaveDevice::Poll`.
u32 SaveDevicePoll(SaveDevice* d, u32 code, u32 next, u32 ask);
// Also known as `SaveDevice::Update`.
s32 SaveDeviceUpdate(SaveDevice* d);
u32 SaveDeviceIsMemoryCard(SaveDevice* d);
u32 SaveDeviceIsFormatted(SaveDevice* d);
u32 SaveDeviceSaveExists(SaveDevice* d);
u32 SaveDeviceSaveSize(SaveDevice* d);
// The card bytes the whole save needs.
u32 SaveDeviceBytesNeeded(SaveDevice* d);
u32 SaveDeviceFreeSpace(SaveDevice* d);
s32 SaveDeviceFoundSize(SaveDevice* d);
// Copies the found file's time of change into the file's date.
void SaveDeviceTakeFoundDate(SaveDevice* d, SaveFile* file);

// The same through the device's class table, as the dialogue asks them.
namespace save_device_slot {
inline constexpr ClassSlot<56, u32()> kIsMemoryCard{};
inline constexpr ClassSlot<16, u32(u32, u32, u32)> kPoll{};
inline constexpr ClassSlot<24, u32(u32, u32)> kRequest{};
inline constexpr ClassSlot<32, s32()> kUpdate{};
inline constexpr ClassSlot<40, void()> kStepped{};
inline constexpr ClassSlot<64, u32()> kIsFormatted{};
inline constexpr ClassSlot<72, u32()> kSaveExists{};
inline constexpr ClassSlot<80, u32()> kSaveSize{};
inline constexpr ClassSlot<96, u32()> kBytesNeeded{};
inline constexpr ClassSlot<104, u32()> kFreeSpace{};
}  // namespace save_device_slot
u32 SaveDeviceQuery(SaveDevice* d, AnySlot<u32()> slot);
