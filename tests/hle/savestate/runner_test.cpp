// The savestate runner over a small test module whose entry runs on the game fiber: whole states
// saved and loaded in one process, the head, module and stack checks, the sidecar, and the
// authentication of state files under the install's key.
#include "hle/savestate/runner.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "engine/base/bytes.h"
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/base/whole_file.h"
#include "engine/hash/hmac_sha256.h"
#include "engine/savestate/savestate.h"
#include "hle/app/services.h"
#include "hle/module/game_fiber.h"
#include "hle/savestate/savestate.h"
#include "hle/savestate/stack_section.h"
#include "hle/savestate/state_key.h"
#include "tests/fixtures/temp_dir.h"

namespace qr::savestate_runner {
namespace {

using orvo::bytes::Load32;
using orvo::bytes::Load64;

using orvo::savestate::Blob;
using orvo::savestate::FileMeta;
using orvo::savestate::MakeTag;
using qr::fixtures::TempDir;

// ---- The test module: three globals (the data-stack pointer and two fixed addresses), a table of
// four elements, and an entry that counts steps on its stack and in guest memory ----

struct Record {
  // Loads must bring this value back: tests overwrite it with 0x3F000 and then look for 0x40000
  // after a load, or for 0x3F000 after a refusal.
  uint32_t stack_pointer = 0x40000;
  uint32_t fixed_a = 0x2A24C0;
  uint32_t fixed_b = 0x2B0D28;
};

// The last value separates the global that a load writes back (0) from the fixed ones (1), which
// must agree between the state and the running module or the load is refused. The offsets point
// into Record, so they follow its layout.
const QrModuleGlobal kGlobals[] = {
    {"__stack_pointer", offsetof(Record, stack_pointer), 0},
    {"qr_fixed_a", offsetof(Record, fixed_a), 1},
    {"qr_fixed_b", offsetof(Record, fixed_b), 1},
};

wasm_rt_funcref_t g_elements[4];
// The table's size is part of a state: one that claims five elements is refused against these
// four.
wasm_rt_funcref_table_t g_table{g_elements, 4, 4};

// The instance argument is ignored, as one static table serves every test.
wasm_rt_funcref_table_t* Table(void*) { return &g_table; }

// The braces zero every field that is not set below. The global count must be kept equal to the
// length of kGlobals.
QrModuleDesc TestDesc() {
  QrModuleDesc d{};
  d.name = "runner test";
  d.instance_size = sizeof(Record);
  d.table = Table;
  d.globals = kGlobals;
  d.global_count = 3;
  return d;
}

// The module keeps a pointer to this description, so it has static lifetime; it stands after
// kGlobals and the table because it refers to them.
const QrModuleDesc kDesc = TestDesc();
constexpr uint32_t kCounter = 0x1000;

// The test's game memory: 1 MiB, so that states stay small (the runner takes the environment's size).
constexpr size_t kMemorySize = 1 << 20;
// The entry is a plain function with no way to the fixture, so it reaches the memory through this
// pointer. SetUp must set it before the fiber first runs.
uint8_t* g_memory = nullptr;

// What the entry does at each step; set by a test.
std::function<void(uint64_t step)> g_at_step;

// The step count lives twice: in a local on the fiber's stack and as a copy in guest memory. After
// a load, the next step shows whether the stack came back as well. With a save at step 2 and a
// load at step 5, it writes 3; had only the memory been restored, it would write 6.
void CountingEntry(GameModule*, uint32_t) {
  // The volatile makes each step read and write the variable itself, so the count is part of the
  // stack bytes that a state holds.
  volatile uint64_t step = 0;  // on the game stack
  for (;;) {
    step = step + 1;
    const uint64_t value = step;
    // The copy is written before the hook and the yield, so both the hook and the host see the
    // current step in Counter().
    std::memcpy(g_memory + kCounter, &value, 8);
    if (g_at_step) g_at_step(step);
    // Control goes back to the host's Resume call here, so a state is saved or loaded while the
    // fiber is suspended at this point.
    game::Yield(game::kSaveState, int(step), step);
  }
}

// A file that cannot be opened reads as an empty string. Binary mode keeps key and state bytes as
// they are.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}


// The code of a file computed here, independently of the runner: the 32-byte header, then every
// section's 24-byte header and payload but QRMC's.
std::vector<uint8_t> CodeOf(const std::string& key, const std::string& file) {
  orvo::hash::HmacSha256 mac(key.data(), key.size());
  const uint8_t* b = reinterpret_cast<const uint8_t*>(file.data());
  mac.Update(b, 32);
  size_t at = 32;
  // The section count is at offset 12 of the file header, and each section header has its tag at 0
  // and its payload length at 16. A first section with 40 payload bytes starts at 32, so the next
  // one starts at 32 + 24 + 40 = 96. The lengths are taken as they stand, so the file must be well
  // formed.
  for (uint32_t i = 0, n = Load32(b + 12); i < n; ++i) {
    const uint64_t length = Load64(b + at + 16);
    // The code cannot cover itself, so its section is passed over whole. The other section headers
    // are included, which is why a changed version or flag breaks the code just as a changed
    // payload does.
    if (Load32(b + at) != MakeTag("QRMC")) mac.Update(b + at, 24 + size_t(length));
    at += 24 + size_t(length);
  }
  std::vector<uint8_t> code(32);
  mac.Finish(code.data());
  return code;
}

// The editable form of a state file: tests parse a saved file into it, change its sections and
// serialize it again.
struct Parsed {
  FileMeta meta;
  std::vector<Blob> blobs;
};

// A parse failure is recorded against the running test, which still gets back whatever was filled
// in.
Parsed Parse(const std::string& file) {
  Parsed p;
  std::string error;
  EXPECT_TRUE(orvo::savestate::ParseStateFile(reinterpret_cast<const uint8_t*>(file.data()), file.size(), &p.meta,
                                              &p.blobs, &error))
      << error;
  return p;
}

std::string Serialize(const Parsed& p) {
  const std::vector<uint8_t> bytes = orvo::savestate::SerializeStateFile(p.meta, p.blobs);
  return std::string(bytes.begin(), bytes.end());
}

// The array parameter accepts only four-letter literals with their terminator. The result is the
// first match or null, and it points into the vector, so adding or removing sections makes it
// stale.
Blob* Find(Parsed& p, const char (&tag)[5]) {
  for (Blob& b : p.blobs)
    if (b.tag == MakeTag(tag)) return &b;
  return nullptr;
}

// The file re-written with its CRCs and a fresh code under `key`, as a file of this install.
std::string Resigned(Parsed p, const std::string& key) {
  Blob* code = Find(p, "QRMC");
  EXPECT_NE(code, nullptr);
  // The inner Serialize still holds the old code, which does no harm because CodeOf skips that
  // section. The second Serialize then writes the new code with matching CRCs.
  code->payload = CodeOf(key, Serialize(p));
  return Serialize(p);
}

// Wires a one-module game by hand and prepares its fiber, so a test can step it with RunTo and
// save or load between steps. The environment, the module and the entry hold raw pointers to the
// members here, so the fiber must be reset before they go away.
class RunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savestate::testing::Reset();
    Services::ResetForTest();
    game::ResetForTesting();
    g_at_step = nullptr;
    // The memory gets its final size before its address is handed out; resizing it later would
    // leave g_memory and the environment pointing at freed storage.
    memory_.assign(kMemorySize, 0);
    g_memory = memory_.data();
    env_.memory.data = memory_.data();
    env_.memory.size = uint32_t(kMemorySize);
    env_.instance = &module_;
    module_.desc = &kDesc;
    module_.instance = &record_;
    module_.env = &env_;
    module_.entry = CountingEntry;
    std::string error;
    // The fiber is prepared only once the module has its description, instance, environment and
    // entry.
    ASSERT_TRUE(game::Prepare(&module_, false, &error)) << error;
    // As start-up does: the services' section, then the runner's.
    Services::Get().RegisterStateSection();
    Register(env_, module_);
    // The key is kept in a directory of its own, apart from the states, so a test can change the
    // key folder and still load the same file.
    SetKeyFolder(data_.path());
    path_ = dir_ / "state.ps2st";
  }
  void TearDown() override {
    g_memory = nullptr;
    game::ResetForTesting();
    Services::ResetForTest();
    savestate::testing::Reset();
    // A hook can capture a test's locals by reference, so it must not outlive the test.
    g_at_step = nullptr;
  }
  // Read from guest memory, so it falls back to the saved step after a load and a following RunTo
  // counts from there.
  uint64_t Counter() const { return Load64(memory_.data() + kCounter); }
  // Runs the fiber to step n (from where it stands).
  void RunTo(uint64_t n) {
    while (Counter() < n) ASSERT_EQ(game::Resume(), game::kSaveState);
  }
  std::string Key() const { return ReadFile(data_ / "savestate.key"); }
  // The step count serves as the boundary number, so a save after RunTo(2) is reported as boundary
  // 2.
  bool SaveHere(std::string* error = nullptr) { return Save(path_, Counter(), error); }

