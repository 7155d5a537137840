// The game progress: token values, the counters, the level marks and the resets by kind.
#include "game/flow/game_progress.h"

#include "game/core/clock.h"
#include "game/core/game_string.h"
#include "game/guest_map.h"
#include "game/instances/reference.h"
#include "game/libc/string.h"
#include "game/testkit/builders.h"
#include "game/testkit/flow/progress_kit.h"
#include "game/title/commands/approach_area_commands.h"
#include "game/testkit/qtest.h"

QT_TEST(GameProgress, TokenValues) {
  struct Case {
    u32 token;
    s32 area, gem;
  };
  const Case cases[] = {{622, -1, -1}, {623, 0, -1}, {631, 8, -1}, {632, -1, -1}, {633, 9, -1},
                        {634, 10, -1}, {635, 12, -1}, {637, 15, -1}, {646, 24, -1}, {647, -1, -1},
                        {648, -1, 0},  {653, -1, 5},  {654, -1, -1}, {0, -1, -1}};
  for (const Case& c : cases) {
    QT_EXPECT_EQ(TokenArea(c.token), c.area);
    QT_EXPECT_EQ(TokenGem(c.token), c.gem);
  }
}

// Health and count are kept within 0..their limit; the answer tells a sum that reached the limit or
// fell below 0.
QT_TEST(GameProgress, CountersStayWithinTheirLimits) {
  struct Case {
    const char* label;
    u32 value, limit;
    s32 delta;
    u32 after, answer;
  };
  const Case health[] = {{"below 0", 2, 5, -3, 0, 1}, {"0 at full", 5, 5, 0, 5, 1},
                         {"past the limit", 3, 5, 4, 5, 1}, {"within", 3, 5, 1, 4, 0},
                         {"to 0 exactly", 2, 7, -2, 0, 0}};
  for (const Case& c : health) {
    u32 word = (c.value << 17) | (c.limit << 14) | 0xFFF03FFFu;
    if (GameProgress::AddHealth(&word, c.delta) != c.answer || ((word >> 17) & 7u) != c.after ||
        (word & 0xFFF03FFFu) != 0xFFF03FFFu || ((word >> 14) & 7u) != c.limit)
      QT_FAIL(c.label);
  }
  const Case count[] = {{"exact target", 10, 12, 2, 12, 1}, {"below 0", 1, 12, -5, 0, 1},
                        {"within", 10, 63, 40, 50, 0}, {"past the target", 60, 63, 9, 63, 1}};
  for (const Case& c : count) {
    u32 word = (c.value << 26) | (c.limit << 20) | 0xFFFFFu;
    if (GameProgress::AddToCount(&word, c.delta) != c.answer || (word >> 26) != c.after ||
        ((word >> 20) & 63u) != c.limit || (word & 0xFFFFFu) != 0xFFFFFu)
      QT_FAIL(c.label);
  }
}

QT_TEST(GameProgress, MarksAnswerOnlyTheFirstTime) {
  u32 word = 0x00010000u;
  QT_EXPECT_EQ(MarkGem(&word, 3), 1u);
  QT_EXPECT_EQ(MarkGem(&word, 3), 0u);
  QT_EXPECT_EQ(MarkGem(&word, 0), 1u);
  QT_EXPECT_EQ(word, 0x00010009u);
  QT_EXPECT_EQ(MarkCrystal(&word), 1u);
  QT_EXPECT_EQ(MarkCrystal(&word), 0u);
  QT_EXPECT_EQ(word, 0x00010109u);
}

