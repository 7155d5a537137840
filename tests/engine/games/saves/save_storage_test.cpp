/*
 * Drives the memory-card storage against real folders: a card is a directory mc0 or mc1 under the
 * root, a save is a folder named prefix + serial + name, and a request moves on with each new
 * boundary number given to Update until a completion can be taken. A new save is built in a folder
 * beside the others and put in place by the next request that is not a write, so several tests
 * look at the disk between requests. The small-card test repeats this in a child process on a
 * mounted tmpfs, and the last test covers snapshots.
 */
#include "engine/games/slus_20000_zorbi_velkorn/saves/save_storage.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/fixtures/iso_writer.h"
#include "tests/fixtures/temp_dir.h"

namespace title {
namespace {

namespace fixtures = qr::fixtures;

namespace fs = std::filesystem;
using Request = SaveStorage::Request;

constexpr const char* kPrefix = "BE";
constexpr const char* kSerial = "SLES-50000";

// Holds one storage over a temporary folder and a boundary counter. Make replaces only storage_,
// so the files on the cards outlive it, which lets a test act out a restart.
class Storage : public ::testing::Test {
 protected:
  void SetUp() override { Make(); }
  void Make(SaveStorage::FaultHook hook = nullptr) {
    SaveStorage::Config config;
    config.root = dir_ / "cards";
    config.fault_hook = std::move(hook);
    storage_ = std::make_unique<SaveStorage>(config);
    ASSERT_TRUE(storage_->Start());
    ASSERT_TRUE(storage_->Initialise(kPrefix, kSerial));
  }
  std::string Save(const std::string& name = "save") {
    return dir_ / ("cards/mc0/" + std::string(kPrefix) + kSerial + name);
  }
  // Writes f0 to f(count - 1) and removes nothing, so after 18 files a call for 19 adds just one,
  // and a repeat resets the contents.
  void Files(const std::string& save, int count, const std::string& bytes = "x") {
    fs::create_directories(save);
    for (int i = 0; i < count; ++i)
      ASSERT_TRUE(fixtures::WriteBytes(save + "/f" + std::to_string(i), bytes));
  }
  // Submits at boundary now_ and polls once a boundary until it completes.
  SaveStorage::Completion Run(Request r) {
    EXPECT_TRUE(storage_->Submit(r, ++now_)) << storage_->last_submit_error();
    // now_ grows on each call, because a poll at an already seen boundary changes nothing. Ten
    // polls are a bound, not the expected number: a measure ends on the third.
    for (int i = 0; i < 10; ++i) {
      storage_->Update(r.port, r.slot, ++now_);
      if (auto c = storage_->TakeCompletion()) return *c;
    }
    ADD_FAILURE() << "no completion";
    return {};
  }
  // size and data are set apart so that a test can make them disagree; the save's name is fixed
  // here and changed on the returned request where needed.
  static Request Op(uint32_t op, const std::string& file = "", uint32_t size = 0,
                    const std::string& data = "") {
    Request r;
    r.operation = op;
    r.name = "save";
    r.file = file;
    r.size = size;
    r.data.assign(data.begin(), data.end());
    return r;
  }

