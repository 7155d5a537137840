// Where the game program finds its settings file, its memory cards and its mods: from the folder
// that holds the executable, the data folder and the --config, --mc-dir and --mods-dir options.
// A settings file orvo.ini beside the game makes the game's folder the home of all three (the
// portable layout). Every decision is recorded as a short note so that the one description line
// tells the player why each folder was chosen.
//
// Paths are byte strings; '/' and '\' both count as separators. Everything here is a pure function
// of its arguments except HasSettings, which asks the file system.
#pragma once

#include <string>

namespace orvo::app {

struct GameFolder {
  struct Inputs {
    std::string exe_dir;          // the folder of the running executable
    std::string data_dir;         // the data folder start-up chose
    std::string config_option;    // --config: a path, "none", or empty
    std::string mc_dir_option;    // --mc-dir, or empty
    std::string mods_dir_option;  // --mods-dir, or empty
  };

  struct Resolved {
    bool portable = false;      // a settings file was found beside the game
    std::string settings_dir;   // relative folder keys of the settings file resolve against it
    std::string settings_file;  // empty: no settings file
    std::string memcards_dir;   // empty: none could be chosen
    std::string mods_dir;       // empty: none could be chosen
    std::string notes;          // where each choice came from, joined with ", "
  };

  // The game's folder for an executable folder: the folder itself, or, for an executable inside
  // an application bundle (X.app/Contents/MacOS), the folder that holds the bundle.
  static std::string FolderOf(const std::string& path);
  // A leading separator, or a drive prefix ("C:") before the first separator.
  static bool IsAbsolute(const std::string& path);
  // A path from the settings file made absolute against a base folder.
  static std::string Resolve(const std::string& base, const std::string& path);
  // The folder part of a file path ("." for a bare name, "/" directly under the root).
  static std::string FolderOfFile(const std::string& path);
  // Whether the folder holds an orvo.ini that can be opened for reading.
  static bool HasSettings(const std::string& folder);

  static Resolved Locate(const Inputs& inputs);
  // Lets the settings file's paths.memcards and paths.mods (empty when absent) move the folders
  // that no option chose.
  static void ApplySettings(Resolved* resolved, const Inputs& inputs,
                            const std::string& memcards_value, const std::string& mods_value);
  // One line: "game folder: ... -- settings ..., memory cards ..., mods ... (notes)".
  static std::string Describe(const Resolved& resolved);
};

// A folder and a name joined with one separator.
std::string Join(const std::string& folder, const std::string& name);

}  // namespace orvo::app
