// The HUD's picture banks as the loading code sees them: each bank's state word, its panels (the
// loading code's group items) and a panel's read of its picture from the loaded section; and a
// bank's release back to its empty picture and its load of the picture wanted.
#include "game/core/checked_alloc.h"
#include "game/core/game_string.h"
#include "game/core/virtual_call.h"
#include "game/graphics/graphics_deletes.h"
#include "game/guest_map.h"
#include "game/hud/hud_groups.h"
#include "game/hud/hud_record.h"
#include "game/loading/hud_group_source.h"
#include "game/loading/load_failures.h"
#include "game/loading/reader_storage.h"
#include "game/loading/section_reader.h"
#include "game/platform/ports.h"
#include "game/platform/say.h"

namespace {
// The picture id a bank holds when it is empty.
constexpr u32 kEmptyPicture[kHudPictureBanks] = {1, 25, 12};
constexpr u32 kLoadedShift = 1, kWantedShift = 9, kIdMask = 0xFFu;
constexpr u32 kBankFileFlags =
    13;  // named file, closed after, read into a temporary disk-data node
constexpr u32 kGalleryPictures[2] = {9, 10};  // bank 2's pictures named by the HUD's picture name

// A text of the data image at `address` ending inside [address, end), or null: the names and
// folders of the picture paths come from the disc's executable.
const char* RetailText(u32 address, u32 end) {
  if (address == 0 || address >= end || end > qr::guest::kMemorySize) return nullptr;
  const char* text = GuestPointer<const char>(address);
  for (u32 n = 0; n < end - address; ++n) {
    if (text[n] == 0) return text;
  }
  return nullptr;
}
const char* RetailText(u32 address) { return RetailText(address, qr::guest::kMemorySize); }

// The speech language's folder name, or null without languages.
const char* LanguageFolder() {
  const u32 folders = qr::guest::LanguageFolders();
  const u32 language = qr::guest::CurrentLanguageIndex();
  if (folders == 0 || language >= qr::guest::GlobalLanguagesAmount()) return nullptr;
  return RetailText(*GuestPointer<u32>(folders + 4 * language));
}

enum class Path { kNamed, kNoPicture, kUnreadable };

// The path of picture `id` of `bank` into `path`: no picture when the id lies outside its bank's
// name table; unreadable when a part of the path cannot be read.
Path PicturePath(RendererRelatedInGameController* hud, u32 bank, u32 id, GameString* path) {
  // The path's parts in order; `count` of them must all be readable.
  const char* parts[4] = {};
  u32 count = 0;
  const char* language = LanguageFolder();
  const char* picture_folder =
      RetailText(qr::guest::kPictureFolderPrefix,
                 qr::guest::kPictureFolderPrefix + qr::guest::kPictureFolderPrefixSize);
  if (bank == 2 && (id == kGalleryPictures[0] || id == kGalleryPictures[1])) {
    parts[count++] = hud->picture_name.text != 0 ? TextOf(&hud->picture_name) : nullptr;
  } else if (bank == 2) {
    if (id >= qr::guest::kPictureNamesCount) return Path::kNoPicture;
    parts[count++] =
        RetailText(qr::guest::kLanguageFolderPrefix,
                   qr::guest::kLanguageFolderPrefix + qr::guest::kLanguageFolderPrefixSize);
    parts[count++] = RetailText(qr::guest::PictureNames()[id]);
    if (id == 0) {
      parts[count++] = "\\";
      parts[count++] = language;
    }
  } else if (bank == 1) {
    if (id >= qr::guest::kAreaPictureNamesCount) return Path::kNoPicture;
    parts[count++] = picture_folder;
    parts[count++] = language;
    parts[count++] = "\\";
    parts[count++] = RetailText(qr::guest::AreaPictureNames()[id]);
  } else {
    parts[count++] = picture_folder;
    parts[count++] = language;
    parts[count++] = RetailText(qr::guest::kHudPanelFileName,
                                qr::guest::kHudPanelFileName + qr::guest::kHudPanelFileNameSize);
  }
  const char* extension = RetailText(qr::guest::PictureFileExtension());
  if (extension == nullptr) return Path::kUnreadable;
  for (u32 n = 0; n < count; ++n) {
    if (parts[n] == nullptr) return Path::kUnreadable;
  }
  CopyToString(path, parts[0]);
  for (u32 n = 1; n < count; ++n) ConcatenateString(path, parts[n]);
  ConcatenateString(path, extension);
  return Path::kNamed;
}

// Queues the bank's file on reader storage 1 for the HUD; false when there is no storage or the
// heap refuses the source or the reader.
bool QueueBankFile(RendererRelatedInGameController* hud, u32 bank, const char* path) {
  auto* storage = GuestPointer<ReaderStorage>(qr::guest::GameReadersStorages()[1]);
  if (storage == nullptr) return false;
  auto* source = QR_NEW(HudGroupDataSource, "RendererRelatedInGameController::LoadPicture");
  if (source == nullptr) return false;
  InitHudGroupDataSource(source, bank, hud);
  auto* reader = QR_NEW(SubSectionsReader, "RendererRelatedInGameController::LoadPicture");
  if (reader == nullptr) {
    DestroyHudGroupDataSource(source, 1);
    return false;
  }
  InitNamedSubSectionsReader(reader, path, &source->base, kBankFileFlags);
  AddItemReaderToReaderStorage(storage, &reader->base, 0);
  return true;
}
}  // namespace