  fixtures::TempDir dir_;
  std::unique_ptr<SaveStorage> storage_;
  uint64_t now_ = 100;
};

TEST_F(Storage, ArithmeticAndNames) {
  EXPECT_EQ(SaveStorage::SaveBytes(0, 0), 2048u);
  // A save takes its files' kilobytes, one more for every two entries rounded up, and 2 for the
  // folder: 3 + 2 + 2 = 7 kB, or 7,168 bytes.
  EXPECT_EQ(SaveStorage::SaveBytes(3, 3), 7168u);
  // (2^54 - 2) + 2 kilobytes are exactly 2^64 bytes, one too many for 64 bits, so the answer
  // sticks at the largest value; one kilobyte less still fits, at 2^64 - 1,024.
  EXPECT_EQ(SaveStorage::SaveBytes(18014398509481982ull, 0), ~uint64_t{0});
  EXPECT_EQ(SaveStorage::SaveBytes(18014398509481981ull, 0), ~uint64_t{0} - 1023);
  EXPECT_EQ(SaveStorage::SaveBytes(0, ~uint64_t{0}), ~uint64_t{0});
  EXPECT_EQ(SaveStorage::FileKilobytes(0), 0u);
  EXPECT_EQ(SaveStorage::FileKilobytes(1025), 2u);
  // max counts characters: eight fail a limit of 7. Separators, wildcards, control characters and
  // ".." are refused, since a name becomes part of a path.
  const struct {
    const char* text;
    size_t max;
    bool empty_ok;
    bool ok;
  } names[] = {
      {"save", 31, false, true},  {"", 31, true, true},         {"", 31, false, false},
      {"..", 31, false, false},   {"a/b", 31, false, false},    {"a\\b", 31, false, false},
      {"a:b", 31, false, false},  {"a*", 31, false, false},     {"a\x7f", 31, false, false},
      {"a\tb", 31, false, false}, {"12345678", 7, false, false}};
  for (const auto& n : names)
    EXPECT_EQ(SaveStorage::Name(n.text, n.max, n.empty_ok), n.ok) << n.text;
  for (uint32_t op = 0; op < 14; ++op)
    EXPECT_EQ(SaveStorage::Supported(op),
              op == 2 || op == 4 || op == 7 || op == 8 || op == 10 || op == 11)
        << op;
  EXPECT_EQ(storage_->GetResult(12), (SaveStorage::Result{0, 0, -22}));
}

TEST_F(Storage, CardsAndTheirFreeSpace) {
  EXPECT_EQ(storage_->StorageInfo(0, 0), (SaveStorage::CardInfo{2, 7936, 1}));
  EXPECT_EQ(storage_->StorageInfo(0, 1), (SaveStorage::CardInfo{0, 0, 0}));  // not present
  EXPECT_EQ(storage_->StorageInfo(2, 0), (SaveStorage::CardInfo{0, 0, 0}));
  Files(Save(), 1, std::string(1025, 'a'));
  ASSERT_TRUE(fixtures::WriteBytes(Save() + "/.save-pending-abc123", std::string(5000, 'p')));
  // 2 for the folder, 2 for the file, 1 for its entry: the pending file counts nothing.
  EXPECT_EQ(storage_->Inspect(0, 0), (SaveStorage::CardInfo{2, 7931, 1}));
  fs::remove_all(dir_ / "cards/mc1");
  EXPECT_EQ(storage_->Inspect(1, 0), (SaveStorage::CardInfo{0, 0, 0}));
  // An idle poll re-inspects a missing card every call, a present one once in 60 boundaries.
  storage_->Update(1, 0, 10);
  fs::create_directories(dir_ / "cards/mc1");
  storage_->Update(1, 0, 11);
  EXPECT_EQ(storage_->StorageInfo(1, 0).type, 2);
  Files(dir_ / "cards/mc1/BEx", 1);
  // The last inspection was at 11, and 11 + 60 = 71: at 70 the kept figure still stands though the
  // folder has changed, at 71 the save's 2 + 1 + 1 kB come off.
  storage_->Update(1, 0, 70);
  EXPECT_EQ(storage_->StorageInfo(1, 0).free_kb, 7936);
  storage_->Update(1, 0, 71);
  EXPECT_EQ(storage_->StorageInfo(1, 0).free_kb, 7936 - 4);
}

TEST_F(Storage, MeasureFindAndRead) {
  EXPECT_EQ(Run(Op(SaveStorage::kMeasure)).value, -1);  // no such save: success, no value
  // A missing save is an error for a find, unlike a missing file in a save that exists, which
  // succeeds with value -1 further down.
  const SaveStorage::Completion find_missing_save = Run(Op(SaveStorage::kFind, "f0"));
  EXPECT_EQ(find_missing_save.result, (SaveStorage::Result{0, 1, -4}));
  EXPECT_EQ(Run(Op(SaveStorage::kRead, "f0", 4)).result.error, -4);
  Files(Save(), 0);
  EXPECT_EQ(Run(Op(SaveStorage::kMeasure)).value, 2);
  Files(Save(), 1);
  // 1 kB for the one-byte file, 1 for its entry, 2 for the folder.
  EXPECT_EQ(Run(Op(SaveStorage::kMeasure)).value, 4);

  SaveStorage::Completion found = Run(Op(SaveStorage::kFind, "f0"));
  EXPECT_EQ(found.value, 1);
  ASSERT_TRUE(found.has_entry);
  EXPECT_EQ(found.entry.bytes[16], 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&found.entry.bytes[32])), "f0");
  EXPECT_EQ(found.entry.bytes[20], 0x97);
  EXPECT_EQ(found.entry.bytes[6], 0xEA);
  found = Run(Op(SaveStorage::kFind, "nothing"));
  EXPECT_EQ(found.value, -1);
  EXPECT_EQ(found.result, (SaveStorage::Result{1, 1, 0}));
  EXPECT_FALSE(found.has_entry);
  EXPECT_EQ(Run(Op(SaveStorage::kRead, "nothing", 4)).result.error, -4);

