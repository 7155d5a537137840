/*
 * Carries a saved game between the running game, a record in memory and a stream of bytes. Take
 * fills the record from the game and Write puts it on a stream; Read fills it from a stream and
 * Restore puts it back into the game. Write and Read must agree on field order, and so must Take
 * and Restore for the progress buffer, which holds the level words followed by the chunk states.
 * ReadFromFile puts a reported check in front of Read.
 */
#include "game/flow/save_record.h"

#include "game/core/clock.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/loading/binary_reader.h"
#include "game/loading/chunk_strings.h"
#include "game/loading/stream.h"
#include "game/objects/chunk_table.h"
#include "game/platform/ports.h"
#include "game/platform/say.h"
#include "game/render/renderer_controller.h"
#include "game/sound/game_pads.h"
#include "game/sound/music.h"
#include "game/sound/sound_groups.h"

namespace {

constexpr u32 kVibrationFlag = 1u << 9;      // of the pad controller's flag word

GamePadController* Pads() {
  return GuestPointer<GamePadController>(qr::guest::GamePadController());
}
GameRendererController* RendererRecord() {
  return GuestPointer<GameRendererController>(qr::guest::GameRendererController());
}

u32& Word(u8* record, u32 offset) { return *reinterpret_cast<u32*>(record + offset); }

}  // namespace

// Writes the length and then the characters with no NUL. A missing text or a length of 0 or less
// becomes a single 0 length.
void WriteStreamString(Stream* stream, const GameString* s) {
  const u32 length = s->text != 0 && s->length > 0 ? static_cast<u32>(s->length) : 0;
  StreamWriteUInt(stream, length);
  if (length != 0) StreamWriteBlock(stream, TextOf(s), length);
}

void SaveController::TakeOptions(SaveController* r) {
  GamePadController* pads = Pads();
  // No pad controller counts as vibration off. Each setting clears its own bits before setting
  // them, so the area numbers sharing `options` survive.
  const u32 vibration = pads != nullptr && (pads->flags & kVibrationFlag) != 0;
  r->options =
      (r->options & ~save_options::kVibration) | (vibration ? save_options::kVibration : 0);
  // Two of the groups stand for all: Restore gives level a to groups 0, 1 and 3 and level b to
  // group 2, so different levels in 1 or 3 are not kept.
  r->volume_a = GroupVolumeLevel(0);
  r->volume_b = GroupVolumeLevel(2);
  r->options = (r->options & ~save_options::kWidescreen) |
               ((qr::guest::WidescreenOn() & 1u) != 0 ? save_options::kWidescreen : 0);
  r->options =
      (r->options & ~(15u << save_options::kStereoShift)) |
      ((static_cast<u32>(qr::guest::SoundOutputMode()) & 15u) << save_options::kStereoShift);
  if (GameRendererController* renderer = RendererRecord()) {
    memcpy(&r->screen_x, &renderer->offset_x, 8);
  }
}

void SaveController::Write(SaveController* r, Stream* stream) {
  // One block of 8 bytes covers `summary` and `options`, which must stay neighbours in that order;
  // Read takes them back as its first two words.
  StreamWriteBlock(stream, &r->summary, 8);
  StreamWriteUInt(stream, r->time_played);
  WriteStreamString(stream, &r->chunk_name);
  // Goes out as 16 bits: -1 is written as 0xFFFF and the cast in Read makes it -1 again.
  CallClassTable(stream, stream_slot::kWriteShort,
                 static_cast<u32>(static_cast<u16>(r->checkpoint_id)));
  StreamWriteBlock(stream, &r->screen_x, 8);
  CallClassTable(stream, stream_slot::kWriteFloat, r->volume_a);
  CallClassTable(stream, stream_slot::kWriteFloat, r->volume_b);
  if (r->progress_buffer != 0) {
    StreamWriteBlock(stream, GuestPointer<void>(r->progress_buffer), kProgressBufferBytes);
  }
}

namespace {

void SayDamaged(const GameString* file, const char* why, const u32* number, const char* after) {
  SayLine line;
  const char* name = file != nullptr && file->text != 0 ? TextOf(file) : "";
  line.Text("[quillrun] saves: \"").Escaped(name, 64);
  line.Text("\": ").Text(why);
  if (number != nullptr) line.Decimal(*number);
  line.Text(after).Text("; the save is damaged and not loaded").Say();
}

}  // namespace

void SayDamagedSave(const GameString* file, const char* why) { SayDamaged(file, why, nullptr, ""); }
void SayDamagedSave(const GameString* file, const char* why, u32 number, const char* after) {
  SayDamaged(file, why, &number, after);
}

