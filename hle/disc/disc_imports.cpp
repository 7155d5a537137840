#include "hle/disc/disc_imports.h"

#include "hle/disc/disc.h"
#include "hle/disc/files.h"
#include "hle/module/guest_memory.h"

namespace qr {
namespace {

uint64_t g_refusals = 0;

int32_t Refused(int32_t result) {
  g_refusals += 1;
  return result;
}

// Counts the results that refuse the request's arguments.
int32_t Checked(int32_t result) {
  if (result == title::Files::kBadHandle || result == title::Files::kFault) g_refusals += 1;
  return result;
}

}  // namespace

int32_t orve_disc_initialise() {
  Disc* disc = Disc::Bound();
  if (disc == nullptr) return Refused(0);
  return disc->Initialise() ? 1 : 0;
}

int32_t orve_disc_set_media(int32_t media) {
  Disc* disc = Disc::Bound();
  if (disc == nullptr) return Refused(0);
  return disc->SetMedia(media) ? 1 : 0;
}

int32_t orve_disc_wait_ready() {
  Disc* disc = Disc::Bound();
  if (disc == nullptr) return Refused(6);
  return disc->WaitReady();
}

int32_t orve_files_open(uint32_t path_address, int32_t mode) {
  Files* files = Files::Bound();
  if (files == nullptr) return Refused(title::Files::kNoDevice);
  const char* path = GuestString(path_address, Files::kMaxGamePath);
  if (path == nullptr) return Refused(title::Files::kInvalid);
  return files->Open(path, mode);
}

int32_t orve_files_close(int32_t handle) {
  Files* files = Files::Bound();
  if (files == nullptr) return Refused(title::Files::kNoDevice);
  return Checked(files->Close(handle));
}

int32_t orve_files_read(int32_t handle, uint32_t address, int32_t count) {
  Files* files = Files::Bound();
  if (files == nullptr) return Refused(title::Files::kNoDevice);
  return Checked(files->Read(handle, address, count));
}

int32_t orve_files_write(int32_t handle, uint32_t address, int32_t count) {
  Files* files = Files::Bound();
  if (files == nullptr) return Refused(title::Files::kNoDevice);
  return Checked(files->Write(handle, address, count));
}

int32_t orve_files_seek(int32_t handle, int32_t offset, int32_t whence) {
  Files* files = Files::Bound();
  if (files == nullptr) return Refused(title::Files::kNoDevice);
  return Checked(files->Seek(handle, offset, whence));
}

void orve_files_reset() {
  Files* files = Files::Bound();
  if (files == nullptr) {
    Refused(0);
    return;
  }
  files->Reset();
}

uint64_t DiscImportRefusals() { return g_refusals; }

}  // namespace qr