  ASSERT_TRUE(fixtures::WriteBytes(Save() + "/f0", "short"));
  // Asking for more than the file holds gives the five bytes there are, without padding; asking
  // for none is a success too.
  SaveStorage::Completion read = Run(Op(SaveStorage::kRead, "f0", 64));
  EXPECT_EQ(std::string(read.data.begin(), read.data.end()), "short");
  read = Run(Op(SaveStorage::kRead, "f0", 0));
  EXPECT_TRUE(read.data.empty());
  EXPECT_EQ(read.result.succeeded, 1);

  // A FIFO or a link in a save's folder is the wrong kind of entry: refused without waiting on it
  // or following it.
  ASSERT_EQ(::mkfifo((Save() + "/pipe").c_str(), 0644), 0);
  ASSERT_EQ(::symlink((Save() + "/f0").c_str(), (Save() + "/link").c_str()), 0);
  for (const char* name : {"pipe", "link"}) {
    read = Run(Op(SaveStorage::kRead, name, 4));
    EXPECT_EQ(read.result.error, -5) << name;
    EXPECT_TRUE(read.data.empty()) << name;
  }
}

TEST_F(Storage, EighteenFilesAndNineteenEntries) {
  Files(Save(), 18);
  // Replacing one of 18 files keeps the count and passes; "new" would make a nineteenth.
  EXPECT_EQ(Run(Op(SaveStorage::kWrite, "f3", 2, "ab")).result, (SaveStorage::Result{1, 5, 0}));
  EXPECT_EQ(Run(Op(SaveStorage::kWrite, "new", 2, "ab")).result, (SaveStorage::Result{0, 5, -3}));
  Files(Save(), 19);
  for (const uint32_t op : {SaveStorage::kMeasure, SaveStorage::kFind, SaveStorage::kRead}) {
    EXPECT_EQ(Run(Op(op, "f0", op == SaveStorage::kRead ? 1 : 0)).result.error, -3) << op;
  }
  // With 19 entries already there, even a rewrite that adds none is refused.
  EXPECT_EQ(Run(Op(SaveStorage::kWrite, "f0", 1, "z")).result.error, -3);
  // A folder among the files is the wrong kind.
  fs::create_directories(Save("other") + "/sub");
  Request r = Op(SaveStorage::kMeasure);
  r.name = "other";
  EXPECT_EQ(Run(r).result.error, -5);
}

TEST_F(Storage, WritesNeedTheirKilobytes) {
  SaveStorage::Config config;
  config.root = dir_ / "small";
  config.capacity_kb = 7;  // 2 for the save folder leaves 5
  storage_ = std::make_unique<SaveStorage>(config);
  ASSERT_TRUE(storage_->Initialise(kPrefix, kSerial));
  Files(dir_ / "small/mc0/BESLES-50000save", 0);
  // The poll makes the storage look at the folder made after it was initialised: 7 - 2 = 5 kB.
  storage_->Update(0, 0, 1);
  ASSERT_EQ(storage_->StorageInfo(0, 0).free_kb, 5);
  // 1,025 bytes need 2 kB and 1 for the entry of a new file in an empty folder: 3 of the 5 free.
  // Then 2,049 bytes need 3 (the second entry shares the first's kilobyte) of the 2 left.
  EXPECT_EQ(Run(Op(SaveStorage::kWrite, "a", 1025, std::string(1025, 'a'))).result.error, 0);
  EXPECT_EQ(Run(Op(SaveStorage::kWrite, "b", 2049, std::string(2049, 'b'))).result.error, -3);
  // A rewrite gets the old file's kilobytes back.
  EXPECT_EQ(Run(Op(SaveStorage::kWrite, "a", 3072, std::string(3072, 'c'))).result.error, 0);
}