u32 SaveController::ReadFromFile(SaveController* r, Stream* stream, const GameString* file) {
  const u32 start = StreamGetReadAmount(stream);
  const u32 size = StreamGetBlockSize(stream);
  // `start > size` is tested first because the unsigned subtraction would wrap.
  if (start > size || size - start < kSaveRecordBytes) {
    SayDamagedSave(file, "its save record is cut short: ", start <= size ? size - start : 0,
                   " bytes where at least 61474 belong");
    return 0;
  }
  u32 length = 0;
  // Looks ahead at the name length, 12 bytes in after summary, options and play time, then goes
  // back, since Read expects the record's start.
  StreamSetPosition(stream, start + 12);
  StreamReadUInt(stream, &length);
  StreamSetPosition(stream, start);
  if (length > kLongestSavedChunkName) {
    SayDamagedSave(file, "its chunk name claims ", length, " bytes (at most 974)");
    return 0;
  }
  // The record size counts an empty name, so the name may use only what is left over: 61,500
  // remaining bytes leave room for 26.
  if (size - start - kSaveRecordBytes < length) {
    SayDamagedSave(file, "its chunk name of ", length, " bytes runs past the file's end");
    return 0;
  }
  return Read(r, stream);
}

// Repeats the bounds checks without a message, so it can be called without ReadFromFile. A refusal
// returns 0 before the record is changed, though the stream may have moved.
u32 SaveController::Read(SaveController* r, Stream* stream) {
  const u32 start = StreamGetReadAmount(stream);
  const u32 size = StreamGetBlockSize(stream);
  if (start > size || size - start < kSaveRecordBytes) return 0;
  u32 head[3] = {0, 0, 0};
  u32 length = 0;
  StreamReadBytes(stream, head, sizeof head, 0);
  StreamReadUInt(stream, &length);
  if (length > kLongestSavedChunkName || size - start - kSaveRecordBytes < length) return 0;
  r->summary = head[0];
  r->options = head[1];
  r->time_played = head[2];
  StreamSetPosition(stream, start + 12);
  GetGameResourceName_(&r->chunk_name, stream);
  u16 checkpoint = 0;
  StreamReadShort(stream, &checkpoint);
  r->checkpoint_id = static_cast<s16>(checkpoint);
  StreamReadBytes(stream, &r->screen_x, 8, 0);
  StreamReadFloat(stream, &r->volume_a);
  StreamReadFloat(stream, &r->volume_b);
  if (r->progress_buffer != 0) {
    StreamReadBytes(stream, GuestPointer<void>(r->progress_buffer), kProgressBufferBytes, 0);
  } else {
    StreamMovePositionBy(stream, static_cast<s32>(kProgressBufferBytes));
  }
  return 1;
}

void SaveController::Restore(SaveController* r, u32 with_levels, u8* progress, ChunkTable* chunks) {
  u32& counters = Word(progress, game_progress::kCounters);
  // Lives go into bits 7-13 of the counters and the other bits stay: 5 lives are stored as 640.
  counters = (counters & ~(0x7Fu << 7)) | ((r->summary & 0x7Fu) << 7);
  u32& state = Word(progress, game_progress::kState);
  // Undoes Take's packing: bits 0-3 and 31 stay the game's own, the area numbers return to bit 16
  // upwards, and the summary's top 12 bits return to bits 4-15.
  state = (state & 0x8000000Fu) | ((r->options & save_options::kAreas) << 16) |
          (((r->summary >> 20) & 0xFFFu) << 4);
  Word(progress, game_progress::kTimePlayed) = r->time_played;
  const GameClockController* clock =
      GuestPointer<GameClockController>(qr::guest::GameClockController());
  Word(progress, game_progress::kTimeStarted) =
      clock != nullptr ? static_cast<u32>(FUN_001922f8(clock)) : 0;

  // Without `with_levels` or a buffer, the level words and chunk states stay as the game has them.
  // The level words must be read first, as Take wrote them first.
  if (with_levels != 0 && r->progress_buffer != 0) {
    BinaryReader reader;
    CreateBinReader(&reader, GuestPointer<void>(r->progress_buffer), kProgressBufferBytes, 0, 1);
    StreamReadBytes(AsStream(&reader), progress + game_progress::kLevelWords,
                    game_progress::kLevels * 4, 0);
    if (chunks != nullptr) ReadChunkStates(chunks, AsStream(&reader));
    DeleteBinaryReader(&reader, 0);
  }

  if (GamePadController* pads = Pads()) {
    if ((r->options & save_options::kVibration) != 0) {
      pads->flags |= kVibrationFlag;
    } else {
      GamePadController::DisableVibration(pads);
    }
  }
  SetGroupVolume(0, r->volume_a, r->volume_a);
  SetGroupVolume(1, r->volume_a, r->volume_a);
  SetGroupVolume(3, r->volume_a, r->volume_a);
  SetGroupVolume(2, r->volume_b, r->volume_b);
  SetMusicStereo(static_cast<s32>((r->options >> save_options::kStereoShift) & 15u));
  qr::guest::WidescreenOn() = (r->options & save_options::kWidescreen) != 0 ? 1 : 0;
  // The controller's own screen move (its class-table slot 12, through its table word at +28):
  // the two floats from screen_x on.
  GameRendererController* renderer = RendererRecord();
  if (renderer != nullptr && renderer->table != 0) {
    CallClassTableAt(renderer, GameRendererController::kTableWord, renderer_slot::kMoveScreen,
                     reinterpret_cast<const Vector2*>(&r->screen_x));
  }
}