  std::vector<uint8_t> memory_;
  GameModuleEnv env_;
  Record record_;
  GameModule module_;
  TempDir dir_, data_;
  std::string path_;
};

TEST_F(RunnerTest, SavedAndLoadedInOneProcessTheFiberContinuesFromTheCheckpoint) {
  RunTo(2);
  std::string error;
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(SaveHere(&error)) << error;
  const std::string saved = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(saved.find("[quillrun] savestate: stack "), std::string::npos) << saved;
  // Six sections are the services' one and the runner's five; the 1.0 MB is nearly all the 1 MiB
  // test memory.
  EXPECT_NE(saved.find("[quillrun] savestate: saved " + path_ + " at boundary 2 (6 sections, 1.0 MB)\n"),
            std::string::npos)
      << saved;
  RunTo(5);
  // Changed after the save, so the value found after the load can only have come from the state.
  record_.stack_pointer = 0x3F000;
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(Load(path_, &error)) << error;
  const std::string loaded = ::testing::internal::GetCapturedStderr();
  // Within one process no region has moved, so there is nothing to relocate.
  EXPECT_EQ(loaded.find("relocated"), std::string::npos) << loaded;
  EXPECT_NE(loaded.find("[quillrun] savestate: loaded " + path_ + " (boundary 2, 6 sections)\n"), std::string::npos);
  EXPECT_EQ(LoadedBoundary(), 2u);
  EXPECT_EQ(Counter(), 2u);  // the game memory as saved
  EXPECT_EQ(record_.stack_pointer, 0x40000u);  // the globals as saved
  // The next step is the one after the save's checkpoint: the stack's count came back too.
  ASSERT_EQ(game::Resume(), game::kSaveState);
  EXPECT_EQ(Counter(), 3u);
  EXPECT_EQ(game::Get().value, 3);
}

