/*
 * Builds small ISO images in a temporary folder, walks them with WalkDisc and checks the resulting
 * file list or fault. WalkImage opens the image, runs the walk under the given rules and hands
 * back a Walked, which Paths then reduces to bare path strings. The tests cover naming and order,
 * the depth and file-count limits, folders reached through more than one record, the work budget
 * and the strict name rules. The last one checks how IdentifyDisc words a walk that fails.
 */
#include "engine/app/host/disc_walk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/host/disc_identity.h"
#include "tests/fixtures/iso_writer.h"
#include "tests/fixtures/temp_dir.h"

namespace orvo::app {
namespace {

using qr::fixtures::IsoWriter;
using qr::fixtures::TempDir;

struct Walked {
  bool ok = false;
  DiscWalkFault fault = DiscWalkFault::kNone;
  std::vector<DiscFile> files;
};

// Uses EXPECT for the open because gtest's ASSERT macros need a function returning void. The file
// list is handed back on failure too, so a test can check what a stopped walk had gathered.
Walked WalkImage(const std::string& path, const DiscWalkRules& rules = {}) {
  IsoFs volume;
  Walked w;
  EXPECT_TRUE(volume.Open(path, nullptr)) << path;
  w.ok = WalkDisc(volume, rules, &w.files, &w.fault);
  return w;
}

std::vector<std::string> Paths(const Walked& w) {
  std::vector<std::string> out;
  for (const DiscFile& f : w.files) out.push_back(f.path);
  return out;
}

TEST(DiscWalk, ListsFilesDepthFirstInRecordOrderWithNormalNames) {
  TempDir dir;
  IsoWriter iso;
  iso.AddFile("b.txt", "12");
  iso.AddFile("A/INNER/deep.bin", "123");
  iso.AddFile("A/Z", "");
  iso.AddFile("C;2", "x");
  // A folder without files adds no path: EMPTY is missing from the expected list below.
  iso.AddDirectory("EMPTY");
  ASSERT_TRUE(iso.Write(dir / "a.iso"));
  const Walked w = WalkImage(dir / "a.iso");
  ASSERT_TRUE(w.ok);
  // Records are in identifier order as recorded: "C;2" sorts before "b.txt;1".
  EXPECT_EQ(Paths(w), (std::vector<std::string>{"A/INNER/DEEP.BIN", "A/Z", "C", "B.TXT"}));
  uint32_t sector = 0;
  ASSERT_TRUE(iso.Extent("A/INNER/deep.bin", &sector, nullptr));
  // The extent is looked up under the spelling given to AddFile, while the walk reports the same
  // file in upper case.
  EXPECT_EQ(w.files[0].first_sector, sector);
  EXPECT_EQ(w.files[0].size, 3u);
}

TEST(DiscWalk, BoundsDepthAndFileCount) {
  TempDir dir;
  std::string deep;
  // Gives D0/ to D15/, sixteen folders above the file, which is the deepest tree accepted here.
  // Adding D16 makes seventeen and must fail.
  for (int i = 0; i < 16; ++i) deep += "D" + std::to_string(i) + "/";
  IsoWriter ok, too_deep;
  ok.AddFile(deep + "F", "x");
  too_deep.AddFile(deep + "D16/F", "x");
  ASSERT_TRUE(ok.Write(dir / "ok.iso"));
  ASSERT_TRUE(too_deep.Write(dir / "deep.iso"));
  EXPECT_TRUE(WalkImage(dir / "ok.iso").ok);
  EXPECT_EQ(WalkImage(dir / "deep.iso").fault, DiscWalkFault::kTooDeep);

  IsoWriter many;
  // Sixteen folders of 4096 files make 65536. In the last folder, d = 16, the second condition
  // lets only f = 0 through, so the total is 65537, one over the limit.
  for (int d = 0; d < 17; ++d)
    for (int f = 0; f < 4096 && d * 4096 + f < 65537; ++f)
      many.AddFile("D" + std::to_string(d) + "/F" + std::to_string(f), "");
  ASSERT_TRUE(many.Write(dir / "many.iso"));
  const Walked w = WalkImage(dir / "many.iso");
  EXPECT_EQ(w.fault, DiscWalkFault::kTooManyFiles);
  // The walk stops at the file past the limit but keeps the 65536 already listed.
  EXPECT_EQ(w.files.size(), 65536u);
}

TEST(DiscWalk, EntersEachFolderExtentOnce) {
  TempDir dir;
  // Ten records per level over fifteen levels: 10^15 folders for a walk that follows them all.
  const std::string wide = dir / "wide.iso";
  ASSERT_TRUE(qr::fixtures::WriteBytes(wide, qr::fixtures::SharedExtentImage(15, 10)));
  Walked w = WalkImage(wide);
  ASSERT_TRUE(w.ok);
  // However many records lead to the folder holding F, the file is listed once.
  EXPECT_EQ(Paths(w), std::vector<std::string>{"F"});

  // A folder whose record points back at the root is a loop: it is not entered again.
  IsoWriter loop;
  loop.AddDirectory("BACK");
  loop.AddFile("F", "x");
  std::string image = loop.Build();
  ASSERT_TRUE(qr::fixtures::RetargetRecord(loop, "", "BACK", "", &image));
  ASSERT_TRUE(qr::fixtures::WriteBytes(dir / "loop.iso", image));
  w = WalkImage(dir / "loop.iso");
  ASSERT_TRUE(w.ok);
  EXPECT_EQ(Paths(w), std::vector<std::string>{"F"});
}

TEST(DiscWalk, StopsAtItsBudgetOfRecordsAndFolderBytes) {
  TempDir dir;
  IsoWriter iso;
  // Four folder records in the root plus 4 * 10 file records make the 44 counted below, so the "."
  // and ".." records are not charged to the budget.
  for (int d = 0; d < 4; ++d)
    for (int f = 0; f < 10; ++f) iso.AddFile("D" + std::to_string(d) + "/F" + std::to_string(f), "");
  ASSERT_TRUE(iso.Write(dir / "a.iso"));
  struct Case {
    const char* label;
    size_t max_entries;
    uint64_t max_directory_bytes;
    bool ok;
  };
  // 44 records in five one-sector folders.
  const Case cases[] = {
      {"defaults", kMaxDiscEntries, kMaxDiscDirectoryBytes, true},
      {"records exactly", 44, kMaxDiscDirectoryBytes, true},
      {"one record short", 43, kMaxDiscDirectoryBytes, false},
      {"folder bytes exactly", kMaxDiscEntries, 5 * 2048, true},
      {"one folder short", kMaxDiscEntries, 4 * 2048, false},
  };
  // Each row tightens at most one limit and leaves the other at its default, so a failure points
  // at one budget. Reaching a limit exactly passes: 5 * 2048 bytes cover the root and its four
  // folders, 4 * 2048 do not.
  for (const Case& c : cases) {
    DiscWalkRules rules;
    rules.max_entries = c.max_entries;
    rules.max_directory_bytes = c.max_directory_bytes;
    const Walked w = WalkImage(dir / "a.iso", rules);
    EXPECT_EQ(w.ok, c.ok) << c.label;
    if (!c.ok) {
      EXPECT_EQ(w.fault, DiscWalkFault::kTooMuchWork) << c.label;
    }
  }
}

TEST(DiscWalk, RulesForEmptyAndUnsafeNames) {
  TempDir dir;
  struct Case {
    const char* label;
    std::string name;  // recorded
    bool safe;
  };
  const Case cases[] = {
      {"plain", "OK.BIN;1", true},      {"a colon", "C:X;1", false},
      {"a backslash", "A\\B;1", false}, {"an escape byte", "A\x1b[2J;1", false},
      {"dot dot", "..;1", false},       {"DEL", "A\x7f;1", false},
  };
  for (const Case& c : cases) {
    IsoWriter iso;
    iso.AddFile(c.name, "x");
    iso.AddFile(";1", "y");  // empty once the version is cut
    const std::string path = dir / "n.iso";
    ASSERT_TRUE(iso.Write(path));
    const Walked plain = WalkImage(path);
    EXPECT_TRUE(plain.ok) << c.label;
    // Default rules accept both files, whatever their names, including the one whose name is
    // empty.
    EXPECT_EQ(plain.files.size(), 2u) << c.label;
    DiscWalkRules strict;
    strict.skip_empty_names = true;
    strict.refuse_unsafe_names = true;
    const Walked checked = WalkImage(path, strict);
    EXPECT_EQ(checked.ok, c.safe) << c.label;
    if (c.safe) {
      // The strict walk drops the empty name without failing, which leaves just the plain file.
      EXPECT_EQ(checked.files.size(), 1u) << c.label;
    } else {
      EXPECT_EQ(checked.fault, DiscWalkFault::kUnsafeName) << c.label;
    }
  }
}

TEST(DiscWalk, IdentificationRefusesAnUnwalkableImage) {
  TempDir dir;
  std::string deep;
  // Seventeen folders, one more than the walk accepts. The caller of IdentifyDisc gets a readable
  // sentence instead of the walk's fault code.
  for (int i = 0; i < 17; ++i) deep += "D" + std::to_string(i) + "/";
  IsoWriter iso;
  iso.AddFile(deep + "F", "x");
  ASSERT_TRUE(iso.Write(dir / "deep.iso"));
  DiscIdentity id;
  std::string error;
  EXPECT_FALSE(IdentifyDisc(dir / "deep.iso", &id, &error));
  EXPECT_EQ(error, "Its folders cannot be read: the image is damaged or incomplete.");
}

}  // namespace
}  // namespace orvo::app
