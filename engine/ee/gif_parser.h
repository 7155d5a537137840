// `GifParser`: turns the byte stream of the GIF paths into calls on a `GsSink`. It keeps its place
// inside a tag between calls, so a packet may arrive in pieces of any size: whole quadwords are
// parsed at once and a trailing partial quadword waits for more bytes.
//
// The bytes come from guest memory: NLOOP and NREG only bound loops over the bytes actually
// present, nothing is read past a span, and descriptors or registers the tables do not know are
// dropped. A tag of NLOOP 0 announces no data and closes as soon as it is read (EOP set or not),
// and a tag of the disabled format (FLG 3) is read as IMAGE data of NLOOP quadwords, so neither
// can swallow the rest of a stream.
//
// Not thread-safe: the owner (the GIF arbiter) feeds it from one thread at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/ee/gif_tag.h"

namespace orvo::ee {

struct GifParserSettings {
  bool bulk_packed = false;  // batch PACKED data of tags whose descriptors are all decoded ones
};

// The GIF unit's state, owned by the caller and shared with the parser.
struct GifRegs {
  bool paused = false;  // while set, incoming bytes are only buffered
  GifTag tag;           // the current tag
  uint32_t loop = 0;       // loops completed in the current tag
  uint32_t reg_index = 0;  // next descriptor within the loop
  bool tag_open = false;   // a tag was read and its data is not complete
};

class GifParser {
 public:
  struct Stats {
    uint64_t bulk_triples = 0;  // ST-RGBAQ-XYZ triples sent through the bulk path
    uint64_t bulk_loops = 0;    // whole loops sent through the bulk path
    uint64_t bulk_quadwords = 0;
    std::array<uint64_t, 4> receive_calls{};  // by path & 3
    std::array<uint64_t, 4> receive_bytes{};
  };

  GifParser(GsSink& sink, GifRegs& regs, GifParserSettings settings = {});

  // Feeds bytes of one path. A PATH3 transfer always starts from a tag: one arriving while a tag
  // is open abandons that tag and any pending bytes.
  void ReceiveData(GifPath path, const uint8_t* data, size_t length);
  // Parses the pending bytes; for use after `paused` was cleared.
  void ProcessBuffer();
  // Parses the whole quadwords of a span; the bytes consumed (a multiple of 16).
  size_t ParseSpan(const uint8_t* data, size_t length);
  // The end of a drain pass that carried PATH3 data. An unfinished IMAGE tag stays open for the
  // bytes fed next; otherwise the tag is closed, the sink told and pending bytes dropped.
  void FinishPath3();
  // Reads one 16-byte tag from outside the stream; true when it announces data (NLOOP not 0).
  bool AcceptTag(const uint8_t* tag);
  // No pending bytes, no open tag and not paused.
  bool Idle() const;

  // Step operations, each one piece of ParseSpan's work on the current (open) tag.
  size_t ConsumeImage(const uint8_t* data, size_t quadwords);
  size_t ConsumePackedBulk(const uint8_t* data, size_t quadwords);
  void ConsumePackedGeneric(const uint8_t* quadword);
  void ConsumeReglist(const uint8_t* quadword);
  void AdvanceDescriptor();
  void StageTriple(const uint8_t* quadwords, bool xyzf2);
  void ProcessPackedKnown(uint8_t descriptor, const uint8_t* quadword);
  void ProcessPacked(uint8_t descriptor, const uint8_t* quadword);
  void DispatchRegister(uint8_t address, uint64_t value);

  GifPath path() const { return path_; }
  const GifTagClass& tag_class() const { return class_; }
  size_t pending_bytes() const { return pending_.size(); }
  const Stats& stats() const { return stats_; }

 private:
  void OpenTag(const uint8_t* quadword);
  void CloseTag();
  void ParsePending();

  GsSink& sink_;
  GifRegs& regs_;
  GifParserSettings settings_;
  GifPath path_ = kGifPath3;
  GifTagClass class_;
  std::vector<uint8_t> pending_;  // bytes received and not yet parsed
  Stats stats_;
};

}  // namespace orvo::ee
