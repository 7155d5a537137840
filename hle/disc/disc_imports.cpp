/*
 * Carries the game's disc and file calls to the bound services, converting between 32-bit guest
 * words and signed host values. Each call looks up its service first and answers with a fixed
 * failure value when none is bound. A shared counter records the refusals; ordinary failures are
 * passed back without being counted.
 */
#include "hle/disc/disc_imports.h"

#include "hle/disc/disc.h"
#include "hle/disc/files.h"
#include "hle/module/guest_memory.h"

namespace qr {
namespace {

uint64_t g_refusals = 0;

uint32_t Refused(int32_t result) {
  g_refusals += 1;
  return uint32_t(result);
}

// Counts the results that refuse the request's arguments.
uint32_t Checked(int32_t result) {
  if (result == title::Files::kBadHandle || result == title::Files::kFault) g_refusals += 1;
  return uint32_t(result);
}

}  // namespace

uint32_t orve_disc_initialise() {
  Disc* disc = Disc::Bound();
  if (disc == nullptr) return Refused(0);
  // A failed open answers 0 like a missing service, but is not counted as a refusal, because the
  // request itself was sound.
  return disc->Initialise() ? 1 : 0;
}

uint32_t orve_disc_set_media(uint32_t media) {
  Disc* disc = Disc::Bound();
  if (disc == nullptr) return Refused(0);
  // Goes through int32_t so that the word 0xFFFFFFFF arrives as -1 and is turned down as a media
  // type.
  return disc->SetMedia(int(int32_t(media))) ? 1 : 0;
}

uint32_t orve_disc_wait_ready() {
  Disc* disc = Disc::Bound();
  if (disc == nullptr) return Refused(6);
  return uint32_t(disc->WaitReady());
}

uint32_t orve_files_open(uint32_t path_address, uint32_t mode) {
  Files* files = Files::Bound();
  if (files == nullptr) return Refused(title::Files::kNoDevice);
  const char* path = GuestString(path_address, Files::kMaxGamePath);
  if (path == nullptr) return Refused(title::Files::kInvalid);
  // The result skips Checked: only a missing service or an unusable path string counts as a
  // refusal here.
  return uint32_t(files->Open(path, int32_t(mode)));
}

uint32_t orve_files_close(uint32_t handle) {
  Files* files = Files::Bound();
  if (files == nullptr) return Refused(title::Files::kNoDevice);
  return Checked(files->Close(int32_t(handle)));
}

uint32_t orve_files_read(uint32_t handle, uint32_t address, uint32_t count) {
  Files* files = Files::Bound();
  if (files == nullptr) return Refused(title::Files::kNoDevice);
  return Checked(files->Read(int32_t(handle), address, int32_t(count)));
}

uint32_t orve_files_write(uint32_t handle, uint32_t address, uint32_t count) {
  Files* files = Files::Bound();
  if (files == nullptr) return Refused(title::Files::kNoDevice);
  return Checked(files->Write(int32_t(handle), address, int32_t(count)));
}

uint32_t orve_files_seek(uint32_t handle, uint32_t offset, uint32_t whence) {
  Files* files = Files::Bound();
  if (files == nullptr) return Refused(title::Files::kNoDevice);
  return Checked(files->Seek(int32_t(handle), int32_t(offset), int32_t(whence)));
}

void orve_files_reset() {
  Files* files = Files::Bound();
  if (files == nullptr) {
    // There is no result to give back; the call is made only for its count.
    Refused(0);
    return;
  }
  files->Reset();
}

uint64_t DiscImportRefusals() { return g_refusals; }

}  // namespace qr
