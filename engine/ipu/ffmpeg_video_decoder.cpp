/*
 * Turns an MPEG-2 video byte stream into pictures appended to the caller's queue. Feed cuts the
 * stream into packets with the libavcodec parser, SendPacket hands each to the decoder, and
 * ReceiveFrames drains it through ConvertFrame, which stores planar YUV or RGBA. The decoder is
 * opened by the first Feed, and parser and decoder keep state between calls, so a picture may span
 * several of them. Flush brings out what is still held at the end of the stream; Shutdown frees
 * everything, after which Feed opens a new decoder.
 */
#include "engine/ipu/ffmpeg_video_decoder.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include "engine/log/logger.h"

namespace orvo::ipu {
namespace {

void Warn(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Warn(const char* format, ...) {
  va_list args;
  va_start(args, format);
  log::Logger::Instance().Logv(log::Category::IPU, log::Level::kWarn, format, args);
  va_end(args);
}

void WarnCall(const char* call, int error) {
  char text[64];
  av_strerror(error, text, sizeof text);
  Warn("video decoder: %s failed: %s", call, text);
}

}  // namespace

unsigned FfmpegVideoDecoder::LibavcodecVersion() { return avcodec_version(); }

const std::string& FfmpegVideoDecoder::LibraryVersion() {
  static std::once_flag once;
  static std::string text;
  std::call_once(once, [] {
    // The version is packed as major, minor and micro from bit 16 down: 0x010203 gives "1.2.3".
    const unsigned v = LibavcodecVersion();
    text = std::to_string(v >> 16) + "." + std::to_string((v >> 8) & 0xFF) + "." +
           std::to_string(v & 0xFF);
  });
  return text;
}

// Opens the decoder on first use. A failure leaves `initialized_` false, so the next Feed tries
// again.
bool FfmpegVideoDecoder::EnsureInitialized() {
  if (initialized_) return true;
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG2VIDEO);
  if (codec == nullptr) {
    Warn("video decoder: MPEG-2 decoder not found");
    return false;
  }
  parser_ = av_parser_init(AV_CODEC_ID_MPEG2VIDEO);
  if (parser_ == nullptr) {
    Warn("video decoder: MPEG-video parser not available");
    return false;
  }
  context_ = avcodec_alloc_context3(codec);
  frame_ = av_frame_alloc();
  packet_ = av_packet_alloc();
  if (context_ == nullptr || frame_ == nullptr || packet_ == nullptr) {
    Warn("video decoder: failed to allocate decoder state");
    // Works on partly built state, because the free functions accept null pointers.
    Shutdown();
    return false;
  }
  // Frame threading would hold back extra pictures; with one thread decoding stays on the caller's
  // thread.
  context_->thread_count = 1;
  if (const int r = avcodec_open2(context_, codec, nullptr); r < 0) {
    WarnCall("avcodec_open2", r);
    Shutdown();
    return false;
  }
  initialized_ = true;
  flushed_ = false;
  return true;
}

void FfmpegVideoDecoder::Feed(const uint8_t* bytes, size_t length, PictureQueue& pictures) {
  if (bytes == nullptr || length == 0 || !EnsureInitialized()) return;
  // The parser may read a little past its input: hand it a zero-padded copy.
  scratch_.assign(bytes, bytes + length);
  scratch_.resize(length + AV_INPUT_BUFFER_PADDING_SIZE, 0);
  size_t at = 0;
  while (at < length) {
    uint8_t* out = nullptr;
    int out_size = 0;
    // The parser takes an int length, so larger input is passed in several steps.
    const int in_size = int(std::min<size_t>(length - at, INT_MAX));
    // `out_size` stays 0 while the parser is still collecting a picture; the bytes it took are
    // kept inside it for the next call.
    const int used = av_parser_parse2(parser_, context_, &out, &out_size, scratch_.data() + at,
                                      in_size, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    if (used < 0) {
      WarnCall("av_parser_parse2", used);
      return;
    }
    // Nothing consumed and nothing produced means no progress, and the loop would never end.
    if (used == 0 && out_size <= 0) return;
    if (out_size > 0 && !SendPacket(out, out_size, pictures)) return;
    at += size_t(used);
  }
}

// Sends one packet and collects the pictures it releases. An empty packet counts as success; false
// tells the caller to stop with the current input.
bool FfmpegVideoDecoder::SendPacket(const uint8_t* bytes, int size, PictureQueue& pictures) {
  if (bytes == nullptr || size < 1) return true;
  av_packet_unref(packet_);
  // The packet gets its own padded, reference-counted buffer, so the decoder does not depend on
  // `bytes`, which may point into the parser or `scratch_`.
  if (const int r = av_new_packet(packet_, size); r < 0) {
    WarnCall("av_new_packet", r);
    return false;
  }
  std::memcpy(packet_->data, bytes, size_t(size));
  int r = avcodec_send_packet(context_, packet_);
  if (r == AVERROR(EAGAIN)) {
    // The decoder holds pictures not yet received: take them, then send again.
    if (!ReceiveFrames(pictures)) {
      av_packet_unref(packet_);
      return false;
    }
    r = avcodec_send_packet(context_, packet_);
  }
  av_packet_unref(packet_);
  if (r < 0 && r != AVERROR(EAGAIN)) {
    WarnCall("avcodec_send_packet", r);
    return false;
  }
  return ReceiveFrames(pictures);
}

bool FfmpegVideoDecoder::ReceiveFrames(PictureQueue& pictures) {
  for (;;) {
    const int r = avcodec_receive_frame(context_, frame_);
    // End of stream and "needs more input" are the normal ways out of the loop.
    if (r == AVERROR_EOF || r == AVERROR(EAGAIN)) return true;
    if (r < 0) {
      WarnCall("avcodec_receive_frame", r);
      return false;
    }
    const bool converted = ConvertFrame(pictures);
    // Released before the result is looked at, so a failed conversion does not keep the frame's
    // buffers.
    av_frame_unref(frame_);
    if (!converted) return false;
  }
}

// Packs the Y, U and V planes one after another without row padding. Chroma sizes round up: a 5x3
// frame has 3x2 chroma planes and takes 15 + 6 + 6 = 27 bytes. ConvertFrame has checked the format
// and line sizes beforehand.
bool FfmpegVideoDecoder::CopyYuv(DecodedPicture& picture) const {
  const int w = frame_->width, h = frame_->height;
  const int cw = (w + 1) / 2, ch = (h + 1) / 2;
  picture.yuv.resize(size_t(w) * h + 2 * size_t(cw) * ch);
  uint8_t* out = picture.yuv.data();
  const int widths[3] = {w, cw, cw}, heights[3] = {h, ch, ch};
  for (int p = 0; p < 3; ++p) {
    const int line = frame_->linesize[p];
    const size_t plane = size_t(widths[p]) * heights[p];
    // Without row padding the plane is copied in one go; otherwise row by row, skipping the
    // padding.
    if (line == widths[p]) {
      std::memcpy(out, frame_->data[p], plane);
    } else {
      for (int y = 0; y < heights[p]; ++y) {
        std::memcpy(out + size_t(y) * widths[p], frame_->data[p] + ptrdiff_t(y) * line,
                    size_t(widths[p]));
      }
    }
    out += plane;
  }
  picture.is_yuv = 1;
  return true;
}

bool FfmpegVideoDecoder::ConvertRgba(DecodedPicture& picture) {
  const int w = frame_->width, h = frame_->height, format = frame_->format;
  // The scaler is kept while size and format stay the same. It changes just the pixel format,
  // since source and target sizes are equal.
  if (scaler_ == nullptr || scaler_width_ != w || scaler_height_ != h || scaler_format_ != format) {
    sws_freeContext(scaler_);
    scaler_ = sws_getContext(w, h, AVPixelFormat(format), w, h, AV_PIX_FMT_RGBA, SWS_BILINEAR,
                             nullptr, nullptr, nullptr);
    // After a failure the remembered values match no valid frame.
    scaler_width_ = scaler_ ? w : 0;
    scaler_height_ = scaler_ ? h : 0;
    scaler_format_ = scaler_ ? format : -1;
    if (scaler_ == nullptr) {
      Warn("video decoder: sws_getContext failed (%dx%d fmt %d)", w, h, format);
      return false;
    }
  }
  picture.rgba.assign(size_t(w) * h * 4, 0);
  uint8_t* planes[4] = {picture.rgba.data(), nullptr, nullptr, nullptr};
  int lines[4] = {w * 4, 0, 0, 0};
  if (sws_scale(scaler_, frame_->data, frame_->linesize, 0, h, planes, lines) <= 0) {
    Warn("video decoder: sws_scale produced 0 rows");
    return false;
  }
  return true;
}

bool FfmpegVideoDecoder::ConvertFrame(PictureQueue& pictures) {
  const int w = frame_->width, h = frame_->height;
  if (w < 1 || h < 1 || frame_->format == AV_PIX_FMT_NONE) return false;
  DecodedPicture picture;
  picture.width = w;
  picture.height = h;
  // The plain copy is for limited-range or unspecified-range 4:2:0 frames. The line size tests
  // keep out negative (bottom-up) and too short lines, which CopyYuv could not walk; such frames
  // go through the scaler.
  const bool yuv = keep_yuv420_ && frame_->format == AV_PIX_FMT_YUV420P &&
                   frame_->color_range != AVCOL_RANGE_JPEG && frame_->linesize[0] >= w &&
                   frame_->linesize[1] >= (w + 1) / 2 && frame_->linesize[2] >= (w + 1) / 2;
  if (!(yuv ? CopyYuv(picture) : ConvertRgba(picture))) return false;
  pictures.push_back(std::move(picture));
  ++pictures_decoded_;
  // The first valid rate is kept until Shutdown; 30000/1001 gives about 29.97. Requiring both
  // parts to be at least 1 also rules out a zero divisor.
  if (authored_fps_ == 0.0 && context_->framerate.num >= 1 && context_->framerate.den >= 1) {
    authored_fps_ = double(context_->framerate.num) / double(context_->framerate.den);
  }
  return true;
}

// The order matters: empty input makes the parser release its last picture, that packet is sent,
// and only then does the null packet switch the decoder to draining.
void FfmpegVideoDecoder::Flush(PictureQueue& pictures) {
  if (!initialized_ || flushed_) return;
  uint8_t* out = nullptr;
  int out_size = 0;
  av_parser_parse2(parser_, context_, &out, &out_size, nullptr, 0, AV_NOPTS_VALUE, AV_NOPTS_VALUE,
                   0);
  if (out_size > 0 && !SendPacket(out, out_size, pictures)) return;
  const int r = avcodec_send_packet(context_, nullptr);
  // AVERROR_EOF means the decoder was already draining, so the remaining pictures are still
  // collected.
  if (r < 0 && r != AVERROR_EOF) {
    WarnCall("avcodec_send_packet(nullptr)", r);
    return;
  }
  ReceiveFrames(pictures);
  flushed_ = true;
}

// May be called repeatedly. The av_*_free functions clear the pointers themselves, while the
// scaler and parser are passed by value and must be nulled here. `pictures_decoded_` is left as it
// is.
void FfmpegVideoDecoder::Shutdown() {
  sws_freeContext(scaler_);
  scaler_ = nullptr;
  av_frame_free(&frame_);
  av_packet_free(&packet_);
  avcodec_free_context(&context_);
  if (parser_ != nullptr) av_parser_close(parser_);
  parser_ = nullptr;
  scaler_width_ = 0;
  scaler_height_ = 0;
  scaler_format_ = -1;
  authored_fps_ = 0.0;
  initialized_ = false;
  flushed_ = false;
}

}  // namespace orvo::ipu