TEST_F(RunnerTest, TheSidecarListsTheRunnersSections) {
  // Drops the services' section that SetUp registered, which leaves five sections instead of six.
  savestate::testing::Reset();
  Register(env_, module_);  // the runner's sections alone
  RunTo(1);
  std::string error;
  ASSERT_TRUE(SaveHere(&error)) << error;
  EXPECT_EQ(LastSections(), "QRHD:v1,RAM0:v1,QRWA:v1,QRSK:v1,QRMC:v1");
  ASSERT_TRUE(WriteSidecar(path_, 1, "level=\n", &error)) << error;
  const std::string text = ReadFile(path_ + ".meta");
  // A match at position 0 means that the text starts this way. The wall time differs from run to
  // run, so only its name is compared.
  EXPECT_EQ(text.rfind("frame=1\nwall_ms=", 0), 0u) << text;
  EXPECT_NE(text.find("\nbuild_id=" + BuildIdText() + "\ncomposition=quillrun\n"
                      "sections=QRHD:v1,RAM0:v1,QRWA:v1,QRSK:v1,QRMC:v1\nlevel=\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find(Key()), std::string::npos);  // the key is never written out
  struct stat st {};
  // The sidecar is written under a temporary name, and none may remain after a success.
  EXPECT_NE(::stat((path_ + ".meta.tmp").c_str(), &st), 0);
  EXPECT_FALSE(WriteSidecar(dir_ / "no/such/state", 1, "", &error));
  EXPECT_EQ(error, "cannot create " + (dir_ / "no/such/state.meta.tmp"));
}

TEST_F(RunnerTest, SaveAndLoadOnTheGameFiberAreRefused) {
  std::string save_error, load_error;
  // Both start as true, so finding false proves that the hook ran and both calls returned a
  // refusal.
  bool saved = true, loaded = true;
  g_at_step = [&](uint64_t step) {
    if (step != 1) return;
    saved = Save(path_, 1, &save_error);
    loaded = Load(path_, &load_error);
  };
  RunTo(1);
  EXPECT_FALSE(saved);
  EXPECT_FALSE(loaded);
  EXPECT_EQ(save_error, "Save must run on the host fiber");
  EXPECT_EQ(load_error, "Load must run on the host fiber");
  struct stat st {};
  EXPECT_NE(::stat(path_.c_str(), &st), 0);
}

// A state refused by a check applies nothing: the memory, the globals and the fiber stay.
TEST_F(RunnerTest, StatesOfAnotherBuildPlaceOrShapeAreRefusedWhole) {
  RunTo(2);
  std::string error;
  ASSERT_TRUE(SaveHere(&error)) << error;
  const std::string file = ReadFile(path_);
  const std::string key = Key();
  // Makes a change that adds to one 64-bit field of the head section. With offset 16 and 0x1000
  // added, only the image start differs and every other check still passes.
  const auto head_u64 = [](uint64_t offset, uint64_t add) {
    return [offset, add](Parsed& p) {
      uint8_t* at = Find(p, "QRHD")->payload.data() + offset;
      const uint64_t v = Load64(at) + add;
      std::memcpy(at, &v, 8);
    };
  };
  struct Case {
    const char* what;
    std::function<void(Parsed&)> change;
    bool loads;
    std::string error;
  };
  char build_text[128];
  // The case below flips the lowest bit of the head's byte 4, the low byte of the little-endian
  // build id, so the message must show the id with that bit flipped.
  std::snprintf(build_text, sizeof build_text,
                "head: the state was saved by another build (%08x, this executable is %08x)", BuildId() ^ 1u,
                BuildId());
  char image_text[256];
  std::snprintf(image_text, sizeof image_text,
                "head: the executable was loaded at another address (0x%llx, now 0x%llx): run with ASLR disabled "
                "(the runner does this itself for --save-state/--load-state; QR_NO_RESPAWN set?)",
                (unsigned long long)(Image().start + 0x1000), (unsigned long long)Image().start);
  const std::vector<Case> cases = {
      {"another build id",
       [](Parsed& p) { Find(p, "QRHD")->payload[4] ^= 1; }, false, build_text},
      {"another image start", head_u64(16, 0x1000), false, image_text},
      {"another instance address", head_u64(72, 64), false, "head: the module instance moved (not a global?)"},
      {"a head of version 2", [](Parsed& p) { Find(p, "QRHD")->payload[0] = 2; }, false, "head: version"},
      {"another stack size", head_u64(64, 16), false, "stack: stack size differs"},
      {"no QRSK section",
       [](Parsed& p) {
         std::erase_if(p.blobs, [](const Blob& b) { return b.tag == MakeTag("QRSK"); });
       },
       false, "missing required section 'QRSK' (runner/stack)"},
      {"a fixed global of another layout",
       [](Parsed& p) { Find(p, "QRWA")->payload[12] ^= 4; }, false,
       "module: the module's layout differs (another build)"},
      {"another table size", [](Parsed& p) { Find(p, "QRWA")->payload[20] = 5; }, false,
       "module: the function table size differs (another build)"},
      {"a memory of another size", [](Parsed& p) { Find(p, "RAM0")->payload.pop_back(); }, false,
       "RAM0: size differs from the 32 MB memory"},
      {"an optional section of no owner",
       [](Parsed& p) {
         Blob extra;
         extra.tag = MakeTag("QRZZ");
         extra.version = 1;
         extra.payload = {1, 2, 3};
         // Placed between known sections, so the load must step over it and still apply the ones
         // that follow.
         p.blobs.insert(p.blobs.begin() + 2, extra);
       },
       true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Parsed again for each case, so that changes do not add up.
    Parsed p = Parse(file);
    c.change(p);
    const std::string changed = dir_ / "changed.ps2st";
    // A fresh code under the real key takes the file past authentication; otherwise every case
    // would stop there and never reach the check it is meant for.
    WriteFile(changed, Resigned(p, key));
    // One more step makes the live state differ from the saved one. The first case compares
    // against step 3, the next against step 4, so a load that applied the memory in part would
    // show as a step back to 2.
    RunTo(Counter() + 1);
    const uint64_t before = Counter();
    const FiberContext context = game::Get().game;
    record_.stack_pointer = 0x3F000;
    ::testing::internal::CaptureStderr();
    std::string why;
    const bool loaded = Load(changed, &why);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(loaded, c.loads) << why;
    if (!c.loads) {
      EXPECT_NE(why.find(c.error), std::string::npos) << why;
      EXPECT_EQ(Counter(), before);
      EXPECT_EQ(record_.stack_pointer, 0x3F000u);
      // The suspended fiber's saved registers must be the same byte for byte, since a changed
      // stack pointer would only show at the next resume.
      EXPECT_EQ(std::memcmp(&game::Get().game, &context, sizeof context), 0);
    } else {
      EXPECT_NE(printed.find("[quillrun] savestate: section QRZZ has no owner in this build -- skipped\n"),
                std::string::npos)
          << printed;
      EXPECT_EQ(Counter(), 2u);
    }
  }
}

// Authentication: what is done to a saved file or to its key, and whether it loads.
TEST_F(RunnerTest, OnlyStatesThisInstallWroteUnchangedAreLoaded) {
  RunTo(2);
  std::string error;
  ASSERT_TRUE(SaveHere(&error)) << error;
  const std::string file = ReadFile(path_);
  const std::string key = Key();
  ASSERT_EQ(key.size(), 32u);
  {
    // The code the file carries is the one computed here from the key file and the file's bytes.
    Parsed p = Parse(file);
    ASSERT_NE(Find(p, "QRMC"), nullptr);
    EXPECT_EQ(Find(p, "QRMC")->payload, CodeOf(key, file));
    EXPECT_EQ(Find(p, "QRMC")->flags & 1u, 1u);
  }
  TempDir other;
  // This key has the right length, so the refusal comes from the code not matching and not from
  // the key file's own checks.
  WriteFile(other / "savestate.key", std::string(32, 'k'));
  // One message serves every refused case, whichever part of the file or key was at fault.
  const std::string refused = " was not written by this installation, or was changed after: not loaded";
  struct Case {
    const char* what;
    std::function<std::string()> make;  // the file to load
    std::string folder;                 // the key folder at the load
    bool loads;
  };
  const auto changed = [&](std::function<void(Parsed&)> change) {
    // The change is captured by value because the parameter is gone once this function returns;
    // the file is captured by reference and lives as long as the test.
    return [&, change] {
      Parsed p = Parse(file);
      change(p);
      return Serialize(p);  // every CRC recomputed, the code left as it was
    };
  };
  const std::vector<Case> cases = {
      {"nothing", [&] { return file; }, data_.path(), true},
      {"one payload byte flipped", changed([](Parsed& p) { Find(p, "RAM0")->payload[kCounter] ^= 1; }),
       data_.path(), false},
      {"a section's version changed", changed([](Parsed& p) { Find(p, "QRWA")->version = 2; }), data_.path(), false},
      {"a section's flags changed", changed([](Parsed& p) { Find(p, "QRSK")->flags |= 2; }), data_.path(), false},
      {"a section removed",
       changed([](Parsed& p) { std::erase_if(p.blobs, [](const Blob& b) { return b.tag == MakeTag("QRWA"); }); }),
       data_.path(), false},
      {"QRMC removed",
       changed([](Parsed& p) { std::erase_if(p.blobs, [](const Blob& b) { return b.tag == MakeTag("QRMC"); }); }),
       data_.path(), false},
      {"QRMC doubled", changed([](Parsed& p) { p.blobs.push_back(*Find(p, "QRMC")); }), data_.path(), false},
      {"QRMC of 31 bytes", changed([](Parsed& p) { Find(p, "QRMC")->payload.pop_back(); }), data_.path(), false},
      {"another data folder's key", [&] { return file; }, other.path(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string target = dir_ / "case.ps2st";
    WriteFile(target, c.make());
    SetKeyFolder(c.folder);
    RunTo(Counter() + 1);
    const uint64_t before = Counter();
    std::string why;
    EXPECT_EQ(Load(target, &why), c.loads) << why;
    if (c.loads) {
      EXPECT_EQ(Counter(), 2u);
    } else {
      // The whole message is compared, so a refusal by a later check such as the version or layout
      // check would fail here.
      EXPECT_EQ(why, target + refused);
      EXPECT_EQ(Counter(), before);
    }
  }
  SetKeyFolder(data_.path());
}

TEST_F(RunnerTest, TheKeyFileIsMadeOncePrivateAndNeverReplaced) {
  RunTo(1);
  const std::string key_path = data_ / "savestate.key";
  std::string error;
  // No key file at a load: refused, and no key is made.
  WriteFile(path_, "PS2SAVE1");
  EXPECT_FALSE(Load(path_, &error));
  struct stat st {};
  EXPECT_NE(::stat(key_path.c_str(), &st), 0) << error;
  ASSERT_TRUE(SaveHere(&error)) << error;
  ASSERT_EQ(::stat(key_path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  const std::string key = Key();
  ASSERT_TRUE(Save(dir_ / "second.ps2st", 1, &error)) << error;
  EXPECT_EQ(Key(), key);  // two saves, one key
  // No load makes a key: a load in a folder without one is refused.
  TempDir empty;
  SetKeyFolder(empty.path());
  // The file at this path is now a complete state, so the missing key is the only reason to refuse
  // it.
  EXPECT_FALSE(Load(path_, &error));
  // Only the start of the message is fixed; what follows the path is left open.
  EXPECT_EQ(error.find("the savestate key " + (empty / "savestate.key") + ": "), 0u) << error;
  EXPECT_NE(::stat((empty / "savestate.key").c_str(), &st), 0);
  SetKeyFolder(data_.path());

  // A key file of another size or kind refuses both, names the file and is left as it was.
  struct Case {
    const char* what;
    std::function<void()> make;
    // The link points to an existing regular file, so a check that followed links would take it
    // for one and complain about its size instead.
    const char* cause;
  };
  const std::vector<Case> cases = {
      {"31 bytes", [&] { WriteFile(key_path, std::string(31, 'x')); }, "31 bytes, not 32"},
      {"a folder", [&] { ASSERT_EQ(::mkdir(key_path.c_str(), 0700), 0); }, "not a regular file"},
      {"a link", [&] { ASSERT_EQ(::symlink((dir_ / "second.ps2st").c_str(), key_path.c_str()), 0); },
       "not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove(key_path.c_str());
    c.make();
    struct stat before {};
    // Unlike stat, lstat describes the link itself, so a link that was replaced or followed is
    // noticed.
    ASSERT_EQ(::lstat(key_path.c_str(), &before), 0);
    const std::string expected = "the savestate key " + key_path + ": " + c.cause;
    EXPECT_FALSE(Save(dir_ / "third.ps2st", 1, &error));
    EXPECT_EQ(error, expected);
    EXPECT_FALSE(Load(path_, &error));
    EXPECT_EQ(error, expected);
    struct stat after {};
    ASSERT_EQ(::lstat(key_path.c_str(), &after), 0);
    // The same inode and size show that the file, folder or link was neither replaced nor resized
    // by the two refused calls.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_size, before.st_size);
    ::rmdir(key_path.c_str());
  }
  EXPECT_NE(::stat((dir_ / "third.ps2st").c_str(), &st), 0);
  // A data folder that does not exist yet is made by the first save.
  SetKeyFolder(data_ / "fresh/install");
  EXPECT_TRUE(Save(dir_ / "fourth.ps2st", 1, &error)) << error;
  EXPECT_EQ(::stat((data_ / "fresh/install/savestate.key").c_str(), &st), 0);
  SetKeyFolder("");
  EXPECT_FALSE(Save(path_, 1, &error));
  EXPECT_EQ(error, "the savestate key savestate.key: there is no data folder to keep it in");
}

// ---- The stack section's checks and relocation, over made-up regions ----

Regions Saved() {
  // The regions lie far apart, so a word can fall into one of them at most, and the guard lies in
  // none.
  Regions r;
  r.memory = 0x7000'0000'0000;
  r.memory_size = 0x2000000;
  r.table = 0x6000'0000'0000;
  r.table_bytes = 4 * 24;
  r.stack_base = 0x3100'0000'0000;
  r.stack_top = r.stack_base + 0x2000000;
  r.guard = 0x1234'5678'9ABC'DE00;
  return r;
}

// Each region moves by a different distance, so a word shifted by the wrong region's distance
// gives a wrong result. The stack's two ends move together, because a stack of another size is
// refused.
Regions Moved() {
  Regions r = Saved();
  r.memory += 0x10000;
  r.table += 0x20000;
  r.stack_base += 0x100000;
  r.stack_top += 0x100000;
  r.guard = 0x0FED'CBA9'8765'4300;
  return r;
}

// Builds the section by hand: a 32-bit version, the context, the stack pointer, the byte length
// and then the stack words. The length is passed separately so that a test can make it disagree
// with the words.
Blob StackBlob(const FiberContext& context, const std::vector<uint64_t>& words, uint64_t length_field) {
  Blob b;
  b.tag = MakeTag("QRSK");
  orvo::savestate::PutU32(b.payload, 1);
  orvo::savestate::PutBytes(b.payload, &context, sizeof context);
  orvo::savestate::PutU64(b.payload, context.words[0]);
  orvo::savestate::PutU64(b.payload, length_field);
  for (uint64_t w : words) orvo::savestate::PutU64(b.payload, w);
  return b;
}

// The code is computed while the image is written and put in place before the sync: the file is
// the image with its code, exactly; an image without a code section is refused and the old file
// stays.
TEST(CodedStateWrite, TheFileHoldsItsCodeAndAFailureKeepsTheOldFile) {
  TempDir dir;
  StateKey key;
  // The bytes run 1, 8, 15 and so on up to 218 without a repeat, so a misplaced key byte would
  // change the code.
  for (size_t i = 0; i < key.size(); ++i) key[i] = uint8_t(i * 7 + 1);
  const auto image = [](bool with_code) {
    std::vector<Blob> blobs(2);
    blobs[0].tag = MakeTag("MAIN");
    blobs[0].payload.resize(1 << 20);
    for (size_t i = 0; i < blobs[0].payload.size(); ++i) blobs[0].payload[i] = uint8_t(i >> 3);
    // Without the code, a section of the same size takes its place under another tag, so only the
    // tag can cause the refusal.
    blobs[1].tag = MakeTag(with_code ? "QRMC" : "QRXX");
    blobs[1].payload.assign(32, 0);
    return orvo::savestate::SerializeStateFile(FileMeta{}, blobs);
  };
  const std::string path = dir / "state.ps2st";
  std::vector<uint8_t> bytes = image(true);
  std::string error;
  ASSERT_TRUE(WriteCodedState(path, key, &bytes, &error)) << error;
  // Built anew, because the first image was handed over by pointer and may have been written to.
  // The code is then put in by separate calls, to compare with what the writer did in one pass.
  std::vector<uint8_t> expected = image(true);
  StateCode code;
  ASSERT_TRUE(ComputeCode(key, expected.data(), expected.size(), &code));
  ASSERT_TRUE(orvo::savestate::ReplacePayload(&expected, MakeTag("QRMC"), code.data(), 32));
  std::vector<uint8_t> file;
  ASSERT_TRUE(orvo::file::ReadWhole(path, 64 << 20, &file));
  EXPECT_TRUE(file == expected);
  EXPECT_TRUE(CodeMatches(key, file.data(), file.size()));
  EXPECT_TRUE(orvo::savestate::ParseStateFile(file.data(), file.size(), nullptr, nullptr, &error))
      << error;

  std::vector<uint8_t> uncoded = image(false);
  EXPECT_FALSE(WriteCodedState(path, key, &uncoded, &error));
  EXPECT_EQ(error, "the savestate's code section is not in the file");
  std::vector<uint8_t> kept;
  ASSERT_TRUE(orvo::file::ReadWhole(path, 64 << 20, &kept));
  // The refused image must not touch the target: the file of the first write is still there whole.
  EXPECT_TRUE(kept == expected);
  struct stat st;
  EXPECT_NE(::stat((path + ".tmp").c_str(), &st), 0);
}

TEST(StackSection, WordsAreRelocatedByTheFirstRuleThatMatches) {
  const Regions s = Saved(), h = Moved();
  struct Case {
    const char* what;
    uint64_t word, expected;
  };
  // Ranges include their start and exclude their end. The first memory byte 0x700000000000 becomes
  // 0x700000010000, while the end 0x700002000000 stays. An offset within a region is kept even
  // when unaligned, as with 30 bytes into the table.
  const std::vector<Case> cases = {
      {"the guard", s.guard, h.guard},
      {"the first memory byte", s.memory, h.memory},
      {"just below the memory", s.memory - 1, s.memory - 1},
      {"the memory's end", s.memory + h.memory_size, s.memory + h.memory_size},
      {"the last memory byte", s.memory + h.memory_size - 1, h.memory + h.memory_size - 1},
      {"inside the table", s.table + 30, h.table + 30},
      {"the table's end", s.table + s.table_bytes, s.table + s.table_bytes},
      {"inside the stack", s.stack_top - 8, h.stack_top - 8},
      {"the stack's top", s.stack_top, s.stack_top},
      {"a return address", 0x5555'5555'6000, 0x5555'5555'6000},
      {"a small number", 42, 42},
  };
  for (const Case& c : cases) {
    uint64_t moved[3] = {};
    EXPECT_EQ(RelocateWord(c.word, s, h, moved), c.expected) << c.what;
  }
  // A guard lying inside the memory's range is still the guard.
  Regions inside = s;
  // The guard rule comes first: this word becomes the new guard, not the new memory address plus
  // 64, and it is not counted as a moved pointer.
  inside.guard = s.memory + 64;
  uint64_t moved[3] = {};
  EXPECT_EQ(RelocateWord(inside.guard, inside, h, moved), h.guard);
  EXPECT_EQ(moved[0], 0u);
  // Regions that did not move count nothing.
  EXPECT_EQ(RelocateWord(s.memory + 8, s, s, moved), s.memory + 8);
  EXPECT_EQ(moved[0] + moved[1] + moved[2], 0u);
}

TEST(StackSection, PlansCheckLengthsAndRelocateTheContext) {
  const Regions s = Saved(), h = Moved();
  FiberContext context{};
  const std::vector<uint64_t> words = {s.memory + 16, s.guard, s.stack_top - 16, 7};
  // The stack pointer stands 32 bytes below the top, so the four words are exactly the part of the
  // stack in use.
  context.words[0] = s.stack_top - 8 * words.size();
  context.words[6] = s.stack_top - 16;
  // An address in none of the regions, which must come through unchanged.
  context.words[7] = 0x5555'5555'7000;
  StackPlan plan;
  std::string error;
  ASSERT_TRUE(PlanStack(StackBlob(context, words, 32), s, h, 0x2000000, &plan, error)) << error;
  EXPECT_EQ(plan.context.words[0], h.stack_top - 32);  // the stack pointer, by the stack rule
  EXPECT_EQ(plan.context.words[6], h.stack_top - 16);
  EXPECT_EQ(plan.context.words[7], 0x5555'5555'7000u);
  ASSERT_EQ(plan.bytes.size(), 32u);
  EXPECT_EQ(Load64(plan.bytes.data()), h.memory + 16);
  EXPECT_EQ(Load64(plan.bytes.data() + 8), h.guard);
  EXPECT_EQ(Load64(plan.bytes.data() + 16), h.stack_top - 16);
  EXPECT_EQ(plan.moved_memory, 1u);
  // Three stack pointers moved: the third stack word and words 0 and 6 of the context, so the
  // context's registers are counted too.
  EXPECT_EQ(plan.moved_stack, 3u);

  struct Refusal {
    const char* what;
    Blob blob;
    uint64_t stack_size;
    const char* error;
  };
  Blob short_context = StackBlob(context, {}, 0);
  // 40 bytes hold the 4-byte version and only the first 36 bytes of the context.
  short_context.payload.resize(40);
  Blob version = StackBlob(context, words, 32);
  version.payload[0] = 2;
  Regions other_size = h;
  // The stack becomes 16 bytes larger than the saved one, with its base unchanged.
  other_size.stack_top += 16;
  // The stack is 0x2000000 bytes long, so 0x2000008 is one word too many. A length of 40 fits the
  // stack but not the payload, which has only 32 bytes of words.
  const std::vector<Refusal> refusals = {
      {"a length above the stack", StackBlob(context, words, 0x2000008), 0x2000000, "stack bytes out of range"},
      {"a length above the payload", StackBlob(context, words, 40), 0x2000000, "stack bytes out of range"},
      {"a short context", short_context, 0x2000000, "truncated"},
      {"another version", version, 0x2000000, "truncated"},
  };
  for (const Refusal& r : refusals) {
    StackPlan untouched;
    std::string why;
    EXPECT_FALSE(PlanStack(r.blob, s, h, r.stack_size, &untouched, why)) << r.what;
    EXPECT_EQ(why, r.error) << r.what;
    // A refused plan leaves the output empty, so there are no half-relocated bytes to apply.
    EXPECT_TRUE(untouched.bytes.empty());
  }
  std::string why;
  EXPECT_FALSE(PlanStack(StackBlob(context, words, 32), s, other_size, 0x2000000, &plan, why));
  EXPECT_EQ(why, "stack size differs");
}


TEST(StackSection, TheVerboseFrameWalkFollowsOnlyFramesInsideTheLiveStack) {
  // A made-up live stack of 8 words: a frame chain at words 2 and 5 (saved frame pointer, return
  // address), a foreign-looking word at word 0.
  alignas(16) uint64_t stack[8] = {};
  const uint64_t base = uint64_t(uintptr_t(stack));
  Regions here;
  const ImageRange image = Image();
  here.image_start = image.start;
  here.image_size = image.size;
  here.stack_base = base;
  here.stack_top = base + sizeof stack;
  // Word 0 is 64 bytes below the top, hence top-0x40 in the report. Its value lies in none of the
  // regions and counts as foreign-looking; the words left at zero are counted in no group.
  stack[0] = 0x7000'1234'0000;
  stack[2] = base + 5 * 8;
  // A return address is looked up in the real image, so it has to be a function of this
  // executable.
  stack[3] = uint64_t(uintptr_t(&StackGuard));
  // This frame is still reported, at top-0x18, with a question mark because the word after it, its
  // return address, is zero. The walk stops after it.
  stack[5] = 0;  // the chain ends
  FiberContext context{};
  // With the stack pointer at the base, the capture takes in all eight words.
  context.words[0] = base;
  const auto report = [&](uint64_t frame_pointer) {
    context.words[6] = frame_pointer;
    std::vector<uint8_t> payload;
    const StackCensus census = CaptureStack(context, here, payload);
    ::testing::internal::CaptureStderr();
    ReportStack(context, here, census, true);
    return ::testing::internal::GetCapturedStderr();
  };
  const std::string walked = report(base + 2 * 8);
  EXPECT_NE(walked.find("[quillrun] savestate: stack 64 bytes (8 words: 1 image, 0 memory, 0 table, 1 stack, 1 "
                        "foreign-looking)\n"),
            std::string::npos)
      << walked;
  EXPECT_NE(walked.find("[quillrun] savestate:   foreign word at top-0x40: 0x700012340000\n"), std::string::npos)
      << walked;
  EXPECT_NE(walked.find("[quillrun] savestate:   frame top-0x30: "), std::string::npos) << walked;
  EXPECT_NE(walked.find("[quillrun] savestate:   frame top-0x18: ?\n"), std::string::npos) << walked;
  // These are just below the stack, exactly at its end and null. Following any of them would read
  // outside the array, so no frame may be printed.
  for (const uint64_t outside : {base - 16, base + sizeof stack, uint64_t(0)}) {
    const std::string none = report(outside);
    EXPECT_EQ(none.find("frame top-"), std::string::npos) << none;
  }
}

}  // namespace
}  // namespace qr::savestate_runner
