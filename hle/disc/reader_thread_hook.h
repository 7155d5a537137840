#pragma once
// What qr::io (io.cpp) hands to the disc reader thread when QR_DISC_ASYNC is on: once Start has
// answered true, every job call goes to the process-wide reader of reader_thread.h.

#include "hle/disc/io.h"

namespace qr::io::thread {

// Starts the process-wide reader once; true while its thread runs. False when the switch is off
// or the thread did not start (then one line says that reads stay on the calling threads).
bool Start();
void Submit(Job* job, const IsoFs* volume);
bool Done(const Job* job);
bool Wait(Job* job, const char* place, double timeout_ms);
void Release(Job* job);
Counters Count();

}  // namespace qr::io::thread
