/*
 * Builds the host services lazily and brings them through the console's start-up. Each getter of
 * the chain first calls the one before it (clock, disc, files, pads, saves, IOP heap), so asking
 * for a late service makes the earlier ones, and the destructor can undo them backwards.
 * Initialise and StartServices are guarded by a flag each, and those two flags are what the QRSY
 * section stores. On a load, PrepareForRestore reads them from the raw sections and repeats the
 * same steps before the section handlers run.
 */
#include "hle/app/services.h"

#include <cstdio>

#include "engine/base/bytes.h"
#include "engine/base/escape.h"
#include "engine/base/notice.h"
#include "hle/app/settings.h"
#include "hle/audio/audio_imports.h"
#include "hle/clock/clock.h"
#include "hle/disc/disc.h"
#include "hle/disc/files.h"
#include "hle/input/input.h"
#include "hle/iop/io_heap.h"
#include "hle/mods/disc_volume.h"
#include "hle/pads/pads.h"
#include "hle/saves/saves.h"
#include "hle/savestate/keys.h"
#include "hle/savestate/runner.h"
#include "hle/savestate/savestate.h"
#include "hle/stream/stream_service.h"

namespace qr {
namespace {

// A plain pointer, so no destructor runs at process exit; only ResetForTest deletes the locator.
Services* g_services = nullptr;

// The console's IOP drivers, loaded in this order when the services start.
constexpr const char* kDrivers[] = {"SIO2MAN.IRX", "PADMAN.IRX", "MCMAN.IRX",  "MCSERV.IRX",
                                    "LIBSD.IRX",   "SDRDRV.IRX", "STREAM.IRX", "CDVDSTM.IRX"};

}  // namespace

Services& Services::Get() {
  if (!g_services) g_services = new Services();  // lives until exit
  return *g_services;
}

// References taken from the getters dangle after this.
void Services::ResetForTest() {
  delete g_services;
  g_services = nullptr;
}

Services::~Services() {
  // Reverse order of making: each service may refer to the ones before it.
  runner_.reset();
  keys_.reset();
  io_.reset();
  saves_.reset();
  pads_.reset();
  files_.reset();
  disc_.reset();
  // The stream service outlives these services; its boundary hook sits on the clock.
  if (clock_ && stream::ServiceMade()) stream::Service().ForgetClock(clock_.get());
  // The clock goes last: the pads and saves were built on it, and ForgetClock above needs its
  // address while it is still alive.
  clock_.reset();
}

Clock& Services::clock() {
  if (!clock_) clock_ = std::make_unique<Clock>(GetSettings());
  return *clock_;
}

Disc& Services::disc() {
  // Called only to keep the order of making; the Disc is not handed the clock.
  clock();
  // The volume lays the enabled disc mods and the region files over the image (hle/mods/disc_volume.h).
  if (!disc_) disc_ = std::make_unique<Disc>(GetSettings(), &qr::mods::MakeDiscVolume);
  return *disc_;
}

Files& Services::files() {
  Disc& d = disc();
  if (!files_) files_ = std::make_unique<Files>(d);
  return *files_;
}

Pads& Services::pads() {
  files();
  if (!pads_) pads_ = std::make_unique<Pads>(clock(), GetSettings());
  return *pads_;
}

Saves& Services::saves() {
  pads();
  if (!saves_) saves_ = std::make_unique<Saves>(clock(), GetSettings());
  return *saves_;
}

IoHeap& Services::io() {
  saves();
  if (!io_) {
    io_ = std::make_unique<IoHeap>();
    // Registered in the branch that makes the heap, so the section exists only once the heap does.
    // The handlers capture nothing and go through Get, so they reach the current locator even
    // after a test has reset it.
    savestate::Register(
        savestate::MakeTag("QRIO"), "qr::IoHeap", false,
        [](std::vector<uint8_t>& payload) { Services::Get().io().Serialize(payload); },
        [](const savestate::Blob& blob, std::string& error) {
          return Services::Get().io().Restore(blob, &error);
        });
  }
  return *io_;
}

// Outside the chain, like savestate_runner: it makes no other service.
savestate_keys::State& Services::savestate_keys() {
  if (!keys_) keys_ = std::make_unique<savestate_keys::State>();
  return *keys_;
}

savestate_runner::State& Services::savestate_runner() {
  if (!runner_) runner_ = std::make_unique<savestate_runner::State>();
  return *runner_;
}

// May run more than once per locator: PrepareForRestore calls it, and Initialise calls it again.
void Services::RegisterStateSection() {
  savestate::Register(
      savestate::MakeTag("QRSY"), "qr::Services", true,
      [](std::vector<uint8_t>& payload) { Services::Get().Serialize(payload); },
      [](const savestate::Blob& blob, std::string& error) {
        return Services::Get().Restore(blob, &error);
      });
}

void Services::Initialise() {
  if (initialised_) return;
  RegisterStateSection();
  clock();
  Disc& d = disc();
  d.Initialise();
  d.SetMedia(2);
  files().Reset();
  const int status = d.WaitReady();
  // A disc that is not ready is reported even without --verbose.
  if (status != 2 || GetSettings().verbose) {
    std::string detail;
    if (d.IsOpen()) {
      detail = orvo::text::EscapeControls(d.volume().VolumeId());
    } else if (d.image_path().empty()) {
      detail = "no disc image (qr::Settings::iso_path empty)";
    } else {
      detail = d.error();
    }
    orvo::notice::Textf("[quillrun] system: disc %s (%s)\n", status == 2 ? "ready" : "NOT READY",
                 detail.c_str());
  }
  // Set even when the disc is not ready, so a later call does not try again.
  initialised_ = true;
}

void Services::StartServices() {
  if (started_) return;
  Initialise();
  // Makes the whole chain, so pads() below returns a service that already exists.
  IoHeap& heap = io();
  for (const char* name : kDrivers) heap.LoadDriver(name);
  Pads& pad_service = pads();
  pad_service.Initialise();
  input::Install(pad_service, GetSettings());
  heap.Reset();
  orve_sound_initialise_remote();
  started_ = true;
  if (GetSettings().verbose) {
    const Clock::Census census = clock().GetCensus();
    orvo::notice::Textf("[quillrun] system: services started (clock %s %u Hz, disc %s, mc_dir '%s', "
                 "language %d)\n",
                 census.play ? "play" : "deterministic", census.rate,
                 disc().IsOpen() ? "open" : "absent", GetSettings().mc_dir.c_str(),
                 GetSettings().console_language);
  }
}

void Services::PrepareForRestore(const std::vector<orvo::savestate::Blob>& sections) {
  RegisterStateSection();
  for (const orvo::savestate::Blob& blob : sections) {
    if (blob.tag != savestate::MakeTag("QRSY") || blob.payload.size() < kPayloadSize) continue;
    // Byte 4 is the initialised flag, byte 5 the started flag; 01 00 00 00 01 00 runs Initialise
    // alone.
    if (blob.payload[4]) Initialise();
    if (blob.payload[5]) StartServices();
  }
  // Needed even when neither flag is set, or the QRIO section would have no handler.
  io();
}

// Six bytes: the version in four, low byte first, then the two flags. After StartServices they are
// 01 00 00 00 01 01.
void Services::Serialize(std::vector<uint8_t>& payload) const {
  payload.insert(payload.end(), {uint8_t(kPayloadVersion), 0, 0, 0, uint8_t(initialised_ ? 1 : 0),
                                 uint8_t(started_ ? 1 : 0)});
}

bool Services::Restore(const orvo::savestate::Blob& blob, std::string* reason) {
  const std::vector<uint8_t>& p = blob.payload;
  if (p.size() < kPayloadSize || orvo::bytes::Load32(p.data()) != kPayloadVersion) {
    if (reason) *reason = "qr::Services: payload";
    return false;
  }
  // Works one way: a zero flag does not stop services already running. After PrepareForRestore
  // both calls return at once.
  if (p[4]) Initialise();
  if (p[5]) StartServices();
  return true;
}

}  // namespace qr
