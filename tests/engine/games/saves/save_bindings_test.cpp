/*
 * Checks how the guest's save calls reach the storage and how their state is saved. A snapshot
 * joins the storage's own state to the guest addresses that wait for output; ValidateSnapshot
 * judges both together, and the codec turns a valid one into bytes and back. The Bound fixture
 * puts a small guest memory behind the hooks, so a call loads its arguments into registers, runs
 * the collected handler and leaves its answers in v0, v1 or memory.
 */
#include "engine/games/slus_20000_zorbi_velkorn/saves/save_bindings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/fixtures/iso_writer.h"
#include "tests/fixtures/temp_dir.h"

namespace title {
namespace {

namespace fixtures = qr::fixtures;

using Ee = orvo::ee::EmotionEngineState;

// The least these tests need for a valid snapshot: an initialised, idle storage with a prefix and
// a serial. They change a few fields on top of it, so an error comes from their change.
SaveBindings::Snapshot Fresh() {
  SaveBindings::Snapshot s;
  s.storage.initialised = true;
  s.storage.prefix = "BE";
  s.storage.serial = "SLES-50000";
  return s;
}

TEST(SaveStateCodec, RoundTripAndDamage) {
  SaveBindings::Snapshot s = Fresh();
  s.storage.info[0] = {2, 7936, 1};
  std::vector<uint8_t> blob;
  std::string error;
  ASSERT_TRUE(SaveStateCodec::Encode(s, &blob, &error)) << error;
  EXPECT_EQ(std::string(blob.begin(), blob.begin() + 4), "SVST");
  SaveBindings::Snapshot back;
  ASSERT_TRUE(SaveStateCodec::Decode(blob, &back, &error)) << error;
  EXPECT_EQ(back, s);

  const std::string codec =
      "SaveStorage: invalid snapshot payload length, version or field encoding";
  std::vector<uint8_t> flipped = blob;
  flipped[12] = 2;  // the initialised flag after magic, version and format
  EXPECT_FALSE(SaveStateCodec::Decode(flipped, &back, &error));
  EXPECT_EQ(error, codec);
  std::vector<uint8_t> longer = blob;
  longer.push_back(0);
  EXPECT_FALSE(SaveStateCodec::Validate(longer, &error));
  EXPECT_EQ(error, codec);
  // An empty blob, one cut inside the four-byte magic and one short of its last byte; they share
  // the message of a bad field.
  for (size_t cut : {size_t(0), size_t(3), blob.size() - 1}) {
    EXPECT_FALSE(
        SaveStateCodec::Validate(std::vector<uint8_t>(blob.begin(), blob.begin() + cut), &error))
        << cut;
    EXPECT_EQ(error, codec);
  }
  std::vector<uint8_t> huge(2098177, 0);
  EXPECT_FALSE(SaveStateCodec::Validate(huge, &error));
  // A prefix length above 7 is refused before anything is read past it.
  std::vector<uint8_t> prefix = blob;
  prefix[13] = 200;
  EXPECT_FALSE(SaveStateCodec::Validate(prefix, &error));

  // Decoding leaves the output as it was on failure; an invalid snapshot is not encoded.
  back.storage.prefix = "kept";
  EXPECT_FALSE(SaveStateCodec::Decode(longer, &back, &error));
  EXPECT_EQ(back.storage.prefix, "kept");
  s.storage.generation = 0;
  std::vector<uint8_t> untouched = {1, 2};
  EXPECT_FALSE(SaveStateCodec::Encode(s, &untouched, &error));
  EXPECT_EQ(error, "SaveStorage: invalid snapshot identity or generation");
  EXPECT_EQ(untouched, (std::vector<uint8_t>{1, 2}));
}

TEST(SaveStateCodec, CompletionsTravelWhole) {
  SaveBindings::Snapshot s = Fresh();
  s.storage.sequence = 4;
  SaveStorage::Completion c;
  c.generation = 1;
  c.sequence = 4;
  c.operation = SaveStorage::kRead;
  c.result = {1, 1, 0};
  c.data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  s.storage.completion = c;
  // The retained result of the operation has to equal the completion's, or validation fails on
  // that instead of on the capacity.
  s.storage.results[SaveStorage::kRead] = c.result;
  s.data_output = 0x100000;
  // Ten bytes were read but the guest's buffer holds eight; at 10 the same snapshot passes.
  s.data_capacity = 8;
  std::string error;
  EXPECT_FALSE(SaveBindings::ValidateSnapshot(s, &error));
  EXPECT_EQ(error, "SaveBindings: completed read exceeds its output");
  s.data_capacity = 10;
  std::vector<uint8_t> blob;
  ASSERT_TRUE(SaveStateCodec::Encode(s, &blob, &error)) << error;
  SaveBindings::Snapshot back;
  ASSERT_TRUE(SaveStateCodec::Decode(blob, &back, &error)) << error;
  EXPECT_EQ(back, s);
}

TEST(SaveBindings, OutputsBelongToTheirOperation) {
  const struct {
    uint32_t operation;
    uint32_t state;
    uint32_t value, entry, data, capacity;
    const char* error;
  } cases[] = {
      {SaveStorage::kMeasure, 7, 0, 0, 0, 0,
       "SaveBindings: output belongs to a different operation"},
      {SaveStorage::kMeasure, 7, 0x1000, 0, 0, 0, ""},
      {SaveStorage::kMeasure, 7, 0x1000, 0x2000, 0, 0,
       "SaveBindings: output belongs to a different operation"},
      {SaveStorage::kFind, 8, 0x1000, 0x2000, 0, 0, ""},
      {SaveStorage::kRead, 10, 0, 0, 0x3000, 0, ""},
      {SaveStorage::kRead, 10, 0x1000, 0, 0x3000, 0,
       "SaveBindings: output belongs to a different operation"},
      {SaveStorage::kRead, 10, 0, 0, 0x3000, 4,
       "SaveBindings: pending read disagrees with its output"},
      {SaveStorage::kRead, 10, 0, 0, 0x1FFFFFFF, 0,
       "SaveBindings: invalid output range or version"},
      {SaveStorage::kMeasure, 7, 0x1FFFFFFD, 0, 0, 0,
       "SaveBindings: invalid output range or version"},
  };
  for (const auto& c : cases) {
    SaveBindings::Snapshot s = Fresh();
    s.storage.sequence = 1;
    s.storage.state = c.state;
    s.storage.request.operation = c.operation;
    s.storage.request.file = c.operation == SaveStorage::kMeasure ? "" : "f";
    s.value_output = c.value;
    s.entry_output = c.entry;
    s.data_output = c.data;
    // The request's size stays at its default, which a capacity of 0 agrees with and a capacity of
    // 4 does not.
    s.data_capacity = c.capacity;
    std::string error = "stale";
    EXPECT_EQ(SaveBindings::ValidateSnapshot(s, &error), *c.error == 0)
        << c.operation << " " << c.error;
    EXPECT_EQ(error, c.error);
  }
}

// A range must lie whole within one memory: 0x70003FFC + 4 ends exactly at the scratchpad's 16
// KiB, 0x01FFFFFC + 4 and 0x00100000 + 0x1F00000 exactly at the 32 MiB of RAM, and one byte
// further fails. Address 0 is refused even for no bytes, as is a start right at the end of RAM.
TEST(SaveBindings, RamRanges) {
  const struct {
    uint32_t address;
    uint64_t count;
    bool ok;
  } cases[] = {
      {0, 0, false},
      {0, 4, false},
      {0x70003FFC, 4, true},
      {0x70003FFD, 4, false},
      {0x01FFFFFC, 4, true},
      {0x01FFFFFD, 4, false},
      {0x02000000, 0, false},
      {0x02000000, 1, false},
      {0x20100000, 16, true},
      {0x00100000, 0x1F00000, true},
      {0x00100000, 0x1F00001, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SaveBindings::RamRange(c.address, c.count), c.ok) << std::hex << c.address;
}

// A guest memory of the bindings' hooks and a storage in a temporary folder.
class Bound : public ::testing::Test {
 protected:
  void SetUp() override {
    SaveStorage::Config config;
    config.root = dir_ / "cards";
    storage_ = std::make_unique<SaveStorage>(config);
    SaveBindings::Hooks hooks;
    hooks.read = [this](uint32_t at, void* out, uint32_t n) {
      // The low 25 bits are the offset, so 0x100 and 0x20000100 reach the same byte; the size
      // check turns an access past the 64 KiB held here into a failed hook.
      if ((at & 0x1FFFFFF) + n > memory_.size()) return false;
      std::memcpy(out, memory_.data() + (at & 0x1FFFFFF), n);
      return true;
    };
    hooks.write = [this](uint32_t at, const void* in, uint32_t n) {
      if ((at & 0x1FFFFFF) + n > memory_.size()) return false;
      std::memcpy(memory_.data() + (at & 0x1FFFFFF), in, n);
      return true;
    };
    hooks.now = [this] { return now_; };
    bindings_ = std::make_unique<SaveBindings>(*storage_, hooks);
    ASSERT_TRUE(bindings_->Install([this](uint32_t entry, SaveBindings::Handler h) {
      handlers_[entry] = std::move(h);
      return true;
    }));
    Text(0x100, "BE");
    Text(0x110, "SLES-50000");
  }
  // size + 1 copies the terminating zero along, so a shorter text written over a longer one still
  // ends where it should.
  void Text(uint32_t at, const std::string& text) {
    std::memcpy(memory_.data() + at, text.c_str(), text.size() + 1);
  }
  // Takes at most six arguments, one per register in the order of the guest's calling convention.
  // A handler's true only says that the call was carried out; the guest's own answer is in v0.
  Ee Call(uint32_t entry, std::vector<uint32_t> args, std::string* error = nullptr) {
    Ee state;
    const int regs[] = {Ee::kA0, Ee::kA1, Ee::kA2, Ee::kA3, Ee::kT0, Ee::kT1};
    for (size_t i = 0; i < args.size(); ++i) state.SetLow(regs[i], args[i]);
    std::string why;
    EXPECT_TRUE(handlers_.at(entry)(state, 0, error ? error : &why)) << why;
    return state;
  }

  // Members are destroyed in reverse order: the handlers and bindings_ go before the storage they
  // were built on, and the folder goes last.
  fixtures::TempDir dir_;
  std::vector<uint8_t> memory_ = std::vector<uint8_t>(0x10000);
  uint64_t now_ = 1;
  std::unique_ptr<SaveStorage> storage_;
  std::unique_ptr<SaveBindings> bindings_;
  std::map<uint32_t, SaveBindings::Handler> handlers_;
};

TEST_F(Bound, AMeasureThroughTheRegisters) {
  EXPECT_EQ(handlers_.size(), 10u);
  EXPECT_EQ(Call(SaveBindings::kStart, {}).Lo64(Ee::kV0), 0u);
  EXPECT_EQ(Call(SaveBindings::kInitialise, {0x100, 0x110}).Lo64(Ee::kV0), 1u);
  Text(0x200, "save");
  std::filesystem::create_directories(dir_ / "cards/mc0/BESLES-50000save");
  // The call is carried out but refused: v0 is 0 and refused() counts it, and nothing is pending,
  // so the next call can start.
  EXPECT_EQ(Call(SaveBindings::kMeasureSave, {0, 0, 0x200, 0}).Lo64(Ee::kV0),
            0u);  // no value output
  EXPECT_EQ(bindings_->refused(), 1u);
  EXPECT_EQ(Call(SaveBindings::kMeasureSave, {0, 0, 0x200, 0x300}).Lo64(Ee::kV0), 1u);
  // Three polls, each at a new boundary, finish the request; polling the same boundary again would
  // not advance it.
  for (int i = 0; i < 3; ++i) {
    ++now_;
    Call(SaveBindings::kUpdate, {0, 0, 0x400});
  }
  int32_t value = 0;
  std::memcpy(&value, memory_.data() + 0x300, 4);
  EXPECT_EQ(value, 2);
  int32_t info[3];
  std::memcpy(info, memory_.data() + 0x400, 12);
  EXPECT_EQ(info[0], 2);
  EXPECT_EQ(info[1], 7936 - 2);
  const Ee result = Call(SaveBindings::kGetResult, {SaveStorage::kMeasure, 0x500});
  // The result {1, 1, 0} is packed into registers: succeeded in v0's low half, step in its high
  // half, error in v1.
  EXPECT_EQ(result.Lo64(Ee::kV0), 1u + (uint64_t{1} << 32));
  EXPECT_EQ(result.Lo64(Ee::kV1), 0u);

  // Broken contracts: a stale continuation, an entry that is not bound, an info output with no
  // room.
  Ee state;
  std::string error;
  EXPECT_FALSE(handlers_.at(SaveBindings::kUpdate)(state, 0x1234, &error));
  EXPECT_EQ(error, "SaveStorage: obsolete interior memory-card continuation");
  EXPECT_FALSE(bindings_->Invoke(0x100000, state, &error));
  EXPECT_EQ(error, "SaveStorage: unregistered entry");
  // Twelve bytes of info from 0x01FFFFF8 would end at 0x02000004, four bytes past RAM.
  state.SetLow(Ee::kA2, 0x01FFFFF8);
  EXPECT_FALSE(bindings_->Invoke(SaveBindings::kUpdate, state, &error));
  EXPECT_EQ(error, "SaveStorage: invalid storage info output");
}

}  // namespace
}  // namespace title
