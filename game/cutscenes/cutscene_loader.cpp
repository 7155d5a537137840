// The piece loader: the file name of a cutscene piece, its request on the first reader storage and
// the reading of the file's bytes into the piece, which is then handed to the cutscene player. The
// name's four texts come from the executable's data (which mods can change): each is read up to
// its NUL within its own bytes, and a name that cannot be made is not requested.
#include "game/cutscenes/cutscene_loader.h"

#include "game/core/checked_alloc.h"
#include "game/core/class_table.h"
#include "game/core/game_string.h"
#include "game/core/heap.h"
#include "game/cutscenes/video_controller.h"
#include "game/guest_map.h"
#include "game/libc/format.h"
#include "game/loading/binary_reader.h"
#include "game/loading/reader_storage.h"
#include "game/loading/section_reader.h"
#include "game/platform/say.h"

namespace {

constexpr u32 kPieceReaderFlags =
    12;  // the whole named file into a temporary disk-data node, closed after
constexpr u32 kNumberBytes = 16;

// The text at `address` when its NUL lies within `bytes`, else null.
const char* BoundedText(const u8* address, u32 bytes) {
  for (u32 i = 0; i < bytes; ++i)
    if (address[i] == 0) return reinterpret_cast<const char*>(address);
  return nullptr;
}

bool AppendNumber(GameString* name, u32 value) {
  char digits[kNumberBytes];
  if (!FormatInteger(digits, sizeof digits,
                     reinterpret_cast<const char*>(qr::guest::CutscenePieceFormat()),
                     qr::guest::kCutscenePieceFormatSize, static_cast<s32>(value)))
    return false;
  ConcatenateString(name, digits);
  return true;
}

// The piece never came: the loader gave the request up, or its file was refused.
void PieceFailed(CutsceneReader* request) {
  CutscenePiece* piece = request->piece;
  request->piece = nullptr;
  if (piece == nullptr) return;
  piece->loading = 0;
  if (piece->dropped != 0) {
    DestroyCutscenePiece(piece, 3);
    return;
  }
  OnCutscenePieceRefused(request->controller, piece);
}

void CutsceneDataLoaded(CutsceneReader* request, u32 data, u32 size, u32*) {
  LoadCutscene(request, data, size);
}
void CutsceneDataFailed(CutsceneReader* request, u32, u32, u32*) { PieceFailed(request); }

const ClassTableSlot kCutsceneReaderSlots[] = {
    QR_SLOT_METHOD(source_slot::kDestroy, 0, &DestroyCutsceneReader),
    QR_SLOT_METHOD(source_slot::kDataLoaded, 0, &CutsceneDataLoaded),
    QR_SLOT_METHOD(source_slot::kDataFailed, 0, &CutsceneDataFailed),
};
QR_CLASS_TABLE(CutsceneReader, qr::guest::kCutsceneReaderMethods, kCutsceneReaderSlots);

}  // namespace

bool CutscenePieceName(GameString* name, u32 id, u32 number) {
  const char* folder =
      BoundedText(qr::guest::CutscenePieceFolder(), qr::guest::kCutscenePieceFolderSize);
  const char* separator =
      BoundedText(qr::guest::CutscenePieceSeparator(), qr::guest::kCutscenePieceSeparatorSize);
  const char* suffix =
      BoundedText(qr::guest::CutscenePieceSuffix(), qr::guest::kCutscenePieceSuffixSize);
  if (folder == nullptr || separator == nullptr || suffix == nullptr) return false;
  CreateStringFromChar(name, folder);
  ConcatenateString(name, separator);
  if (!AppendNumber(name, id)) return false;
  ConcatenateString(name, separator);
  if (!AppendNumber(name, number)) return false;
  ConcatenateString(name, suffix);
  return true;
}

void RequestCutscenePiece(u32 controller, CutscenePiece* piece, u32 id, u32 number) {
  piece->loading = 1;
  piece->dropped = 0;
  GameString name = {0, 0, 0};
  auto* request = QR_NEW(CutsceneReader, "RequestCutscenePiece");
  auto* reader = QR_NEW(SubSectionsReader, "RequestCutscenePiece");
  auto* storage = GuestPointer<ReaderStorage>(qr::guest::GameReadersStorages()[0]);
  const bool named = CutscenePieceName(&name, id, number) && name.text != 0;
  if (request == nullptr || reader == nullptr || storage == nullptr || !named) {
    if (!named)
      SayLine()
          .Text("[quillrun] cutscene ")
          .Decimal(id)
          .Text(": no piece file name can be made")
          .Say();
    if (request != nullptr) MemoryDeallocate_(request);
    if (reader != nullptr) MemoryDeallocate_(reader);
    StringDelete(&name);
    piece->loading = 0;
    OnCutscenePieceRefused(controller, piece);
    return;
  }
  request->base.table = qr::guest::kCutsceneReaderMethods;
  request->controller = controller;
  request->id = id;
  request->number = number;
  request->piece = piece;
  InitNamedSubSectionsReader(reader, TextOf(&name), &request->base, kPieceReaderFlags);
  AddItemReaderToReaderStorage(storage, &reader->base, 0);
  StringDelete(&name);
}

void LoadCutscene(CutsceneReader* request, u32 bytes, u32 size) {
  CutscenePiece* piece = request->piece;
  if (piece == nullptr) return;
  BinaryReader reader;
  CreateBinReader(&reader, GuestPointer<void>(bytes), bytes != 0 ? size : 0, 0, 0);
  const bool read = piece->dropped == 0 && ReadCutscene(piece, AsStream(&reader));
  DeleteBinaryReader(&reader, 2);
  if (!read) {
    if (piece->dropped == 0)
      SayLine()
          .Text("[quillrun] cutscene ")
          .Decimal(request->id)
          .Text(": piece ")
          .Decimal(request->number)
          .Text(" is damaged and is not played")
          .Say();
    PieceFailed(request);
    return;
  }
  request->piece = nullptr;
  piece->loading = 0;
  OnCutscenePieceLoaded(request->controller, piece);
}

void DestroyCutsceneReader(CutsceneReader* request, u32 flags) {
  PieceFailed(request);  // nothing when the piece was handed over
  request->base.table = qr::guest::kSectionReaderInterfaceMethods;
  if ((flags & 1u) != 0) MemoryDeallocate_(request);
}
