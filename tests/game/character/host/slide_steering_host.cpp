// Host side of the character tests: the two slide-steering tests run with the product's setting
// ("game.slide_steering") fixed and retail; the settings are put back after each.
#include "hle/app/settings.h"
#include "tests/game/kit/module_test.h"

namespace {

qr::Settings& Saved() {
  static qr::Settings saved;
  return saved;
}

void UseSlideSteering(bool fixed) {
  Saved() = qr::GetSettings();
  qr::Settings settings = Saved();
  settings.slide_steering_fixed = fixed;
  qr::PublishSettings(settings);
}

}  // namespace

QR_MODULE_SETUP("CrouchPart.SlideSteeringFixedBoundsTheLastTurn") { UseSlideSteering(true); }
QR_MODULE_CHECK("CrouchPart.SlideSteeringFixedBoundsTheLastTurn") { qr::PublishSettings(Saved()); }
QR_MODULE_SETUP("CrouchPart.SlideSteeringRetailDividesByTheTickLeft") { UseSlideSteering(false); }
QR_MODULE_CHECK("CrouchPart.SlideSteeringRetailDividesByTheTickLeft") { qr::PublishSettings(Saved()); }
