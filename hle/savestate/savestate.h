// The runtime's savestate sections, the pending save and load requests, and the checkpoint that
// ends every frame boundary, where those requests are served.
//
// Every host service that keeps state of its own registers one section here when it is made. A
// save captures every registered section and a load restores them in registration order, on the
// main stack while the game fiber waits at the checkpoint. Everything here runs on the game thread
// and is not locked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/savestate/savestate.h"

namespace qr::savestate {

using orvo::savestate::Blob;
using orvo::savestate::MakeTag;
using orvo::savestate::PayloadReader;

using SerializeFn = orvo::savestate::SectionSpec::SerializeFn;
using RestoreFn = orvo::savestate::SectionSpec::RestoreFn;
using ValidateFn = orvo::savestate::SectionSpec::ValidateFn;
using LendFn = orvo::savestate::SectionSpec::LendFn;

// The process-wide registry, made on first use and kept until exit.
orvo::savestate::SectionRegistry& Registry();

// Registers a section of version 1. A tag that is registered already is ignored: its first owner
// keeps it. `validate`, when given, checks a blob before any section of a load is applied; an owner
// that can refuse a state should check there, so that a refused state changes nothing. `lend`,
// when given, hands a save the payload's bytes where they lie (see SectionSpec::lend).
void Register(uint32_t tag, const char* name, bool required, SerializeFn serialize,
              RestoreFn restore, ValidateFn validate = {}, LendFn lend = {});

// Counted strings and byte vectors: a u32 byte count, then the bytes (no terminator).
void PutString(std::vector<uint8_t>& payload, std::string_view text);
void PutVector(std::vector<uint8_t>& payload, const std::vector<uint8_t>& bytes);
// Read what PutString / PutVector wrote. False when fewer than 4 bytes are left (nothing is
// consumed), or when the count is above `max_length` or the bytes left (the count stays consumed).
// The output is only changed on success.
bool GetString(PayloadReader& reader, std::string& out, size_t max_length);
bool GetVector(PayloadReader& reader, std::vector<uint8_t>& out, size_t max_length);

// The checkpoint: the clock calls it as the last step of every frame boundary with the new
// boundary count. It calls the installed handler, or does nothing when none is installed.
void Checkpoint(uint64_t boundary);
void SetCheckpointHandler(std::function<void(uint64_t boundary)> handler);

// Pending requests, one path of each kind. A later request of a kind replaces the earlier path;
// taking one clears it.
void RequestSave(std::string path);
void RequestLoad(std::string path);
bool TakeSaveRequest(std::string& path);
bool TakeLoadRequest(std::string& path);

// Serves the pending requests in their fixed order: the save first, then the load. Each request is
// taken before its function runs, so a request made while serving waits for the next checkpoint.
// The checkpoint handler calls this; returns how many requests it served.
int ServePending(const std::function<void(const std::string& path)>& save,
                 const std::function<void(const std::string& path)>& load);

// Makes sure the services that are created on first use and own sections exist before a load, so
// their sections are registered when the state is restored. Each such service adds its maker here
// (the stream service, the audio service, the movie player, the graphics host's section).
void AddOwnerPreparer(std::function<void()> prepare);
void PrepareOwners();

namespace testing {
// Forgets every section, request, preparer and the handler. Tests only.
void Reset();
}  // namespace testing

}  // namespace qr::savestate
