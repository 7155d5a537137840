// The crossing counter, apart from the entries: a module test executable answers its imports with
// the test kit's entries and keeps the counter.
#include "hle/imports/seam.h"

extern "C" {
uint32_t qr_seam_epoch = 1;
}