static_assert(kHudGroups == kHudPictureBanks);

u32* HudGroupStateWord(RendererRelatedInGameController* hud, u32 group) {
  return hud != nullptr && group < kHudPictureBanks ? &hud->pictures[group] : nullptr;
}

HudItem* HudGroupItem(RendererRelatedInGameController* hud, u32 group, u32 n) {
  if (hud == nullptr || group >= kHudPictureBanks || n >= kHudGroupItems[group]) return nullptr;
  Sprite2D* panel = group < 2 ? &hud->sprites[kHudBankPanelSprite[group]] : &hud->tiles[n];
  return reinterpret_cast<HudItem*>(panel);
}

// A panel reads itself (its texture and material ids and records) from the stream, as a sprite
// reads itself: the reading of the 2D layer's drawables.
bool HudItemReadData(HudItem* item, Stream* stream) {
  return ReadWholeMaterialFromStream(reinterpret_cast<Drawable2D*>(item), stream);
}

void RendererRelatedInGameController::ReleasePicture(RendererRelatedInGameController* hud,
                                                     u32 bank) {
  if (bank >= kHudPictureBanks) return;
  u32& word = hud->pictures[bank];
  if (((word >> kLoadedShift) & kIdMask) == kEmptyPicture[bank]) return;
  // The bank's panels: one HUD sprite for banks 0 and 1, the full-screen picture's tiles for 2.
  for (u32 n = 0; n < kHudGroupItems[bank]; ++n) {
    Sprite2D* panel = bank < 2 ? &hud->sprites[kHudBankPanelSprite[bank]] : &hud->tiles[n];
    CallClassTableAt(panel, Drawable2D::kTableWord, drawable_slot::kReleaseMaterial);
  }
  word = (word & ~(kIdMask << kLoadedShift)) | (kEmptyPicture[bank] << kLoadedShift);
}

void RendererRelatedInGameController::LoadPicture(RendererRelatedInGameController* hud, u32 bank,
                                                  u32 now) {
  if (bank >= kHudPictureBanks) return;
  u32& word = hud->pictures[bank];
  const u32 wanted = (word >> kWantedShift) & kIdMask;
  if (wanted == ((word >> kLoadedShift) & kIdMask)) return;
  GameString path{};
  const Path kind = PicturePath(hud, bank, wanted, &path);
  ReleasePicture(hud, bank);
  FlushGraphicsQueues();
  word = (word & ~(kIdMask << kLoadedShift)) | (wanted << kLoadedShift);
  // A picture past its bank's names stands loaded with nothing on its panels: the screens that wait
  // for it go on and show nothing. One whose path the executable does not name (a part of it
  // cannot be read) fails as a file the disc lacks does: its line, the failure kept with the bank's
  // word for the screens that ask, and the bank not loading, so that a screen waiting for it goes
  // on without it.
  if (kind == Path::kUnreadable) {
    SayLine()
        .Text("[quillrun] loading: picture ")
        .Decimal(wanted)
        .Text(" of picture bank ")
        .Decimal(bank)
        .Text(": the executable does not name its file; it is not loaded")
        .Say();
    KeepLoadFailure(&word, LoadFailure::kEnded);
  }
  if (kind == Path::kNamed) word |= kHudGroupLoading;
  // Nothing queued: the bank is empty again, and the next call tries once more.
  if (kind == Path::kNamed && !QueueBankFile(hud, bank, TextOf(&path))) {
    word = (word & ~(kHudGroupLoading | (kIdMask << kLoadedShift))) |
           (kEmptyPicture[bank] << kLoadedShift);
  }
  StringDelete(&path);
  if (now != 0) LoadQueuedSectionsIntoMemory_();
}

QR_RETAIL_PORT(0x00170BD8, RendererRelatedInGameController::ReleasePicture);
QR_RETAIL_PORT(0x00170D30, RendererRelatedInGameController::LoadPicture);
