// Host side of the flow's harness tests: requests queued on the product's test-request queue,
// their instance names ("slot0".."slot3") resolved through a table the module test writes at
// kHarnessSlots. The language files' suite reads its text files from the archive of a test disc.
#include <string>

#include "hle/diag/test_requests.h"
#include "hle/module/guest_memory.h"
#include "engine/base/bytes.h"
#include "tests/fixtures/mod_disc.h"
#include "tests/game/kit/host_disc.h"
#include "tests/game/kit/module_test.h"

namespace {
constexpr uint32_t kHarnessSlots = 0x01F00000;  // the heap's far end, which no test reaches

void Queue(std::initializer_list<const char*> lines) {
  namespace tr = qr::test_requests;
  tr::testing::Reset();
  tr::SetFinder([](const std::string& name) -> uint32_t {
    if (name.size() != 5 || name.compare(0, 4, "slot") != 0 || name[4] < '0' || name[4] > '3') return 0;
    return orvo::bytes::Load32(qr::GuestRange(kHarnessSlots + 4 * uint32_t(name[4] - '0'), 4));
  });
  for (const char* line : lines) {
    tr::Request r;
    std::string error;
    ASSERT_TRUE(tr::Parse(line, &r, &error)) << error;
    tr::Ask(r, 1);
  }
}
}  // namespace

QR_MODULE_SETUP("HarnessHooks.TeleportsMoveOnlyWhenThePositionChanges") {
  Queue({"teleport 1 2 3 slot0", "teleport 4 5 6 slot1", "teleport 7 8 9"});
}
QR_MODULE_SETUP("HarnessHooks.MessagesWithAndWithoutASource") {
  Queue({"message slot0 33", "message slot1 44 slot0"});
}
QR_MODULE_SETUP("HarnessHooks.CountersOfTheGameAndOfAnInstance") {
  Queue({"counter 7 -5", "counter 0 11 slot0", "counter 3 12 slot0"});
}
QR_MODULE_SETUP("HarnessHooks.HitPoints") {
  Queue({"hitpoints 0 slot0", "hitpoints 2 slot1"});
}
QR_MODULE_SETUP("HarnessHooks.NoPlayerNoTarget") { Queue({"teleport 1 1 1", "hitpoints 3"}); }
QR_MODULE_SETUP("*") { qr::test_requests::testing::Reset(); }

// The text files of four languages: whole ones, an empty one, one cut by a zero byte, one whose
// last line has no end (each bank's file named by the language's folder word); German's voices.
QR_MODULE_SETUP("GameLanguageFiles") {
  std::string index, data;
  qr::fixtures::BuildArchive({{"Language\\Code\\English.txt", "New Game\r\nLoad Game\r\n"},
                              {"Language\\AgentLab\\English.txt", "Agent one\nAgent two\n"},
                              {"Language\\Code\\Empty.txt", ""},
                              {"Language\\Code\\Zeroed.txt", std::string("One\n\0Two\n", 9)},
                              {"Language\\AgentLab\\Cut.txt", "Agent one\nAgent"}},
                             &index, &data);
  std::string error;
  ASSERT_TRUE(qr::testkit::UseDisc({{"ZORBI6/ZORBI.BH", index}, {"ZORBI6/ZORBI.BD", data},
                                    {"ZORBI6/German.MB", "voice"}},
                                   qr::testkit::StreamLanding::kInstant,
                                   qr::testkit::ImageMaker::kIsoWriter, &error))
      << error;
}
