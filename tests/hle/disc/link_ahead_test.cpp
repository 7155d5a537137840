/*
 * Builds a small picture of the game's chunk lists in guest memory, runs the linked-chunk
 * read-ahead one boundary at a time and compares what it prints and which disc ranges it then
 * covers. Guest writes the records, the LinkAhead fixture supplies a pattern volume and a
 * name-to-entry table in place of the real disc, and Step() returns the text sent to stderr.
 * ChunkLog reuses that fixture for the log of loader states. The environment is cached, so a
 * changed variable takes effect only after Fresh(), and the reader must then be started again.
 * Separate tests cover the installed hooks and the bounds of guest strings.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "engine/base/env.h"
#include "game/guest_map.h"
#include "game/loading/chunk_layout.h"
#include "hle/app/settings.h"
#include "hle/clock/clock.h"
#include "hle/disc/io.h"
#include "hle/disc/link_ahead.h"
#include "hle/disc/read_ahead.h"
#include "hle/disc/reader_thread.h"
#include "tests/hle/disc/disc_fixture.h"
#include "tests/hle/disc/reader_fixture.h"

namespace qr {
namespace {

using namespace chunk_layout;

constexpr uint64_t KiB = 1024;
constexpr uint64_t MiB = 1024 * 1024;

// Writes the game's chunk records into guest memory.
class Guest {
 public:
  // Clearing first means that each field a test doesn't write reads as 0, which the lists take as
  // their end and the loaders as absent.
  explicit Guest(MainMemory& memory) : memory_(memory) { memory_.Clear(); }
  void Put(uint32_t address, uint32_t value) { std::memcpy(memory_.begin() + address, &value, 4); }
  // A string record at `record` pointing at a copy of the text.
  void String(uint32_t record, const std::string& text) {
    std::memcpy(memory_.begin() + next_text_, text.data(), text.size());
    Put(record, next_text_);
    Put(record + 4, uint32_t(text.size()));
    next_text_ += 256;
  }
  // Hands out guest addresses from 0x400000 upwards, rounded up to 16 bytes: Block(200) moves the
  // next block on by 208. Nothing is given back, and the bytes are still zero from the
  // constructor.
  uint32_t Block(uint32_t size) {
    const uint32_t at = next_block_;
    next_block_ += (size + 15) & ~15u;
    return at;
  }
  // A file loader in the given state, optionally with chunk data.
  uint32_t Loader(int state, uint32_t data = 0) {
    const uint32_t loader = Block(32);
    Put(loader + kSubLoaderState, uint32_t(state));
    if (data != 0) {
      // The holder field doesn't point at the data itself but at a cell that holds the data's
      // address, so a reader has to follow two pointers.
      const uint32_t cell = Block(4);
      Put(cell, data);
      Put(loader + kSubLoaderChunkHolder, cell);
    }
    return loader;
  }
  // A chunk record with its loaders (state -1: no loader), appended to the manager's list.
  uint32_t Chunk(const std::string& name, int sm2, int rm2, uint32_t data = 0) {
    const uint32_t chunk = Block(48);
    String(chunk + kLoaderNameText, name);
    if (sm2 >= 0) Put(chunk + kLoaderSm2, Loader(sm2, data));
    if (rm2 >= 0) Put(chunk + kLoaderRm2, Loader(rm2));
    if (last_chunk_ == 0) {
      Put(manager_ + kManagerLoaders, chunk);
    } else {
      Put(last_chunk_ + kLoaderNext, chunk);
    }
    last_chunk_ = chunk;
    return chunk;
  }
  void Focus(uint32_t chunk) { Put(manager_ + kManagerFocusLoader, chunk); }
  // A link of the focus to `name`, resolved to `chunk` when it is not 0.
  uint32_t Link(uint32_t focus, const std::string& name, uint32_t chunk, bool rm2) {
    const uint32_t link = Block(200);
    String(link + kLinkNameText, name);
    if (chunk != 0) {
      // The target is reached through a cell as well. Without a chunk the field stays 0, and the
      // link can be resolved by its name alone.
      const uint32_t cell = Block(4);
      Put(cell, chunk);
      Put(link + kLinkTarget, cell);
    }
    // Bit 0x80 of the view flags says that the link wants the RM2 file besides the SM2.
    Put(link + kLinkViewFlags, rm2 ? 0x80 : 0);
    // Each focus has its own list: its first link goes into the chunk's kLoaderLinks, a later one
    // into the kLinkNext of the link before it. last_link_ remembers that tail per focus.
    const auto at = last_link_.find(focus);
    Put(at == last_link_.end() ? focus + kLoaderLinks : at->second + kLinkNext, link);
    last_link_[focus] = link;
    return link;
  }
  void Manager() {
    manager_ = Block(32);
    Put(guest::kChunkLoadingManager, manager_);
  }
  MainMemory& memory() { return memory_; }

 private:
  MainMemory& memory_;
  uint32_t next_text_ = 0x800000;
  uint32_t next_block_ = 0x400000;
  uint32_t manager_ = 0;
  uint32_t last_chunk_ = 0;
  std::map<uint32_t, uint32_t> last_link_;
};

class LinkAhead : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before Fresh(), which empties the environment cache, so that io::Start() sees the reader
    // thread switched on.
    setenv("QR_DISC_ASYNC", "1", 1);
    Fresh();
    Quiet([] { io::Start(); });  // its start line
    guest_ = std::make_unique<Guest>(disctest::BoundMemory());
    guest_->Manager();
    // Both sources capture the fixture, so TearDown() has to replace them before volume_ and
    // entries_ are gone. A name missing from entries_ counts as a file that isn't on the disc.
    link_ahead::testing::SetSources({[this] { return &volume_; },
                                     [this](const std::string& name, archive::Entry* entry) {
                                       const auto at = entries_.find(name);
                                       if (at == entries_.end()) return false;
                                       *entry = at->second;
                                       return true;
                                     }});
  }
  void TearDown() override {
    // The same order as in SetUp(): first the variable, then the cache, or the next test could
    // still find the old value.
    unsetenv("QR_DISC_ASYNC");
    Fresh();
    link_ahead::testing::SetSources({});
  }
  template <typename Fn>
  static void Quiet(Fn fn) {
    ::testing::internal::CaptureStderr();
    fn();
    ::testing::internal::GetCapturedStderr();
  }
  // Brings the environment cache, the disc counters, the reader thread and the link state back to
  // their start. It leaves guest memory and the sources alone, so a test can call it halfway and
  // go on with the records it has.
  void Fresh() {
    orvo::env::ResetCacheForTesting();
    io::testing::Reset();
    io::thread::testing::Reset();
    link_ahead::testing::Reset();
  }
  std::string Step(uint64_t boundary) {
    ::testing::internal::CaptureStderr();
    link_ahead::Step(boundary);
    return ::testing::internal::GetCapturedStderr();
  }
  // Names are entered in lower case with their extension, since the read-ahead looks up
  // "field.sm2" for a link called "Field".
  void Entry(const std::string& name, uint64_t offset, uint32_t size) { entries_[name] = {offset, size}; }

  readertest::PatternVolume volume_{64 * MiB};
  std::map<std::string, archive::Entry> entries_;
  std::unique_ptr<Guest> guest_;
};

TEST_F(LinkAhead, ReadsAheadLinkedChunksThatAreNotLoaded) {
  Guest& g = *guest_;
  const uint32_t focus = g.Chunk("Town", 4, 4);
  g.Focus(focus);
  // The inner Chunk() call is finished before Link() writes anything, so the target record exists
  // when the link's cell is filled with its address.
  g.Link(focus, "Loaded", g.Chunk("loaded", 4, 0), false);      // SM2 loaded, RM2 not wanted: skipped
  g.Link(focus, "Field", g.Chunk("field", 0, 0), true);         // idle: read ahead
  g.Link(focus, "Busy", g.Chunk("busy", 3, 0), false);          // loading: kept, not read
  g.Link(focus, "Soon", g.Chunk("soon", 2, -1), false);         // waiting to load: first
  g.Link(focus, "Apart", g.Chunk("apart", 0, 0), true);         // RM2 not right after the SM2
  Entry("field.sm2", 1 * MiB, 100 * KiB);
  // Starts exactly where field.sm2 ends, at 1 MiB + 100 KiB, so that both files can be read as one
  // range of 150 KiB.
  Entry("field.rm2", 1 * MiB + 100 * KiB, 50 * KiB);
  Entry("soon.sm2", 4 * MiB, 64 * KiB);
  Entry("apart.sm2", 8 * MiB, 32 * KiB);
  Entry("apart.rm2", 9 * MiB, 32 * KiB);

  const std::string out = Step(7);
  // The order is by urgency, not by list: 'soon' is the fourth link but is printed first because
  // its SM2 waits in state 2. Sizes are in units of 1024 * 1024 with one decimal: 150 KiB is 0.146
  // and prints as 0.1, 32 KiB is 0.031 and prints as 0.0.
  EXPECT_EQ(out,
            "[qr.io] reading ahead the linked chunk 'soon' (SM2, 0.1 MB) at boundary 7: 'town' links to it (wanted "
            "now)\n"
            "[qr.io] reading ahead the linked chunk 'field' (SM2 + RM2, 0.1 MB) at boundary 7: 'town' links to it\n"
            "[qr.io] reading ahead the linked chunk 'apart' (SM2, 0.0 MB) at boundary 7: 'town' links to it\n");
  EXPECT_TRUE(io::AheadHas(&volume_, 1 * MiB, 1 * MiB + 150 * KiB));
  EXPECT_TRUE(io::AheadHas(&volume_, 4 * MiB, 4 * MiB + 64 * KiB));
  // Only the 32 KiB of the SM2 are covered. One KiB more is enough to show that the range ends
  // there, as the RM2 lies a megabyte further on.
  EXPECT_FALSE(io::AheadHas(&volume_, 8 * MiB, 8 * MiB + 33 * KiB));
  EXPECT_EQ(io::Count().linked_chunks_made, 3u);

  // Nothing changed: nothing printed, nothing asked.
  EXPECT_EQ(Step(8), "");
  EXPECT_EQ(io::Count().linked_chunks_made, 3u);

  // The links go: their extents are let go of.
  g.Put(focus + kLoaderLinks, 0);
  EXPECT_EQ(Step(9), "");
  // A piece may still be on its way when the extents are let go of, so the count is taken once the
  // reader has finished.
  io::thread::Get()->Drain();
  EXPECT_EQ(io::thread::Get()->ExtentCount(), 0u);
}

TEST_F(LinkAhead, UnresolvedLinksAreFoundByNameIgnoringCase) {
  Guest& g = *guest_;
  const uint32_t focus = g.Chunk("hub", 4, 4);
  g.Focus(focus);
  g.Chunk("cave", 4, 0);                          // loaded, matched by name: skipped
  g.Link(focus, "CAVE", 0, false);
  g.Link(focus, "Nowhere", 0, false);             // no chunk record: both states -1, read ahead
  // The cave has a disc entry too, so its absence from the output comes from its loaded state and
  // not from a failed lookup.
  Entry("cave.sm2", 1 * MiB, 4 * KiB);
  Entry("nowhere.sm2", 2 * MiB, 4 * KiB);
  const std::string out = Step(1);
  EXPECT_EQ(out.find("'cave'"), std::string::npos);
  EXPECT_NE(out.find("reading ahead the linked chunk 'nowhere' (SM2"), std::string::npos);
}

TEST_F(LinkAhead, RefusedChunksSayThereIsNoRoom) {
  // Linked chunks may use the budget less 6 MB, which leaves 1 MB here, and the chunk of 2 MB
  // doesn't fit. SetUp() has already started the reader with the usual budget, hence the second
  // Fresh() and start.
  setenv("QR_DISC_AHEAD_MB", "7", 1);
  Fresh();
  Quiet([] { io::Start(); });
  Guest& g = *guest_;
  const uint32_t focus = g.Chunk("hub", 4, 4);
  g.Focus(focus);
  g.Link(focus, "big", 0, false);
  Entry("big.sm2", 1 * MiB, 2 * MiB);
  const std::string out = Step(3);
  // Taken back before the checks, so that the Fresh() in TearDown() no longer finds the small
  // budget.
  unsetenv("QR_DISC_AHEAD_MB");
  EXPECT_EQ(out,
            "[qr.io] not reading ahead the linked chunk 'big' (SM2, 2.0 MB) at boundary 3: 'hub' links to it -- no "
            "room in the read-ahead budget\n");
}

TEST_F(LinkAhead, DoesNothingWithTheReaderThreadOff) {
  // The chunk, the link and the entry are all present, so the missing thread is the only thing
  // that keeps the read from happening.
  unsetenv("QR_DISC_ASYNC");
  Fresh();
  Guest& g = *guest_;
  const uint32_t focus = g.Chunk("hub", 4, 4);
  g.Focus(focus);
  g.Link(focus, "field", 0, false);
  Entry("field.sm2", 1 * MiB, 4 * KiB);
  EXPECT_EQ(Step(1), "");
  EXPECT_TRUE(volume_.Reads().empty());
}

TEST_F(LinkAhead, BrokenListsAreWalkedBoundedly) {
  Guest& g = *guest_;
  const uint32_t focus = g.Chunk("hub", 4, 4);
  g.Focus(focus);
  const uint32_t link = g.Link(focus, "loop", 0, false);
  g.Put(link + kLinkNext, link);  // a link that points at itself
  const uint32_t chunk = g.Chunk("x", 0, 0);
  g.Put(chunk + kLoaderNext, chunk);  // so does the chunk list
  // Guest memory ends at 0x2000000. A cell of four bytes at 0x1FFFFFE would reach 0x2000002, so
  // the link has to count as unresolved instead of being followed.
  g.Put(link + kLinkTarget, 0x1FFFFFE);  // and a cell that runs past the end of memory
  EXPECT_EQ(Step(1), "");  // no entry "loop.sm2": nothing read, and the walk ends
}

TEST(LinkAheadInstall, AddsTheHooksTheChunkLogOnlyWhenAskedFor) {
  Settings settings;
  // No fixture here: the test needs only a clock to hang the hooks on, and it resets the link
  // state itself at the end.
  settings.deterministic = true;
  for (const bool log : {false, true}) {
    SCOPED_TRACE(log);
    if (log) setenv("QR_CHUNK_LOG", "1", 1);
    // The variable is cached on its first lookup, so the second round would repeat the first one's
    // answer without this reset. The one after Install() keeps the setting from reaching later
    // tests.
    orvo::env::ResetCacheForTesting();
    Clock clock(settings);
    ::testing::internal::CaptureStderr();
    link_ahead::Install(&clock);
    const std::string err = ::testing::internal::GetCapturedStderr();
    unsetenv("QR_CHUNK_LOG");
    orvo::env::ResetCacheForTesting();
    std::vector<std::string> names;
    for (const auto& hook : clock.hooks()) names.push_back(hook.name);
    if (log) {
      EXPECT_EQ(names, (std::vector<std::string>{"linked chunks ahead", "chunk loaders' states"}));
      EXPECT_EQ(err,
                "[qr.io] chunk loaders: a line at each change of a chunk's files, link depths, scenery and "
                "drawing (QR_CHUNK_LOG)\n");
    } else {
      EXPECT_EQ(names, std::vector<std::string>{"linked chunks ahead"});
      EXPECT_EQ(err, "");
    }
  }
  link_ahead::testing::Reset();
}

// A record is a pointer followed by a length. A null pointer, a length of 0 or 256, or a text that
// runs past the end of memory gives an empty string and no partial text.
TEST(LinkAheadStrings, GuestStringRecordsAreBounded) {
  MainMemory& memory = disctest::BoundMemory();
  memory.Clear();
  auto put = [&](uint32_t address, uint32_t value) { std::memcpy(memory.begin() + address, &value, 4); };
  std::memcpy(memory.begin() + 0x500000, "chunk", 5);
  struct Case {
    uint32_t pointer, length;
    std::string want;
  };
  const Case cases[] = {{0x500000, 5, "chunk"}, {0x500000, 0, ""},  {0x500000, 256, ""},
                        {0, 5, ""},             {0x1FFFFFE, 5, ""}, {0x1FFFFFB, 5, std::string(5, '\0')}};
  for (const Case& c : cases) {
    put(0x600000, c.pointer);
    put(0x600004, c.length);
    EXPECT_EQ(link_ahead::RdString(0x600000), c.want) << c.pointer << " " << c.length;
  }
  EXPECT_EQ(link_ahead::RdString(0x1FFFFFC), "");  // the record's second word lies outside
}

class ChunkLog : public LinkAhead {
 protected:
  std::string LogStep(uint64_t boundary) {
    ::testing::internal::CaptureStderr();
    link_ahead::ChunkLogStep(boundary);
    return ::testing::internal::GetCapturedStderr();
  }
};

TEST_F(ChunkLog, LinesAtChangesAndADrawingStateThatFallsSlowly) {
  Guest& g = *guest_;
  const uint32_t data = g.Block(400);
  g.Put(data + kChunkScenery, 1);                       // in
  g.Put(data + kChunkFlags, (1u << 18) | (1u << 23));  // shown, drawn
  g.Put(data + kChunkDrawingStamp, 100);                    // drawn at frame 100
  g.Put(guest::kFrameCounter, 100);
  const uint32_t chunk = g.Chunk("Meadow", 4, -1, data);
  // The low four bits hold the depth and the next four the keep depth: 0xF2 gives 2 and 15, and 15
  // is printed as "-".
  g.Put(chunk + kLoaderFlags, 0xF2);  // depth 2, keep depth 15
  g.Focus(chunk);
  EXPECT_EQ(LogStep(1),
            "[qr.io] chunk loaders @1: the focus is 'Meadow'\n"
            "[qr.io] chunk loaders @1: 'Meadow' SM2 loaded, RM2 none; depth 2, keep depth -; in, scenery shown, "
            "drawn\n");
  EXPECT_EQ(LogStep(2), "");
  g.Put(guest::kFrameCounter, 200);  // no longer drawn
  // Boundaries 3 to 31 are 29 steps without a line. The change is told on the 30th step in a row
  // that finds the chunk undrawn, so a short pause in the drawing leaves no trace in the log.
  for (uint64_t b = 3; b < 3 + 29; ++b) EXPECT_EQ(LogStep(b), "") << b;
  EXPECT_EQ(LogStep(32),
            "[qr.io] chunk loaders @32: 'Meadow' SM2 loaded, RM2 none; depth 2, keep depth -; in, scenery shown, not "
            "reached by the drawing\n");
  // The counter equals the stamp again, and this direction has no delay.
  g.Put(guest::kFrameCounter, 100);  // drawn again: at once
  EXPECT_NE(LogStep(33).find("scenery shown, drawn"), std::string::npos);
  // Its loader destroyed: the record leaves the manager's list.
  uint32_t manager = 0;
  // Guest keeps the manager's address private, so it is read back from the global that the game
  // itself would use.
  std::memcpy(&manager, g.memory().begin() + guest::kChunkLoadingManager, 4);
  g.Put(manager + kManagerLoaders, 0);
  EXPECT_EQ(LogStep(34), "[qr.io] chunk loaders @34: 'Meadow' gone (its loader destroyed)\n");
}

TEST_F(ChunkLog, IdleLoadersWithoutDataStaySilent) {
  Guest& g = *guest_;
  g.Chunk("quiet", 1, 0);
  EXPECT_EQ(LogStep(1), "");  // no focus yet, and nothing of the chunk to tell
}

}  // namespace
}  // namespace qr
