// A FIFO, a link to a FIFO and a folder under every name the game program reads on its own: each
// is refused at once (nothing waits on a FIFO), with a reason where the program gives one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/config/config.h"
#include "engine/config/config_loader.h"
#include "engine/savestate/savestate.h"
#include "hle/app/disc_choice.h"
#include "hle/app/game_folder.h"
#include "hle/savestate/state_key.h"
#include "tests/fixtures/fifo_guard.h"
#include "tests/fixtures/temp_dir.h"

namespace {

using qr::fixtures::FifoGuard;
using qr::fixtures::MakeOdd;
using qr::fixtures::OddKind;
using qr::fixtures::OddKindName;
using qr::fixtures::TempDir;

// A name can lead to a FIFO directly or through a link. A folder does not block a reader, but it
// is no regular file either and has to be refused the same way.
constexpr OddKind kKinds[] = {OddKind::kFifo, OddKind::kLinkToFifo, OddKind::kFolder};

// The FIFO a reader of `path` would wait on.
std::string FifoOf(const std::string& path, OddKind kind) {
  // For a link the FIFO lies beside it, for example orvo.ini.target for orvo.ini. In the folder
  // case there is no FIFO and the path itself is returned.
  return kind == OddKind::kLinkToFifo ? path + ".target" : path;
}

TEST(OutsideNames, SettingsBesideTheGameAndTheSettingsFile) {
  for (OddKind kind : kKinds) {
    TempDir dir;
    const std::string ini = dir / "orvo.ini";
    ASSERT_TRUE(MakeOdd(ini, kind)) << OddKindName(kind);
    // Opening a FIFO for reading normally blocks until a writer comes, so the guard must stand
    // before the first reader runs. Stop is asked last and tells whether a reader had to wait.
    FifoGuard guard(FifoOf(ini, kind));
    EXPECT_FALSE(orvo::app::GameFolder::HasSettings(dir.path())) << OddKindName(kind);
    orvo::Config config;
    std::string error;
    bool existed = false;
    EXPECT_FALSE(orvo::ConfigLoader::ApplyIniFile(ini, config, &error, &existed))
        << OddKindName(kind);
    EXPECT_EQ(error, ini + ": cannot read (not a regular file)") << OddKindName(kind);
    EXPECT_FALSE(guard.Stop()) << OddKindName(kind) << " was waited on";
  }
}

TEST(OutsideNames, RememberedDiscImage) {
  for (OddKind kind : kKinds) {
    // Both places are odd at once, so going on from the first to the second finds no path either.
    // Each has its own guard, which shows where a reader waited.
    TempDir exe, game;
    ASSERT_TRUE(MakeOdd(exe / "disc-image.txt", kind)) << OddKindName(kind);
    ASSERT_TRUE(MakeOdd(game / "disc-image.txt", kind)) << OddKindName(kind);
    FifoGuard guard_exe(FifoOf(exe / "disc-image.txt", kind));
    FifoGuard guard_game(FifoOf(game / "disc-image.txt", kind));
    EXPECT_EQ(qr::startup::DiscImageIn(exe.path(), game.path()), "") << OddKindName(kind);
    EXPECT_FALSE(guard_exe.Stop()) << OddKindName(kind) << " was waited on";
    EXPECT_FALSE(guard_game.Stop()) << OddKindName(kind) << " was waited on";
  }
}

TEST(OutsideNames, SavestateKeyAndStateFile) {
  for (OddKind kind : kKinds) {
    TempDir dir;
    const std::string key_path = qr::savestate_runner::KeyPath(dir.path());
    ASSERT_TRUE(MakeOdd(key_path, kind)) << OddKindName(kind);
    ASSERT_TRUE(MakeOdd(dir / "state", kind)) << OddKindName(kind);
    FifoGuard guard_key(FifoOf(key_path, kind));
    FifoGuard guard_state(FifoOf(dir / "state", kind));
    // The refusal is the same with create set: something odd at the key's path is reported and not
    // treated as a missing key to be made.
    for (bool create : {false, true}) {
      qr::savestate_runner::StateKey key{};
      std::string error;
      const char* what = OddKindName(kind);
      EXPECT_FALSE(qr::savestate_runner::ReadKey(dir.path(), create, &key, &error)) << what;
      EXPECT_EQ(error, "the savestate key " + key_path + ": not a regular file") << what;
    }
    std::string error;
    EXPECT_FALSE(orvo::savestate::ReadStateFile(dir / "state", nullptr, nullptr, &error));
    // The / binds tighter than the +, so folder and name are joined to a path before the text is
    // put together.
    EXPECT_EQ(error, "cannot open: " + dir / "state" + " (not a regular file)")
        << OddKindName(kind);
    EXPECT_FALSE(guard_key.Stop()) << OddKindName(kind) << " was waited on";
    EXPECT_FALSE(guard_state.Stop()) << OddKindName(kind) << " was waited on";
  }
}

}  // namespace
