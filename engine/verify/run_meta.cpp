/*
 * Keeps a run's facts in memory and renders them as key=value lines that replace the file at the
 * path as a whole. Set only changes the record; the text reaches the file through WriteNow,
 * OnPresent or Finalize, which end in WriteLocked and so in RenderLocked. The mutex is not
 * recursive, so a public method takes it once and from there calls only the Locked helpers.
 */
#include "engine/verify/run_meta.h"

#include <cinttypes>
#include <cstdio>

#include "engine/base/atomic_write.h"
#include "engine/platform/host.h"

namespace orvo::verify {

RunMeta::RunMeta(std::string path, Identity identity)
    : path_(std::move(path)), identity_(std::move(identity)), started_ns_(host::MonotonicNowNs()) {}

void RunMeta::Set(const std::string& key, const std::string& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& item : items_) {
    if (item.first != key) continue;
    item.second = value;
    return;
  }
  items_.emplace_back(key, value);
}

std::string RunMeta::Render() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return RenderLocked();
}

std::string RunMeta::RenderLocked() const {
  const uint64_t now = host::MonotonicNowNs();
  // A start time of 0, or a clock reading below it, gives 0 instead of an unsigned wrap; 2,500,000
  // ns after the start gives 2.
  const uint64_t wall_ms = started_ns_ == 0 || now < started_ns_ ? 0 : (now - started_ns_) / 1000000;
  char numbers[160];
  std::snprintf(numbers, sizeof numbers,
                "env_hash=0x%016" PRIx64 "\nframes=%" PRIu64 "\nwall_ms=%" PRIu64 "\nfinalized=%d\n",
                identity_.env_hash, frames_, wall_ms, finalized_ ? 1 : 0);
  std::string text;
  text += "build_id=" + identity_.build_id + "\n";
  text += "gl_renderer=" + (gl_renderer_.empty() ? std::string("none") : gl_renderer_) + "\n";
  text += "tree=" + identity_.tree + "\n";
  text += "profile=" + (identity_.profile.empty() ? std::string("none") : identity_.profile) + "\n";
  text += "env_ps2=" + identity_.env_ps2 + "\n";
  text += numbers;
  for (const auto& item : items_) text += item.first + "=" + item.second + "\n";
  return text;
}

bool RunMeta::WriteNow() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return WriteLocked();
}

bool RunMeta::WriteLocked() const {
  if (path_.empty()) return true;
  // Through a temporary and a rename, so a run that dies mid-write leaves the last whole record.
  file::WriteFault fault;
  // A fault at the folder sync step alone still counts as written.
  return file::WriteReplacing(path_, RenderLocked(), &fault) ||
         fault.step == file::WriteStep::kFolderSync;
}

void RunMeta::OnPresent(const std::string& renderer) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The count rises after this test, so the first write shows frames=0 and the later ones here
  // show 64, 128 and so on. A renderer name that first arrives with a later picture is not taken.
  if (frames_ == 0) {
    if (!renderer.empty() && gl_renderer_.empty()) gl_renderer_ = renderer;
    WriteLocked();
  }
  ++frames_;
  if (frames_ % kWriteEvery == 0) WriteLocked();
}

void RunMeta::Finalize() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (finalized_) return;
  // Set before the write, so that the text already says finalized=1.
  finalized_ = true;
  WriteLocked();
}

std::unique_ptr<RunMeta> RunMeta::CopyForSegment(std::string path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // The copy has its own start time, no pictures and is not finalised. Its fields are filled
  // without its lock, as no other thread can hold it yet.
  auto copy = std::make_unique<RunMeta>(std::move(path), identity_);
  copy->gl_renderer_ = gl_renderer_;
  copy->items_ = items_;
  return copy;
}

uint64_t RunMeta::frames() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return frames_;
}

bool RunMeta::finalized() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return finalized_;
}

std::string RunMeta::Get(const std::string& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& item : items_)
    if (item.first == key) return item.second;
  return {};
}

}  // namespace orvo::verify
