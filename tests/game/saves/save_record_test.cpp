// The save record: its length by chunk name, the round trip through a stream, the refusals of a
// record read from a card, and what giving a record back sets in the progress and the settings.
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/flow/save_record.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/loading/binary_reader.h"
#include "game/loading/stream.h"
#include "game/render/renderer_controller.h"
#include "game/sound/game_pads.h"
#include "game/sound/sound_groups.h"
#include "game/testkit/builders.h"
#include "game/testkit/qtest.h"

namespace {

SaveController* NewSaveRecord(const char* chunk) {
  SaveController* r = qt::NewRecord<SaveController>();
  r->progress_buffer = GuestAddress(MemoryAllocate(kProgressBufferBytes));
  u8* buffer = GuestPointer<u8>(r->progress_buffer);
  for (u32 i = 0; i < kProgressBufferBytes; ++i) buffer[i] = static_cast<u8>(i * 7);
  CopyToString(&r->chunk_name, chunk);
  return r;
}

// The renderer controller a screen move reached, and the pair it was given.
GameRendererController* g_moved = nullptr;
f32 g_moved_to[2] = {};
void RecordMove(GameRendererController* c, const Vector2* offset) {
  g_moved = c;
  g_moved_to[0] = offset->x;
  g_moved_to[1] = offset->y;
}

BinaryReader* NewWriter() {
  return MemoryStream_ConstructAllocated(qt::NewRecord<BinaryReader>(), 0, 1, 1);
}

BinaryReader* Reader(BinaryReader* written) {
  return CreateBinReader(qt::NewRecord<BinaryReader>(), GuestPointer<void>(written->start),
                         StreamGetReadAmount(AsStream(written)), 0, 1);
}

}  // namespace

QT_TEST(SaveRecord, LengthFollowsTheChunkName) {
  struct Case {
    const char* name;
    u32 bytes;
  };
  static const Case cases[] = {{"", 61474}, {"abcdefghijklmnopqrst", 61494}};
  for (const Case& c : cases) {
    BinaryReader* w = NewWriter();
    SaveController::Write(NewSaveRecord(c.name), AsStream(w));
    QT_EXPECT_EQ(StreamGetReadAmount(AsStream(w)), c.bytes);
  }
}

QT_TEST(SaveRecord, ReadGivesBackWhatWasWritten) {
  struct Case {
    u32 length;
    s32 capacity;
  };
  static const Case cases[] = {{1, 32}, {31, 32}, {32, 64}, {63, 64}};
  for (const Case& c : cases) {
    char name[64];
    for (u32 i = 0; i < c.length; ++i) name[i] = static_cast<char>('a' + i % 26);
    name[c.length] = 0;
    SaveController* out = NewSaveRecord(name);
    out->summary = 0x9ABCDEF1u;
    out->options = 0x001F8421u;
    out->time_played = 123456;
    out->checkpoint_id = -1;
    out->screen_x = 1.5f;
    out->screen_y = -2.25f;
    out->volume_a = 0.75f;
    out->volume_b = 0.125f;
    BinaryReader* w = NewWriter();
    SaveController::Write(out, AsStream(w));

    SaveController* in = NewSaveRecord("old");
    QT_ASSERT_EQ(SaveController::Read(in, AsStream(Reader(w))), 1u);
    QT_EXPECT_EQ(in->summary, out->summary);
    QT_EXPECT_EQ(in->options, out->options);
    QT_EXPECT_EQ(in->time_played, out->time_played);
    QT_EXPECT_EQ(in->checkpoint_id, -1);
    QT_EXPECT_BITS(in->screen_x, 1.5f);
    QT_EXPECT_BITS(in->screen_y, -2.25f);
    QT_EXPECT_BITS(in->volume_a, 0.75f);
    QT_EXPECT_BITS(in->volume_b, 0.125f);
    QT_EXPECT_EQ(in->chunk_name.length, static_cast<s32>(c.length));
    QT_EXPECT_EQ(in->chunk_name.capacity, c.capacity);
    QT_EXPECT_EQ(strcmp(TextOf(&in->chunk_name), name), 0);
    QT_EXPECT_EQ(memcmp(GuestPointer<void>(in->progress_buffer), GuestPointer<void>(out->progress_buffer),
                        kProgressBufferBytes), 0);
  }
}