TEST_F(Storage, SubmitRefusals) {
  Request w = Op(SaveStorage::kWrite, "f", 2, "ab");
  w.name = "0123456789";
  EXPECT_FALSE(storage_->Submit(w, 1));
  EXPECT_EQ(storage_->last_submit_error(), -22);
  // In order: a size that disagrees with the data, a read without a file, a name kept for pending
  // writes, one byte over 2 MiB, data on a measure, and an operation that is not supported.
  const Request refused[] = {
      Op(SaveStorage::kWrite, "f", 3, "ab"),        Op(SaveStorage::kRead, "", 1),
      Op(SaveStorage::kRead, ".save-pending-x", 1), Op(SaveStorage::kRead, "f", 2097153),
      Op(SaveStorage::kMeasure, "", 0, "data"),     Op(5)};
  for (const Request& r : refused) {
    EXPECT_FALSE(storage_->Submit(r, 1));
    EXPECT_EQ(storage_->last_submit_error(), -22);
  }
  Request absent = Op(SaveStorage::kMeasure);
  absent.slot = 1;
  EXPECT_FALSE(storage_->Submit(absent, 1));
  EXPECT_EQ(storage_->last_submit_error(), -100);

  // Update answers the state: 1 while the request waits, then the operation's number (7), then 0
  // once it has completed. Submitted at 5, it moves at 6, 7 and 8, and its result reads -1 for
  // succeeded until then.
  ASSERT_TRUE(storage_->Submit(Op(SaveStorage::kMeasure), 5));
  EXPECT_FALSE(storage_->Submit(Op(SaveStorage::kMeasure), 5));
  EXPECT_EQ(storage_->last_submit_error(), -200);
  // The same boundary again does not advance; N + 3 completes.
  EXPECT_EQ(storage_->Update(0, 0, 5), 1);
  EXPECT_EQ(storage_->Update(0, 0, 6), 7);
  EXPECT_EQ(storage_->Update(0, 0, 6), 7);
  EXPECT_EQ(storage_->Update(0, 0, 7), 7);
  EXPECT_EQ(storage_->GetResult(7).succeeded, -1);
  EXPECT_EQ(storage_->Update(0, 0, 8), 0);
  EXPECT_EQ(storage_->GetResult(7), (SaveStorage::Result{1, 1, 0}));
  EXPECT_FALSE(storage_->Submit(Op(SaveStorage::kMeasure), 9));  // completion not taken
  ASSERT_TRUE(storage_->TakeCompletion());
  EXPECT_TRUE(storage_->Submit(Op(SaveStorage::kMeasure), 9));
}

TEST_F(Storage, ACardThatVanishesEndsTheRequest) {
  ASSERT_TRUE(storage_->Submit(Op(SaveStorage::kMeasure), 1));
  fs::remove_all(dir_ / "cards/mc0");
  // The poll finds the folder gone and ends the request at once, without the remaining steps; step
  // stays 0 in the result and Update answers -1.
  EXPECT_EQ(storage_->Update(0, 0, 2), -1);
  const auto c = storage_->TakeCompletion();
  ASSERT_TRUE(c);
  EXPECT_EQ(c->result, (SaveStorage::Result{0, 0, -100}));
}

TEST_F(Storage, FaultsAtEachStageKeepTheOldFile) {
  for (uint32_t stage = 0; stage < 3; ++stage) {
    // Stages 0 to 2 fall before the temporary, before its sync and before the rename, so f0 is
    // still the old file at all three.
    Make([stage](uint32_t at) { return at == stage ? -8 : 0; });
    Files(Save(), 1, "old");
    const SaveStorage::Completion c = Run(Op(SaveStorage::kWrite, "f0", 3, "new"));
    EXPECT_EQ(c.result.error, -8) << stage;
    EXPECT_FALSE(c.mutated);
    std::FILE* in = std::fopen((Save() + "/f0").c_str(), "rb");
    ASSERT_NE(in, nullptr);
    char bytes[8] = {};
    EXPECT_EQ(std::fread(bytes, 1, sizeof bytes, in), 3u);
    std::fclose(in);
    EXPECT_EQ(std::string(bytes), "old") << stage;
    // Anything in the folder but f0 would be a temporary that the failed write did not clear away.
    size_t entries = 0;
    for (const auto& e : fs::directory_iterator(Save()))
      entries += e.path().filename() == "f0" ? 0 : 1;
    EXPECT_EQ(entries, 0u) << "a temporary was left at stage " << stage;
  }
  Make();
  const SaveStorage::Completion c = Run(Op(SaveStorage::kWrite, "f0", 5, "fresh"));
  EXPECT_TRUE(c.mutated);
  EXPECT_EQ(fs::file_size(Save() + "/f0"), 5u);
}

