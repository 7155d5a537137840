// orvo::verify::RunMeta: a harness leg's run.meta, a key=value text naming the build, settings
// and inputs of the run and what it saw. The fixed head (build, renderer, tree, profile, settings
// fingerprint and its hash, pictures, wall time, finalized) comes first, then the items in the
// order their keys were first set. The file is rewritten whole at the first picture, every 64th
// and at finalising.
//
// Thread-safe: keys are set from the game thread while the render thread records pictures (the
// end-of-run wait for queued pictures is bounded, so both may overlap); one lock guards the record
// and its writes.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace orvo::verify {

class RunMeta {
 public:
  struct Identity {
    std::string build_id;
    std::string tree;
    std::string profile;
    std::string env_ps2;   // the settings fingerprint
    uint64_t env_hash = 0;
  };

  static constexpr uint64_t kWriteEvery = 64;

  // An empty path: the record is kept but never written. Records the monotonic start time.
  RunMeta(std::string path, Identity identity);
  RunMeta(const RunMeta&) = delete;
  RunMeta& operator=(const RunMeta&) = delete;

  // A known key keeps its place and takes the value; a new one goes to the end.
  void Set(const std::string& key, const std::string& value);
  std::string Render() const;
  // Writes the rendered text to the path (through path + ".tmp" and a rename). True for an empty
  // path; false, the old file kept, when the temporary cannot be opened, written or closed.
  bool WriteNow() const;
  bool Flush() const { return WriteNow(); }
  // One picture recorded: the first one's renderer name (when not empty) stays for the run; the
  // file is written at the first picture and at every 64th.
  void OnPresent(const std::string& renderer);
  // Marks the record finalised and writes it; a second call does nothing.
  void Finalize();
  // A record on `path` with the same identity, renderer name and items.
  std::unique_ptr<RunMeta> CopyForSegment(std::string path) const;

  const std::string& path() const { return path_; }
  uint64_t frames() const;
  bool finalized() const;
  // The value of a key, or empty when it was never set.
  std::string Get(const std::string& key) const;

 private:
  std::string RenderLocked() const;
  bool WriteLocked() const;

  mutable std::mutex mutex_;
  std::string path_;
  Identity identity_;
  std::string gl_renderer_;
  uint64_t frames_ = 0;
  uint64_t started_ns_ = 0;
  bool finalized_ = false;
  std::vector<std::pair<std::string, std::string>> items_;
};

}  // namespace orvo::verify
