// The render thread "qr-render": each turn applies a new frame rate, waits for work (untimed, or
// until 1 ms before the next display slot when paced; a new rate ends either wait), then serves
// render jobs first, then one ready frame, then textures between pictures, then a paced present.
#include <chrono>
#include <utility>

#include "engine/base/env.h"
#include "engine/base/notice.h"
#include "engine/gl/orve_draw.h"
#include "engine/platform/platform.h"
#include "hle/diag/prof.h"
#include "hle/gfx/gfx.h"
#include "hle/load/load_accounting.h"

namespace qr::gfx {

using orvo::orve::PresentPacer;

void Gfx::RenderLoop() {
  render_id_.store(std::this_thread::get_id(), std::memory_order_release);
  if (!orvo::env::IsSet("QR_NO_QOS")) {
    orvo::platform::host::PinCurrentThreadInteractive("qr-render", 3);
  }
  qr::prof::BindThread(1);
  if (orve_draw_bind_thread(device, 1) == 0) {
    orvo::notice::Write("[qr.gfx] render thread: the GL context did not bind\n");
  }
  orvo::platform::host::RaiseTimerResolution();
  for (bool more = true; more;) {
    std::unique_lock<std::mutex> lock(mutex);  // each turn takes the frame mutex anew
    more = Turn(lock);
  }
  orve_draw_bind_thread(device, 0);
}

bool Gfx::Turn(std::unique_lock<std::mutex>& lock) {
  ApplyRate();
  const bool paced = PacedTurn();
  WaitForWork(lock, paced);
  if (stop) return false;
  if (!jobs.empty()) {
    RunJobs(lock);
  } else if (!ready.empty()) {
    if (steps.frame_step) {
      steps.frame_step(lock);
    } else {
      free_slots.push_back(ready.front());
      ready.pop_front();
    }
    busy = false;
    ++frames_taken;
    done.notify_all();
  } else if (!paced && textures_ready) {
    MakeTextures(lock);
  } else if (paced && !RateChanged()) {  // a new rate is applied first, at the next turn
    steps.paced_present(lock);
    busy = false;
    done.notify_all();
  }
  return true;
}

void Gfx::ApplyRate() {
  const uint32_t rate = requested_rate.load(std::memory_order_acquire);
  if (rate == rate_in_force) return;
  rate_in_force = rate;
  pacer.SetRate(static_cast<PresentPacer::Rate>(rate));
  rows.interpolating.store(rate > 1 && interpolation, std::memory_order_release);
  interpolator.ResetHistory();
  ++history_resets;
  const char* suffix = rate <= 1       ? ""
                       : interpolation ? " (the frames between two pictures interpolated)"
                                       : " (the newest picture repeated between pictures)";
  orvo::notice::Printf("[qr.gfx] presenter: frame rate %s%s\n",
                       PresentPacer::Name(static_cast<PresentPacer::Rate>(rate)), suffix);
}

bool Gfx::PacedTurn() {
  return rate_in_force >= 2 && current >= 0 && steps.paced_present && steps.current_has_edge &&
         steps.current_has_edge();
}

void Gfx::WaitForWork(std::unique_lock<std::mutex>& lock, bool paced) {
  if (paced) {
    const int64_t target = pacer.NextSlotNs(PresentPacer::NowNs()) - 1000000;
    while (!stop && ready.empty() && jobs.empty() && !RateChanged()) {
      const int64_t now = PresentPacer::NowNs();
      if (now >= target) break;
      work.wait_for(lock, std::chrono::nanoseconds(target - now));
    }
    return;
  }
  static const uint16_t idle = qr::prof::Register("rt idle (no picture)");
  qr::prof::SectionScope mark(idle);
  // A new frame rate ends the wait too, so that it is applied (and logged) without a frame.
  work.wait(lock, [&] {
    return stop || !ready.empty() || !jobs.empty() || textures_ready || RateChanged();
  });
}

bool Gfx::RateChanged() const {
  return requested_rate.load(std::memory_order_acquire) != rate_in_force;
}

void Gfx::RunJobs(std::unique_lock<std::mutex>& lock) {
  std::vector<std::function<void()>> batch;
  batch.swap(jobs);
  lock.unlock();
  for (std::function<void()>& job : batch) {
    const int64_t t0 = qr::load::NowNs();
    job();
    qr::load::NoteRenderJob(static_cast<double>(qr::load::NowNs() - t0) / 1e6);
  }
  lock.lock();
  jobs_run += batch.size();
  done.notify_all();
  batch.clear();
}

void Gfx::MakeTextures(std::unique_lock<std::mutex>& lock) {
  textures_ready = false;
  if (!steps.make_textures) return;
  lock.unlock();
  bool left;
  {
    static const uint16_t section = qr::prof::Register("rt textures made between pictures");
    qr::prof::SectionScope mark(section);
    left = steps.make_textures([this] {
      std::lock_guard<std::mutex> guard(mutex);
      return stop || !ready.empty() || !jobs.empty();
    });
  }
  lock.lock();
  if (left) textures_ready = true;
}

}  // namespace qr::gfx
