/*
 * Turns the progress of weighted stages into one rising fraction, and hashes files while reporting
 * through it. Enter sums the weights of the earlier stages, Step adds the current stage's share,
 * and both go through Report, which keeps the highest value so far.
 */
#include "modtool/formats/progress.h"

#include <algorithm>

#include "engine/hash/sha256.h"
#include "modtool/formats/files.h"

namespace qr::modimport::detail {

Plan::Plan(Progress& p, std::vector<std::pair<std::string, double>> list)
    : progress(p), stages(std::move(list)) {
  double sum = 0.0;
  for (const auto& s : stages) sum += s.second;
  // A zero sum becomes 1 so the divisions below stay defined.
  total = sum > 0.0 ? sum : 1.0;
}

void Plan::Report(double f) {
  if (f > last) {
    last = f;
  } else {
    f = last;  // reports never go down
  }
  if (progress.report) progress.report(stages[size_t(stage)].first, f);
}

void Plan::Enter(uint64_t i) {
  done_before = 0.0;
  for (uint64_t k = 0; k < i && k < stages.size(); ++k) done_before += stages[size_t(k)].second;
  stage = i;
  if (progress.cancel && progress.cancel()) return;
  if (i < stages.size()) Report(std::min(done_before / total, 1.0));
}

bool Plan::Step(double x) {
  const bool cancelled = progress.cancel && progress.cancel();
  if (x < 0.0) return !cancelled;
  if (cancelled) return false;
  if (stage >= stages.size()) return true;
  const double weight = stages[size_t(stage)].second;
  // With weights 1 and 3, half of the second stage gives (3 * 0.5 + 1) / 4 = 0.625.
  const double f = std::min((weight * std::min(x, 1.0) + done_before) / total, 1.0);
  if (x > 0.0 && x < 1.0 && f < last + 0.002) return true;
  Report(f);
  return true;
}

bool Plan::Cancelled() const { return progress.cancel ? progress.cancel() : false; }

bool FileSha256(const std::string& path, Plan* plan, std::string* hex) {
  constexpr size_t kPiece = 4u << 20;
  io::File file;
  if (!file.OpenRead(path)) return false;
  orvo::hash::Sha256 sha;
  // An empty file gets an empty buffer and no Step, and yields the digest of no bytes.
  std::vector<uint8_t> buffer(size_t(std::min<uint64_t>(kPiece, file.size)));
  for (uint64_t done = 0; done < file.size;) {
    const size_t n = size_t(std::min<uint64_t>(kPiece, file.size - done));
    if (!file.ReadAt(done, buffer.data(), n)) return false;
    sha.Update(buffer.data(), n);
    done += n;
    if (plan && !plan->Step(double(done) / double(file.size))) return false;
  }
  uint8_t digest[orvo::hash::Sha256::kDigestSize];
  sha.Finish(digest);
  *hex = orvo::hash::Sha256::Hex(digest);
  return true;
}

}  // namespace qr::modimport::detail
