// What the host's stream service cannot be made to do, on faked answers of its channel poll: poll
// answers other than 0 and 1. The reads themselves go to the product's service, which lands them at
// once (host/stream_fakes_host.cpp); busy channels are tested on the service itself (loading/).
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/libc/string.h"
#include "game/loading/stream_file.h"
#include "game/platform/platform.h"
#include "game/testkit/qtest.h"

namespace {

StreamFile* Opened() {
  InitStreamSystem(9);
  StreamFile* f = OpenStreamFile(TheGameStreamService(), 0, 0, 0);
  CreateStreamCache(f, 0x1000);
  StreamOpenFile(f, "cdrom0:\\DATA\\FILE.BIN;1");
  return f;
}

}  // namespace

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
