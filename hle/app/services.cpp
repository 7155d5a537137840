#include "hle/app/services.h"

#include "hle/app/settings.h"
#include "hle/clock/clock.h"

namespace qr {

Services& Services::Get() {
  static Services* services = new Services();  // lives until exit
  return *services;
}

Clock& Services::clock() {
  // Kept until exit: the pacer thread and the savestate section refer to it to the end.
  if (!clock_) clock_ = new Clock(GetSettings());
  return *clock_;
}

}  // namespace qr
