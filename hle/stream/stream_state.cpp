// The stream service's savestate section "QRST": open files, buffers, counters, every pending read
// with its bytes, and the modelled drive's position. Restoring reads and checks the whole payload
// into new records first and changes the service only when every check passed.
//
// Payload (little-endian, packed), version 2:
//   u32 version, state, channel count, next file id, last file size, file count (<= 4,096)
//   per file:    u32 id, u64 disc byte offset, u32 size, u8 found, string name (<= 1,024 bytes)
//   u32 buffer count (<= 256); per buffer: u32 channel, address, reserved, value, extra
//   23 x u64 saved counters (version 1: the first 17)
//   u32 pending count (<= 256); per read: u32 channel, file, offset, size, destination,
//       u8 sound bank, u32 bank, u64 issued, f64 drive end, u32 byte count (<= 64 MiB), bytes
//   f64 busy-until, f64 last due, u32 head sector: the drive's position
// Version 1 stops after the counters.
#include <cmath>
#include <cstring>

#include "engine/base/failure.h"
#include "hle/savestate/savestate.h"
#include "hle/stream/stream_service.h"

namespace qr::stream {
namespace {

using orvo::savestate::PayloadReader;
using orvo::savestate::PutBytes;
using orvo::savestate::PutU32;
using orvo::savestate::PutU64;

constexpr uint32_t kVersion = 2;
constexpr uint32_t kMaxFiles = 4096;
constexpr size_t kMaxName = 1024;
constexpr uint32_t kMaxBuffers = 256;
constexpr uint32_t kMaxPendings = 256;
constexpr uint32_t kMaxPendingBytes = 0x4000000;
constexpr size_t kHeaderBytes = 24;

// The saved counters in their stored order.
template <typename S, typename P>
void EachCounter(S& saved, P&& visit) {
  visit(saved.opens); visit(saved.missing); visit(saved.closes); visit(saved.reads);
  visit(saved.bank_reads); visit(saved.delivered); visit(saved.bytes);
  visit(saved.banks_delivered); visit(saved.short_reads); visit(saved.polls); visit(saved.waits);
  visit(saved.updates); visit(saved.attaches); visit(saved.detaches); visit(saved.refused);
  visit(saved.bad_channel); visit(saved.bad_file); visit(saved.landed_at_poll);
  visit(saved.landed_at_boundary); visit(saved.landed_at_wait); visit(saved.waits_on_drive);
  visit(saved.busy_polls); visit(saved.forced);
}

void PutF64(std::vector<uint8_t>& payload, double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  PutU64(payload, bits);
}

bool GetF64(PayloadReader& reader, double& out) {
  uint64_t bits = 0;
  if (!reader.GetU64(bits)) return false;
  std::memcpy(&out, &bits, sizeof out);
  return true;
}

bool GetU8(PayloadReader& reader, uint8_t& out) { return reader.GetBytes(&out, 1); }

using orvo::Fail;
constexpr const char* kWho = "qr::stream";  // the first word of its failure lines

}  // namespace

void StreamService::Serialize(std::vector<uint8_t>& payload) const {
  PutU32(payload, kVersion);
  PutU32(payload, state_);
  PutU32(payload, uint32_t(channel_count_));
  PutU32(payload, next_file_id_);
  PutU32(payload, last_file_size_);
  PutU32(payload, uint32_t(files_.size()));
  for (const auto& [id, file] : files_) {
    PutU32(payload, uint32_t(id));
    PutU64(payload, file.base);
    PutU32(payload, file.size);
    const uint8_t found = file.found ? 1 : 0;
    PutBytes(payload, &found, 1);
    savestate::PutString(payload, file.name);
  }
  PutU32(payload, uint32_t(buffers_.size()));
  for (const auto& [channel, buffer] : buffers_) {
    PutU32(payload, uint32_t(channel));
    PutU32(payload, buffer.address);
    PutU32(payload, buffer.reserved);
    PutU32(payload, buffer.value);
    PutU32(payload, buffer.extra);
  }
  EachCounter(saved_, [&](const uint64_t& value) { PutU64(payload, value); });
  PutU32(payload, uint32_t(pendings_.size()));
  for (const auto& [channel, pending] : pendings_) {
    PutU32(payload, uint32_t(channel));
    PutU32(payload, uint32_t(pending.file));
    PutU32(payload, pending.offset);
    PutU32(payload, pending.size);
    PutU32(payload, pending.destination);
    const uint8_t bank_flag = pending.sound_bank ? 1 : 0;
    PutBytes(payload, &bank_flag, 1);
    PutU32(payload, pending.bank);
    PutU64(payload, pending.issued);
    PutF64(payload, pending.drive_end);
    // A reader job is waited for: the state keeps the bytes it brings; the record keeps its job.
    const uint64_t count = PendingBytes(pending);
    const uint8_t* bytes = pending.job ? pending.job->bytes.data() : pending.bytes.data();
    PutU32(payload, uint32_t(count));
    PutBytes(payload, bytes, size_t(count));
  }
  const ReadTiming::Position position = drive_ ? drive_->position() : ReadTiming::Position{};
  PutF64(payload, position.busy_ms);
  PutF64(payload, position.last_end_ms);
  PutU32(payload, position.head);
}

bool StreamService::Restore(const std::vector<uint8_t>& payload, std::string* error) {
  return RestoreOrCheck(payload, error, true);
}

bool StreamService::Check(const std::vector<uint8_t>& payload, std::string* error) {
  return RestoreOrCheck(payload, error, false);
}

namespace {

// Reads the saved open files; a file found on the disc must be there still, at its extent.
bool ReadFiles(PayloadReader& reader, uint32_t file_count, const orvo::app::IsoFs* volume,
               std::map<int32_t, StreamService::File>* files, std::string* error) {
  for (uint32_t i = 0; i < file_count; ++i) {
    uint32_t id = 0, size = 0;
    uint64_t base = 0;
    uint8_t found = 0;
    StreamService::File file;
    if (!reader.GetU32(id) || !reader.GetU64(base) || !reader.GetU32(size) ||
        !GetU8(reader, found) || !savestate::GetString(reader, file.name, kMaxName)) {
      return Fail(error, kWho, "payload truncated (files)");
    }
    file.base = base;
    file.size = size;
    file.found = found != 0;
    if (file.found) {
      orvo::app::IsoFs::Entry entry;
      if (volume == nullptr || !volume->Find(file.name, &entry) || entry.directory ||
          uint64_t(entry.sector) * 2048 != base || entry.size != size) {
        return Fail(error, kWho, "an open file is not on this disc at the saved extent");
      }
    }
    (*files)[int32_t(id)] = std::move(file);
  }
  return true;
}

// Reads the saved channel buffers, their count bounded.
bool ReadBuffers(PayloadReader& reader, std::map<int32_t, StreamService::Buffer>* buffers,
                 std::string* error) {
  uint32_t buffer_count = 0;
  if (!reader.GetU32(buffer_count) || buffer_count > kMaxBuffers) {
    return Fail(error, kWho, "payload truncated (buffers)");
  }
  for (uint32_t i = 0; i < buffer_count; ++i) {
    uint32_t channel = 0;
    StreamService::Buffer buffer;
    if (!reader.GetU32(channel) || !reader.GetU32(buffer.address) ||
        !reader.GetU32(buffer.reserved) || !reader.GetU32(buffer.value) ||
        !reader.GetU32(buffer.extra)) {
      return Fail(error, kWho, "payload truncated (buffers)");
    }
    (*buffers)[int32_t(channel)] = buffer;
  }
  return true;
}

// Reads the counters: all of them in version 2, the first version's where present in version 1.
bool ReadCounters(PayloadReader& reader, uint32_t version, StreamService::Saved* saved,
                  std::string* error) {
  if (version == 2) {
    if (reader.Remaining() < StreamService::kSavedCount * 8)
      return Fail(error, kWho, "payload truncated (counters)");
    EachCounter(*saved, [&](uint64_t& value) { reader.GetU64(value); });
  } else if (reader.Remaining() >= StreamService::kSavedCountV1 * 8) {
    size_t n = 0;
    EachCounter(*saved, [&](uint64_t& value) {
      if (n++ < StreamService::kSavedCountV1) reader.GetU64(value);
    });
  }
  return true;
}

// Reads version 2's pending reads (their bytes bounded by what is left) and the drive position.
bool ReadPendings(PayloadReader& reader, std::map<int32_t, StreamService::Pending>* pendings,
                  ReadTiming::Position* position, std::string* error) {
  uint32_t pending_count = 0;
  if (!reader.GetU32(pending_count) || pending_count > kMaxPendings) {
    return Fail(error, kWho, "payload truncated (pending)");
  }
  for (uint32_t i = 0; i < pending_count; ++i) {
    uint32_t channel = 0, file = 0, count = 0;
    uint8_t bank_flag = 0;
    StreamService::Pending p;
    if (!reader.GetU32(channel) || !reader.GetU32(file) || !reader.GetU32(p.offset) ||
        !reader.GetU32(p.size) || !reader.GetU32(p.destination) ||
        !GetU8(reader, bank_flag) || !reader.GetU32(p.bank) || !reader.GetU64(p.issued) ||
        !GetF64(reader, p.drive_end) || !reader.GetU32(count) || count > kMaxPendingBytes) {
      return Fail(error, kWho, "payload truncated (pending)");
    }
    if (!std::isfinite(p.drive_end) || p.drive_end < 0) {
      return Fail(error, kWho, "a pending read's drive end is not a time");
    }
    // Checked against the bytes left before anything is allocated.
    if (reader.Remaining() < count) return Fail(error, kWho, "payload truncated (pending bytes)");
    p.bytes.resize(count);
    reader.GetBytes(p.bytes.data(), count);
    p.file = int32_t(file);
    p.sound_bank = bank_flag != 0;
    (*pendings)[int32_t(channel)] = std::move(p);  // a channel saved twice keeps its later read
  }
  if (!GetF64(reader, position->busy_ms) || !GetF64(reader, position->last_end_ms) ||
      !reader.GetU32(position->head)) {
    return Fail(error, kWho, "payload truncated (drive)");
  }
  if (!ReadTiming::Validate(*position)) return Fail(error, kWho, "the drive position is not valid");
  return true;
}

}  // namespace

bool StreamService::RestoreOrCheck(const std::vector<uint8_t>& payload, std::string* error,
                                   bool apply) {
  PayloadReader reader(payload.data(), payload.size());
  uint32_t version = 0, state = 0, channels = 0, next_id = 0, last_size = 0, file_count = 0;
  if (payload.size() < kHeaderBytes) return Fail(error, kWho, "payload");
  reader.GetU32(version);
  reader.GetU32(state);
  reader.GetU32(channels);
  reader.GetU32(next_id);
  reader.GetU32(last_size);
  reader.GetU32(file_count);
  if ((version != 1 && version != 2) || file_count > kMaxFiles) return Fail(error, kWho, "payload");

  // The disc, asked once before the files.
  const orvo::app::IsoFs* volume = Volume();
  std::map<int32_t, File> files;
  if (!ReadFiles(reader, file_count, volume, &files, error)) return false;
  std::map<int32_t, Buffer> buffers;
  if (!ReadBuffers(reader, &buffers, error)) return false;
  Saved saved;
  if (!ReadCounters(reader, version, &saved, error)) return false;
  std::map<int32_t, Pending> pendings;
  ReadTiming::Position position;
  if (version == 2 && !ReadPendings(reader, &pendings, &position, error)) return false;
  if (state == 1 && volume == nullptr) {
    return Fail(error, kWho, "the stream was running but no disc is open");
  }

  if (!apply) return true;
  // Every check passed: apply.
  state_ = state;
  channel_count_ = int32_t(channels);
  next_file_id_ = next_id;
  last_file_size_ = last_size;
  files_ = std::move(files);
  buffers_ = std::move(buffers);
  pendings_ = std::move(pendings);  // the present records go, their jobs given back
  saved_ = saved;
  if (state_ == 1) {
    EnsureTiming();
    drive_->Restore(position);
    if (instant_) {
      std::vector<int> channels_in_order;
      for (const auto& [channel, pending] : pendings_) channels_in_order.push_back(channel);
      for (const int channel : channels_in_order) ForceChannel(channel);
    }
  }
  return true;
}

}  // namespace qr::stream
