// qr-title-disc [--bare] [--PART...] [--all] PATH: writes the synthetic title disc
// (tests/fixtures/title_disc.h) to PATH, for `make run ARGS="--iso PATH"`: the whole level and the
// parts named, each from the one table of parts the road tests make their discs of
// (tests/fixtures/parts/title_parts.h). The usage text lists them.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/fixtures/parts/title_parts.h"
#include "tests/fixtures/title_disc.h"

namespace {

// Prints the help to stderr and returns 2, so that main can hand the result straight back as its
// exit status for a bad command line.
int Usage() {
  std::fprintf(
      stderr,
      "usage: qr-title-disc [--bare] [--PART...] [--all] PATH\n"
      "  writes the title disc to PATH: the whole level (the menus, the crate, the bell and\n"
      "  its volume, the hero with its look in its room, the floor drawn and its camera)\n"
      "  and each part named, with the parts it needs; --bare starts from the bare disc\n"
      "  instead (the level's parts then come only when named). --all is every part that\n"
      "  goes on one disc: --world --movie --game-over --texts. The parts:\n");
  for (const qr::fixtures::TitlePart& part : qr::fixtures::TitleParts()) {
    std::string line = std::string("--") + part.name;
    // Pads the option to 16 columns so the descriptions line up: "--hazard" is 8 characters and
    // gets 8 spaces. An option of 16 or more gets a single space, which also keeps the subtraction
    // from wrapping.
    line += line.size() < 16 ? std::string(16 - line.size(), ' ') : " ";
    line += part.what;
    if (part.in_level) line += " (in the level)";
    if (part.replaces != nullptr) line += std::string("; replaces --") + part.replaces;
    std::fprintf(stderr, "    %s\n", line.c_str());
  }
  std::fprintf(
      stderr,
      "  Parts that write one thing whole (the room's collision, an instance section, the\n"
      "  hero's code) go on discs of their own: --world holds several of them at once.\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const char* path = nullptr;
  bool bare = false;
  std::vector<std::string> names;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--bare") == 0) {
      bare = true;
    } else if (std::strncmp(argv[i], "--", 2) == 0 && argv[i][2] != '\0') {
      // The name is kept without its dashes and not checked here. --all has no branch of its own
      // either: it goes on as the name "all".
      names.emplace_back(argv[i] + 2);
    } else if (argv[i][0] == '-' || path != nullptr) {
      // Reached by a single-dash option, a bare "--" or a second path.
      return Usage();
    } else {
      path = argv[i];
    }
  }
  if (path == nullptr) return Usage();
  qr::fixtures::TitleDisc disc;
  std::string error;
  if (!qr::fixtures::PlaceTitleParts(&disc, names, bare, &error)) {
    std::fprintf(stderr, "qr-title-disc: %s\n", error.c_str());
    // rfind from position 0 tests only the start of the message. A misspelt part thus shows the
    // usage and exits with 2, any other failure exits with 1. The test depends on the wording of
    // PlaceTitleParts' error.
    return error.rfind("no part named", 0) == 0 ? Usage() : 1;
  }
  if (!disc.Write(path, &error)) {
    std::fprintf(stderr, "qr-title-disc: %s\n", error.c_str());
    return 1;
  }
  std::printf("qr-title-disc: wrote %s\n", path);
  return 0;
}
