// The process-wide service locator: every service is made on first use from the published
// settings and lives until exit. Game thread only; no lock.
//
// Only the frame-boundary clock is reachable here so far; start-up adds the disc, file and other
// services, Initialise and StartServices with its own issue.
#pragma once

namespace qr {

class Clock;

class Services {
 public:
  static Services& Get();
  // The frame-boundary clock, made on first use from the published settings.
  Clock& clock();

 private:
  Services() = default;
  Clock* clock_ = nullptr;
};

}  // namespace qr
