/*
 * Keeps one function-local record, built with its defaults on first use, behind the getter and
 * both setters.
 */
#include "hle/app/settings.h"

namespace qr {
namespace {
Settings& Published() {
  static Settings settings;
  return settings;
}
}  // namespace

const Settings& GetSettings() { return Published(); }
void SetSettings(const Settings& settings) { Published() = settings; }
void PublishSettings(const Settings& settings) { SetSettings(settings); }

}  // namespace qr
