/*
 * Decodes GIF tags and their data into calls on a `GsSink`. `ReceiveData` hands bytes to
 * `ParseSpan`, which opens a tag, consumes its data by format and leaves any incomplete quadword
 * to be kept for the next call. The position within a tag lives in the caller's register block, so
 * a tag can span several calls, while leftover bytes and the tag's class live in the parser. While
 * paused, incoming data is only stored.
 */
#include "engine/ee/gif_parser.h"

#include <algorithm>

#include "engine/base/bytes.h"

namespace orvo::ee {

namespace {

constexpr size_t kQuadword = 16;

bool IsImageFormat(uint8_t flg) { return flg == kGifImage || flg == kGifDisabled; }

}  // namespace

GifParser::GifParser(GsSink& sink, GifRegs& regs, GifParserSettings settings)
    : sink_(sink), regs_(regs), settings_(settings) {}

void GifParser::OpenTag(const uint8_t* quadword) {
  regs_.tag = GifTag::Parse(bytes::Load64(quadword), bytes::Load64(quadword + 8));
  regs_.tag_open = true;
  regs_.loop = 0;
  regs_.reg_index = 0;
  sink_.OnTag(regs_.tag, path_);
  class_ = ClassifyGifTag(regs_.tag);
  if (regs_.tag.pre) sink_.WriteRegister(0x00, regs_.tag.prim);
  // A tag without loops has no data in any format: the next quadword is a tag again.
  if (regs_.tag.nloop == 0) {
    regs_.tag_open = false;
    if (regs_.tag.eop) sink_.EndOfPacket();
  }
}

void GifParser::CloseTag() {
  regs_.tag_open = false;
  if (regs_.tag.eop) sink_.EndOfPacket();
}

size_t GifParser::ParseSpan(const uint8_t* data, size_t length) {
  size_t consumed = 0;
  while (length - consumed >= kQuadword) {
    const uint8_t* p = data + consumed;
    if (!regs_.tag_open) {
      OpenTag(p);
      consumed += kQuadword;
      continue;
    }
    // The caller owns the registers; a tag it left open with nothing to come is closed here
    // rather than parsed forever.
    if (regs_.loop >= regs_.tag.nloop) {
      CloseTag();
      continue;
    }
    size_t n = (length - consumed) / kQuadword;
    switch (regs_.tag.flg) {
      case kGifPacked:
        if (settings_.bulk_packed && class_.all_known && !class_.has_ad) {
          consumed += ConsumePackedBulk(p, n);
        } else {
          ConsumePackedGeneric(p);
          consumed += kQuadword;
        }
        break;
      case kGifReglist:
        ConsumeReglist(p);
        consumed += kQuadword;
        break;
      default:  // IMAGE, and the disabled format read as IMAGE
        consumed += ConsumeImage(p, n);
        break;
    }
    // Closed as soon as the last loop is done, so the end of packet is not held back until more
    // data arrives.
    if (regs_.loop >= regs_.tag.nloop) CloseTag();
  }
  return consumed;
}

size_t GifParser::ConsumeImage(const uint8_t* data, size_t quadwords) {
  // For IMAGE a loop is one quadword. With `nloop` 100, `loop` 90 and 16 quadwords at hand, 10 go
  // to the sink and `ParseSpan` reads on from the other 6 as a new tag.
  uint32_t left = regs_.loop < regs_.tag.nloop ? regs_.tag.nloop - regs_.loop : 0;
  uint32_t k = uint32_t(std::min<size_t>(left, quadwords));
  if (k == 0) return 0;
  sink_.ImageData(data, k);
  regs_.loop += k;
  return k * kQuadword;
}

size_t GifParser::ConsumePackedBulk(const uint8_t* data, size_t quadwords) {
  const GifTag& tag = regs_.tag;
  uint64_t loops_left = regs_.loop < tag.nloop ? tag.nloop - regs_.loop : 0;
  uint64_t remaining = uint64_t(tag.nreg) * loops_left;
  // Quadwords still owed to this tag: with 3 descriptors, 6 loops left and `reg_index` 1, that is
  // 18 - 1 = 17.
  remaining = remaining > regs_.reg_index ? remaining - regs_.reg_index : 0;
  size_t take = size_t(std::min<uint64_t>(remaining, quadwords));
  stats_.bulk_quadwords += take;
  const uint8_t* q = data;
  size_t left = take;
  // Each triple counts as one loop, so this path starts only at the first descriptor.
  if (class_.st_rgbaq_xyz && regs_.reg_index == 0 && left >= 3) {
    size_t triples = left / 3;
    bool xyzf2 = tag.regs[2] == kGifXyzf2;
    for (size_t i = 0; i < triples; ++i, q += 3 * kQuadword) StageTriple(q, xyzf2);
    regs_.loop += uint32_t(triples);
    stats_.bulk_triples += triples;
    left -= triples * 3;
  }
  if (class_.bulk && regs_.reg_index == 0 && tag.nreg > 0 && left >= tag.nreg) {
    size_t loops = left / tag.nreg;
    for (size_t i = 0; i < loops; ++i) {
      for (uint8_t d = 0; d < tag.nreg; ++d, q += kQuadword) ProcessPackedKnown(tag.regs[d], q);
    }
    regs_.loop += uint32_t(loops);
    stats_.bulk_loops += loops;
    left -= loops * tag.nreg;
  }
  // Takes what the whole-loop paths left: 8 quadwords of a three-descriptor tag can give two loops
  // and 2 singles, leaving `reg_index` at 2. A call that starts mid-loop handles all its quadwords
  // here.
  for (; left > 0; --left, q += kQuadword) {
    ProcessPacked(tag.regs[regs_.reg_index & 15], q);
    AdvanceDescriptor();
  }
  return take * kQuadword;
}

void GifParser::ConsumePackedGeneric(const uint8_t* quadword) {
  ProcessPacked(regs_.tag.regs[regs_.reg_index & 15], quadword);
  AdvanceDescriptor();
}

// A quadword carries two 64-bit values. With 3 descriptors and 2 loops, the second quadword holds
// the last value of loop 0 and the first of loop 1.
void GifParser::ConsumeReglist(const uint8_t* quadword) {
  DispatchRegister(regs_.tag.regs[regs_.reg_index & 15], bytes::Load64(quadword));
  AdvanceDescriptor();
  // In the last loop an odd descriptor count leaves the high half as padding.
  if (regs_.loop < regs_.tag.nloop) {
    DispatchRegister(regs_.tag.regs[regs_.reg_index & 15], bytes::Load64(quadword + 8));
    AdvanceDescriptor();
  }
}

void GifParser::AdvanceDescriptor() {
  if (++regs_.reg_index >= regs_.tag.nreg) {
    regs_.reg_index = 0;
    ++regs_.loop;
  }
}

// The position goes last because its write can kick the vertex, which uses the ST and RGBAQ set
// before it.
void GifParser::StageTriple(const uint8_t* quadwords, bool xyzf2) {
  const uint8_t* q = quadwords;
  gif_packed::StQ(sink_, bytes::Load64(q), bytes::Load64(q + 8));
  gif_packed::Rgbaq(sink_, bytes::Load64(q + 16), bytes::Load64(q + 24));
  uint64_t low = bytes::Load64(q + 32);
  uint64_t high = bytes::Load64(q + 40);
  if (xyzf2) {
    gif_packed::Xyzf(sink_, low, high, gif_packed::Kick(high));
  } else {
    gif_packed::Xyz(sink_, low, high, gif_packed::Kick(high));
  }
}

void GifParser::ProcessPackedKnown(uint8_t descriptor, const uint8_t* quadword) {
  DispatchPackedQuadword(sink_, descriptor, bytes::Load64(quadword), bytes::Load64(quadword + 8));
}

void GifParser::ProcessPacked(uint8_t descriptor, const uint8_t* quadword) {
  DispatchPackedQuadword(sink_, descriptor, bytes::Load64(quadword), bytes::Load64(quadword + 8));
}

void GifParser::DispatchRegister(uint8_t address, uint64_t value) {
  DispatchGifRegister(sink_, address, value);
}

void GifParser::ParsePending() {
  size_t consumed = ParseSpan(pending_.data(), pending_.size());
  pending_.erase(pending_.begin(), pending_.begin() + consumed);
}

void GifParser::ReceiveData(GifPath path, const uint8_t* data, size_t length) {
  if (length == 0 || data == nullptr) return;
  stats_.receive_calls[path & 3] += 1;
  stats_.receive_bytes[path & 3] += length;
  // New PATH3 data abandons a tag still open, with its leftover bytes and no end of packet, so
  // reading restarts at a tag. Other paths go on filling the open tag.
  if (path == kGifPath3 && regs_.tag_open) {
    regs_.tag_open = false;
    regs_.loop = 0;
    regs_.reg_index = 0;
    pending_.clear();
  }
  path_ = path;
  // Parses straight from the caller's buffer and copies only the tail. Otherwise new data must
  // join behind the waiting bytes: 8 left over and 24 new make two quadwords.
  if (pending_.empty() && !regs_.paused) {
    size_t consumed = ParseSpan(data, length);
    pending_.assign(data + consumed, data + length);
    return;
  }
  pending_.insert(pending_.end(), data, data + length);
  if (!regs_.paused) ParsePending();
}

void GifParser::ProcessBuffer() {
  if (!pending_.empty() && !regs_.paused) ParsePending();
}

void GifParser::FinishPath3() {
  // An unfinished IMAGE transfer keeps its tag and leftover bytes, and the sink is not told of an
  // end. Any other open tag is dropped without `EndOfPacket`.
  if (regs_.tag_open && IsImageFormat(regs_.tag.flg) && regs_.loop < regs_.tag.nloop) return;
  regs_.tag_open = false;
  sink_.Path3Finished();
  pending_.clear();
}

// True when data must follow; a tag without loops was already closed by `OpenTag`.
bool GifParser::AcceptTag(const uint8_t* tag) {
  OpenTag(tag);
  return regs_.tag.nloop != 0;
}

// The arbiter passes this answer to a direct packet's `done`, so leftover bytes, an open tag or a
// pause each lead to that packet being fed here.
bool GifParser::Idle() const { return pending_.empty() && !regs_.tag_open && !regs_.paused; }

}  // namespace orvo::ee
