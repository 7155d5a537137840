// Host side of the character tests: the product's settings that the character code reads, fixed
// for the tests that need them ("game.slide_steering" fixed and retail for the slide, and
// "game.invincible_to_explosions" on and off for the hits); the settings are put back after each.
#include "hle/app/settings.h"
#include "tests/game/kit/module_test.h"

namespace {

qr::Settings& Saved() {
  static qr::Settings saved;
  return saved;
}

template <typename Change>
void Use(Change change) {
  Saved() = qr::GetSettings();
  qr::Settings settings = Saved();
  change(settings);
  qr::PublishSettings(settings);
}
void UseSlideSteering(bool fixed) { Use([fixed](qr::Settings& s) { s.slide_steering_fixed = fixed; }); }
void UseInvincibleToExplosions(bool on) { Use([on](qr::Settings& s) { s.invincible_to_explosions = on; }); }

}  // namespace

QR_MODULE_SETUP("CrouchPart.SlideSteeringFixedBoundsTheLastTurn") { UseSlideSteering(true); }
QR_MODULE_CHECK("CrouchPart.SlideSteeringFixedBoundsTheLastTurn") { qr::PublishSettings(Saved()); }
QR_MODULE_SETUP("CrouchPart.SlideSteeringTurnsTowardTheFacing") { UseSlideSteering(true); }
QR_MODULE_CHECK("CrouchPart.SlideSteeringTurnsTowardTheFacing") { qr::PublishSettings(Saved()); }
QR_MODULE_SETUP("CrouchPart.SlideSteeringRetailDividesByTheTickLeft") { UseSlideSteering(false); }
QR_MODULE_CHECK("CrouchPart.SlideSteeringRetailDividesByTheTickLeft") { qr::PublishSettings(Saved()); }
QR_MODULE_SETUP("CharacterHits.ExplosionsWithTheOptionOn") { UseInvincibleToExplosions(true); }
QR_MODULE_CHECK("CharacterHits.ExplosionsWithTheOptionOn") { qr::PublishSettings(Saved()); }
QR_MODULE_SETUP("CharacterHits.ExplosionsWithTheOptionOff") { UseInvincibleToExplosions(false); }
QR_MODULE_CHECK("CharacterHits.ExplosionsWithTheOptionOff") { qr::PublishSettings(Saved()); }
