// qr-title-disc [--crate] [--level] [--trigger] [--view] [--menus] [--hero] [--look] PATH: writes the
// synthetic title disc (tests/fixtures/title_disc.h) to PATH, for `make run ARGS="--iso PATH"`.
// --crate places the crate in the title chunk, --level links the level chunk from it, --trigger
// places the scripted bell with the level's sound, --view draws its floor and places its camera,
// --hero places the hero and makes the floor its room (these two after the others, which write the
// chunk's files anew, whatever the order of the options), --look gives the hero its model, its idle
// and walk animations and the scripts that play them (with --hero, after it), --menus adds the font,
// the icons, the logo and the menus' texts.
#include <cstdio>
#include <cstring>
#include <string>

#include "tests/fixtures/title_disc.h"

int main(int argc, char** argv) {
  qr::fixtures::TitleDisc disc;
  const char* path = nullptr;
  bool view = false;
  bool hero = false;
  bool look = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--crate") == 0) {
      disc.PlaceCrate();
    } else if (std::strcmp(argv[i], "--level") == 0) {
      disc.LinkLevel();
    } else if (std::strcmp(argv[i], "--trigger") == 0) {
      disc.PlaceTrigger();
    } else if (std::strcmp(argv[i], "--view") == 0) {
      view = true;
    } else if (std::strcmp(argv[i], "--menus") == 0) {
      disc.PlaceMenus();
    } else if (std::strcmp(argv[i], "--hero") == 0) {
      hero = true;
    } else if (std::strcmp(argv[i], "--look") == 0) {
      hero = look = true;
    } else if (argv[i][0] != '-' && path == nullptr) {
      path = argv[i];
    } else {
      path = nullptr;
      break;
    }
  }
  if (path == nullptr) {
    std::fprintf(stderr,
                 "usage: qr-title-disc [--crate] [--level] [--trigger] [--view] [--menus]\n"
                 "       [--hero] [--look] PATH\n");
    return 2;
  }
  if (view) disc.PlaceView();
  if (hero) disc.PlaceHero();
  if (look) disc.PlaceHeroLook();
  std::string error;
  if (!disc.Write(path, &error)) {
    std::fprintf(stderr, "qr-title-disc: %s\n", error.c_str());
    return 1;
  }
  std::printf("qr-title-disc: wrote %s\n", path);
  return 0;
}