TEST_F(Storage, CreateAndFormat) {
  SaveStorage::Completion c = Run(Op(SaveStorage::kCreate));
  EXPECT_TRUE(c.mutated);
  EXPECT_FALSE(fs::exists(Save()));  // a new save is placed by the next request
  EXPECT_FALSE(Run(Op(SaveStorage::kCreate)).mutated);  // already there: unchanged
  EXPECT_TRUE(fs::is_directory(Save()));
  ASSERT_TRUE(fixtures::WriteBytes(Save("file"), "x"));
  Request r = Op(SaveStorage::kCreate);
  r.name = "file";
  EXPECT_EQ(Run(r).result.error, -5);

  Files(Save(), 2);
  // A backup name already taken refuses the format and keeps the card.
  const SaveStorage::Snapshot& s = storage_->state();
  // s refers to the live state, so the name is built from the sequence in force now; the format
  // submitted next takes sequence + 1.
  const std::string taken = dir_ / ("cards/.save-backup-mc0-" + std::to_string(s.generation) + "-" +
                                    std::to_string(s.sequence + 1));
  fs::create_directories(taken);
  EXPECT_EQ(Run(Op(SaveStorage::kFormat)).result.error, -8);
  EXPECT_TRUE(fs::exists(Save() + "/f1"));
  // The sequence has moved on by one, so this format's backup name is free. The saves are gone
  // from mc0, which itself stays.
  c = Run(Op(SaveStorage::kFormat));
  EXPECT_EQ(c.result.error, 0);
  EXPECT_TRUE(c.mutated);
  EXPECT_TRUE(fs::is_empty(dir_ / "cards/mc0"));
}