namespace {
// A progress in the middle of a game: fruit 33, lives 9, a boss fight with health, a mini-game,
// player mode 3 with characters 2 and 4, areas set, bit 31 set, some gems.
GameProgress* MidGame() {
  GameProgress* p = qt::NewProgress();
  p->counters = 33u | (9u << 7) | (5u << 14) | (4u << 17) | (20u << 20) | (7u << 26);
  p->state = 0x80000000u | (7u << 26) | (3u << 21) | (6u << 16) | (4u << 12) | (2u << 8) | (3u << 4) | 1u;
  p->time_played = 12345;
  p->mini_game_time = 900;
  p->mini_game_time_left = 450;
  p->level_words[2] = 0x13Fu;
  return p;
}
void ExpectBossAndMiniGameCleared(const GameProgress* p) {
  QT_EXPECT_EQ(p->counters & (0x3Fu << 14), 0u);
  QT_EXPECT_EQ(p->state & 0xFu, 0u);
  QT_EXPECT_EQ(p->mini_game_time, 0);
  QT_EXPECT_EQ(p->mini_game_time_left, 0);
}
}  // namespace

// A new game: fruit 0, lives 5, mode 1, no characters, areas 0, bit 31 kept, no gems.
QT_TEST(GameProgress, NewGameResets) {
  for (u32 kind = 0; kind < 2; ++kind) {
    GameProgress* p = MidGame();
    p->entry_checkpoint->mark.word = 0;  // nothing to restore
    QT_EXPECT_EQ(GameProgress::Reset(p, kind, nullptr), nullptr);
    ExpectBossAndMiniGameCleared(p);
    QT_EXPECT_EQ(p->counters & 0x3FFFu, 5u << 7);
    QT_EXPECT_EQ(p->counters >> 20, (20u | (7u << 6)));
    QT_EXPECT_EQ(p->state, 0x80006610u);
    QT_EXPECT_EQ(p->time_played, 0u);
    QT_EXPECT_EQ(p->level_words[2], 0u);
    QT_EXPECT_EQ(p->entry_checkpoint->mark.flag_id, 0xFFFFu);
  }
}

// Kind 2 with nothing to restore keeps the mode and characters; kind 5 only clears the boss and
// mini-game fields; kind 3 restores the first checkpoint that holds a place and takes its mode and
// characters.
QT_TEST(GameProgress, OtherResets) {
  GameProgress* p = MidGame();
  QT_EXPECT_EQ(GameProgress::Reset(p, 2, nullptr), nullptr);
  ExpectBossAndMiniGameCleared(p);
  QT_EXPECT_EQ(p->counters & 0x7Fu, 0u);
  QT_EXPECT_EQ((p->counters >> 7) & 0x7Fu, 9u);
  QT_EXPECT_EQ((p->state >> 4) & 0xFFFu, 0x423u);

  p = MidGame();
  QT_EXPECT_EQ(GameProgress::Reset(p, 5, nullptr), nullptr);
  ExpectBossAndMiniGameCleared(p);
  QT_EXPECT_EQ(p->counters & 0x3FFFu, 33u | (9u << 7));
  QT_EXPECT_EQ(p->level_words[2], 0x13Fu);

  struct Case {
    const char* label;
    u32 kind;
    bool quick, marked, entry;
    u32 chosen;  // 0 quick, 1 marked, 2 entry, 3 none
  };
  const Case cases[] = {{"all", 3, true, true, true, 0},
                        {"marked and entry", 3, false, true, true, 1},
                        {"entry only", 3, false, false, true, 2},
                        {"none", 3, false, false, false, 3},
                        {"from a save: marked", 2, true, true, true, 1},
                        {"from a save: the entry, not quick", 2, true, false, true, 2},
                        {"from a save: none", 2, true, false, false, 3}};
  for (const Case& c : cases) {
    p = MidGame();
    Checkpoint* const order[] = {p->quick_checkpoint, p->marked_checkpoint, p->entry_checkpoint};
    const bool holds[] = {c.quick, c.marked, c.entry};
    for (u32 i = 0; i < 3; ++i) {
      // Mode 2 + i, main character i, second character 6.
      order[i]->mark.word = (holds[i] ? kCheckpointHolds : 0) | ((2u + i) << 2) | (i << 6) | (6u << 10);
    }
    Checkpoint* got = GameProgress::Reset(p, c.kind, nullptr);
    if (got != (c.chosen < 3 ? order[c.chosen] : nullptr)) QT_FAIL(c.label);
    const u32 want = c.chosen < 3 ? (6u << 8 | c.chosen << 4 | (2u + c.chosen)) : 0x423u;
    if (((p->state >> 4) & 0xFFFu) != want) QT_FAIL(c.label);
    if (c.chosen < 3 && (order[c.chosen]->mark.word & kCheckpointRestored) == 0) QT_FAIL(c.label);
    // Entering from a save at the marked checkpoint forgets the quick one; nothing else does.
    const bool forgotten = c.kind == 2 && c.chosen == 1;
    if ((p->quick_checkpoint->mark.word == 0) != forgotten) QT_FAIL(c.label);
    if (forgotten && p->quick_checkpoint->mark.flag_id != 0xFFFFu) QT_FAIL(c.label);
  }
}

