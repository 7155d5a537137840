// The title disc's one table of parts (tests/fixtures/parts/title_parts.h), what qr-title-disc
// writes and the road tests run on: each part named alone is the whole level and that part (a
// part that replaces a level's part without it), --bare keeps the bare disc, the level's parts
// named alone add nothing, and parts that write one thing whole are refused together with their
// line. The road tests run on discs made of it (title_hazard_test.cpp plays --hazard alone).
#include "tests/fixtures/parts/title_parts.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using qr::fixtures::TitleDisc;

// A disc's files and archive items by name.
std::map<std::string, std::string> Contents(const TitleDisc& disc) {
  std::map<std::string, std::string> out;
  for (const auto& [path, bytes] : disc.files) out["file " + path] = bytes;
  for (const qr::fixtures::ArchiveItem& item : disc.archive) out["item " + item.name] = item.bytes;
  return out;
}

TitleDisc WholeLevel() {
  TitleDisc disc;
  disc.PlaceLevel();
  return disc;
}

}  // namespace

// Every part alone: a part of the level gives the level as it is; any other keeps every file of
// the level and changes or adds one (the hero's look gone only where the part replaces it).
TEST(TitleParts, EachPartAloneIsTheWholeLevelAndThatPart) {
  const std::map<std::string, std::string> level = Contents(WholeLevel());
  for (const qr::fixtures::TitlePart& part : qr::fixtures::TitleParts()) {
    SCOPED_TRACE(part.name);
    TitleDisc disc;
    std::string error;
    ASSERT_TRUE(qr::fixtures::PlaceTitleParts(&disc, {part.name}, false, &error)) << error;
    const std::map<std::string, std::string> got = Contents(disc);
    if (part.in_level) {
      EXPECT_EQ(got, level);
      continue;
    }
    for (const auto& [name, bytes] : level) EXPECT_EQ(got.count(name), 1u) << name << " lost";
    EXPECT_NE(got, level) << "the part placed nothing";
  }
}

// --bare with no part is the bare disc; --bare with the level's parts is the level (their order
// the table's, whatever the order named).
TEST(TitleParts, TheBareDiscAndTheLevelMadeOfItsParts) {
  TitleDisc bare;
  ASSERT_TRUE(qr::fixtures::PlaceTitleParts(&bare, {}, true));
  EXPECT_EQ(Contents(bare), Contents(TitleDisc()));
  TitleDisc parts;
  ASSERT_TRUE(qr::fixtures::PlaceTitleParts(&parts, {"view", "look", "volume", "crate", "menus"},
                                            true));  // look brings the hero
  EXPECT_EQ(Contents(parts), Contents(WholeLevel()));
}

// Lists the table refuses, each with its line.
TEST(TitleParts, PartsThatCannotShareADiscAreRefusedWithTheirLine) {
  const struct {
    std::vector<std::string> names;
    const char* line;
  } cases[] = {
      {{"ride", "agent"},
       "--ride and --agent both write section6 whole: they go on discs of their own"},
      {{"hazard", "skin"},
       "--skin and --hazard both write herocode whole: they go on discs of their own"},
      {{"all", "slide"},
       "--world and --slide both write collision whole: they go on discs of their own"},
      {{"landing-hurt", "skin"}, "--landing-hurt replaces --look, which --skin needs"},
      {{"hazzard"}, "no part named \"hazzard\""},
  };
  for (const auto& c : cases) {
    TitleDisc disc;
    std::string error;
    EXPECT_FALSE(qr::fixtures::PlaceTitleParts(&disc, c.names, false, &error)) << c.line;
    EXPECT_EQ(error, c.line);
  }
}

// --all is the world and the parts that go with it: a part of the world named with it adds nothing.
TEST(TitleParts, AllHoldsTheWorldsPartsOnce) {
  TitleDisc all, again;
  ASSERT_TRUE(qr::fixtures::PlaceTitleParts(&all, {"all"}, false));
  ASSERT_TRUE(qr::fixtures::PlaceTitleParts(&again, {"ride", "all", "music", "texts"}, false));
  EXPECT_EQ(Contents(again), Contents(all));
}
