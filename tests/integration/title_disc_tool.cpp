// qr-title-disc [PART...] PATH: writes the synthetic title disc (tests/fixtures/title_disc.h) to
// PATH, for `make run ARGS="--iso PATH"`. Without a part it writes the whole level (PlaceLevel);
// with parts, the bare disc and those parts: --menus the font, the icons, the logo and the menus'
// texts, --crate the crate, --trigger the scripted bell with the level's sound, --volume the bell
// with its trigger volume too, --hero the hero in its room, --look the hero in its room with its
// model, animations and their scripts (instead of --hero), --skin the same with the model's skin
// (instead of --look), --view the floor drawn and a placed camera, --level the linked level chunk,
// --ride the hoverboard, --pickups a row of a hundred fruit, --hazard spikes on the hero's walk;
// --bare alone writes the bare disc. These add to what the others write (the whole level when they
// are the only options), in this order: --slide the sliding ride and the floor's second surface,
// --movie the logo screen's movie, --agent the watcher, its route and the wall in the room,
// --particles the particle pages (the default resource set's file) and the level's emitter,
// --shadows the hero's and the crate's shadows (their volumes in the default resource set's file,
// their scripts in the hero's and the crate's code), --cutscene the stage whose trigger volume
// starts the cutscene, --wall the level linked through a load wall, --music the music by area (two
// volumes, the hero's music scripts, a bank of two tracks), --all every part of the world at once
// (the skin, the ride, the pickups, the movie and the parts above but the slide: PlaceWorld, over
// the whole level).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/fixtures/movie/title_movie.h"
#include "tests/fixtures/title_agent.h"
#include "tests/fixtures/title_cutscene.h"
#include "tests/fixtures/title_disc.h"
#include "tests/fixtures/title_hazard.h"
#include "tests/fixtures/title_music.h"
#include "tests/fixtures/title_particles.h"
#include "tests/fixtures/title_pickups.h"
#include "tests/fixtures/title_ride.h"
#include "tests/fixtures/title_skin.h"
#include "tests/fixtures/title_shadows.h"
#include "tests/fixtures/title_slide.h"
#include "tests/fixtures/title_stream.h"
#include "tests/fixtures/title_world.h"

namespace {

using qr::fixtures::TitleDisc;

struct Part {
  const char* option;
  void (TitleDisc::*place)();
};

void PlaceBell(TitleDisc* disc) { disc->PlaceTrigger(); }
void PlaceBellAndVolume(TitleDisc* disc) {
  disc->PlaceTrigger();
  disc->PlaceTriggerVolume();
}
void PlaceHeroWithItsLook(TitleDisc* disc) {
  disc->PlaceHero();
  disc->PlaceHeroLook();
}
void PlaceHeroWithItsSkin(TitleDisc* disc) {
  PlaceHeroWithItsLook(disc);
  qr::fixtures::PlaceHeroSkin(disc);
}

int Usage() {
  std::fprintf(stderr,
               "usage: qr-title-disc [--bare] [--menus] [--crate] [--trigger] [--volume]\n"
               "                     [--hero | --look | --skin] [--view] [--level] [--ride]\n"
               "                     [--pickups] [--hazard] [--movie] [--particles] [--slide]\n"
               "                     [--agent] [--shadows] [--cutscene] [--wall] [--music]\n"
               "                     [--all]\n"
               "                     PATH\n");
  return 2;
}

void PlaceParticles(TitleDisc* disc) {
  qr::fixtures::PlaceParticlePages(disc);
  qr::fixtures::PlaceParticleEmitter(disc);
}

// The whole world: every row's part on one disc, the movie with them.
void PlaceAll(TitleDisc* disc) {
  std::string error;
  if (!qr::fixtures::PlaceWorld(disc, &error)) {
    std::fprintf(stderr, "qr-title-disc: %s\n", error.c_str());
    std::exit(1);
  }
  qr::fixtures::PlaceTitleMovie(disc);
}

// The parts placed over what the other options wrote (over the whole level when they are the only
// options), in this order.
struct LatePart {
  const char* option;
  void (*place)(TitleDisc*);
};
constexpr LatePart kLateParts[] = {
    {"--slide", [](TitleDisc* d) { qr::fixtures::PlaceSlide(d); }},
    {"--movie", [](TitleDisc* d) { qr::fixtures::PlaceTitleMovie(d); }},
    {"--agent", [](TitleDisc* d) { qr::fixtures::PlaceAgent(d); }},
    {"--particles", PlaceParticles},
    {"--shadows", [](TitleDisc* d) { qr::fixtures::PlaceShadows(d); }},
    {"--cutscene", [](TitleDisc* d) { qr::fixtures::PlaceCutscene(d); }},
    {"--wall", [](TitleDisc* d) { qr::fixtures::PlaceLoadWall(d); }},
    {"--music", [](TitleDisc* d) { qr::fixtures::PlaceAreaMusic(d); }},
    {"--all", PlaceAll},
};

}  // namespace

int main(int argc, char** argv) {
  static const Part kParts[] = {{"--menus", &TitleDisc::PlaceMenus},
                                {"--crate", &TitleDisc::PlaceCrate},
                                {"--hero", &TitleDisc::PlaceHero},
                                {"--view", &TitleDisc::PlaceView},
                                {"--level", &TitleDisc::LinkLevel}};
  TitleDisc disc;
  const char* path = nullptr;
  bool parts = false;
  bool late[sizeof kLateParts / sizeof kLateParts[0]] = {};
  for (int i = 1; i < argc; ++i) {
    bool taken = false;
    for (size_t k = 0; k < sizeof kLateParts / sizeof kLateParts[0]; ++k) {
      if (std::strcmp(argv[i], kLateParts[k].option) == 0) late[k] = taken = true;
    }
    if (taken) continue;
    const Part* part = nullptr;
    for (const Part& p : kParts) part = std::strcmp(argv[i], p.option) == 0 ? &p : part;
    if (part != nullptr) {
      (disc.*part->place)();
    } else if (std::strcmp(argv[i], "--trigger") == 0) {
      PlaceBell(&disc);
    } else if (std::strcmp(argv[i], "--volume") == 0) {
      PlaceBellAndVolume(&disc);
    } else if (std::strcmp(argv[i], "--look") == 0) {
      PlaceHeroWithItsLook(&disc);
    } else if (std::strcmp(argv[i], "--skin") == 0) {
      PlaceHeroWithItsSkin(&disc);
    } else if (std::strcmp(argv[i], "--ride") == 0) {
      qr::fixtures::PlaceRide(&disc);
    } else if (std::strcmp(argv[i], "--pickups") == 0) {
      qr::fixtures::PlacePickups(&disc);
    } else if (std::strcmp(argv[i], "--hazard") == 0) {
      qr::fixtures::PlaceHazard(&disc);
    } else if (std::strcmp(argv[i], "--bare") != 0 && (argv[i][0] == '-' || path != nullptr)) {
      return Usage();
    }
    if (argv[i][0] == '-') {
      parts = true;
    } else {
      path = argv[i];
    }
  }
  if (path == nullptr) return Usage();
  if (!parts) disc.PlaceLevel();
  for (size_t k = 0; k < sizeof kLateParts / sizeof kLateParts[0]; ++k) {
    if (late[k]) kLateParts[k].place(&disc);
  }
  std::string error;
  if (!disc.Write(path, &error)) {
    std::fprintf(stderr, "qr-title-disc: %s\n", error.c_str());
    return 1;
  }
  std::printf("qr-title-disc: wrote %s\n", path);
  return 0;
}
