// orvo::ConfigValidator: the last step of the runner's configuration. Fills a dependent default,
// turns off hle.* replacements whose requirements are off (with a note each), then refuses what
// is still inconsistent or out of range.
#pragma once

#include <string>
#include <vector>

#include "engine/config/config.h"

namespace orvo {

struct ConfigValidator {
  // engine.pacing freerun without a pinned latency model: cdvd.latency_model becomes instant.
  static void ApplyDependentDefaults(Config& config, bool latency_pinned);
  // Returns one note per switch turned off. When hle.startup native cannot be kept and the
  // retained start-up is not available, *reason (when given) says why.
  static std::vector<std::string> DegradeDependents(Config& config, bool has_retained_startup,
                                                    std::string* reason);
  // True when the config is usable; else false with the first failing rule's message.
  static bool Validate(const Config& config, bool harness_window_allowed, std::string* message);
};

}  // namespace orvo
