// The movie decoder: arbitrary bytes fed in pieces (the first byte picks the piece size), then the
// end of input, every picture taken and the sound read. Seeds: small movies of the fixture writer.
#include <string>
#include <vector>

#include "engine/ipu/orve_movie.h"
#include "tests/fixtures/movie/movie_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = 1 + size_t(data[0]) * 37;
  const orve_movie_config config{data[0] & 1 ? 0 : -1, 2, uint32_t(data[0] & 2)};
  orve_movie* movie = orve_movie_create(&config);
  orve_movie_picture picture;
  int16_t pcm[2 * 300];
  for (size_t at = 1; at < size; at += piece) {
    orve_movie_feed(movie, data + at, std::min(piece, size - at));
    orve_movie_take_picture(movie, &picture);
    orve_movie_pcm_read(movie, pcm, 300);
  }
  orve_movie_end_input(movie);
  while (orve_movie_take_picture(movie, &picture)) {
  }
  while (orve_movie_pcm_read(movie, pcm, 300) != 0) {
  }
  orve_movie_destroy(movie);
  return 0;
}

std::vector<std::string> QrFuzzSeeds() {
  namespace fx = qr::fixtures;
  const std::vector<uint8_t> video = fx::EncodeMpeg2({{200, 0, 0}, {0, 0, 200}}, {32, 32, 25, 1, true});
  const std::vector<uint8_t> sound = fx::SoundStream(fx::SoundFrames(300, 1));
  std::vector<std::string> seeds;
  for (const auto& file : {fx::PssMovie(video, {sound}, {500, 300, true}),
                           fx::PssMovie(video, {sound, sound}, {1000, 800, false})}) {
    seeds.push_back(std::string(1, char(3)) + std::string(file.begin(), file.end()));
  }
  return seeds;
}
