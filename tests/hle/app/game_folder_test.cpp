/*
 * Checks how the game folder is derived from the executable's folder, and how the settings file,
 * memory cards and mods folders are chosen. Locate turns the inputs into these choices and notes
 * the reason for each, ApplySettings then lets the settings file's folder keys replace those that
 * no option has fixed, and Describe prints the result as one line. The outcome depends on whether
 * orvo.ini exists beside the executable, so the tests create it in a temporary folder or leave it
 * out.
 */
#include "hle/app/game_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/fixtures/temp_dir.h"

namespace {

using orvo::app::GameFolder;

TEST(GameFolder, FolderOf) {
  // For an executable inside a macOS bundle the folder holding the bundle is wanted, so
  // /Applications/Game.app/Contents/MacOS loses its last three parts. The match ignores case and
  // takes either slash, but needs the .app ending and a separator before the bundle's name: the
  // relative Tools.app path stays whole. Trailing slashes go, except for the root's own.
  const struct {
    const char* in;
    const char* out;
  } rows[] = {
      {"/Applications/Game.app/Contents/MacOS", "/Applications"},
      {"/Applications/Game.app/Contents/MacOS/", "/Applications"},
      {"/Applications/game.APP/contents/macos", "/Applications"},
      {"/Applications/Game.app\\Contents\\MacOS", "/Applications"},
      {"/Game.app/Contents/MacOS", "/"},
      {"Tools.app/Contents/MacOS", "Tools.app/Contents/MacOS"},
      {"/opt/Game/Contents/MacOS", "/opt/Game/Contents/MacOS"},
      {"/opt/game/", "/opt/game"},
      {"/opt/game//", "/opt/game"},
      {"/", "/"},
      {"", ""},
  };
  for (const auto& row : rows) EXPECT_EQ(GameFolder::FolderOf(row.in), row.out) << row.in;
}

TEST(GameFolder, PathHelpers) {
  EXPECT_TRUE(GameFolder::IsAbsolute("/x"));
  EXPECT_TRUE(GameFolder::IsAbsolute("\\x"));
  // A letter and a colon at the start are enough, with or without a slash after them; a colon with
  // no letter before it, or further along the path, does not count.
  EXPECT_TRUE(GameFolder::IsAbsolute("C:cards"));
  EXPECT_TRUE(GameFolder::IsAbsolute("C:/cards"));
  EXPECT_FALSE(GameFolder::IsAbsolute(":x"));
  EXPECT_FALSE(GameFolder::IsAbsolute("cards/a:b"));
  EXPECT_FALSE(GameFolder::IsAbsolute(""));

  // Leading ./ parts are dropped one after another while something follows them, so ././cards
  // becomes /base/cards but a bare ./ is joined unchanged as /base/./ instead. A lone dot means
  // the base itself, and an empty path stays empty, so an unset folder does not turn into the
  // base.
  const struct {
    const char* base;
    const char* path;
    const char* out;
  } resolve[] = {
      {"/base", "./cards", "/base/cards"}, {"/base/", "cards", "/base/cards"},
      {"/base", ".", "/base"},             {"/base", "././cards", "/base/cards"},
      {"/base", "C:cards", "C:cards"},     {"/base", "/x", "/x"},
      {"", "cards", "cards"},              {"/base", "./", "/base/./"},
      {"/base", "", ""},
  };
  for (const auto& row : resolve) {
    EXPECT_EQ(GameFolder::Resolve(row.base, row.path), row.out) << row.base << " + " << row.path;
  }

  // A bare file name lies in the current folder, written as a dot, while the root and a drive
  // prefix are kept because they anchor the path.
  EXPECT_EQ(GameFolder::FolderOfFile("orvo.ini"), ".");
  EXPECT_EQ(GameFolder::FolderOfFile("/orvo.ini"), "/");
  EXPECT_EQ(GameFolder::FolderOfFile("C:orvo.ini"), "C:");
  EXPECT_EQ(GameFolder::FolderOfFile("/a/b/orvo.ini"), "/a/b");
  // An empty base gives the bare name; adding a separator there would turn it into a path from the
  // root.
  EXPECT_EQ(orvo::app::Join("", "n"), "n");
  EXPECT_EQ(orvo::app::Join("/a/", "n"), "/a/n");
  EXPECT_EQ(orvo::app::Join("/a", "n"), "/a/n");
}

TEST(GameFolder, PortableLayout) {
  qr::fixtures::TempDir game;
  // An empty file is enough, since its presence beside the executable selects the portable layout.
  std::ofstream(game / "orvo.ini") << "";
  GameFolder::Inputs in;
  in.exe_dir = game.path();
  // A data folder is offered as well, to show that the portable layout leaves it unused.
  in.data_dir = "/data";
  const GameFolder::Resolved r = GameFolder::Locate(in);
  EXPECT_TRUE(r.portable);
  EXPECT_EQ(r.settings_dir, game.path());
  EXPECT_EQ(r.settings_file, game / "orvo.ini");
  EXPECT_EQ(r.memcards_dir, game / "memcards");
  EXPECT_EQ(r.mods_dir, game / "mods");
  EXPECT_EQ(r.notes,
            "settings: beside the game (portable), memory cards: the game folder's, mods: beside "
            "the settings");
  EXPECT_EQ(GameFolder::Describe(r),
            "game folder: " + game.path() + " (portable) -- settings " + (game / "orvo.ini") +
                ", memory cards " + (game / "memcards") + ", mods " + (game / "mods") +
                " (settings: beside the game (portable), memory cards: the game folder's, mods: "
                "beside the settings)");
}

TEST(GameFolder, DataFolderLayout) {
  qr::fixtures::TempDir game;  // no orvo.ini
  GameFolder::Inputs in;
  in.exe_dir = game.path();
  in.data_dir = "/home/p/.quillrun";
  const GameFolder::Resolved r = GameFolder::Locate(in);
  EXPECT_FALSE(r.portable);
  // Here the memory cards are settled first and the settings file goes beside them, the reverse of
  // the portable layout; the notes list the choices in that order.
  EXPECT_EQ(r.memcards_dir, "/home/p/.quillrun/memcards");
  EXPECT_EQ(r.settings_file, "/home/p/.quillrun/orvo.ini");
  EXPECT_EQ(r.mods_dir, "/home/p/.quillrun/mods");
  EXPECT_EQ(r.notes,
            "memory cards: the data folder's, settings: beside the memory cards, mods: beside the "
            "settings");
}

TEST(GameFolder, ConfigNoneAndOptions) {
  qr::fixtures::TempDir game;
  std::ofstream(game / "orvo.ini") << "";  // ignored with --config none
  GameFolder::Inputs in;
  in.exe_dir = game.path();
  in.data_dir = "/data";
  in.config_option = "none";
  GameFolder::Resolved r = GameFolder::Locate(in);
  EXPECT_FALSE(r.portable);
  // The word none is a keyword and not a file name. With no settings file there is nothing to
  // place the mods beside, so that folder stays empty too, while the memory cards still go to the
  // data folder.
  EXPECT_EQ(r.settings_file, "");
  EXPECT_EQ(r.memcards_dir, "/data/memcards");
  EXPECT_EQ(r.mods_dir, "");
  EXPECT_EQ(r.notes, "settings: none (--config none), memory cards: the data folder's");
  EXPECT_EQ(GameFolder::Describe(r),
            "game folder: (none) -- settings none, memory cards /data/memcards, mods none "
            "(settings: none (--config none), memory cards: the data folder's)");

  in.config_option = "/etc/qr/my.ini";
  in.mc_dir_option = "cards";
  in.mods_dir_option = "/m";
  r = GameFolder::Locate(in);
  EXPECT_EQ(r.settings_file, "/etc/qr/my.ini");
  EXPECT_EQ(r.settings_dir, "/etc/qr");
  // A relative folder from an option stays as typed and is not joined to the settings folder.
  EXPECT_EQ(r.memcards_dir, "cards");
  EXPECT_EQ(r.mods_dir, "/m");
  EXPECT_EQ(r.notes, "settings: --config, memory cards: --mc-dir, mods: --mods-dir");

  // The file's folder keys never override an option.
  GameFolder::ApplySettings(&r, in, "other-cards", "other-mods");
  EXPECT_EQ(r.memcards_dir, "cards");
  EXPECT_EQ(r.mods_dir, "/m");

  // ApplySettings looks at the options in the inputs, not at where the values in r came from, so
  // clearing them lets the file's keys replace what Locate took from the options.
  in.mc_dir_option.clear();
  in.mods_dir_option.clear();
  GameFolder::ApplySettings(&r, in, "./cards2", "/abs/mods");
  // Unlike an option, a relative folder from the settings file is resolved against that file's
  // folder.
  EXPECT_EQ(r.memcards_dir, "/etc/qr/cards2");
  EXPECT_EQ(r.mods_dir, "/abs/mods");
  // New notes are appended and the old ones stay, so for a folder named twice the last note is the
  // one that holds.
  EXPECT_EQ(r.notes,
            "settings: --config, memory cards: --mc-dir, mods: --mods-dir, memory cards: "
            "paths.memcards, mods: paths.mods");
}

TEST(GameFolder, NothingKnown) {
  const GameFolder::Resolved r = GameFolder::Locate(GameFolder::Inputs());
  EXPECT_EQ(GameFolder::Describe(r),
            "game folder: (none) -- settings none, memory cards none, mods none ()");
  // A relative --mc-dir without a separator places no settings file beside it.
  GameFolder::Inputs in;
  in.mc_dir_option = "cards";
  EXPECT_EQ(GameFolder::Locate(in).settings_file, "");
}

}  // namespace
