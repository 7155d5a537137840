#include "engine/games/slus_20000_zorbi_velkorn/saves/save_storage.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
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
  void Files(const std::string& save, int count, const std::string& bytes = "x") {
    fs::create_directories(save);
    for (int i = 0; i < count; ++i)
      ASSERT_TRUE(fixtures::WriteBytes(save + "/f" + std::to_string(i), bytes));
  }
  // Submits at boundary now_ and polls once a boundary until it completes.
  SaveStorage::Completion Run(Request r) {
    EXPECT_TRUE(storage_->Submit(r, ++now_)) << storage_->last_submit_error();
    for (int i = 0; i < 10; ++i) {
      storage_->Update(r.port, r.slot, ++now_);
      if (auto c = storage_->TakeCompletion()) return *c;
    }
    ADD_FAILURE() << "no completion";
    return {};
  }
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
  EXPECT_EQ(SaveStorage::SaveBytes(3, 3), 7168u);
  EXPECT_EQ(SaveStorage::SaveBytes(18014398509481982ull, 0), ~uint64_t{0});
  EXPECT_EQ(SaveStorage::SaveBytes(18014398509481981ull, 0), ~uint64_t{0} - 1023);
  EXPECT_EQ(SaveStorage::SaveBytes(0, ~uint64_t{0}), ~uint64_t{0});
  EXPECT_EQ(SaveStorage::FileKilobytes(0), 0u);
  EXPECT_EQ(SaveStorage::FileKilobytes(1025), 2u);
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
  storage_->Update(1, 0, 70);
  EXPECT_EQ(storage_->StorageInfo(1, 0).free_kb, 7936);
  storage_->Update(1, 0, 71);
  EXPECT_EQ(storage_->StorageInfo(1, 0).free_kb, 7936 - 4);
}

TEST_F(Storage, MeasureFindAndRead) {
  EXPECT_EQ(Run(Op(SaveStorage::kMeasure)).value, -1);  // no such save: success, no value
  const SaveStorage::Completion find_missing_save = Run(Op(SaveStorage::kFind, "f0"));
  EXPECT_EQ(find_missing_save.result, (SaveStorage::Result{0, 1, -4}));
  EXPECT_EQ(Run(Op(SaveStorage::kRead, "f0", 4)).result.error, -4);
  Files(Save(), 0);
  EXPECT_EQ(Run(Op(SaveStorage::kMeasure)).value, 2);
  Files(Save(), 1);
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
  EXPECT_EQ(Run(Op(SaveStorage::kWrite, "f3", 2, "ab")).result, (SaveStorage::Result{1, 5, 0}));
  EXPECT_EQ(Run(Op(SaveStorage::kWrite, "new", 2, "ab")).result, (SaveStorage::Result{0, 5, -3}));
  Files(Save(), 19);
  for (const uint32_t op : {SaveStorage::kMeasure, SaveStorage::kFind, SaveStorage::kRead}) {
    EXPECT_EQ(Run(Op(op, "f0", op == SaveStorage::kRead ? 1 : 0)).result.error, -3) << op;
  }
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
  EXPECT_EQ(storage_->Update(0, 0, 2), -1);
  const auto c = storage_->TakeCompletion();
  ASSERT_TRUE(c);
  EXPECT_EQ(c->result, (SaveStorage::Result{0, 0, -100}));
}

TEST_F(Storage, FaultsAtEachStageKeepTheOldFile) {
  for (uint32_t stage = 0; stage < 3; ++stage) {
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
  EXPECT_TRUE(fs::is_directory(Save()));
  EXPECT_FALSE(Run(Op(SaveStorage::kCreate)).mutated);  // already there: unchanged
  ASSERT_TRUE(fixtures::WriteBytes(Save("file"), "x"));
  Request r = Op(SaveStorage::kCreate);
  r.name = "file";
  EXPECT_EQ(Run(r).result.error, -5);

  Files(Save(), 2);
  // A backup name already taken refuses the format and keeps the card.
  const SaveStorage::Snapshot& s = storage_->state();
  const std::string taken = dir_ / ("cards/.save-backup-mc0-" + std::to_string(s.generation) + "-" +
                                    std::to_string(s.sequence + 1));
  fs::create_directories(taken);
  EXPECT_EQ(Run(Op(SaveStorage::kFormat)).result.error, -8);
  EXPECT_TRUE(fs::exists(Save() + "/f1"));
  c = Run(Op(SaveStorage::kFormat));
  EXPECT_EQ(c.result.error, 0);
  EXPECT_TRUE(c.mutated);
  EXPECT_TRUE(fs::is_empty(dir_ / "cards/mc0"));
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
         s.state = 8, s.sequence = 1, s.request.operation = SaveStorage::kRead,
         s.request.file = "f";
       },
       "SaveStorage: inconsistent active operation"},
      {[](SaveStorage::Snapshot& s) {
         s.state = 1, s.steps = 1, s.sequence = 1, s.request.operation = SaveStorage::kRead,
         s.request.file = "f";
       },
       "SaveStorage: invalid operation step"},
      {[](SaveStorage::Snapshot& s) {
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
    EXPECT_FALSE(storage_->Restore(s, 9));
    EXPECT_EQ(storage_->state(), good);
  }
  // A completion whose result differs from the kept one.
  Files(Save(), 1);
  Run(Op(SaveStorage::kMeasure));
  storage_->Submit(Op(SaveStorage::kMeasure), ++now_);
  storage_->Update(0, 0, ++now_);
  storage_->Update(0, 0, ++now_);
  storage_->Update(0, 0, ++now_);
  SaveStorage::Snapshot done = *storage_->Capture();
  ASSERT_TRUE(done.completion);
  done.results[SaveStorage::kMeasure].succeeded = 0;
  EXPECT_FALSE(storage_->ValidateSnapshot(done, &error));
  EXPECT_EQ(error, "SaveStorage: completion disagrees with retained result");
}

}  // namespace
}  // namespace title