QT_TEST(SaveRecord, ReadRefusesARecordItCannotHold) {
  struct Case {
    const char* label;
    u32 name_length;   // written into the length field
    u32 cut;           // bytes taken off the end of the stream
  };
  static const Case cases[] = {
      {"name longer than a slot holds", 975, 0},
      {"length with the top bit", 0x80000001u, 0},
      {"record longer than the bytes", 4, 1},
      {"bytes short of the fixed part", 4, 61378},
  };
  for (const Case& c : cases) {
    SaveController* out = NewSaveRecord("abcd");
    BinaryReader* w = NewWriter();
    SaveController::Write(out, AsStream(w));
    const u32 bytes = StreamGetReadAmount(AsStream(w));
    u8* data = GuestPointer<u8>(w->start);
    memcpy(data + 12, &c.name_length, 4);
    BinaryReader* r = CreateBinReader(qt::NewRecord<BinaryReader>(), data, bytes - c.cut, 0, 1);

    SaveController* in = NewSaveRecord("kept");
    in->summary = 77;
    QT_EXPECT_EQ(SaveController::Read(in, AsStream(r)), 0u);
    QT_EXPECT_EQ(in->summary, 77u);
    QT_EXPECT_EQ(strcmp(TextOf(&in->chunk_name), "kept"), 0);
  }
}

QT_TEST(SaveRecord, RestoreAppliesTheRecordWithOrWithoutLevels) {
  for (u32 with_levels = 0; with_levels < 2; ++with_levels) {
    GamePadController* pads = qt::NewRecord<GamePadController>();
    pads->flags = kVibrationEnabled;
    qr::guest::GamePadController() = GuestAddress(pads);
    qr::guest::WidescreenOn() = 0;

    SaveController* r = NewSaveRecord("");
    r->summary = 42u | (3u << 20) | (2u << 24) | (5u << 28);
    r->options = 7u | (9u << 5) | (11u << 10) | save_options::kWidescreen | (2u << save_options::kStereoShift);
    r->time_played = 9000;
    r->volume_a = 0.5f;
    r->volume_b = 0.25f;
    u32 levels[16];
    for (u32 i = 0; i < 16; ++i) levels[i] = 0x100u + i;
    memcpy(GuestPointer<void>(r->progress_buffer), levels, sizeof levels);

    u8* progress = static_cast<u8*>(MemoryAllocate(164));
    memset(progress, 0, 164);
    u32 counters = 5u | (99u << 7) | (3u << 14);
    u32 state = 0x80000002u | (0x1Fu << 16);
    memcpy(progress + game_progress::kCounters, &counters, 4);
    memcpy(progress + game_progress::kState, &state, 4);
    SaveController::Restore(r, with_levels, progress, nullptr);

    memcpy(&counters, progress + game_progress::kCounters, 4);
    memcpy(&state, progress + game_progress::kState, 4);
    u32 time = 0;
    memcpy(&time, progress + game_progress::kTimePlayed, 4);
    QT_EXPECT_EQ(counters, 5u | (42u << 7) | (3u << 14));
    QT_EXPECT_EQ(state, 0x80000002u | (3u << 4) | (2u << 8) | (5u << 12) | (7u << 16) | (9u << 21) | (11u << 26));
    QT_EXPECT_EQ(time, 9000u);
    u32 level5 = 0;
    memcpy(&level5, progress + game_progress::kLevelWords + 20, 4);
    QT_EXPECT_EQ(level5, with_levels != 0 ? 0x105u : 0u);
    QT_EXPECT_EQ(pads->flags & kVibrationEnabled, 0u);
    QT_EXPECT_EQ(qr::guest::WidescreenOn(), 1u);
    QT_EXPECT_EQ(qr::guest::SoundOutputMode(), 2);
    QT_EXPECT_NEAR(GroupVolumeLevel(1), 0.5f, 1e-3f);
    QT_EXPECT_NEAR(GroupVolumeLevel(2), 0.25f, 1e-3f);

    r->options |= save_options::kVibration;
    SaveController::Restore(r, with_levels, progress, nullptr);
    QT_EXPECT_EQ(pads->flags & kVibrationEnabled, kVibrationEnabled);
  }
}

