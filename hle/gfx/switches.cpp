/*
 * Turns environment text into typed settings, and holds two small services beside them: a log line
 * that is written once per text, and an alternation that flips one named setting on a picture
 * count. Switches::Read gathers the settings into a plain value, but also pushes the skin, blend
 * and chunked choices into their global setters when they are given. AbSwitch keeps no progress of
 * its own; the arm follows from the picture number alone, and the change itself is made by the
 * caller's callback.
 */
#include "hle/gfx/switches.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <set>

#include "engine/base/env.h"
#include "engine/base/notice.h"
#include "hle/gfx/skins.h"

namespace qr::gfx {

namespace env = orvo::env;

namespace {

std::mutex g_once_mutex;
std::set<std::string>& OnceTexts() {
  static std::set<std::string> texts;
  return texts;
}

// Step ignores a name that is not listed here, so a new one has to be added here as well as
// handled in the callback.
const char* const kAbNames[] = {"lean",   "vector",   "joinblend", "texswap",    "particlefull",
                                "skinvu", "nativescroll", "gamecpu2", "seamlean", "gpuskin",
                                "chunked", "gpublend", "gpu",      "draws"};

// Three states: -1 when the variable gives no answer, else 0 or 1, so that callers can leave a
// default alone.
int8_t Present(const char* name) {
  const std::optional<bool> v = env::PresentOnUnlessZero(name);
  return v ? int8_t(*v) : int8_t(-1);
}

}  // namespace

bool EnvFlag(const char* name) { return env::NotEmptyNorZero(name); }

int64_t EnvLong(const char* name, int64_t fallback) {
  const std::optional<std::string> v = env::Text(name);
  if (!v || v->empty()) return fallback;
  // Text after the number is ignored, and text without a leading number gives 0, not the fallback:
  // "250ms" is 250, "off" is 0.
  return std::atol(v->c_str());
}

std::vector<int64_t> ParseHarnessKeys(const std::string& text) {
  std::vector<int64_t> keys;
  size_t i = 0;
  while (i < text.size()) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) break;
    int64_t v = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
      // The cap at 2^40 keeps the next multiplication by ten far inside 64 bits, however many
      // digits follow.
      v = std::min<int64_t>(v * 10 + (text[i] - '0'), INT64_C(1) << 40);
      ++i;
    }
    if (v > 0) keys.push_back(v);
    // Just one comma is skipped, so "1,,2" stops at the second comma and gives only 1.
    if (i < text.size() && text[i] == ',') ++i;
  }
  return keys;
}

uint32_t DrawTimingMask(int64_t v) {
  if (v <= 1) return 31;
  // A value of 100 ends at the power 64 and gives mask 63; 4096 and above give 4095.
  const int64_t top = std::min<int64_t>(v, 4096);
  uint32_t p = 1;
  while (int64_t(p) * 2 <= top) p *= 2;
  return p - 1;
}

