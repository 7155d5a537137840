// The harness's picture description: band brightness, channel means, the share of the most common
// colour and a 64-bit difference hash over a grid of cell brightness, so two runs' pictures can
// be compared at a glance without their pixels.
#include <cstdio>
#include <vector>

#include "hle/diag/harness.h"

namespace qr::harness {
namespace {

constexpr int kGridRows = 8, kGridCols = 9;

uint32_t Luma(const uint8_t* p) { return 299u * p[0] + 587u * p[1] + 114u * p[2]; }

// Mean luma (0 to 255) of the rows y0 <= y < y1 over the band's columns; 0 without a pixel.
double Band(const uint8_t* pixels, int32_t w, int32_t bpp, int32_t x0, int32_t x1, int32_t y0,
            int32_t y1) {
  uint64_t sum = 0, count = 0;
  for (int32_t y = y0; y < y1; ++y) {
    const uint8_t* row = pixels + size_t(y) * size_t(w) * size_t(bpp);
    for (int32_t x = x0; x < x1; ++x) sum += Luma(row + size_t(x) * size_t(bpp));
    if (x1 > x0) count += uint64_t(x1 - x0);
  }
  return count == 0 ? 0.0 : double(sum) / (double(count) * 1000.0);
}

}  // namespace

std::string Describe(const uint8_t* pixels, int32_t w, int32_t h, int32_t bpp) {
  if (pixels == nullptr || w <= 0 || h <= 0 || (bpp != 3 && bpp != 4)) return {};
  std::vector<uint32_t> histogram(4096, 0);
  uint64_t cell_sum[kGridRows][kGridCols] = {}, cell_count[kGridRows][kGridCols] = {};
  uint64_t sum_r = 0, sum_g = 0, sum_b = 0;
  for (int32_t y = 0; y < h; ++y) {
    const int row = int(int64_t(kGridRows) * y / h);
    const uint8_t* line = pixels + size_t(y) * size_t(w) * size_t(bpp);
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t* p = line + size_t(x) * size_t(bpp);
      ++histogram[(p[0] >> 4) << 8 | (p[1] >> 4) << 4 | (p[2] >> 4)];
      sum_r += p[0], sum_g += p[1], sum_b += p[2];
      const int col = int(int64_t(kGridCols) * x / w);
      cell_sum[row][col] += Luma(p);
      ++cell_count[row][col];
    }
  }
  const int32_t x0 = w / 20, x1 = int32_t(int64_t(95) * w / 100);
  const auto rows = [h](int64_t percent) { return int32_t(percent * h / 100); };
  const double sky = h >= 4 ? Band(pixels, w, bpp, x0, x1, 0, h / 4) : 0.0;
  const double mid = Band(pixels, w, bpp, x0, x1, rows(30), rows(55));
  const double ground = Band(pixels, w, bpp, x0, x1, rows(60), rows(95));
  uint32_t largest = 0;
  for (uint32_t n : histogram) largest = n > largest ? n : largest;
  uint64_t dhash = 0;
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) {
      const uint64_t left = cell_count[r][c] ? cell_sum[r][c] / cell_count[r][c] : 0;
      const uint64_t right = cell_count[r][c + 1] ? cell_sum[r][c + 1] / cell_count[r][c + 1] : 0;
      if (left < right) dhash |= uint64_t(1) << (8 * r + c);
    }
  const double pixels_count = double(w) * double(h);
  char text[256];
  std::snprintf(text, sizeof text, "%d,%d,%.2f,%.2f,%.2f,%.2f,%.2f,%.2f,%.4f,%016llx", w, h, sky,
                mid, ground, double(sum_r) / pixels_count, double(sum_g) / pixels_count,
                double(sum_b) / pixels_count, double(largest) / pixels_count,
                (unsigned long long)dhash);
  return text;
}

}  // namespace qr::harness