// The card's entries other than the card folder's own: the saves and anything left beside them.
std::vector<std::string> CardEntries(const std::string& card) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(card)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A new save: its writes fill a folder kept apart, the next other request puts it in place, and a
// write that fails (each of the atomic write's stages, or the card's room) removes it whole.
TEST_F(Storage, ANewSaveIsPlacedWholeOrNotAtAll) {
  const std::string fresh = std::string(".save-new-") + kPrefix + kSerial + "save";
  {
    Run(Op(SaveStorage::kCreate));
    // Neither the create nor the writes make the save visible under its own name; the card holds
    // just the hidden folder.
    EXPECT_EQ(CardEntries(dir_ / "cards/mc0"), std::vector<std::string>{fresh});
    EXPECT_TRUE(Run(Op(SaveStorage::kWrite, "a", 3, "one")).mutated);
    EXPECT_TRUE(Run(Op(SaveStorage::kWrite, "b", 3, "two")).mutated);
    EXPECT_EQ(CardEntries(dir_ / ("cards/mc0/" + fresh)), (std::vector<std::string>{"a", "b"}));
    // A measure is the first request that is not a write, so the folder takes its final name
    // before it is measured.
    EXPECT_EQ(Run(Op(SaveStorage::kMeasure)).value, 5);  // two files of 1 KiB, 1 for two entries, 2
    EXPECT_EQ(CardEntries(dir_ / "cards/mc0"), std::vector<std::string>{std::string(kPrefix) + kSerial + "save"});
    EXPECT_EQ(CardEntries(Save()), (std::vector<std::string>{"a", "b"}));
    fs::remove_all(Save());
  }
  struct Case {
    const char* label;
    int32_t hook_code;    // the fault hook's answer on the second write (0: none)
    uint32_t filler_kb;   // another game's file on the card
    int32_t error;        // the completion's code
    const char* reason;   // in the failure line
  };
  const Case cases[] = {
      {"a fault before the temporary", -8, 0, -8, "refused"},
      {"a fault before the sync", -8, 0, -8, "refused"},
      {"a fault before the rename", -8, 0, -8, "refused"},
      {"no room on the card", 0, 7920, -3, "the card is full"},
  };
  for (uint32_t stage = 0; stage < 4; ++stage) {
    const Case& k = cases[stage];
    int writes = 0;
    // The hook holds references to this pass's locals; the next Make replaces it before a request
    // of the next pass can call it.
    Make([&](uint32_t at) {
      // Stage 0 comes once per write, so writes is 2 only during b: a goes through and the failure
      // meets a half-filled save.
      if (at == 0) ++writes;
      return writes == 2 && at == stage ? k.hook_code : 0;
    });
    fs::remove_all(dir_ / "cards/mc0/OTHER");
    if (k.filler_kb != 0) {
      fs::create_directories(dir_ / "cards/mc0/OTHER");
      ASSERT_TRUE(fixtures::WriteBytes(dir_ / "cards/mc0/OTHER/data", ""));
      // The filler counts 7,920 + 1 + 2 kB, which leaves 13 of 7,936. The new folder with a takes
      // 4 of those, so 9 are left for b's 12.
      fs::resize_file(dir_ / "cards/mc0/OTHER/data", k.filler_kb * 1024ull);
    }
    const uint32_t size = 12 * 1024;
    Run(Op(SaveStorage::kCreate));
    Run(Op(SaveStorage::kWrite, "a", 3, "one"));
    const SaveStorage::Completion c = Run(Op(SaveStorage::kWrite, "b", size, std::string(size, 'x')));
    EXPECT_EQ(c.result.error, k.error) << k.label;
    const std::vector<std::string> left =
        k.filler_kb != 0 ? std::vector<std::string>{"OTHER"} : std::vector<std::string>{};
    EXPECT_EQ(CardEntries(dir_ / "cards/mc0"), left) << k.label << ": half a save was left";
    EXPECT_NE(storage_->last_failure().find("/.save-new-BESLES-50000save/b: "), std::string::npos)
        << k.label << ": " << storage_->last_failure();
    EXPECT_NE(storage_->last_failure().find(k.reason), std::string::npos) << storage_->last_failure();
    // -1 means the save is absent: a, written without error, went with it.
    EXPECT_EQ(Run(Op(SaveStorage::kMeasure)).value, -1) << k.label;  // no save
  }
  // A new save a stopped run left is removed when the cards start again.
  fs::remove_all(dir_ / "cards/mc0/OTHER");
  Make();
  Run(Op(SaveStorage::kCreate));
  Run(Op(SaveStorage::kWrite, "a", 3, "one"));
  Make();
  EXPECT_TRUE(CardEntries(dir_ / "cards/mc0").empty());
}

