// VideoDecoder: what the movie decoder asks of an MPEG-2 video decoder, and the pictures it gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace orvo::ipu {

// One decoded picture: RGBA (4 bytes a pixel, rows of width x 4, top first) or planar YUV 4:2:0
// (the Y plane, then U and V of ((width + 1) / 2) x ((height + 1) / 2), rows packed). Exactly one
// of the two buffers is filled.
struct DecodedPicture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> rgba;
  uint32_t is_yuv = 0;
  std::vector<uint8_t> yuv;
};

using PictureQueue = std::deque<DecodedPicture>;

class VideoDecoder {
 public:
  virtual ~VideoDecoder() = default;
  // Decodes elementary-stream bytes; every decoded picture is appended to `pictures`.
  virtual void Feed(const uint8_t* bytes, size_t length, PictureQueue& pictures) = 0;
  // The end of the stream: the pictures still held come out.
  virtual void Flush(PictureQueue& pictures) = 0;
  // The frame rate the stream declares; 0 until the first picture.
  virtual double AuthoredFps() const = 0;
  virtual void Shutdown() = 0;
};

}  // namespace orvo::ipu
