// qr-title-disc PATH: writes the synthetic title disc (tests/fixtures/title_disc.h) to PATH, for
// `make run ARGS="--iso PATH"`.
#include <cstdio>
#include <string>

#include "tests/fixtures/title_disc.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qr-title-disc PATH\n");
    return 2;
  }
  std::string error;
  if (!qr::fixtures::TitleDisc().Write(argv[1], &error)) {
    std::fprintf(stderr, "qr-title-disc: %s\n", error.c_str());
    return 1;
  }
  std::printf("qr-title-disc: wrote %s\n", argv[1]);
  return 0;
}
