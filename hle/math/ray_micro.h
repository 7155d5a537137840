#pragma once
// The ray diagnostics: the game's own VU0 micro program for ray/triangle casts, assembled from its
// DMA chain in guest memory and run on the VU core's interpreter beside the ray imports' answer.
// QR_MATH_RAY_COMPARE counts and prints where the two disagree; QR_MATH_RAY_MICRO lets the micro
// program answer the game. With neither set nothing is assembled and the imports are unchanged.
//
// The chain comes from the disc: the walk takes at most 16 tags, never reads outside guest memory
// or past a tag's data, and copies a micro-program upload only when it fits the 4 KiB image.
//
// Threading: game thread only.

#include <array>
#include <cstdint>
#include <memory>

#include "engine/games/slus_20000_zorbi_velkorn/math/ray_math.h"

namespace orvo::vu {
class VuUnit;
class VuInterpreterTier;
}  // namespace orvo::vu

namespace qr::math {

// Where the game keeps the DMA chain that uploads its ray micro program, and the program's entry.
inline constexpr uint32_t kRayChainAt = 0x2E6110;
inline constexpr uint32_t kRayEntry = 0xAB8;

class RayMicro {
 public:
  static constexpr uint32_t kImageBytes = 4096;
  using Image = std::array<uint8_t, kImageBytes>;

  struct Counters {
    uint64_t compared = 0, agree = 0, port_only = 0, micro_only = 0, differing = 0;
  };

  static RayMicro& Instance();

  // Reads the switches (first use only); when one is set, assembles the image from the chain at
  // kRayChainAt, loads it into a new unit and arms the diagnostic.
  void Read();
  bool armed() const { return armed_; }
  bool retail_answers() const { return retail_answers_; }
  bool compare() const { return compare_; }
  const Counters& counters() const { return counters_; }
  const Image& image() const { return image_; }

  // After the port's test of one cast: runs the micro program on the cast, counts, and gives the
  // answer the game gets (`point` holds the port's hit and is replaced by the micro program's
  // when it answers).
  bool OnFinish(const title::RayMath::Ray& ray, const title::RayMath::Triangle& triangle, const title::Vec4& extra,
                bool port_hit, title::Vec4& point);
  void PrintSummary() const;
  // Back to the unread state (tests).
  void ResetForTest();

  // The micro image uploaded by the chain at `chain`: VIF MPG commands in each tag's upper 8 bytes
  // and its data, over at most 16 tags, up to a return or end tag or the end of guest memory.
  static void AssembleImage(uint32_t chain, Image& image);

 private:
  RayMicro();
  ~RayMicro();

  bool read_ = false;
  bool retail_answers_ = false;
  bool compare_ = false;
  bool armed_ = false;
  bool exit_registered_ = false;
  std::unique_ptr<orvo::vu::VuUnit> unit_;
  std::unique_ptr<orvo::vu::VuInterpreterTier> interpreter_;
  Image image_{};
  Counters counters_;
};

}  // namespace qr::math
