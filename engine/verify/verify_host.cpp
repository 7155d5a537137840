/*
 * Sets up the leg folder and turns pictures, audio and memory into hash lines there. Arm has to
 * succeed with a folder before anything is recorded; until then the event methods return early,
 * though boundaries are still counted. Pictures go to run.meta and the picture hash file, while
 * each boundary feeds the audio hasher, which calls back with finished chunks, and may hash
 * memory. Finalize closes the lanes in turn and writes run.meta last.
 */
#include "engine/verify/verify_host.h"

#include <cinttypes>
#include <filesystem>
#include <system_error>

#include "engine/hash/fnv1a.h"

namespace orvo::verify {
namespace {

uint64_t HashText(const std::string& text, uint64_t h) {
  return hash::Fnv1a64(text.data(), text.size(), h);
}

}  // namespace

VerifyHost::VerifyHost() = default;
VerifyHost::~VerifyHost() = default;

bool VerifyHost::Arm(const Config& settings, const std::string& build_id, const std::string& title,
                     std::string* error, const std::vector<FingerprintEntry>& entries) {
  const std::string& leg = settings.harness.out_dir;
  if (leg.empty()) return true;
  leg_ = leg;
  root_ = leg;
  std::error_code ec;
  std::filesystem::create_directories(leg_, ec);
  // An error code alone is not fatal: if the folder is there all the same, arming goes on.
  if (ec && !std::filesystem::is_directory(leg_)) {
    if (error != nullptr) *error = "cannot create harness leg dir " + leg_ + ": " + ec.message();
    return false;
  }
  title_ = title;
  record_input_ = settings.harness.record_input;
  // Done before run.meta is made, because this may change pad_path_, which is stored as a key
  // below.
  if (record_input_ && !OpenRecording(settings, error)) return false;

  RunMeta::Identity identity;
  identity.build_id = build_id;
  identity.tree = "new";
  identity.profile = settings.meta.profile;
  identity.env_ps2 = settings.Fingerprint();
  identity.env_hash = settings.FingerprintHash();
  for (const FingerprintEntry& entry : entries) {
    // The hash runs on from the settings hash, so the order of entries matters. Entries a=1 and
    // b=2 extend it over "a=1;b=2;", the semicolon marking where each one ends.
    identity.env_hash = HashText(entry.key + "=" + entry.value, identity.env_hash);
    identity.env_hash = HashText(";", identity.env_hash);
  }
  meta_ = std::make_unique<RunMeta>(LegPath("run.meta"), std::move(identity));
  for (const FingerprintEntry& entry : entries) meta_->Set(entry.key, entry.value);
  if (record_input_) {
    meta_->Set("pad_record_path", pad_path_);
    meta_->Set("pad_record_clock", "frame");
  }
  // A file that cannot be opened stays null and its lines are skipped; arming still succeeds.
  fhash_.reset(OpenLeg("frames.fhash"));
  ahash_.reset(OpenLeg("audio.ahash"));
  mhash_.reset(OpenLeg("mem.mhash"));
  // The callback uses ahash_ through this. audio_ is declared after the files, so it is destroyed
  // before they are closed.
  audio_ = std::make_unique<AudioHasher>([this](uint64_t chunk, uint64_t h) {
    HashLine(ahash_.get(), "%" PRIu64 ",0x%016" PRIx64 "\n", chunk, h);
  });
  // Set last, so each early return above leaves the verifier unarmed.
  armed_ = true;
  return true;
}

void VerifyHost::HashLine(FILE* f, const char* format, uint64_t number, uint64_t hash) {
  if (f == nullptr) return;
  std::fprintf(f, format, number, hash);
  std::fflush(f);
}

void VerifyHost::OnPresent(uint32_t key, const uint8_t* pixels, int32_t width, int32_t height,
                           int32_t scale, const std::string& renderer) {
  if (!armed_) return;
  OnPresentHashed(key, FrameHasher::HashNativeScale(pixels, width, height, scale), renderer);
}

void VerifyHost::OnPresentHashed(uint32_t key, uint64_t hash, const std::string& renderer) {
  if (!armed_) return;
  meta_->OnPresent(renderer);
  if (fhash_ == nullptr) return;
  std::fprintf(fhash_.get(), "%u,0x%016" PRIx64 "\n", key, hash);
  std::fflush(fhash_.get());
}

uint64_t VerifyHost::OnBoundary(const float* frames, int32_t count,
                                const std::vector<MemorySpan>& spans) {
  // The first boundary is number 0, and unarmed calls use up numbers too, so the numbers in
  // mem.mhash count from construction, not from Arm.
  const uint64_t c = boundaries_++;
  if (!armed_) return c;
  if (frames != nullptr && count > 0) audio_->Push(frames, count);
  uint64_t h = 0;
  if (mem_lane_ && MemoryCheckpointer::MaybeHash(uint32_t(c), spans, &h))
    HashLine(mhash_.get(), "%" PRIu64 ",0x%016" PRIx64 "\n", c, h);
  return c;
}

void VerifyHost::SetMemLane(bool on) {
  mem_lane_ = on;
  // Before arming there is no record, so only the flag changes and no key is written.
  if (meta_ != nullptr) meta_->Set("mem_lane", on ? "on" : "off");
}

void VerifyHost::Finalize() {
  if (!armed_ || finalized_) return;
  finalized_ = true;
  // Lets the hasher deliver its tail through the callback while ahash_ is still open.
  audio_->Finish();
  // The input lane's last ranges; a failure there does not keep run.meta from being finished.
  if (record_input_) {
    std::lock_guard<std::mutex> lock(input_mutex_);
    // Runs before run.meta is finalised, so the line count and last frame it sets are in the final
    // text.
    FlushInputLocked(nullptr);
  }
  meta_->Finalize();
}

std::string VerifyHost::LegPath(const std::string& name) const {
  return leg_.empty() ? std::string() : leg_ + "/" + name;
}

FILE* VerifyHost::OpenLeg(const std::string& name) const {
  const std::string path = LegPath(name);
  return path.empty() ? nullptr : std::fopen(path.c_str(), "wb");
}

}  // namespace orvo::verify
