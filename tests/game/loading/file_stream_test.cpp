// FileStream over the product's game file calls reading the test disc (host/loading_host.cpp):
// sizes and positions, the end rules, the host's refusals passed through, and closing.
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/loading/file_stream.h"
#include "game/testkit/qtest.h"
#include "tests/game/loading/loading_test.h"

namespace {

// These tests open files of the test disc through FileStream and check what comes back through the
// Stream calls. A failed open leaves its negative code in the handle, where a status query finds
// it, and such a stream may still be destroyed. Each suite name selects its own disc setup on the
// host side, so a test moved to another suite meets another disc. The name prefix is shared by all
// streams, while position and handle belong to one.
constexpr const char* kShort = "DATA/SHORT.BIN";

// The stream is returned by value along with its open handle, so the caller has to destroy it for
// the file to be closed.
FileStream Opened(const char* name, u32 mode = kFileStreamRead) {
  FileStream f;
  InitFileStream(&f);
  FileStreamOpen(&f, name, mode);
  return f;
}

}  // namespace

QT_TEST(FileStream, SizeLeavesThePositionWhereItWas) {
  FileStream f = Opened(kShort);
  QT_ASSERT_GE(f.handle, 0);
  QT_EXPECT_EQ(StreamGetStatus(AsStream(&f)), 0);
  u8 head[4] = {};
  QT_EXPECT_EQ(StreamReadBytes(AsStream(&f), head, 4, 1), 4);
  QT_EXPECT_TRUE(loading_test::HoldsPattern(head, 0, 4, 3));
  // The size is asked for in the middle of a read, at position 4, and the next check shows that
  // asking did not move it.
  QT_EXPECT_EQ(StreamGetBlockSize(AsStream(&f)), loading_test::kShortBytes);
  QT_EXPECT_EQ(StreamGetReadAmount(AsStream(&f)), 4u);
  QT_EXPECT_EQ(StreamGetEOF(AsStream(&f)), 0);
  StreamSetEOF(AsStream(&f));
  QT_EXPECT_EQ(StreamGetEOF(AsStream(&f)), 1);
  StreamReturnToBeg(AsStream(&f));
  StreamMovePositionBy(AsStream(&f), 6);
  QT_EXPECT_EQ(StreamGetReadAmount(AsStream(&f)), 6u);
  StreamDestroy(AsStream(&f), 2);
}

QT_TEST(FileStream, EndRules) {
  FileStream f = Opened(kShort);
  QT_ASSERT_GE(f.handle, 0);
  Stream* s = AsStream(&f);
  StreamSetPosition(s, 8);
  u32 v = 0xAAAAAAAAu;
  StreamReadUInt(s, &v);  // two bytes left: only the first two are filled
  QT_EXPECT_EQ(v, 0xAAAA0000u | (u32{loading_test::PatternByte(9, 3)} << 8) | loading_test::PatternByte(8, 3));
  u8 into[4] = {7, 7, 7, 7};
  struct Case {
    const char* label;
    u32 length, fail_at_end;
    s32 result;
  };
  // The stream is at its end here. The flag turns the plain 0 into -1, but a read of length 0 asks
  // for nothing and so does not fail even with the flag set.
  static const Case cases[] = {
      {"fail at end", 4, 1, -1},
      {"no fail at end", 4, 0, 0},
      {"length 0", 0, 1, 0},
  };
  for (const Case& c : cases) {
    if (StreamReadBytes(s, into, c.length, c.fail_at_end) != c.result) QT_FAIL(c.label);
  }
  QT_EXPECT_TRUE(loading_test::AllBytes(into, 4, 7));
  // The raw read gives 0 although the flag is 1, so the -1 above is made by the stream and not by
  // the host.
  QT_EXPECT_EQ(FileStreamReadRaw(&f, into, 4, 1), 0);  // the host's count unchanged
  StreamDestroy(AsStream(&f), 2);
}

QT_TEST(FileStream, HostRefusalsPassThrough) {
  struct Case {
    const char* label;
    const char* name;
    u32 mode;
    s32 handle;
  };
  const Case cases[] = {
      {"write, create, truncate", kShort, 0, -30},
      {"write, truncate", kShort, 2, -30},
      {"read and write", kShort, 3, -30},
      {"no flags", kShort, 4, -22},
      {"missing", "DATA/NONE.BIN", 1, -2},
  };
  for (const Case& c : cases) {
    FileStream f = Opened(c.name, c.mode);
    // The code must appear both in the handle and in the status, so a caller can test either one.
    if (f.handle != c.handle || StreamGetStatus(AsStream(&f)) != c.handle) QT_FAIL(c.label);
    StreamDestroy(AsStream(&f), 2);
  }
  QT_EXPECT_EQ(qt::Calls("orve_files_close"), 0u);  // no failed open is closed

  FileStream f = Opened(kShort);
  QT_ASSERT_GE(f.handle, 0);
  QT_EXPECT_EQ(StreamReadBytes(AsStream(&f), GuestPointer<void>(0x02000000u), 4, 1), -14);
  FileStream closed;
  InitFileStream(&closed);
  // The stream is initialised but has opened nothing. Borrowing the number after f's gives a
  // handle the host does not know.
  closed.handle = f.handle + 1;  // a handle that is not open
  QT_EXPECT_EQ(StreamReadBytes(AsStream(&closed), loading_test::Scratch(), 4, 1), -9);
  QT_EXPECT_EQ(StreamWriteBlock(AsStream(&f), "abcd", 4), -30);
  closed.handle = -1;
  StreamDestroy(AsStream(&f), 2);
}

QT_TEST(FileStream, CloseThenDestroyClosesOnce) {
  FileStream f = Opened(kShort);
  QT_ASSERT_GE(f.handle, 0);
  CallClassTable(AsStream(&f), file_stream_slot::kClose);
  // Closing sets the handle to -1, which tells the destructor that no file is left to close.
  QT_EXPECT_EQ(f.handle, -1);
  StreamDestroy(AsStream(&f), 2);
  QT_EXPECT_EQ(qt::Calls("orve_files_close"), 1u);
  QT_EXPECT_EQ(f.table, qr::guest::kStreamMethods);
}

QT_TEST(FileStream, ThePrefixGoesBeforeEveryName) {
  static const char prefix[] = "DATA/";
  FileStreamPrefix() = GuestAddress(prefix);
  FileStream f = Opened("SHORT.BIN");
  // The prefix is cleared before the assert, which can leave the test early. Left set, it would
  // turn later opens into names such as DATA/DATA/SHORT.BIN.
  FileStreamPrefix() = 0;
  QT_ASSERT_GE(f.handle, 0);
  QT_EXPECT_EQ(StreamGetBlockSize(AsStream(&f)), loading_test::kShortBytes);
  StreamDestroy(AsStream(&f), 2);
}

// Without a disc the host has no file device; on a cut image a file's extent lies outside it.
QT_TEST(FileStreamNoDisc, OpenIsRefused) {
  FileStream f = Opened(kShort);
  QT_EXPECT_EQ(f.handle, -19);
  StreamDestroy(AsStream(&f), 2);
  QT_EXPECT_EQ(qt::Calls("orve_files_close"), 0u);
}

// The host setup of this suite cuts the image at DATA/STREAM.BIN, so the open itself is refused
// and no read is needed to find out.
QT_TEST(FileStreamCutImage, OpenOfAFileOutsideTheImageIsRefused) {
  FileStream f = Opened("DATA/STREAM.BIN");
  QT_EXPECT_EQ(f.handle, -5);
  QT_EXPECT_EQ(StreamGetStatus(AsStream(&f)), -5);
}
