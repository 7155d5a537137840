// Raw deflate decoder (RFC 1951 streams: no zlib or gzip wrapper, no preset dictionary).
//
// Compressed bytes are pulled from a reader and decoded bytes pushed to a sink, so neither side
// holds the whole stream. The stream is checked strictly; the first fault ends decoding with a
// one-line reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace qr::modimport {

// Places up to `capacity` bytes at `buffer` and returns their number; 0 means no input is left
// (asked again later, it answers 0 again). The decoder asks with 65,536 bytes of room.
using InflateReader = std::function<size_t(uint8_t* buffer, size_t capacity)>;

// Receives decoded bytes in order; returns false to stop decoding.
using InflateSink = std::function<bool(const uint8_t* bytes, size_t count)>;

// Bytes of history kept for back-references across deliveries.
inline constexpr size_t kInflateHistory = 32768;
// The sink gets the first kInflateFirstChunk decoded bytes in one call, then 1 MiB at a time,
// then the rest once the final block ends.
inline constexpr size_t kInflateFirstChunk = kInflateHistory + 1048576;

// Decodes one raw deflate stream up to and including its final block.
// - `read`: the compressed input; an empty reader has no input.
// - `write`: the decoded output; an empty sink drops it (it is still counted).
// - `error`: set to the fault's message on failure ("stopped" when the sink refused); left alone
//   on success. May be null.
// - `consumed`: input bytes up to and including the one holding the last bit used (after success,
//   the stream's length; bytes the reader gave past it are not counted). May be null.
// - `produced`: bytes decoded, including any decoded but not delivered before a fault. May be null.
// Both counts are written after success and after failure. True when the final block was decoded
// and every byte delivered. Nothing is kept between calls.
bool Inflate(const InflateReader& read, const InflateSink& write, std::string* error,
             uint64_t* consumed, uint64_t* produced);

}  // namespace qr::modimport
