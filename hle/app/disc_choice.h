// Start-up's small services before any game service exists: where the executable and the game
// folder are, which disc image to run and how that choice is remembered (disc-image.txt), which
// folder holds the player's data, and how a fatal start-up error is shown. Nothing here keeps
// state between calls; every answer is recomputed from the file system and the environment.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "hle/app/game_folder.h"

namespace qr::startup {

inline constexpr const char* kDiscImageFile = "disc-image.txt";
// Longest path taken from disc-image.txt or the chooser (the system's own limit is 4,096 with the
// terminator); a longer line is not a path that can be opened and counts as none.
inline constexpr size_t kMaxPathBytes = 4095;

// The folder of the running executable (its canonical path's parent), or empty.
std::string ExecutableDir();
// The game folder (GameFolder::FolderOf of the executable's folder), or empty.
std::string GameFolderPath();

// The text without leading and trailing tab, line feed, carriage return, space and double quote.
std::string Trimmed(std::string_view text);

// The remembered disc-image path: disc-image.txt beside the executable, else in the game folder
// (when that is another folder); empty when neither can be read.
std::string DiscImageBesideExecutable();
std::string DiscImageIn(const std::string& exe_dir, const std::string& game_dir);
// The path of a disc-image.txt's text: its first line without a UTF-8 byte-order mark, trimmed.
std::string DiscImagePathFromText(std::string_view text);

// Asks the player for the disc image with the desktop's file chooser (zenity, else kdialog);
// empty when there is no chooser, it cannot start, or the player cancelled.
std::string ChooseDiscImage();
// Runs one chooser command line (no shell) and returns its answer: the first line of its output,
// trimmed, when it ends with status 0; else empty.
std::string RunChooser(const std::vector<std::string>& argv);

// Writes the path and one line feed to the game folder's disc-image.txt (temporary file, then
// rename); false when the game folder or the path is empty or the write fails.
bool RememberDiscImage(const std::string& path);
bool RememberDiscImageIn(const std::string& game_dir, const std::string& path);

// The data folder: "userdata" in the game folder when it is a folder, else $HOME/.quillrun when
// it is a folder, else "userdata" when the game folder can be written, else $HOME/.quillrun.
// Chosen, never created, here.
std::string DataDirectory();
std::string DataDirectoryFor(const std::string& game_dir, const char* home);

// Fills the game-folder inputs (executable folder, data folder and the three options), copies
// them to `inputs` when given, and resolves them.
orvo::app::GameFolder::Resolved LocateFolders(const std::string& settings_file,
                                              const std::string& mc_dir,
                                              const std::string& mods_dir,
                                              orvo::app::GameFolder::Inputs* inputs);

// Nothing to do on this platform.
void AttachParentConsole();
// "[quillrun] <title>: <message>" on standard error; no window on this platform.
void ShowError(const std::string& title, const std::string& message);

}  // namespace qr::startup
