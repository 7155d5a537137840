// FfmpegVideoDecoder: MPEG-2 video through libavcodec's decoder and MPEG video parser, converted to
// RGBA by libswscale (or planar YUV 4:2:0 handed over as it is). Bad streams lose pictures: every
// FFmpeg failure is a warning in the framework log (category IPU) and decoding goes on. Single
// threaded (the codec's thread count is 1); one thread at a time.
#pragma once

#include <string>
#include <vector>

#include "engine/ipu/video_decoder.h"

struct AVCodecParserContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace orvo::ipu {

class FfmpegVideoDecoder final : public VideoDecoder {
 public:
  explicit FfmpegVideoDecoder(bool keep_yuv420 = false) : keep_yuv420_(keep_yuv420) {}
  ~FfmpegVideoDecoder() override { Shutdown(); }
  FfmpegVideoDecoder(const FfmpegVideoDecoder&) = delete;
  FfmpegVideoDecoder& operator=(const FfmpegVideoDecoder&) = delete;

  void Feed(const uint8_t* bytes, size_t length, PictureQueue& pictures) override;
  void Flush(PictureQueue& pictures) override;
  double AuthoredFps() const override { return authored_fps_; }
  void Shutdown() override;

  // libavcodec's version as "major.minor.micro", made once for the process.
  static const std::string& LibraryVersion();
  static unsigned LibavcodecVersion();

  uint64_t pictures_decoded() const { return pictures_decoded_; }
  bool initialized() const { return initialized_; }
  bool flushed() const { return flushed_; }

 private:
  bool EnsureInitialized();
  bool SendPacket(const uint8_t* bytes, int size, PictureQueue& pictures);
  bool ReceiveFrames(PictureQueue& pictures);
  bool ConvertFrame(PictureQueue& pictures);
  bool CopyYuv(DecodedPicture& picture) const;
  bool ConvertRgba(DecodedPicture& picture);

  AVCodecParserContext* parser_ = nullptr;
  AVCodecContext* context_ = nullptr;
  uint64_t pictures_decoded_ = 0;
  double authored_fps_ = 0.0;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  SwsContext* scaler_ = nullptr;
  int scaler_width_ = 0, scaler_height_ = 0, scaler_format_ = -1;  // what scaler_ was made for
  bool initialized_ = false;
  bool flushed_ = false;
  bool keep_yuv420_;
  std::vector<uint8_t> scratch_;  // the fed bytes and the parser's zero padding
};

}  // namespace orvo::ipu