// The saved screen position goes to the renderer controller's own screen move (its class-table
// slot 12), the controller itself receiving the call.
QT_TEST(SaveRecord, RestoreMovesTheScreenThroughTheRenderersSlot) {
  auto* renderer = qt::NewRecord<GameRendererController>();
  renderer->table = qt::ClassTable::New(13).Entry(renderer_slot::kMoveScreen, &RecordMove).address();
  qr::guest::GameRendererController() = GuestAddress(renderer);
  SaveController* r = NewSaveRecord("");
  r->screen_x = 0.25f;
  r->screen_y = -0.5f;
  u8* progress = static_cast<u8*>(MemoryAllocate(164));
  memset(progress, 0, 164);
  g_moved = nullptr;
  SaveController::Restore(r, 0, progress, nullptr);
  QT_EXPECT_TRUE(g_moved == renderer);
  QT_EXPECT_EQ(g_moved_to[0], 0.25f);
  QT_EXPECT_EQ(g_moved_to[1], -0.5f);
  qr::guest::GameRendererController() = 0;
}

QT_TEST(SaveRecord, TakeOptionsAndTheSlotSummary) {
  GamePadController* pads = qt::NewRecord<GamePadController>();
  pads->flags = kVibrationEnabled;
  qr::guest::GamePadController() = GuestAddress(pads);
  qr::guest::WidescreenOn() = 1;
  qr::guest::SoundOutputMode() = 1;
  SaveController* r = NewSaveRecord("");
  r->options = 3u | (1u << 30);
  SaveController::TakeOptions(r);
  QT_EXPECT_EQ(r->options, 3u | (1u << 30) | save_options::kVibration | save_options::kWidescreen |
                               (1u << save_options::kStereoShift));

  r->summary = 0;
  QT_EXPECT_EQ(PackBankSummary(r, 0xC0000000u), 0xC0000003u);
  r->summary = 100u | (17u << 7) | (88u << 13) | (4u << 24);
  QT_EXPECT_EQ(PackBankSummary(r, 0), 3u | (4u << 6) | (17u << 10) | (100u << 16) | (88u << 23));
}

// Each option bit is set from its setting and cleared when the setting is off; the stereo word
// gives only its low four bits and the widescreen byte only its bit 0; the other bits are kept.
QT_TEST(SaveRecord, TakeOptionsFollowsEachSetting) {
  struct Case {
    const char* label;
    u32 pad_flags;
    u8 widescreen;
    s32 stereo;
    u32 before;
    u32 after;
  };
  static const Case cases[] = {
      {"all off over set bits", 0, 0, 0,
       save_options::kVibration | save_options::kWidescreen | (15u << save_options::kStereoShift) | 5u,
       5u},
      {"pad bits beside vibration", ~kVibrationEnabled, 2, 0, 1u << 30, 1u << 30},
      {"stereo above four bits", kVibrationEnabled, 3, 0x13, 1u << 31,
       (1u << 31) | save_options::kVibration | save_options::kWidescreen | (3u << save_options::kStereoShift)},
      {"stereo of four bits", 0, 1, 14, 0, save_options::kWidescreen | (14u << save_options::kStereoShift)},
  };
  GamePadController* pads = qt::NewRecord<GamePadController>();
  qr::guest::GamePadController() = GuestAddress(pads);
  for (const Case& c : cases) {
    pads->flags = c.pad_flags;
    qr::guest::WidescreenOn() = c.widescreen;
    qr::guest::SoundOutputMode() = c.stereo;
    SaveController* r = NewSaveRecord("");
    r->options = c.before;
    SaveController::TakeOptions(r);
    QT_EXPECT_EQ(r->options, c.after);
  }
  qr::guest::SoundOutputMode() = 0;
}

