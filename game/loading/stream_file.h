// The game's stream service and stream files. Every disc read of the game that is not a FileStream
// goes through the host's stream service by channel: the GameStreamService hands the channels out
// of a HandlePool, and each channel is a StreamFile that knows its current file (a disc file, or a
// file of the archive it has opened), its host buffer, its read-ahead cache and the read in flight.
// The host lands a read in guest memory later (at a frame boundary, a poll or a wait), so every
// read is asynchronous unless its caller waits. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/game_string.h"
#include "game/loading/handle_pool.h"

struct BinaryReader;
struct MemoryFileTable;

// The record the word at guest 0x30AAC8 addresses (qr::guest::StreamService); the menus read its
// host state.
struct GameStreamService {
  HandlePool pool;  // the handle is the channel, the word its StreamFile
  s32 host_state;   // 0 not initialised, 1 ready, else the host's state
  u32 reserved;     // 0; nothing the game is known to do reads it
};
static_assert(offsetof(GameStreamService, host_state) == 20);
static_assert(sizeof(GameStreamService) == 28);

inline constexpr u16 kStreamBusy = 1;          // a read may be in flight
inline constexpr u16 kStreamBufferAttached = 2;
inline constexpr u16 kStreamCacheValid = 4;    // the cache holds the file's bytes from its base

// Archive states.
inline constexpr u8 kArchivePlain = 0;
inline constexpr u8 kArchiveAsked = 1;
inline constexpr u8 kArchiveIndexOpen = 2;
inline constexpr u8 kArchiveOpen = 3;  // the data file stays open; opens look the table up

struct StreamFile {
  u8 channel;
  u8 archive_state;
  u16 flags;                   // kStream*
  GameStreamService* service;
  u32 cache_size;
  u32 cache_base;              // file offset (start offset included) of the cache's first byte
  u32 pending_destination;     // still to be filled from the cache when the read lands; 0 none
  BinaryReader* cache;         // over the cache block, or null
  u32 pending_length;
  GameString file_name;        // "Initialising" at creation, "Nothing" when no file is open
  s32 file_id;                 // host stream file id, -1 none
  u32 start_offset;            // of the current file within the host file (archive entries)
  u32 file_size;               // 0 when opening failed
  GameString archive_name;
  s32 archive_file_id;         // the archive's data file, -1 none
  MemoryFileTable* archive_table;
};
static_assert(offsetof(StreamFile, service) == 4);
static_assert(offsetof(StreamFile, cache) == 20);
static_assert(offsetof(StreamFile, file_name) == 28);
static_assert(offsetof(StreamFile, file_id) == 40);
static_assert(offsetof(StreamFile, file_size) == 48);
static_assert(offsetof(StreamFile, archive_name) == 52);
static_assert(offsetof(StreamFile, archive_file_id) == 64);
static_assert(offsetof(StreamFile, archive_table) == 68);
static_assert(sizeof(StreamFile) == 72);

// The one service (G_GameStreamService, the word at guest 0x30AAC8), null until StartStreamService.
GameStreamService* TheGameStreamService();

// Makes the service with `channels` channels and asks the host to start streaming; answers the
// host's result (0, or -1 when the host has no disc: the host state then stays 0). With no room on
// the heap for the service nothing is made and the answer is -1.
// Also known as `StartStreamService`.
s32 InitStreamSystem(s32 channels);
// The host's update, then its state kept.
// Also known as `UpdateStreamService`.
s32 UpdateStreamSystem(GameStreamService* service);
// The host's buffer memory still free.
s32 GetStreamBufferMemory();

// A fresh record on a new channel (growing the pool when full) with a host buffer of `buffer_size`
// bytes when it is not 0; null without a service or when the heap is full.
StreamFile* OpenStreamFile(GameStreamService* service, u32 buffer_size, u32 a, u32 b);
void AttachStreamBuffer(StreamFile* f, u32 size, u32 a, u32 b);
void DetachStreamBuffer(StreamFile* f);
// Detaches the buffer, closes the host file and deletes the cache.
void ReleaseStreamFile(StreamFile* f);
void DeleteStreamCache(StreamFile* f);
// Detaches, gives the channel back, closes the host file, deletes the cache and frees the record.
void DestroyStreamFile(GameStreamService* service, StreamFile* f);
// Makes the named file current: 1 on success, 0 when it is missing (then "Nothing"). In archive
// state 3 a table look-up (an empty name: 1, nothing changed). A plain record with a file open
// answers 1 only for that file's own name.
s32 StreamOpenFile(StreamFile* f, const char* name);
// Closes the host file (kept in archive state 3), names the record "Nothing", empties the cache.
void StreamCloseFile(StreamFile* f);
// Whether an open of `f` would be the caller's own: no archive is open and no file is held. The
// host gives an id even to a missing file and the record keeps it until a close, so a caller whose
// own open failed closes it again, or every later file is refused.
inline bool StreamHoldsNoFile(const StreamFile* f) {
  return f->archive_state != kArchiveOpen && f->file_id == -1;
}

// Reads `size` bytes at `offset` of the current file; 1 when they are at the destination on
// return, 0 when they land later (StreamWait, StreamPoll). `out_length` gets the size. A read at or
// past the file's end asks the host for nothing and answers 1; one over the end reads the bytes up
// to it and leaves the rest of the destination as it was. With a cache the read is served by it
// where it can (see stream_read.cpp).
s32 StreamRead(StreamFile* f, u32 offset, u32 size, void* destination, s32 wait, u32* out_length);
// Returns once the read in flight has landed and any pending copy is done.
void StreamWait(StreamFile* f);
// 0 when no read is in flight (completing a landed one), 1 while one is.
s32 StreamPoll(StreamFile* f);
// Whether the host's read on the channel has not landed (completes nothing).
s32 StreamIsReading(StreamFile* f);
void StreamWaitChannel(StreamFile* f);
// The host read at `offset` of the host file, with neither the start offset nor the busy bit.
void StreamReadDirect(StreamFile* f, u32 offset, u32 size, void* destination);
// The bytes go to the audio service as sound bank `bank`.
s32 StreamReadSoundBank(StreamFile* f, u32 bank, u32 offset, u32 size, s32 wait);
void StreamReadSoundBankDirect(StreamFile* f, u32 bank, u32 offset, u32 size);
// A read-ahead cache of `size` bytes (an old one is deleted); empty.
void CreateStreamCache(StreamFile* f, u32 size);
void InvalidateStreamCache(StreamFile* f);
