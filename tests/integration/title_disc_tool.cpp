// qr-title-disc [PART...] PATH: writes the synthetic title disc (tests/fixtures/title_disc.h) to
// PATH, for `make run ARGS="--iso PATH"`. Without a part it writes the whole level (PlaceLevel);
// with parts, the bare disc and those parts: --menus the font, the icons, the logo and the menus'
// texts, --crate the crate, --trigger the scripted bell with the level's sound, --volume the bell
// with its trigger volume too, --hero the hero in its room, --look the hero in its room with its
// model, animations and their scripts (instead of --hero), --skin the same with the model's skin
// (instead of --look), --view the floor drawn and a placed camera, --level the linked level chunk,
// --ride the hoverboard, --pickups a row of a hundred fruit, --hazard spikes on the hero's walk;
// --bare alone writes the bare disc. --slide adds the sliding ride and the floor's second surface
// to the whole level (after the other parts; alone, the whole level with it). --movie adds the logo screen's movie to what the others write
// (the whole level when it is the only option), --particles the particle pages (the default
// resource set's file) and the level's emitter likewise, --shadows the hero's shadow (its volume in
// the default resource set's file, its script in the hero's code) likewise.
#include <cstdio>
#include <cstring>
#include <string>

#include "tests/fixtures/movie/title_movie.h"
#include "tests/fixtures/title_disc.h"
#include "tests/fixtures/title_hazard.h"
#include "tests/fixtures/title_particles.h"
#include "tests/fixtures/title_pickups.h"
#include "tests/fixtures/title_ride.h"
#include "tests/fixtures/title_shadows.h"
#include "tests/fixtures/title_skin.h"
#include "tests/fixtures/title_slide.h"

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
               "                     [--pickups] [--hazard] [--movie] [--particles] [--shadows] [--slide] PATH\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  static const Part kParts[] = {{"--menus", &TitleDisc::PlaceMenus},
                                {"--crate", &TitleDisc::PlaceCrate},
                                {"--hero", &TitleDisc::PlaceHero},
                                {"--view", &TitleDisc::PlaceView},
                                {"--level", &TitleDisc::LinkLevel}};
  TitleDisc disc;
  const char* path = nullptr;
  bool parts = false, movie = false, particles = false, slide = false, shadows = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--slide") == 0) {
      slide = true;
      continue;
    }
    if (std::strcmp(argv[i], "--shadows") == 0) {
      shadows = true;
      continue;
    }
    if (std::strcmp(argv[i], "--movie") == 0 || std::strcmp(argv[i], "--particles") == 0) {
      (argv[i][2] == 'm' ? movie : particles) = true;
      continue;
    }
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
  if (slide) qr::fixtures::PlaceSlide(&disc);
  if (movie) qr::fixtures::PlaceTitleMovie(&disc);
  if (particles) {
    qr::fixtures::PlaceParticlePages(&disc);
    qr::fixtures::PlaceParticleEmitter(&disc);
  }
  if (shadows) qr::fixtures::PlaceShadows(&disc);
  std::string error;
  if (!disc.Write(path, &error)) {
    std::fprintf(stderr, "qr-title-disc: %s\n", error.c_str());
    return 1;
  }
  std::printf("qr-title-disc: wrote %s\n", path);
  return 0;
}