// The volumes are those of groups 0 and 2, and the screen position is the renderer's two offsets.
QT_TEST(SaveRecord, TakeOptionsTakesTheVolumesAndTheScreen) {
  static const f32 levels[4] = {0.2f, 0.4f, 0.6f, 0.8f};
  for (s32 g = 0; g < 4; ++g) SetGroupVolume(g, levels[g], levels[g]);
  auto* renderer = qt::NewRecord<GameRendererController>();
  renderer->offset_x = 0.375f;
  renderer->offset_y = -0.625f;
  renderer->table = 0x5A5A5A5Au;  // the word after the offsets: not copied over the volumes
  qr::guest::GameRendererController() = GuestAddress(renderer);
  SaveController* r = NewSaveRecord("");
  SaveController::TakeOptions(r);
  QT_EXPECT_NEAR(r->volume_a, 0.2f, 1e-3f);
  QT_EXPECT_NEAR(r->volume_b, 0.6f, 1e-3f);
  QT_EXPECT_BITS(r->volume_a, GroupVolumeLevel(0));
  QT_EXPECT_BITS(r->volume_b, GroupVolumeLevel(2));
  QT_EXPECT_BITS(r->screen_x, 0.375f);
  QT_EXPECT_BITS(r->screen_y, -0.625f);
  qr::guest::GameRendererController() = 0;
}

// A record read from a card is taken only when the bytes after the stream's position hold it
// whole: its fixed part and a chunk name of at most 974 bytes that ends within them.
QT_TEST(SaveRecord, ReadFromFileTakesOnlyAWholeRecord) {
  struct Case {
    const char* label;
    u32 name_length;  // of the written name
    u32 claimed;      // the length field as stored; 0 keeps the written one
    u32 skip;         // bytes before the record, read already
    u32 cut;          // bytes taken off the end
    u32 accepted;
  };
  static const Case cases[] = {
      {"an empty name, exactly the bytes", 0, 0, 0, 0, 1},
      {"an empty name, one byte short", 0, 0, 0, 1, 0},
      {"after bytes read already, exactly", 3, 0, 4, 0, 1},
      {"after bytes read already, one byte short", 3, 0, 4, 1, 0},
      {"the longest name", 974, 0, 0, 0, 1},
      {"a name one byte longer", 975, 0, 0, 0, 0},
      {"a name claimed past the end", 4, 5, 0, 0, 0},
  };
  for (const Case& c : cases) {
    char* name = static_cast<char*>(MemoryAllocate(c.name_length + 1));
    for (u32 i = 0; i < c.name_length; ++i) name[i] = static_cast<char>('a' + i % 26);
    name[c.name_length] = 0;
    SaveController* out = NewSaveRecord(name);
    out->time_played = 4321;
    BinaryReader* w = NewWriter();
    SaveController::Write(out, AsStream(w));
    const u32 bytes = StreamGetReadAmount(AsStream(w));
    u8* data = static_cast<u8*>(MemoryAllocate(c.skip + bytes));
    memset(data, 0xEE, c.skip);
    memcpy(data + c.skip, GuestPointer<void>(w->start), bytes);
    if (c.claimed != 0) memcpy(data + c.skip + 12, &c.claimed, 4);
    BinaryReader* r = CreateBinReader(qt::NewRecord<BinaryReader>(), data, c.skip + bytes - c.cut, 0, 1);
    StreamSetPosition(AsStream(r), c.skip);

    SaveController* in = NewSaveRecord("kept");
    in->time_played = 77;
    QT_EXPECT_EQ(SaveController::ReadFromFile(in, AsStream(r), nullptr), c.accepted);
    QT_EXPECT_EQ(in->time_played, c.accepted != 0 ? 4321u : 77u);
    QT_EXPECT_EQ(in->chunk_name.length, static_cast<s32>(c.accepted != 0 ? c.name_length : 4));
  }
}

// A record whose buffer the heap refused writes and reads its fields alone: the stream moves past
// the buffer's bytes on a read.
QT_TEST(SaveRecord, ARecordWithoutItsBufferKeepsItsFields) {
  SaveController* out = NewSaveRecord("ab");
  out->progress_buffer = 0;
  out->time_played = 99;
  BinaryReader* w = NewWriter();
  SaveController::Write(out, AsStream(w));
  QT_EXPECT_EQ(StreamGetReadAmount(AsStream(w)), 36u);

  SaveController* full = NewSaveRecord("ab");
  full->time_played = 99;
  BinaryReader* fw = NewWriter();
  SaveController::Write(full, AsStream(fw));
  SaveController* in = NewSaveRecord("old");
  in->progress_buffer = 0;
  BinaryReader* r = Reader(fw);
  // The buffer's bytes go nowhere: not to the low guest page an address of 0 names.
  u8* low = static_cast<u8*>(MemoryAllocate(256));
  memcpy(low, GuestPointer<void>(0), 256);
  QT_ASSERT_EQ(SaveController::Read(in, AsStream(r)), 1u);
  QT_EXPECT_EQ(memcmp(low, GuestPointer<void>(0), 256), 0);
  QT_EXPECT_EQ(in->time_played, 99u);
  QT_EXPECT_EQ(StreamGetReadAmount(AsStream(r)), kSaveRecordBytes + 2);
}

