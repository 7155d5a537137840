// The verifier's input lane: pad samples recorded as a "# padlog v1" file of held ranges, with
// continued recordings in numbered segment files after a state is loaded.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "engine/base/failure.h"
#include "engine/verify/verify_host.h"

namespace orvo::verify {
namespace {

using orvo::Fail;

}  // namespace

// Arm calls this once leg_ is set, since the default name is opened inside the leg folder.
bool VerifyHost::OpenRecording(const Config& settings, std::string* error) {
  const std::string& wanted = settings.harness.record_input_path;
  if (wanted.empty()) {
    recording_.reset(OpenLeg(pad_path_));
  } else {
    std::error_code ec;
    const std::filesystem::path parent = std::filesystem::path(wanted).parent_path();
    // The error code is not looked at; a folder that could not be made shows up as a failed open
    // below.
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    // PadPath takes a name without a slash as one in the leg folder. Turning "a.padlog" into
    // "./a.padlog" keeps it relative to the working directory, where it is opened here.
    pad_path_ = wanted.find('/') == std::string::npos ? "./" + wanted : wanted;
    // "x": a recording never replaces a file that is already there.
    recording_.reset(std::fopen(pad_path_.c_str(), "wbx"));
  }
  if (recording_ != nullptr) return true;
  return Fail(error, "cannot create input recording " + PadPath() +
                             " (an existing file is never overwritten)");
}

std::string VerifyHost::PadPath() const {
  return pad_path_.find('/') != std::string::npos ? pad_path_ : leg_ + "/" + pad_path_;
}

std::string VerifyHost::InputPath() const {
  return armed_ && record_input_ && !finalized_ ? PadPath() : std::string();
}

// The caller holds input_mutex_ and has checked that recording_ is not null. The count and the
// keys move only after all lines are written and flushed. An empty list still updates
// pad_record_last, so that key follows samples that merely extend a held range.
bool VerifyHost::WriteInputLines(const std::vector<std::string>& lines, std::string* error) {
  for (const std::string& line : lines) {
    if (std::fwrite(line.data(), 1, line.size(), recording_.get()) != line.size() ||
        std::fputc('\n', recording_.get()) == EOF)
      return Fail(error, "cannot write input recording");
  }
  if (!lines.empty() && std::fflush(recording_.get()) != 0)
    return Fail(error, "cannot flush input recording");
  lines_ += lines.size();
  meta_->Set("pad_record_lines", std::to_string(lines_));
  meta_->Set("pad_record_last", std::to_string(last_frame_));
  return true;
}

// The first sample of a recording writes the header, which carries its frame. Later samples go
// through the input log, which hands back the lines that are ready to be written.
bool VerifyHost::OnPadServe(uint32_t frame, uint16_t buttons, const uint8_t axes[4],
                            std::string* error) {
  if (!armed_ || !record_input_ || finalized_) return true;
  std::lock_guard<std::mutex> lock(input_mutex_);
  if (recording_ == nullptr) return Fail(error, "input recorder has no writable segment");
  if (!header_written_) {
    const std::string header =
        triage::InputLog::HeaderLine(frame, title_, triage::InputLog::Clock::kFrame) + "\n";
    if (std::fwrite(header.data(), 1, header.size(), recording_.get()) != header.size() ||
        std::fflush(recording_.get()) != 0)
      return Fail(error, "cannot write input recording header");
    last_flush_frame_ = frame;
    header_written_ = true;
    // Compared as signed numbers, so frame 0 after 0xFFFFFFFF is a step forward from -1. An equal
    // frame is accepted. The first sample of a recording skips this test, as there is no earlier
    // frame to compare with.
    meta_->Set("pad_record_start", std::to_string(frame));
  } else if (int32_t(frame) < int32_t(last_frame_)) {
    return Fail(error,
                    "input recording clock moved backwards; start a new recording after loading a "
                    "state");
  }
  std::vector<std::string> lines;
  // Inverts the active-low buttons so that pressed is 1: 0xFFFE becomes 0x0001. The cast drops the
  // high bits that integer promotion adds.
  input_log_.Feed(frame, uint16_t(~buttons), axes, &lines);
  // With a header at frame 100, the first sample at frame 160 or later flushes and becomes the new
  // base. The 64-bit subtraction cannot overflow.
  if (int64_t(int32_t(frame)) - int64_t(int32_t(last_flush_frame_)) >= kInputFlushFrames) {
    input_log_.Flush(frame, &lines);
    last_flush_frame_ = frame;
  }
  // Must come before the write, which stores last_frame_ in run.meta.
  last_frame_ = frame;
  return WriteInputLines(lines, error);
}

bool VerifyHost::FlushInput(std::string* error) {
  if (!armed_ || !record_input_) return true;
  std::lock_guard<std::mutex> lock(input_mutex_);
  return FlushInputLocked(error);
}

bool VerifyHost::FlushInputLocked(std::string* error) {
  // Without a header no sample has been fed, so there is nothing to close and this is a success.
  if (!header_written_ || recording_ == nullptr) return true;
  std::vector<std::string> lines;
  input_log_.Flush(last_frame_, &lines);
  last_flush_frame_ = last_frame_;
  return WriteInputLines(lines, error);
}

// The new file is reserved and given its provenance line first, then the old one is flushed and
// closed, and only then do the members switch over. Failures up to the flush therefore leave
// recording_ in place.
bool VerifyHost::BeginInputSegment(uint64_t restore_tick, std::string* error) {
  if (!armed_ || !record_input_ || finalized_)
    return Fail(error, "No active input recorder to segment.");
  if (restore_tick > UINT32_MAX)
    return Fail(error, "Restored input tick exceeds the recording grammar.");
  File next;
  std::string name, path;
  // The search goes on from the last number used. If input-000001 and input-000002 already exist
  // on a first call, the third try takes input-000003 and segments_ becomes 3.
  uint64_t number = segments_;
  for (int tries = 0; tries < kSegmentNameBudget && next == nullptr; ++tries) {
    if (number == UINT64_MAX) return Fail(error, "Input segment identity exhausted.");
    ++number;
    char text[40];
    std::snprintf(text, sizeof text, "input-%06llu.padlog", (unsigned long long)number);
    name = text;
    path = LegPath(name);
    // Cleared so that the test below cannot read an EEXIST left by an earlier call.
    errno = 0;
    next.reset(std::fopen(path.c_str(), "wbx"));
    if (next == nullptr && errno != EEXIST)
      return Fail(error, "Cannot create input segment: " + path);
  }
  if (next == nullptr)
    return Fail(error, "No unused input segment name within the reservation budget.");
  // Closes the file before removing it. The exclusive open means the path names a file made by
  // this call, never an older one.
  const auto discard = [&](const std::string& why) {
    next.reset();
    std::remove(path.c_str());
    return Fail(error, why);
  };
  // pad_path_ still names the previous recording here, so this has to run before it is replaced.
  if (std::fprintf(next.get(), "# restore_tick=%llu previous_segment=%s\n",
                   (unsigned long long)restore_tick, pad_path_.c_str()) < 0 ||
      std::fflush(next.get()) != 0)
    return discard("Cannot write input segment provenance.");
  std::string flush_error;
  // FlushInput takes input_mutex_ itself, so it must run before the lock below or the thread would
  // block on its own lock.
  if (!FlushInput(&flush_error)) return discard(flush_error);
  std::lock_guard<std::mutex> lock(input_mutex_);
  // release() gives up ownership, so the result of the close can be checked and the deleter does
  // not close the file again.
  if (recording_ == nullptr || std::fclose(recording_.release()) != 0)
    return discard("Cannot close preceding input segment.");
  recording_ = std::move(next);
  // The name has no slash, so PadPath puts it in the leg folder even if the first recording was
  // elsewhere.
  pad_path_ = name;
  segments_ = number;
  input_log_ = triage::InputLog();
  // Makes the next sample write a header after the provenance line and lets its frame be lower
  // than the old recording's last one.
  header_written_ = false;
  last_frame_ = last_flush_frame_ = 0;
  lines_ = 0;
  meta_->Set("pad_record_segment", std::to_string(number));
  meta_->Set("pad_record_path", name);
  meta_->Set("pad_record_restore_tick", std::to_string(restore_tick));
  meta_->Set("pad_record_start", "pending");
  meta_->Set("pad_record_last", "pending");
  meta_->Set("pad_record_lines", "0");
  return true;
}

}  // namespace orvo::verify