// A new game of kind 1 restores the entry checkpoint and takes its mode and characters; kind 0
// without a chunk list forgets it. Both forget the quick and marked checkpoints.
QT_TEST(GameProgress, NewGameAtTheEntryCheckpoint) {
  struct Case {
    u32 kind;
    bool restored;
  };
  const Case cases[] = {{1, true}, {0, false}};
  for (const Case& c : cases) {
    GameProgress* p = MidGame();
    Checkpoint* entry = p->entry_checkpoint;
    entry->mark.word = kCheckpointHolds | (4u << 2) | (3u << 6) | (1u << 10);
    entry->mark.flag_id = 8;
    Checkpoint* const others[] = {p->quick_checkpoint, p->marked_checkpoint};
    for (Checkpoint* other : others) {
      other->mark.word = kCheckpointHolds;
      other->mark.flag_id = 3;
    }
    QT_EXPECT_EQ(GameProgress::Reset(p, c.kind, nullptr), c.restored ? entry : nullptr);
    QT_EXPECT_EQ(p->state & 0xFFF0u, c.restored ? 0x1340u : 0x6610u);
    QT_EXPECT_EQ(entry->mark.word, c.restored ? 0x4D3u : 0u);
    QT_EXPECT_EQ(entry->mark.flag_id, c.restored ? 8u : 0xFFFFu);
    // The quick and marked checkpoints are forgotten.
    for (Checkpoint* other : others) {
      QT_EXPECT_EQ(other->mark.word, 0u);
      QT_EXPECT_EQ(other->mark.flag_id, 0xFFFFu);
    }
  }
}

// Gems are counted a bit a level word; the completion is the gems 0-5 over all levels divided by
// 3, plus the furthest area's share.
QT_TEST(GameProgress, GemsAndCompletion) {
  GameProgress* p = qt::NewProgress();
  p->level_words[0] = 0x1FFu;  // gems 0-7 and the crystal
  p->level_words[7] = 0x020u;  // gem 5
  p->level_words[15] = 0x0C1u; // gems 0, 6 and 7
  p->state = (5u << 21) | (0x1Fu << 26);
  struct Case {
    u32 gem, found;
  };
  // A gem past 7 names its bit of the low byte: 8 is gem 0.
  const Case cases[] = {{0, 2}, {1, 1}, {5, 2}, {6, 2}, {7, 2}, {8, 2}};
  for (const Case& c : cases) QT_EXPECT_EQ(GameProgress::GemsFound(p, c.gem), c.found);
  // Gems 0-5: 2 + 1 + 1 + 1 + 1 + 2 = 8, over 3, plus the share of area 5 (10 + the area here).
  u8* shares = qr::guest::AreaPercentTable();
  u8 kept[32];
  memcpy(kept, shares, sizeof kept);
  for (u32 area = 0; area < 32; ++area) shares[area] = static_cast<u8>(10 + area);
  QT_EXPECT_EQ(GameProgress::Done(p), 2u + 15u);
  memcpy(shares, kept, sizeof kept);
}