// Restoring replaces only the state's areas, player mode and characters and the counters' lives;
// the stereo word takes the options' four bits and widescreen follows its bit, on or off; every
// sound group gets its volume; with levels every one of the sixteen level words is read back.
QT_TEST(SaveRecord, RestoreReplacesOnlyItsFields) {
  struct Case {
    const char* label;
    u32 counters_before, state_before, summary, options;
    u32 counters_after, state_after;
    s32 stereo;
    u8 widescreen;
  };
  static const Case cases[] = {
      {"every state bit set before, fields clear", 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0,
       0xFFFFFFFFu & ~(0x7Fu << 7), 0x8000000Fu, 0, 0},
      {"every field set over a clear state", 0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0x7Fu << 7, 0x7FFFFFF0u, 15, 1},
      {"odd fields", 1u << 14, 0x80000001u, 0x55u | (0xA5Bu << 20), 0x4D2Bu | (13u << 17), (1u << 14) | (0x55u << 7),
       0x80000001u | (0x4D2Bu << 16) | (0xA5Bu << 4), 13, 0},
  };
  qr::guest::GamePadController() = 0;
  for (const Case& c : cases) {
    qr::guest::WidescreenOn() = c.widescreen != 0 ? 0 : 1;
    qr::guest::SoundOutputMode() = 7;
    SaveController* r = NewSaveRecord("");
    r->summary = c.summary;
    r->options = c.options;
    r->volume_a = 0.5f;
    r->volume_b = 0.25f;
    u32 levels[16];
    for (u32 i = 0; i < 16; ++i) levels[i] = 0x1000u + i;
    memcpy(GuestPointer<void>(r->progress_buffer), levels, sizeof levels);
    for (s32 g = 0; g < 4; ++g) SetGroupVolume(g, 1.0f, 1.0f);

    u8* progress = static_cast<u8*>(MemoryAllocate(164));
    memset(progress, 0, 164);
    memcpy(progress + game_progress::kCounters, &c.counters_before, 4);
    memcpy(progress + game_progress::kState, &c.state_before, 4);
    SaveController::Restore(r, 1, progress, nullptr);

    u32 counters = 0, state = 0;
    memcpy(&counters, progress + game_progress::kCounters, 4);
    memcpy(&state, progress + game_progress::kState, 4);
    if (counters != c.counters_after) QT_FAIL(c.label);
    if (state != c.state_after) QT_FAIL(c.label);
    if (qr::guest::SoundOutputMode() != c.stereo) QT_FAIL(c.label);
    if (qr::guest::WidescreenOn() != c.widescreen) QT_FAIL(c.label);
    QT_EXPECT_EQ(memcmp(progress + game_progress::kLevelWords, levels, sizeof levels), 0);
    static const f32 volumes[4] = {0.5f, 0.5f, 0.25f, 0.5f};
    for (s32 g = 0; g < 4; ++g) QT_EXPECT_NEAR(GroupVolumeLevel(g), volumes[g], 1e-3f);
  }
  qr::guest::SoundOutputMode() = 0;
  qr::guest::WidescreenOn() = 0;
}

// Each field of the slot's summary word comes from its own bits, whole, and bits 30-31 of the
// previous word are kept while its other bits are not.
QT_TEST(SaveRecord, TheSlotSummaryTakesEachFieldWhole) {
  struct Case {
    const char* label;
    u32 summary, options, previous, packed;
  };
  static const Case cases[] = {
      {"every bit set", 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFDFu},
      {"odd fields", 85u | (43u << 7) | (51u << 13) | (15u << 20) | (9u << 24) | (15u << 28), 0x15u | (0x1Fu << 5),
       0x40000001u, 0x40000000u | 0x15u | (9u << 6) | (43u << 10) | (85u << 16) | (51u << 23)},
      {"an even area under a full previous word", 0, 2, 0xFFFFFFFFu, 0xC0000002u},
  };
  for (const Case& c : cases) {
    SaveController* r = NewSaveRecord("");
    r->summary = c.summary;
    r->options = c.options;
    if (PackBankSummary(r, c.previous) != c.packed) QT_FAIL(c.label);
  }
}