// Runs `body` in a child process with user and mount namespaces of its own, in which a tmpfs of
// 128 KiB is mounted over `dir` (read-only when asked, with the card folders made first);
// answers the text the body gives, or "no namespaces" when the system offers none.
std::string OnSmallCard(const std::string& dir, bool read_only, const std::function<std::string()>& body) {
  int out[2];
  if (pipe(out) != 0) return "no pipe";
  // Read before unshare: inside a new user namespace without a map, both would answer the overflow
  // id, and the maps below need the outer ones.
  const uid_t uid = getuid();
  const gid_t gid = getgid();
  const pid_t child = fork();
  if (child == 0) {
    close(out[0]);
    // _exit ends the child without running the test program's exit handlers or flushing stdio
    // buffers copied by fork, and it keeps the child from returning into the test run.
    auto say = [&](const std::string& text) {
      if (write(out[1], text.data(), text.size()) < 0) _exit(2);
      _exit(0);
    };
    auto put = [](const char* path, const std::string& text) {
      // The write is buffered, so a map the kernel refuses shows up at fclose; its answer has to
      // count.
      std::FILE* f = std::fopen(path, "w");
      const bool ok = f != nullptr && std::fputs(text.c_str(), f) >= 0;
      return f != nullptr && std::fclose(f) == 0 && ok;
    };
    // A new user namespace is granted only to a process with one thread, which a freshly forked
    // child is, and the mounts stay out of the test process.
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) say("no namespaces");
    // The kernel takes an unprivileged gid_map only after setgroups is denied. The maps make the
    // child root inside its namespace, and marking the mount tree private keeps the tmpfs from
    // spreading to other mount namespaces.
    put("/proc/self/setgroups", "deny");
    if (!put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1") ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("none", dir.c_str(), "tmpfs", 0, "size=128k") != 0) {
      say("no namespaces");
    }
    // The card folders come first, as nothing can be made after the remount.
    if (read_only && (mkdir((dir + "/mc0").c_str(), 0755) != 0 || mkdir((dir + "/mc1").c_str(), 0755) != 0 ||
                      mount("none", dir.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=128k") != 0)) {
      say("no read-only remount");
    }
    say(body());
  }
  // The parent's copy of the write end must go, or the read loop would never see the end of the
  // pipe. Waiting comes after the loop, so a long answer cannot block the child on a full pipe.
  close(out[1]);
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return text;
}

// The game's save on a real small card: a full one (the second slot file does not fit) and a
// read-only one. Each fails with the system's reason in one line and leaves no save behind.
TEST(SmallCard, AFullOrReadOnlyCardKeepsNoHalfSave) {
  struct Case {
    const char* label;
    bool read_only;
    const char* failed;  // the request that failed
    const char* reason;
  };
  // With 4 KiB pages the card has 32: icon.sys takes 1 and bank0.dat 16, so 15 are left for
  // bank1.dat's 16, although the bytes alone would fit.
  const Case cases[] = {
      {"a full 128 KiB card", false, "bank1.dat", "No space left on device"},
      {"a read-only card", true, "create", "Read-only file system"},
  };
  for (const Case& k : cases) {
    fixtures::TempDir dir;
    const std::string text = OnSmallCard(dir.path(), k.read_only, [&dir] {
      SaveStorage::Config config;
      config.root = dir.path();
      SaveStorage storage(config);
      if (!storage.Initialise(kPrefix, kSerial)) return std::string("no start");
      uint64_t now = 10;
      const std::pair<const char*, uint32_t> files[] = {
          {"create", 0},        {"icon.sys", 964},    {"icon.ico", 0},    {"bank0.dat", 62464},
          {"bank1.dat", 62464}, {"bank2.dat", 62464}, {"bank3.dat", 62464}, {"head.dat", 2048}};
      std::string answer = "all written";
      for (const auto& [name, bytes] : files) {
        Request r;
        r.name = "QRSAVE";
        // icon.ico is empty as well, so a size of 0 alone does not mark the create.
        r.operation = bytes == 0 && std::string(name) == "create" ? SaveStorage::kCreate : SaveStorage::kWrite;
        if (r.operation == SaveStorage::kWrite) {
          r.file = name;
          r.size = bytes;
          r.data.assign(bytes, 0xA5);
        }
        if (!storage.Submit(r, ++now)) return std::string("refused ") + name;
        std::optional<SaveStorage::Completion> c;
        while (!c) {
          storage.Update(0, 0, ++now);
          c = storage.TakeCompletion();
        }
        if (c->result.succeeded != 1) {
          answer = std::string(name) + " | " + storage.last_failure();
          break;
        }
      }
      // Both a placed save and a hidden unfinished one would be listed after the colon; the check
      // below wants nothing there.
      answer += " | left:";
      for (const auto& e : fs::directory_iterator(dir.path() + "/mc0")) answer += " " + e.path().filename().string();
      return answer;
    });
    if (text == "no namespaces") GTEST_SKIP() << "the system gives no user and mount namespaces";
    SCOPED_TRACE(k.label);
    EXPECT_EQ(text.rfind(std::string(k.failed) + " | ", 0), 0u) << text;
    EXPECT_NE(text.find(k.reason), std::string::npos) << text;
    const size_t left = text.find(" | left:");
    ASSERT_NE(left, std::string::npos) << text;
    EXPECT_EQ(text.substr(left), " | left:") << text;
  }
}

TEST_F(Storage, SnapshotsRoundTripAndRefuseBrokenOnes) {
  Files(Save(), 1);
  ASSERT_TRUE(storage_->Submit(Op(SaveStorage::kRead, "f0", 1), 1));
  storage_->Update(0, 0, 2);
  auto snap = storage_->Capture();
  ASSERT_TRUE(snap);
  std::string error = "stale";
  EXPECT_TRUE(storage_->ValidateSnapshot(*snap, &error));
  EXPECT_EQ(error, "");
  SaveStorage other(SaveStorage::Config{dir_ / "cards"});
  // One step was taken before the capture and the restored request needs two more. Restore starts
  // from boundary 50, so the polls at 51 and 52 count although the old numbering stood at 2; the
  // generation becomes 2.
  ASSERT_TRUE(other.Restore(*snap, 50));
  EXPECT_EQ(other.state().generation, 2u);
  EXPECT_EQ(other.Update(0, 0, 51), 10);
  EXPECT_EQ(other.Update(0, 0, 52), 0);
  ASSERT_TRUE(other.TakeCompletion());

  // A pending write is not captured.
  Make();
  ASSERT_TRUE(storage_->Submit(Op(SaveStorage::kWrite, "f", 1, "x"), 1));
  EXPECT_FALSE(storage_->Capture());

  const struct {
    void (*change)(SaveStorage::Snapshot&);
    const char* message;
  } broken[] = {
      {[](SaveStorage::Snapshot& s) { s.generation = 0; },
       "SaveStorage: invalid snapshot identity or generation"},
      {[](SaveStorage::Snapshot& s) { s.prefix = "a/b"; },
       "SaveStorage: invalid snapshot identity or generation"},
      {[](SaveStorage::Snapshot& s) { s.state = 1, s.request.operation = SaveStorage::kWrite; },
       "SaveStorage: invalid pending request or uncheckpointable mutation"},
      {[](SaveStorage::Snapshot& s) {
         // State 8 belongs to a find, while the request is a read, whose state is 10.
         s.state = 8, s.sequence = 1, s.request.operation = SaveStorage::kRead,
         s.request.file = "f";
       },
       "SaveStorage: inconsistent active operation"},
      {[](SaveStorage::Snapshot& s) {
         // State 1 still waits for its first step, so a step count of 1 contradicts it.
         s.state = 1, s.steps = 1, s.sequence = 1, s.request.operation = SaveStorage::kRead,
         s.request.file = "f";
       },
       "SaveStorage: invalid operation step"},
      {[](SaveStorage::Snapshot& s) {
         // A measure changes nothing on the card, so it cannot have mutated.
         s.completion = SaveStorage::Completion();
         s.completion->operation = SaveStorage::kMeasure;
         s.completion->mutated = true;
       },
       "SaveStorage: invalid completion"},
      {[](SaveStorage::Snapshot& s) { s.request.operation = SaveStorage::kRead; },
       "SaveStorage: idle snapshot retains a request"},
      {[](SaveStorage::Snapshot& s) { s.results[3].step = 6; }, "SaveStorage: invalid result"},
      {[](SaveStorage::Snapshot& s) { s.info[1].type = 1; },
       "SaveStorage: invalid storage information"},
  };
  Make();
  const SaveStorage::Snapshot good = *storage_->Capture();
  for (const auto& b : broken) {
    SaveStorage::Snapshot s = good;
    b.change(s);
    EXPECT_FALSE(storage_->ValidateSnapshot(s, &error));
    EXPECT_EQ(error, b.message);
    // A refused restore must leave the storage as it was, still equal to good.
    EXPECT_FALSE(storage_->Restore(s, 9));
    EXPECT_EQ(storage_->state(), good);
  }
  // A completion whose result differs from the kept one.
  Files(Save(), 1);
  Run(Op(SaveStorage::kMeasure));
  storage_->Submit(Op(SaveStorage::kMeasure), ++now_);
  storage_->Update(0, 0, ++now_);
  storage_->Update(0, 0, ++now_);
  // The third poll completes the measure; the completion is left untaken so that the capture
  // contains it.
  storage_->Update(0, 0, ++now_);
  SaveStorage::Snapshot done = *storage_->Capture();
  ASSERT_TRUE(done.completion);
  done.results[SaveStorage::kMeasure].succeeded = 0;
  EXPECT_FALSE(storage_->ValidateSnapshot(done, &error));
  EXPECT_EQ(error, "SaveStorage: completion disagrees with retained result");
}

}  // namespace
}  // namespace title