// Bits of the result: the options' low five at 0-4, summary bits 24-27 at 6-9, crystals at 10-15,
// lives at 16-22, done at 23-29. Bits 30-31 come from `previous` and bit 5 is 0. Lives 5, crystals
// 3 and done 40 become 5 << 16, 3 << 10 and 40 << 23.
u32 PackBankSummary(const SaveController* r, u32 previous) {
  const u32 s = r->summary;
  return (previous & 0xC0000000u) | (r->options & 0x1Fu) | (((s >> 24) & 15u) << 6) |
         (((s >> 7) & 0x3Fu) << 10) | ((s & 0x7Fu) << 16) | (((s >> 13) & 0x7Fu) << 23);
}

QR_RETAIL_PORT(0x00179A10, SaveController::TakeOptions);
QR_RETAIL_PORT(0x001681B0, SaveController::Write);
QR_RETAIL_PORT(0x001680B8, SaveController::Read);
QR_RETAIL_PORT(0x001682A0, SaveController::Restore);

// The snapshot a save starts from (the progress is the GameProgress at game controller +1280).
#include "game/flow/game_progress.h"
#include "game/loading/chunk_loader.h"

void SaveController::Take(SaveController* record, GameProgress* progress, ChunkTable* list,
                          Checkpoint* checkpoint) {
  // A description whose buffer the heap refused takes the fields and writes no bytes.
  BinaryReader writer;
  void* buffer = GuestPointer<void>(record->progress_buffer);
  CreateBinReader(&writer, buffer, buffer != nullptr ? kProgressBufferBytes : 0, 0, 1);
  const auto* manager = GuestPointer<const ChunkLoadingManager>(qr::guest::ChunkLoadingManager());
  const ChunkLoader* played = manager != nullptr ? manager->focus_loader : nullptr;
  const GameString* chunk = played != nullptr ? &played->name : &progress->start_chunk;
  CopyToString(&record->chunk_name, chunk->text != 0 ? TextOf(chunk) : "");
  record->checkpoint_id = checkpoint != nullptr ? static_cast<s16>(checkpoint->mark.flag_id) : -1;
  u32 crystals = 0;
  // Counts the level words with bit 8 set. The count has bits 7-12 of the summary, so it must stay
  // at 63 or less to keep clear of `done`.
  for (u32 level : progress->level_words) crystals += (level >> 8) & 1u;
  const u32 lives = (progress->counters >> 7) & 0x7Fu;
  const u32 done = GameProgress::Done(progress) & 0x7Fu;  // kept to 7 bits: 128 wraps to 0
  // Lives 5, crystals 3 and done 40 give 5 + 384 + 327680 = 328069, before the 12 state bits go in
  // on top.
  record->summary =
      lives | (crystals << 7) | (done << 13) | (((progress->state >> 4) & 0xFFFu) << 20);
  const u32 area = (progress->state >> 16) & 0x1Fu, furthest_b = (progress->state >> 21) & 0x1Fu,
            furthest = (progress->state >> 26) & 0x1Fu;
  // Five bits each: area 3, `furthest_b` 2 and `furthest` 1 give 3 + 64 + 1024 = 1091.
  record->options =
      (record->options & ~save_options::kAreas) | area | (furthest_b << 5) | (furthest << 10);
  record->time_played = GameProgress::PlayTime(progress);
  for (u32 level : progress->level_words) StreamWriteBlock(AsStream(&writer), &level, 4);
  if (list != nullptr) WriteChunkStates(list, AsStream(&writer));
  TakeOptions(record);
  DeleteBinaryReader(&writer, 0);
}
QR_RETAIL_PORT(0x001684F0, SaveController::Take);