// A read replaces the whole progress buffer, its last byte too, with the one the record carries.
QT_TEST(SaveRecord, ReadReplacesTheProgressBuffer) {
  SaveController* out = NewSaveRecord("ab");
  BinaryReader* w = NewWriter();
  SaveController::Write(out, AsStream(w));
  SaveController* in = NewSaveRecord("old");
  memset(GuestPointer<void>(in->progress_buffer), 0x5A, kProgressBufferBytes);
  QT_ASSERT_EQ(SaveController::Read(in, AsStream(Reader(w))), 1u);
  QT_EXPECT_EQ(memcmp(GuestPointer<void>(in->progress_buffer), GuestPointer<void>(out->progress_buffer),
                      kProgressBufferBytes), 0);
}

// With levels only the sixteen level words are read into the progress: the words after them keep
// their bytes, the buffer stays the record's (the read does not free it), and a record without a
// buffer reads no levels at all.
QT_TEST(SaveRecord, RestoreReadsOnlyTheLevelWords) {
  struct Case {
    const char* label;
    bool buffer;
  };
  static const Case cases[] = {{"a record with its buffer", true}, {"a record without one", false}};
  for (const Case& c : cases) {
    SaveController* r = NewSaveRecord("");
    u32 levels[17];
    for (u32 i = 0; i < 17; ++i) levels[i] = 0x2000u + i;
    memcpy(GuestPointer<void>(r->progress_buffer), levels, sizeof levels);
    if (!c.buffer) r->progress_buffer = 0;
    u8* progress = static_cast<u8*>(MemoryAllocate(164));
    memset(progress, 0xA5, 164);
    const u32 used = GetHeapManager_()->used_bytes;
    SaveController::Restore(r, 1, progress, nullptr);
    if (GetHeapManager_()->used_bytes != used) QT_FAIL(c.label);
    for (u32 i = 0; i < 16; ++i) {
      u32 word = 0;
      memcpy(&word, progress + game_progress::kLevelWords + 4 * i, 4);
      if (word != (c.buffer ? levels[i] : 0xA5A5A5A5u)) QT_FAIL(c.label);
    }
    for (u32 at = game_progress::kLevelWords + 64; at < 164; ++at) {
      if (progress[at] != 0xA5) QT_FAIL(c.label);
    }
  }
}

// The restored game's play starts at the clock's time of the restore.
QT_TEST(SaveRecord, RestoreStartsThePlayAtTheClocksTime) {
  GameClockController* clock = qt::NewRecord<GameClockController>();
  clock->tick_shift = 6;
  qr::guest::GameClockController() = GuestAddress(clock);
  game_clock::FixedStepFlag() = 1;
  game_clock::FixedStepTicks() = 6400u * 64u + 63u;
  SaveController* r = NewSaveRecord("");
  u8* progress = static_cast<u8*>(MemoryAllocate(164));
  memset(progress, 0, 164);
  SaveController::Restore(r, 0, progress, nullptr);
  u32 started = 0;
  memcpy(&started, progress + game_progress::kTimeStarted, 4);
  QT_EXPECT_EQ(started, 6400u);
  game_clock::FixedStepFlag() = 0;
  game_clock::FixedStepTicks() = 0;
  qr::guest::GameClockController() = 0;
}

// A renderer controller without its class table is not asked to move the screen.
QT_TEST(SaveRecord, RestoreLeavesARendererWithoutItsTable) {
  auto* renderer = qt::NewRecord<GameRendererController>();
  renderer->offset_x = 0.125f;
  qr::guest::GameRendererController() = GuestAddress(renderer);
  SaveController* r = NewSaveRecord("");
  r->screen_x = 0.75f;
  u8* progress = static_cast<u8*>(MemoryAllocate(164));
  memset(progress, 0, 164);
  SaveController::Restore(r, 0, progress, nullptr);
  QT_EXPECT_BITS(renderer->offset_x, 0.125f);
  qr::guest::GameRendererController() = 0;
}
