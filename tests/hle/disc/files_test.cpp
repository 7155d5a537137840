/*
 * Checks the table of open disc files that a game uses through small integer handles: open, read,
 * seek, close and savestates. TitleFiles drives the table directly over a small image; GameFiles
 * puts a Disc and a Files service around it and also goes through the orve_files_* imports and the
 * savestate registry. A successful call gives a handle, byte count or position, and a refused one
 * gives a named code in the same return value. Guest memory is shared by the process, so the
 * fixtures clear it and the tests place paths and read targets at chosen addresses.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <functional>
#include <map>

#include "engine/games/slus_20000_zorbi_velkorn/files/files.h"
#include "hle/app/services.h"
#include "hle/app/settings.h"
#include "hle/disc/disc.h"
#include "hle/disc/disc_imports.h"
#include "hle/disc/files.h"
#include "hle/savestate/savestate.h"
#include "tests/hle/disc/disc_fixture.h"

namespace qr {
namespace {

using disctest::BoundMemory;
using disctest::CutVolume;
using disctest::Pattern;
using TF = title::Files;

// Not a multiple of the 2,048-byte sector: 5,000 bytes end inside the third sector. Reads and
// seeks must therefore stop at the file's size and not at a sector boundary.
constexpr uint32_t kLevelSize = 5000;
constexpr uint32_t kGuest = 0x100000;  // where tests let reads land

class TitleFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    BoundMemory().Clear();
    iso_.SetVolumeId("ZORBI");
    iso_.AddFile("DATA/LEVEL.BIN", Pattern(kLevelSize));
    iso_.AddFile("README.TXT", "hello");
    path_ = disctest::WriteImage(dir_, iso_);
    disctest::OpenVolume(volume_, path_);
    files_ = std::make_unique<TF>(memory_, volume_);
  }

  // No range check: the caller keeps the address, and whatever it then touches, below
  // GuestMemorySize().
  uint8_t* Guest(uint32_t address) { return qr::GuestMemory() + address; }

  fixtures::TempDir dir_;
  fixtures::IsoWriter iso_;
  std::string path_;
  CutVolume volume_;
  Files::Memory memory_;
  // Declared last, so it is destroyed before the memory and volume it was built on.
  std::unique_ptr<TF> files_;
};

TEST_F(TitleFiles, ModesOtherThanReadOnlyAreRefusedByKind) {
  struct Case {
    int32_t mode;
    int32_t result;
  };
  // The bits 2, 0x100, 0x200 and 0x400 lead to kReadOnly. 0x201 contains the accepted mode 1 but
  // is refused for its 0x200, and -1 has every bit set. 0 and 4 hold none of these bits and are
  // only invalid.
  const Case cases[] = {{2, TF::kReadOnly},     {0, TF::kInvalid},     {0x201, TF::kReadOnly},
                        {0x100, TF::kReadOnly}, {0x400, TF::kReadOnly}, {4, TF::kInvalid},
                        {-1, TF::kReadOnly}};
  uint64_t errors = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(files_->Open("cdrom0:\\README.TXT;1", c.mode), c.result) << "mode " << c.mode;
    EXPECT_EQ(files_->counters().errors, ++errors);
  }
  // Handle 0 after seven refusals: a refused open takes no slot.
  EXPECT_EQ(files_->Open("cdrom0:\\README.TXT;1", 1), 0);
  EXPECT_EQ(files_->counters().errors, errors);
  // Opens counts attempts, not successes: seven refused and one served make 8.
  EXPECT_EQ(files_->counters().opens, uint64_t(std::size(cases)) + 1);
}

TEST_F(TitleFiles, PathsAndDevices) {
  struct Case {
    std::string path;
    int32_t result;  // 0: opens
  };
  // The device name must match exactly, so "cdrom" and "cdrom01" fail although they resemble
  // "cdrom0". Letter case and the kind of slash don't matter in the lookup. The explicit length 21
  // keeps the NUL inside the string: 18 characters, the NUL and the two after it. A plain literal
  // would end at the NUL and lose the case.
  const Case cases[] = {
      {"cdrom0:\\DATA\\LEVEL.BIN;1", 0},
      {"DATA/level.bin", 0},                     // no device: looked up as given
      {"cdrom0:/data/level.bin", 0},
      {"host0:\\DATA\\LEVEL.BIN;1", TF::kNoDevice},
      {"cdrom:\\DATA\\LEVEL.BIN;1", TF::kNoDevice},
      {"cdrom01:\\DATA\\LEVEL.BIN;1", TF::kNoDevice},
      {"", TF::kNoDevice},
      {std::string("cdrom0:\\README.TXT\0;1", 21), TF::kNoDevice},
      {"cdrom0:\\" + std::string(1016, 'A'), TF::kNoDevice},  // 1,024 bytes
      {"cdrom0:\\" + std::string(1015, 'A'), TF::kNoEntry},   // 1,023 bytes: looked up
      {"cdrom0:\\NOPE.BIN;1", TF::kNoEntry},
      {"cdrom0:\\DATA", TF::kNoEntry},  // a directory
  };
  for (const Case& c : cases) {
    const int32_t got = files_->Open(c.path, 1);
    if (c.result == 0) {
      EXPECT_GE(got, 0) << c.path;
      // Closed at once, so that each row starts with an empty table.
      files_->Close(got);
    } else {
      EXPECT_EQ(got, c.result) << c.path;
    }
  }
}

TEST_F(TitleFiles, HandleLimitAndReuseWithANewGeneration) {
  for (int i = 0; i < TF::kHandles; ++i) {
    // Slots are filled from the lowest free one, and generations count successful opens from 1, so
    // handle i gets generation i + 1.
    ASSERT_EQ(files_->Open("README.TXT", 1), i);
    EXPECT_EQ(files_->Generation(i), uint64_t(i) + 1);
  }
  EXPECT_EQ(files_->Open("README.TXT", 1), TF::kTooMany);
  const uint64_t old = files_->Generation(5);
  EXPECT_EQ(files_->Close(5), 0);
  // Generation 0 marks a closed slot, which is how other tests here ask whether a handle is open.
  EXPECT_EQ(files_->Generation(5), 0u);
  EXPECT_EQ(files_->Close(5), TF::kBadHandle);
  EXPECT_EQ(files_->Close(32), TF::kBadHandle);
  EXPECT_EQ(files_->Close(-1), TF::kBadHandle);
  EXPECT_EQ(files_->Open("README.TXT", 1), 5);
  EXPECT_GT(files_->Generation(5), old);
  // The refused open above used up no generation: the next number after a full table is kHandles +
  // 1. A handle number comes back, its generation doesn't.
  EXPECT_EQ(files_->Generation(5), uint64_t(TF::kHandles) + 1);
}

TEST_F(TitleFiles, ReadsCopyIntoGuestMemoryAndStopAtTheEnd) {
  const int32_t h = files_->Open("DATA/LEVEL.BIN", 1);
  ASSERT_EQ(h, 0);
  const std::string want = Pattern(kLevelSize);
  EXPECT_EQ(files_->Read(h, kGuest, 1000), 1000);
  EXPECT_EQ(std::memcmp(Guest(kGuest), want.data(), 1000), 0);
  EXPECT_EQ(files_->Seek(h, kLevelSize - 10, 0), int32_t(kLevelSize - 10));
  // Ten bytes are left before the end, so a request for 100 gives 10 and is no error.
  EXPECT_EQ(files_->Read(h, kGuest, 100), 10);
  EXPECT_EQ(std::memcmp(Guest(kGuest), want.data() + kLevelSize - 10, 10), 0);
  const uint64_t errors = files_->counters().errors;
  EXPECT_EQ(files_->Read(h, kGuest, 100), 0);
  EXPECT_EQ(files_->Read(h, 0, 100), 0);  // nothing left: the address is not looked at
  EXPECT_EQ(files_->counters().errors, errors);
  // 1,000 from the first read and 10 from the second; the reads at the end add nothing.
  EXPECT_EQ(files_->counters().bytes, 1010u);
}

TEST_F(TitleFiles, ReadRefusals) {
  const int32_t h = files_->Open("DATA/LEVEL.BIN", 1);
  // The size is also the first address outside guest memory.
  const uint32_t end = uint32_t(GuestMemorySize());
  // Marks the last ten bytes, so that even a partial copy by a refused read would show.
  std::memset(Guest(end - 10), 0xEE, 10);
  struct Case {
    int32_t handle;
    uint32_t address;
    int32_t count;
    int32_t result;
  };
  // Handle 7 is in range but not open, while -3 and 99 are out of range. The row at end - 10 asks
  // for one byte too many. 0xFFFFFFF0 + 100 wraps to 0x54 in 32 bits, so a range check on the
  // wrapped sum would let it pass.
  const Case cases[] = {
      {7, kGuest, 10, TF::kBadHandle},       {-3, kGuest, 10, TF::kBadHandle},
      {99, kGuest, 10, TF::kBadHandle},      {h, kGuest, -1, TF::kInvalid},
      {h, 0, 10, TF::kFault},                {h, end - 10, 11, TF::kFault},
      {h, 0xFFFFFFF0u, 100, TF::kFault},     {h, end, 1, TF::kFault},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(files_->Read(c.handle, c.address, c.count), c.result)
        << c.handle << " " << c.address << " " << c.count;
  }
  EXPECT_EQ(files_->counters().errors, uint64_t(std::size(cases)));
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Guest(end - 10)[i], 0xEE);  // nothing written
  // A seek by 0 from the current position reports the position without moving it. The tests use it
  // this way throughout.
  EXPECT_EQ(files_->Seek(h, 0, 1), 0);  // position unchanged
  EXPECT_EQ(files_->Read(h, end - 10, 10), 10);  // the last bytes of memory are usable
}

TEST_F(TitleFiles, AShortVolumeReadIsAnErrorAndLeavesEverythingForARetry) {
  const int32_t h = files_->Open("DATA/LEVEL.BIN", 1);
  orvo::app::IsoFs::Entry entry;
  ASSERT_TRUE(volume_.Find("DATA/LEVEL.BIN", &entry));
  std::memset(Guest(kGuest), 0x55, 64);
  // The file's data starts at sector * 2048, so the volume can deliver just 30 of the 64 bytes
  // asked for below.
  volume_.cut_at = uint64_t(entry.sector) * 2048 + 30;
  EXPECT_EQ(files_->Read(h, kGuest, 64), TF::kIo);
  // Not even the 30 available bytes may reach guest memory: the whole count has to be in before
  // anything is copied.
  for (int i = 0; i < 64; ++i) ASSERT_EQ(Guest(kGuest)[i], 0x55);
  EXPECT_EQ(files_->Seek(h, 0, 1), 0);
  // Lifts the limit, after which the same request succeeds from the unchanged position.
  volume_.cut_at = UINT64_MAX;
  EXPECT_EQ(files_->Read(h, kGuest, 64), 64);
  EXPECT_EQ(files_->Seek(h, 0, 1), 64);
}

TEST_F(TitleFiles, AFileThatRunsPastTheImageIsAnIoError) {
  // Cut the image inside the last file's data: the directory still names the whole extent.
  fixtures::IsoWriter iso;
  iso.AddFile("A.BIN", Pattern(100));
  iso.AddFile("Z.BIN", Pattern(10000));
  const std::string path = dir_ / "cut.iso";
  ASSERT_TRUE(iso.Write(path));
  uint32_t sector = 0, size = 0;
  ASSERT_TRUE(iso.Extent("Z.BIN", &sector, &size));
  // Keeps 4,096 of the 10,000 bytes of Z.BIN, while A.BIN remains whole.
  ASSERT_EQ(truncate(path.c_str(), off_t(sector) * 2048 + 4096), 0);
  orvo::app::IsoFs volume;
  std::string error;
  ASSERT_TRUE(volume.Open(path, &error)) << error;
  TF files(memory_, volume);
  // The extent is compared with the image when the file is opened, so the error comes before any
  // read.
  EXPECT_EQ(files.Open("Z.BIN", 1), TF::kIo);
  EXPECT_EQ(files.Open("A.BIN", 1), 0);
}

TEST_F(TitleFiles, Seeks) {
  const int32_t h = files_->Open("DATA/LEVEL.BIN", 1);
  // Whence 0 counts from the start, 1 from the current position and 2 from the end. From position
  // 100, {50, 1} gives 150 and {-101, 1} would give -1, which is refused. The end itself, 5,000,
  // is a valid position, but 5,001 is not. INT32_MAX from position 100 doesn't fit in 32 bits, so
  // the sum must not be taken in int32_t.
  struct Case {
    int32_t offset;
    int32_t whence;
    int32_t result;
  };
  // Each case starts at position 100.
  const Case cases[] = {
      {0, 2, int32_t(kLevelSize)},  {1, 2, TF::kInvalid},     {-1, 2, int32_t(kLevelSize) - 1},
      {50, 1, 150},                 {-100, 1, 0},              {-101, 1, TF::kInvalid},
      {int32_t(kLevelSize), 0, int32_t(kLevelSize)},           {int32_t(kLevelSize) + 1, 0, TF::kInvalid},
      {-1, 0, TF::kInvalid},        {0, 3, TF::kInvalid},      {0, -1, TF::kInvalid},
      {INT32_MAX, 1, TF::kInvalid}, {INT32_MIN, 2, TF::kInvalid},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(files_->Seek(h, 100, 0), 100);
    const int32_t got = files_->Seek(h, c.offset, c.whence);
    EXPECT_EQ(got, c.result) << c.offset << " whence " << c.whence;
    // A refused seek must leave the file where it was.
    if (got < 0) {
      EXPECT_EQ(files_->Seek(h, 0, 1), 100);
    }
  }
  EXPECT_EQ(files_->Seek(9, 0, 0), TF::kBadHandle);
}

TEST_F(TitleFiles, WritesAreRefusedAndResetKeepsGenerationsGoing) {
  const int32_t h = files_->Open("DATA/LEVEL.BIN", 1);
  files_->Seek(h, 10, 0);
  EXPECT_EQ(files_->Write(h), TF::kReadOnly);
  // The handle is checked before the refusal to write: handle 3 isn't open, so it is reported as
  // bad and not as read-only.
  EXPECT_EQ(files_->Write(3), TF::kBadHandle);
  EXPECT_EQ(files_->Seek(h, 0, 1), 10);
  // Both writes count twice, once as a refused write and once as an error.
  EXPECT_EQ(files_->counters().writes_refused, 2u);
  EXPECT_EQ(files_->counters().errors, 2u);
  files_->Reset();
  EXPECT_EQ(files_->Generation(h), 0u);
  EXPECT_EQ(files_->Open("README.TXT", 1), 0);
  // Generations go on across Reset. If they restarted, a file opened afterwards could look like
  // the one that had the same handle before.
  EXPECT_EQ(files_->Generation(0), 2u);
  // The counters survive Reset as well. It closed a file, yet closes stays 0, because only Close
  // counts there. The two seeks are the move to 10 and the position query.
  EXPECT_EQ(files_->Census(),
            "selected=0,opens=2,closes=0,reads=0,bytes=0,seeks=2,resets=1,errors=2,"
            "writes_refused=2,open=1,original_calls=0");
}

TEST_F(TitleFiles, PathFromGuestMemory) {
  std::string out = "kept";
  EXPECT_FALSE(files_->Path(0, &out));
  // A refused path leaves the caller's string as it was.
  EXPECT_EQ(out, "kept");
  // 14 characters and the NUL.
  std::memcpy(Guest(kGuest), "DATA/LEVEL.BIN", 15);
  EXPECT_TRUE(files_->Path(kGuest, &out));
  EXPECT_EQ(out, "DATA/LEVEL.BIN");
  std::memset(Guest(kGuest), 'A', 1024);
  // The NUL sits one byte beyond the limit, so it is the limit that refuses the path and not a
  // missing end.
  Guest(kGuest)[1024] = 0;
  EXPECT_FALSE(files_->Path(kGuest, &out));  // no NUL within 1,024 bytes
  // The last place where a NUL still counts: 1,023 characters and the NUL fill the 1,024 bytes.
  Guest(kGuest)[1023] = 0;
  EXPECT_TRUE(files_->Path(kGuest, &out));
  EXPECT_EQ(out.size(), 1023u);
  const uint32_t end = uint32_t(GuestMemorySize());
  std::memset(Guest(end - 4), 'B', 4);
  EXPECT_FALSE(files_->Path(end - 4, &out));  // runs off the end of memory
  EXPECT_FALSE(files_->Path(0xFFFFFFFFu, &out));
}

TEST_F(TitleFiles, InstalledCallsServeOrPassThrough) {
  // Plays the program's table of call handlers. Install can reach it only through lookup and bind,
  // so the map shows exactly what was replaced.
  std::map<uint32_t, TF::Handler> bound;
  int original = 0;
  for (uint32_t address : TF::kRetailCalls) {
    bound[address] = [&original](TF::Cpu&, uint32_t) { original += 1; };
  }
  auto lookup = [&](uint32_t address) {
    auto it = bound.find(address);
    // An empty handler tells Install that there is nothing to replace at this address.
    return it != bound.end() ? it->second : TF::Handler();
  };
  int binds = 0;
  int refuse_at = -1;
  auto bind = [&](uint32_t address, TF::Handler handler) {
    // The calls to bind are numbered from 0, refused ones included. -1 matches none of them, so
    // bind then accepts everything.
    if (binds++ == refuse_at) return false;
    bound[address] = std::move(handler);
    return true;
  };

  // A call with no handler to replace: nothing is bound.
  auto missing = bound;
  bound.erase(TF::kRetailCalls[5]);
  EXPECT_FALSE(files_->Install(lookup, bind, true));
  // Every address has to be looked up before the first bind, or a gap at a later index would leave
  // the earlier calls replaced.
  EXPECT_EQ(binds, 0);
  bound = missing;
  // A refused bind puts the earlier ones back.
  refuse_at = 3;
  EXPECT_FALSE(files_->Install(lookup, bind, true));
  TF::Cpu cpu;
  bound[TF::kRetailCalls[0]](cpu, 0);
  EXPECT_EQ(original, 1);
  refuse_at = -1;

  ASSERT_TRUE(files_->Install(lookup, bind, true));
  // A second install is refused; otherwise the table would keep its own handlers as the originals.
  EXPECT_FALSE(files_->Install(lookup, bind, true));
  std::memcpy(Guest(kGuest), "cdrom0:\\DATA\\LEVEL.BIN;1", 25);
  // Registers 4, 5 and 6 carry the arguments and register 2 the result. Here they are the path's
  // address and mode 1.
  cpu.gpr[4] = kGuest;
  cpu.gpr[5] = 1;
  bound[TF::kRetailCalls[1]](cpu, 0);
  EXPECT_EQ(cpu.gpr[2], 0u);
  // The handle that open has just returned, followed by the target address and the count.
  cpu.gpr[4] = 0;
  cpu.gpr[5] = kGuest + 0x100;
  cpu.gpr[6] = 8;
  // The second argument is the address through which the call was entered. Its own address is
  // served, as is 0 in the calls around this one.
  bound[TF::kRetailCalls[4]](cpu, TF::kRetailCalls[4]);
  EXPECT_EQ(cpu.gpr[2], 8u);
  EXPECT_EQ(std::memcmp(Guest(kGuest + 0x100), Pattern(kLevelSize).data(), 8), 0);
  cpu.gpr[4] = 0xFFFFFFFFu;  // seek on handle -1: sign-extended -9
  bound[TF::kRetailCalls[3]](cpu, 0);
  EXPECT_EQ(cpu.gpr[2], uint64_t(int64_t(-9)));
  bound[TF::kRetailCalls[2]](cpu, 0x1234);  // another entry: passed through
  // One call came after the rolled-back install and one is the call just passed through. The
  // census below counts only the second, since the first never went through the table.
  EXPECT_EQ(original, 2);
  cpu.gpr[4] = 0;  // open with no path
  bound[TF::kRetailCalls[1]](cpu, 0);
  EXPECT_EQ(cpu.gpr[2], uint64_t(int64_t(TF::kFault)));
  const uint64_t errors = files_->counters().errors;
  // An index that names no call still gets a result, but isn't counted as an error.
  files_->Call(6, cpu);
  EXPECT_EQ(cpu.gpr[2], uint64_t(int64_t(TF::kInvalid)));
  EXPECT_EQ(files_->counters().errors, errors);
  const std::string census = files_->Census();
  EXPECT_EQ(census.rfind("selected=1,", 0), 0u) << census;
  EXPECT_NE(census.find(",original_calls=1"), std::string::npos) << census;
}

// ---- savestate form ----

TEST_F(TitleFiles, StateRoundTripsIntoTheSameSlotsWithNewGenerations) {
  for (int i = 0; i < 4; ++i) ASSERT_EQ(files_->Open("cdrom0:\\DATA\\LEVEL.BIN;1", 1), i);
  // Leaves only handle 3 open, so a restore that filled slots from the bottom would be caught.
  for (int i = 0; i < 3; ++i) files_->Close(i);
  ASSERT_EQ(files_->Seek(3, 100, 0), 100);
  std::vector<uint8_t> bytes;
  std::string reason;
  ASSERT_TRUE(files_->Encode(&bytes, &reason)) << reason;

  TF other(memory_, volume_);
  ASSERT_EQ(other.Open("README.TXT", 1), 0);  // closed by the restore
  TF::State state;
  // Decode only fills the state; the table doesn't change until Restore.
  ASSERT_TRUE(other.Decode(bytes, &state, &reason)) << reason;
  ASSERT_EQ(state.files.size(), 1u);
  EXPECT_EQ(state.volume_id, "ZORBI");
  ASSERT_TRUE(other.Restore(state, &reason)) << reason;
  EXPECT_EQ(other.Generation(0), 0u);
  // The restoring table had handed out generation 1 for its own file, so the restored one gets 2,
  // although handle 3 had generation 4 where it was saved.
  EXPECT_EQ(other.Generation(3), 2u);  // taken from the restoring table, not the state
  EXPECT_EQ(other.Seek(3, 0, 1), 100);
  EXPECT_EQ(other.Read(3, kGuest, 4), 4);
  EXPECT_EQ(std::memcmp(Guest(kGuest), Pattern(kLevelSize).data() + 100, 4), 0);
  // Encoding the decoded state again gives the same bytes, so nothing was lost on the way.
  EXPECT_EQ(TF::Bytes(state), bytes);
}

TEST_F(TitleFiles, DamagedPayloadsAreRefusedWithTheirReason) {
  ASSERT_EQ(files_->Open("cdrom0:\\DATA\\LEVEL.BIN;1", 1), 0);
  ASSERT_EQ(files_->Open("README.TXT", 1), 1);
  files_->Seek(0, 7, 0);
  const TF::State good = files_->Snapshot();
  const std::vector<uint8_t> bytes = TF::Bytes(good);
  // The volume id has variable length and moves what follows it. The last four header bytes hold
  // the number of files, which one row below overwrites: 28 + 5 + 4 = 37 for "ZORBI".
  const size_t header = 28 + good.volume_id.size() + 4;

  struct Case {
    const char* name;
    std::function<std::vector<uint8_t>()> make;
    const char* reason;
  };
  // Makes a payload that is well-formed except for one changed field. The returned function holds
  // copies of good and change, so each row starts from the undamaged state. This relies on Bytes
  // writing invalid values without checking them.
  auto with = [&](std::function<void(TF::State&)> change) {
    return [=] {
      TF::State s = good;
      change(s);
      return TF::Bytes(s);
    };
  };
  // The rows follow the order of the checks: header, file records, trailing bytes, media identity,
  // then each file against the volume. Damage to the layout is done on the bytes, damage to a
  // value through with.
  const Case cases[] = {
      {"empty", [] { return std::vector<uint8_t>(); }, "invalid disc file state header"},
      {"version 2", [&] { auto b = bytes; b[0] = 2; return b; }, "invalid disc file state header"},
      {"cut in header", [&] { return std::vector<uint8_t>(bytes.begin(), bytes.begin() + 20); },
       "invalid disc file state header"},
      {"volume id 33", with([](TF::State& s) { s.volume_id = std::string(33, 'Z'); }),
       "invalid disc file state header"},
      {"33 files", [&] { auto b = std::vector<uint8_t>(bytes.begin(), bytes.begin() + header);
                         b[header - 4] = 33; return b; }, "invalid disc file state header"},
      {"cut in a record", [&] { return std::vector<uint8_t>(bytes.begin(), bytes.end() - 1); },
       "truncated disc file descriptor"},
      {"path 1024", with([](TF::State& s) { s.files[1].path = std::string(1024, 'A'); }),
       "truncated disc file descriptor"},
      {"one byte more", [&] { auto b = bytes; b.push_back(0); return b; },
       "trailing disc file state bytes"},
      {"other volume id", with([](TF::State& s) { s.volume_id = "OTHER"; }),
       "disc file state media identity differs"},
      {"other image size", with([](TF::State& s) { s.image_bytes += 2048; }),
       "disc file state media identity differs"},
      {"other root", with([](TF::State& s) { s.root_sector += 1; }),
       "disc file state media identity differs"},
      {"handle 32", with([](TF::State& s) { s.files[1].handle = 32; }),
       "disc file descriptor, cursor or source extent differs"},
      {"handle twice", with([](TF::State& s) { s.files[1].handle = 0; }),
       "disc file descriptor, cursor or source extent differs"},
      {"position past size", with([](TF::State& s) { s.files[0].position = kLevelSize + 1; }),
       "disc file descriptor, cursor or source extent differs"},
      {"other sector", with([](TF::State& s) { s.files[0].sector += 1; }),
       "disc file descriptor, cursor or source extent differs"},
      {"other size", with([](TF::State& s) { s.files[0].size -= 1; }),
       "disc file descriptor, cursor or source extent differs"},
      {"gone", with([](TF::State& s) { s.files[1].path = "GONE.TXT"; }),
       "disc file descriptor, cursor or source extent differs"},
      {"bad device", with([](TF::State& s) { s.files[1].path = "host0:README.TXT"; }),
       "disc file descriptor, cursor or source extent differs"},
  };
  // Has a file of its own open, so that a refusal which touched the table would show in its
  // generation.
  TF target(memory_, volume_);
  ASSERT_EQ(target.Open("README.TXT", 1), 0);
  for (const Case& c : cases) {
    TF::State out;
    // A marker: Decode may write to its output only when it succeeds.
    out.volume_id = "untouched";
    std::string reason;
    EXPECT_FALSE(target.Decode(c.make(), &out, &reason)) << c.name;
    EXPECT_EQ(reason, c.reason) << c.name;
    EXPECT_EQ(out.volume_id, "untouched") << c.name;
  }
  // Restore checks again and changes nothing on a refusal.
  TF::State bad = good;
  bad.volume_id = "OTHER";
  std::string reason;
  EXPECT_FALSE(target.Restore(bad, &reason));
  // The README.TXT opened before is still there under its first generation.
  EXPECT_EQ(target.Generation(0), 1u);
  TF::State ok;
  // The undamaged bytes are accepted by the same table, so the refusals above come from the damage
  // alone.
  EXPECT_TRUE(target.Decode(bytes, &ok, &reason)) << reason;
}

TEST_F(TitleFiles, StatesNeedAnOpenVolume) {
  orvo::app::IsoFs closed;
  TF files(memory_, closed);
  // Filled beforehand to show that a refused Encode leaves the buffer alone.
  std::vector<uint8_t> bytes = {1, 2, 3};
  std::string reason;
  EXPECT_FALSE(files.Encode(&bytes, &reason));
  EXPECT_EQ(reason, "disc file state media identity differs");
  EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 3}));
}

// ---- the game-file service ----

class GameFiles : public TitleFiles {
 protected:
  // The base setup comes first because it writes the image at path_. The registry is reset before
  // the service is made, since the service's section is found there afterwards.
  void SetUp() override {
    TitleFiles::SetUp();
    savestate::testing::Reset();
    Settings settings;
    settings.iso_path = path_;
    disc_ = std::make_unique<Disc>(settings, nullptr);
    service_ = std::make_unique<Files>(*disc_);
  }
  void TearDown() override {
    // The service goes before the Disc it was built on.
    service_.reset();
    disc_.reset();
    savestate::testing::Reset();
  }
  // Copies the NUL too and hands the address back, so the call can stand where an import wants a
  // path.
  uint32_t PutString(uint32_t address, const std::string& text) {
    std::memcpy(Guest(address), text.c_str(), text.size() + 1);
    return address;
  }

  std::unique_ptr<Disc> disc_;
  std::unique_ptr<Files> service_;
};

TEST_F(GameFiles, DiscPathOfAGamePath) {
  EXPECT_EQ(Files::DiscPath("data/level.bin"), "cdrom0:\\DATA\\LEVEL.BIN;1");
  EXPECT_EQ(Files::DiscPath("Data/Mixed_9.Bin"), "cdrom0:\\DATA\\MIXED_9.BIN;1");
  // A long path is cut in its middle part so that the ending stays: 8 for the device and
  // backslash, 245 of the 300 letters and 2 for ";1" make 255.
  const std::string cut = Files::DiscPath(std::string(300, 'x').c_str());
  EXPECT_EQ(cut.size(), 255u);
  EXPECT_EQ(cut, "cdrom0:\\" + std::string(245, 'X') + ";1");
}

TEST_F(GameFiles, TheImportsOpenReadAndRefuse) {
  // The fixture never calls Initialise: making the Files service opened the Disc.
  EXPECT_TRUE(disc_->IsOpen());
  const uint32_t path = PutString(0x2000, "data/level.bin");
  EXPECT_EQ(int32_t(orve_files_open(path, 2)), TF::kReadOnly);
  EXPECT_EQ(int32_t(orve_files_open(path, 0)), TF::kInvalid);
  const int32_t h = int32_t(orve_files_open(path, 1));
  ASSERT_EQ(h, 0);
  EXPECT_EQ(int32_t(orve_files_read(h, kGuest, 16)), 16);
  EXPECT_EQ(std::memcmp(Guest(kGuest), Pattern(kLevelSize).data(), 16), 0);
  EXPECT_EQ(int32_t(orve_files_seek(h, 0, 2)), int32_t(kLevelSize));
  EXPECT_EQ(int32_t(orve_files_write(h, kGuest, 16)), TF::kReadOnly);
  // The refused write left the position at the end, where the seek had put it.
  EXPECT_EQ(int32_t(orve_files_seek(h, 0, 1)), int32_t(kLevelSize));

  const uint64_t refusals = DiscImportRefusals();
  const uint32_t end = uint32_t(GuestMemorySize());
  std::memset(Guest(end - 8), 'A', 8);
  EXPECT_EQ(int32_t(orve_files_open(end - 8, 1)), TF::kInvalid);        // no NUL before the end
  EXPECT_EQ(int32_t(orve_files_open(end + 100, 1)), TF::kInvalid);      // outside memory
  std::memset(Guest(0x3000), 'A', 1024);
  Guest(0x3000)[1024] = 0;
  EXPECT_EQ(int32_t(orve_files_open(0x3000, 1)), TF::kInvalid);         // longer than 1,024 bytes
  EXPECT_EQ(int32_t(orve_files_seek(h, 0, 0)), 0);
  EXPECT_EQ(int32_t(orve_files_read(h, end - 8, 16)), TF::kFault);      // destination past the end
  EXPECT_EQ(int32_t(orve_files_seek(h, 0, 1)), 0);
  EXPECT_EQ(int32_t(orve_files_close(31)), TF::kBadHandle);
  // The three bad paths, the read past the end of memory and the close of an unopened handle. The
  // seeks between them succeed and add nothing.
  EXPECT_EQ(DiscImportRefusals(), refusals + 5);
  // Arguments cross as 32-bit words: the signed ones are taken back as signed.
  EXPECT_EQ(int32_t(orve_files_read(h, kGuest, 0xFFFFFFFFu)), TF::kInvalid);
  // -1 from the end gives 4,999. Taken as unsigned, the same word would lie far past the end and
  // be refused.
  EXPECT_EQ(int32_t(orve_files_seek(h, 0xFFFFFFFFu, 2)), int32_t(kLevelSize) - 1);
  EXPECT_EQ(int32_t(orve_files_seek(h, 0, 0xFFFFFFFFu)), TF::kInvalid);
  EXPECT_EQ(int32_t(orve_files_close(0xFFFFFFFFu)), TF::kBadHandle);
  EXPECT_EQ(int32_t(orve_files_open(path, 0xFFFFFFFFu)), TF::kReadOnly);
  EXPECT_EQ(int32_t(orve_files_close(h)), 0);
  // Opened again so that the reset has a file to close.
  orve_files_open(path, 1);
  orve_files_reset();
  EXPECT_EQ(service_->table().Generation(0), 0u);
  EXPECT_EQ(service_->Open(nullptr, 1), TF::kInvalid);
}

TEST_F(GameFiles, TheSectionCapturesAndRestoresTheOpenFiles) {
  const orvo::savestate::SectionSpec* spec =
      savestate::Registry().Find(orvo::savestate::MakeTag("QRFL"));
  ASSERT_NE(spec, nullptr);
  EXPECT_STREQ(spec->name, "qr::Files");
  EXPECT_FALSE(spec->required);
  EXPECT_EQ(spec->version, 1u);

  ASSERT_EQ(service_->Open("readme.txt", 1), 0);
  ASSERT_EQ(service_->Open("data/level.bin", 1), 1);
  service_->Seek(1, 123, 0);
  orvo::savestate::Blob blob;
  blob.tag = spec->tag;
  // Captured with both files open and the second at 123. The table is changed right after, so a
  // restore that did nothing would be noticed.
  spec->serialize(blob.payload);
  service_->Close(0);
  service_->Seek(1, 0, 0);

  std::string error;
  ASSERT_TRUE(spec->validate(blob, error)) << error;
  ASSERT_TRUE(spec->restore(blob, error)) << error;
  // Handle 0 was closed after the capture, and a generation other than 0 shows that it is open
  // again.
  EXPECT_NE(service_->table().Generation(0), 0u);
  EXPECT_EQ(service_->Seek(1, 0, 1), 123);

  blob.payload.push_back(0);
  EXPECT_FALSE(spec->validate(blob, error));
  EXPECT_EQ(error, "qr::Files: trailing disc file state bytes");
  // Cleared so that the next message can only come from restore, which has to check the payload
  // itself and not count on an earlier validate.
  error.clear();
  EXPECT_FALSE(spec->restore(blob, error));
  EXPECT_EQ(error, "qr::Files: trailing disc file state bytes");
  EXPECT_EQ(service_->Seek(1, 0, 1), 123);
}

TEST_F(GameFiles, AStateOfAnotherDiscIsRefusedBeforeAnythingIsApplied) {
  ASSERT_EQ(service_->Open("data/level.bin", 1), 0);
  const std::vector<orvo::savestate::Blob> blobs = savestate::Registry().Capture();
  // Another disc: the same files, another volume id.
  fixtures::IsoWriter other;
  other.SetVolumeId("OTHER");
  other.AddFile("DATA/LEVEL.BIN", Pattern(kLevelSize));
  other.AddFile("README.TXT", "hello");
  Settings settings;
  settings.iso_path = disctest::WriteImage(dir_, other, "other.iso");
  // The service must go first: assigning to disc_ destroys the old Disc, to which the service was
  // tied.
  service_.reset();
  disc_ = std::make_unique<Disc>(settings, nullptr);
  service_ = std::make_unique<Files>(*disc_);
  ASSERT_EQ(service_->Open("readme.txt", 1), 0);
  std::string error;
  EXPECT_FALSE(savestate::Registry().Restore(blobs, &error));
  EXPECT_NE(error.find("qr::Files: disc file state media identity differs"), std::string::npos)
      << error;
  // Handle 0 is still the file opened on the new disc and not the LEVEL.BIN of the refused state.
  EXPECT_EQ(service_->table().Find(0)->path, "cdrom0:\\README.TXT;1");
}

TEST(GameFilesWithoutDisc, TheTableStillAnswersAndCaptureSaysWhy) {
  // There is no fixture here, so the test resets the registry itself at both ends.
  savestate::testing::Reset();
  Settings settings;  // no image
  Disc disc(settings, nullptr);
  Files files(disc);
  EXPECT_FALSE(disc.IsOpen());
  // The service exists, so the file is merely not found; kNoDevice from the imports is for a
  // missing service.
  EXPECT_EQ(files.Open("readme.txt", 1), TF::kNoEntry);
  std::vector<uint8_t> payload = {9};
  ::testing::internal::CaptureStderr();
  files.Capture(payload);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "[quillrun] files: state not captured: disc file state media identity differs\n");
  // A failed capture prints its reason and adds nothing to the payload.
  EXPECT_EQ(payload, std::vector<uint8_t>{9});
  savestate::testing::Reset();
}

TEST(GameFilesUnbound, ImportsWithoutAServiceAnswerNoDevice) {
  Services::ResetForTest();  // the services an earlier test made may still hold a file service
  ASSERT_EQ(Files::Bound(), nullptr);
  const uint64_t refusals = DiscImportRefusals();
  EXPECT_EQ(int32_t(orve_files_open(0x1000, 1)), TF::kNoDevice);
  EXPECT_EQ(int32_t(orve_files_read(0, 0x1000, 4)), TF::kNoDevice);
  orve_files_reset();
  // The reset returns nothing, but it is counted as a refusal like the open and the read.
  EXPECT_EQ(DiscImportRefusals(), refusals + 3);
}

}  // namespace
}  // namespace qr