// Forgetting the chunks empties the start, second and third chunk names.
QT_TEST(GameProgress, ForgettingTheChunks) {
  GameProgress* p = qt::NewProgress();
  GameString* const names[] = {&p->start_chunk, &p->second_chunk, &p->third_chunk};
  for (GameString* name : names) CopyToString(name, "yard");
  GameProgress::ForgetChunks(p);
  for (GameString* name : names) QT_EXPECT_EQ(name->text, 0u);
}

// The play time is the time played before plus the game clock's time since the stretch began; with
// no game clock the stretch does not count (it begins at 0). A new game begins a stretch at 0
// played.
QT_TEST(GameProgress, PlayTimeRunsOnTheGameClock) {
  struct Case {
    const char* label;
    bool clock;
    u32 started, play_time, new_game_started;
  };
  const Case cases[] = {{"a clock", true, 100, 600, 200}, {"no clock", false, 0, 500, 0}};
  game_clock::FixedStepFlag() = 1;
  for (const Case& c : cases) {
    auto* clock = qt::NewRecord<GameClockController>();
    clock->tick_shift = 6;
    qr::guest::GameClockController() = c.clock ? GuestAddress(clock) : 0;
    game_clock::FixedStepTicks() = 50u << 6;
    GameProgress* p = qt::NewProgress();
    game_clock::FixedStepTicks() = 100u << 6;
    GameProgress::SetTimePlayed(p, 500);
    if (p->time_played != 500 || p->time_started != c.started) QT_FAIL(c.label);
    game_clock::FixedStepTicks() = 200u << 6;
    if (GameProgress::PlayTime(p) != c.play_time) QT_FAIL(c.label);
    GameProgress::Reset(p, 0, nullptr);
    if (p->time_played != 0 || p->time_started != c.new_game_started) QT_FAIL(c.label);
    // A stretch that is not counting adds nothing, whatever the clock reads.
    p->time_played = 300;
    p->time_started = 0;
    if (GameProgress::PlayTime(p) != 300) QT_FAIL(c.label);
  }
  game_clock::FixedStepFlag() = 0;
  qr::guest::GameClockController() = 0;
}

// A progress is built over any memory: its fields and the character references zero, three
// empty checkpoints of its own, then a new game (lives 5, mode 1, no characters).
QT_TEST(GameProgress, ConstructedAsANewGame) {
  auto* p = reinterpret_cast<GameProgress*>(qt::NewBlock(sizeof(GameProgress)));
  memset(p, 0xA5, sizeof(GameProgress));
  QT_EXPECT_EQ(GameProgress::Construct(p), p);
  QT_EXPECT_EQ(p->counters, 5u << 7);
  QT_EXPECT_EQ(p->state, 0x6610u);
  QT_EXPECT_EQ(p->time_played, 0u);
  QT_EXPECT_EQ(p->start_chunk.text, 0u);
  QT_EXPECT_EQ(p->third_chunk.text, 0u);
  for (ReferenceRecord* ref : p->character_refs) QT_EXPECT_EQ(ref, nullptr);
  Checkpoint* const checkpoints[] = {p->quick_checkpoint, p->entry_checkpoint,
                                     p->marked_checkpoint};
  for (Checkpoint* cp : checkpoints) {
    QT_ASSERT_NE(cp, nullptr);
    QT_EXPECT_EQ(cp->mark.word, 0u);
    QT_EXPECT_EQ(cp->mark.flag_id, 0xFFFFu);
  }
  QT_EXPECT_TRUE(checkpoints[0] != checkpoints[1] && checkpoints[1] != checkpoints[2] &&
                 checkpoints[0] != checkpoints[2]);
  // A level word is built clear.
  u32 word = 0xFFFFFFFFu;
  ConstructLevelWord(&word);
  QT_EXPECT_EQ(word, 0u);
}
