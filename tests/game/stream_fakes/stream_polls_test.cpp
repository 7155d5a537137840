// What the host's stream service cannot be made to do, on faked answers of its channel poll: a
// channel that stays busy for a set number of polls, and poll answers other than 0 and 1. The reads
// themselves go to the product's service, which lands them at once (host/stream_fakes_host.cpp).
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/libc/string.h"
#include "game/loading/stream_file.h"
#include "game/platform/platform.h"
#include "game/testkit/qtest.h"

namespace {

StreamFile* Opened() {
  StartStreamService(9);
  StreamFile* f = OpenStreamFile(TheGameStreamService(), 0, 0, 0);
  CreateStreamCache(f, 0x1000);
  StreamOpenFile(f, "cdrom0:\\DATA\\FILE.BIN;1");
  return f;
}

void BusyFor(u32 polls) {
  qt::Fake("orve_stream_is_reading");
  for (u32 i = 0; i < polls; ++i) qt::Answer("orve_stream_is_reading", 1);
}

}  // namespace

QT_TEST(BusyChannel, PollAnswersOneUntilTheChannelIsIdle) {
  StreamFile* f = Opened();
  static u8 into[16];
  u32 length = 0;
  QT_EXPECT_EQ(StreamRead(f, 0, 16, into, 0, &length), 0);
  BusyFor(3);
  for (u32 i = 0; i < 3; ++i) {
    QT_EXPECT_EQ(StreamPoll(f), 1);
    QT_EXPECT_EQ(into[1], 0u);  // the pending copy waits for the idle answer
  }
  QT_EXPECT_EQ(StreamPoll(f), 0);
  for (u32 i = 0; i < 16; ++i) QT_EXPECT_EQ(into[i], static_cast<u8>(i * 13 + 1));
  QT_EXPECT_EQ(StreamPoll(f), 0);
  QT_EXPECT_EQ(qt::Calls("orve_stream_is_reading"), 4u);  // the last poll asked nothing
}

QT_TEST(BusyChannel, WaitWaitsOnTheHostWhileBusy) {
  struct Case {
    const char* label;
    u32 fixed_step;
    u32 waits;  // host waits for a channel busy for 2 polls
  };
  static const Case cases[] = {{"variable step", 0, 2}, {"fixed step", 1, 5}};
  for (const Case& c : cases) {
    StreamFile* f = Opened();
    game_clock::FixedStepFlag() = c.fixed_step;
    static u8 into[16];
    memset(into, 0, sizeof into);
    u32 length = 0;
    StreamRead(f, 32, 16, into, 0, &length);
    qt::ClearCalls();
    BusyFor(2);
    StreamWait(f);
    if (qt::Calls("orve_stream_wait") != c.waits || into[0] != static_cast<u8>(32 * 13 + 1)) QT_FAIL(c.label);
    DestroyStreamFile(TheGameStreamService(), f);
  }
}

QT_TEST(BusyChannel, IsReadingAnswersZeroOrOne) {
  struct Case {
    u32 host, answer;
  };
  static const Case cases[] = {{0, 0}, {1, 1}, {5, 1}, {0xFFFFFFFFu, 1}};
  qt::Fake("orve_stream_is_reading");
  StreamFile* f = Opened();
  for (const Case& c : cases) {
    qt::Answer("orve_stream_is_reading", c.host);
    QT_EXPECT_EQ(Platform::Stream::IsReading(0), static_cast<s32>(c.answer));
    qt::Answer("orve_stream_is_reading", c.host);
    QT_EXPECT_EQ(StreamIsReading(f), static_cast<s32>(c.answer));
  }
}
