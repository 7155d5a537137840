// orvo::verify::VerifyHost: one harness leg. It turns a run into files two runs can be compared
// by, all in the leg folder: frames.fhash (a hash line per picture event), audio.ahash (a line per
// 4,800 stereo frames of mixed audio), mem.mhash (a line per 60th boundary while the memory lane
// is on) and run.meta (RunMeta). Every hash line is flushed as it is written.
//
// The input lane records pad samples as a "# padlog v1" file (orvo::triage::InputLog), only when
// the settings ask for input recording; its failures come back as false with a one-line reason.
//
// Threads: the render thread records pictures (OnPresent, OnPresentHashed); the game thread arms,
// runs OnBoundary, SetMemLane and Finalize and sets keys through meta(). The input lane's own
// mutex guards the recording against OnPadServe, FlushInput and BeginInputSegment on different
// threads; run.meta guards itself.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/config/config.h"
#include "engine/triage/input_log.h"
#include "engine/verify/hashers.h"
#include "engine/verify/run_meta.h"

namespace orvo::verify {

class VerifyHost {
 public:
  struct FingerprintEntry {
    std::string key;
    std::string value;
  };

  // Most names BeginInputSegment tries before it gives up.
  static constexpr int kSegmentNameBudget = 64;
  // Frames after the last flush at which the input log is flushed again.
  static constexpr int64_t kInputFlushFrames = 60;

  VerifyHost();
  ~VerifyHost();
  VerifyHost(const VerifyHost&) = delete;
  VerifyHost& operator=(const VerifyHost&) = delete;

  // Arms on the settings' harness.out_dir: makes the folder with its parents, opens the input
  // recording when harness.record_input is on, makes run.meta with the build, "new" tree, the
  // profile and the settings fingerprint continued over the entries, sets the entries as keys and
  // opens the hash files. An empty folder: true, nothing opened, the verifier stays unarmed. False
  // with the reason in `error` (may be null) when the folder cannot be made or the recording
  // cannot be opened.
  [[nodiscard]] bool Arm(const Config& settings, const std::string& build_id,
                         const std::string& title, std::string* error,
                         const std::vector<FingerprintEntry>& entries);

  // A picture: RGBA8 pixels, rows bottom first, hashed at the scale and recorded.
  void OnPresent(uint32_t key, const uint8_t* pixels, int32_t width, int32_t height, int32_t scale,
                 const std::string& renderer);
  // A picture event with its hash already made (0 for one without pixels).
  void OnPresentHashed(uint32_t key, uint64_t hash, const std::string& renderer);
  // One boundary: its mixed audio (count stereo frames; null or 0 for none) and, while the memory
  // lane is on, memory hashed at every 60th boundary. Counts boundaries even when unarmed; returns
  // the count before the call.
  uint64_t OnBoundary(const float* frames, int32_t count, const std::vector<MemorySpan>& spans);
  // Sets the memory lane and the run.meta key "mem_lane" ("on" or "off").
  void SetMemLane(bool on);
  // Once: the audio tail, the input lane's open ranges and run.meta with finalized=1.
  void Finalize();

  // The leg folder, "/" and name; empty when the leg folder is empty.
  std::string LegPath(const std::string& name) const;
  // The file at LegPath(name) opened for writing, truncating; null when empty or not openable.
  FILE* OpenLeg(const std::string& name) const;

  // One pad sample (buttons active-low as the pad reports them, four axis bytes) into the input
  // recording. True when not recording. False with the reason when the recording has no file, a
  // write fails or the frame is below the last one (nothing is written then).
  [[nodiscard]] bool OnPadServe(uint32_t frame, uint16_t buttons, const uint8_t axes[4],
                                std::string* error);
  // Closes the recording's open ranges at the last frame and writes them.
  [[nodiscard]] bool FlushInput(std::string* error);
  // Continues the recording in a new file "input-NNNNNN.padlog" of the leg after a state was
  // loaded at `restore_tick`: the new file begins with a provenance line naming the previous one.
  // On failure the new file (when made) is removed and the old recording stays.
  [[nodiscard]] bool BeginInputSegment(uint64_t restore_tick, std::string* error);
  // The recording path (in the leg folder unless it names a folder of its own).
  std::string PadPath() const;
  // PadPath while armed, recording and not finalised; empty otherwise.
  std::string InputPath() const;

  bool armed() const { return armed_; }
  bool finalized() const { return finalized_; }
  bool mem_lane() const { return mem_lane_; }
  uint64_t boundaries() const { return boundaries_; }
  const std::string& leg() const { return leg_; }
  // The run.meta record; null until armed with a leg folder.
  RunMeta* meta() { return meta_.get(); }

 private:
  struct FileCloser {
    void operator()(FILE* f) const {
      if (f != nullptr) std::fclose(f);
    }
  };
  using File = std::unique_ptr<FILE, FileCloser>;

  bool OpenRecording(const Config& settings, std::string* error);
  bool WriteInputLines(const std::vector<std::string>& lines, std::string* error);
  bool FlushInputLocked(std::string* error);
  void HashLine(FILE* f, const char* format, uint64_t number, uint64_t hash);

  bool armed_ = false;
  bool finalized_ = false;
  bool record_input_ = false;
  bool mem_lane_ = true;
  std::string leg_;
  std::string root_;
  std::string title_;
  File fhash_, ahash_, mhash_;
  std::unique_ptr<RunMeta> meta_;
  std::unique_ptr<AudioHasher> audio_;
  uint64_t boundaries_ = 0;

  // The input lane.
  std::mutex input_mutex_;
  File recording_;
  triage::InputLog input_log_;
  uint32_t last_frame_ = 0;
  uint32_t last_flush_frame_ = 0;
  uint64_t lines_ = 0;     // lines written to the current recording
  uint64_t segments_ = 0;  // recordings started after the first
  std::string pad_path_ = "input.padlog";
  bool header_written_ = false;
};

}  // namespace orvo::verify