Switches Switches::Read(bool deterministic) {
  Switches s;
  s.headless = EnvFlag("QR_GFX_HEADLESS");
  s.log = EnvFlag("QR_GFX_LOG");
  s.dump_dir = env::Text("QR_GFX_DUMP_DIR").value_or("");
  s.dump_every = EnvLong("QR_GFX_DUMP_EVERY", 0);
  s.dump_at = EnvLong("QR_GFX_DUMP_AT", 0);
  s.dump_from = EnvLong("QR_GFX_DUMP_FROM", 0);
  s.dump_to = EnvLong("QR_GFX_DUMP_TO", 0);
  s.harness_keys = ParseHarnessKeys(env::Text("QR_HARNESS_KEYS").value_or(""));
  s.summary_every = EnvLong("QR_GFX_SUMMARY_EVERY", 600);
  s.join_blended = env::BeginsWith1("QR_GFX_JOIN_BLENDED");
  s.group_volumes = env::BeginsWith1("QR_GFX_GROUP_VOLUMES");
  const int64_t timing = EnvLong("QR_GFX_DRAW_TIMING", 0);
  // A nonzero value turns timing on, negative ones included; 1 and below take the default mask of
  // 31.
  s.draw_timing = timing != 0;
  s.draw_timing_mask = DrawTimingMask(timing);
  s.vector_build = EnvFlag("QR_GFX_VECTOR_BUILD");
  s.skin_fast = Present("QR_GFX_SKIN_FAST");
  s.native_scrolled = Present("QR_GFX_NATIVE_SCROLLED");
  s.gpu_skin = Present("QR_GFX_GPU_SKIN");
  s.gpu_blend = Present("QR_GFX_GPU_BLEND");
  s.chunked_native = Present("QR_GFX_CHUNKED_NATIVE");
  // The setters run only for a switch that was given, so an absent one leaves the current choice
  // as it is.
  if (s.gpu_skin >= 0) SetGpuSkins(s.gpu_skin != 0);
  if (s.gpu_blend >= 0) SetGpuBlend(s.gpu_blend != 0);
  if (s.chunked_native >= 0) SetChunkedNative(s.chunked_native != 0);
  s.render_thread = !s.headless && !deterministic && s.dump_dir.empty();
  // When present, the variable overrides the line above both ways: a first character of 1 forces
  // the thread on, another turns it off.
  if (env::IsSet("QR_GFX_RENDER_THREAD")) s.render_thread = env::FirstChar("QR_GFX_RENDER_THREAD") == '1';
  s.present_ct16 = EnvFlag("QR_GFX_PRESENT_CT16");
  const std::string timers = env::Text("QR_GFX_GPU_TIMERS").value_or("");
  s.gpu_timers = timers == "phases" ? 2 : timers == "breaks" ? 3
                 : (!timers.empty() && timers[0] != '0') ? 1
                                                          : 0;
  s.interp = Present("QR_GFX_INTERP");
  s.dump_interp = EnvFlag("QR_GFX_DUMP_INTERP");
  s.interp_probe = EnvFlag("QR_GFX_INTERP_PROBE");
  s.interp_diag = EnvFlag("QR_GFX_INTERP_DIAG");
  // The diagnostics bring the check with them, while the trace needs both its own switch and the
  // diagnostics.
  s.interp_check = EnvFlag("QR_GFX_INTERP_CHECK") || s.interp_diag;
  s.interp_trace = s.interp_diag && EnvFlag("QR_GFX_INTERP_TRACE");
  return s;
}

void Once(bool log, const std::string& text) {
  // Texts met while logging is off are not remembered, so they can still be written later.
  if (!log) return;
  std::lock_guard<std::mutex> lock(g_once_mutex);
  if (!OnceTexts().insert(text).second) return;
  const bool newline = !text.empty() && text.back() == '\n';
  orvo::notice::Printf("[qr.gfx] %s%s", text.c_str(), newline ? "" : "\n");
}

void ResetOnceForTesting() {
  std::lock_guard<std::mutex> lock(g_once_mutex);
  OnceTexts().clear();
}

bool ReadSeamLean() { return env::DefaultOn("QR_LUSK_SEAM_LEAN"); }

AbSwitch AbSwitch::Read() {
  AbSwitch ab;
  ab.name = env::Text("QR_AB").value_or("");
  ab.every = std::max<int64_t>(EnvLong("QR_AB_EVERY", 120), 1);
  return ab;
}

bool AbSwitch::Due(uint64_t picture, bool* arm) const {
  // The field is public and may not have come from Read, so the period is raised to 1 again to
  // avoid a modulo by zero.
  const uint64_t n = uint64_t(std::max<int64_t>(every, 1));
  // With a period of 120, picture 0 gives off, 120 on and 240 off; at 130 nothing is due and the
  // arm is left unwritten.
  if (picture % n != 0) return false;
  *arm = (picture / n) % 2 == 1;
  return true;
}

bool AbSwitch::Step(uint64_t picture,
                    const std::function<void(const std::string&, bool)>& apply) const {
  bool arm = false;
  if (name.empty() || !Due(picture, &arm)) return false;
  if (std::find(std::begin(kAbNames), std::end(kAbNames), name) == std::end(kAbNames))
    return false;
  if (apply) apply(name, arm);
  orvo::notice::Printf("[qr.ab] picture %llu: %s %s\n", static_cast<unsigned long long>(picture),
                       name.c_str(), arm ? "on" : "off");
  return true;
}

}  // namespace qr::gfx
