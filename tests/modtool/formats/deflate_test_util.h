// Helpers for the inflate and zip tests: shelling out to the outside tools that make inputs
// independently (python3's zlib and zipfile, Info-ZIP zip, unzip), reproducible sample data, a
// deflate bit writer for hand-made streams, and canonical prefix codes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/fixtures/temp_dir.h"
#include "tests/modtool/formats/command_output.h"

namespace qr::modimport::testing {

using Bytes = std::vector<uint8_t>;

// A fresh temporary folder, removed with everything in it.
using ScratchDir = qr::fixtures::TempDir;

// The system's python3 when there is one: version-manager shims on PATH can take a second to
// start.
inline std::string Python() {
  return ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

inline bool PythonHasModule(const std::string& module) {
  return std::system((Python() + " -c 'import " + module + "' >/dev/null 2>&1").c_str()) == 0;
}

// Runs a shell command line; true when it exits with status 0.
inline bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

// Runs a python3 program (written to a file in `dir`) with the given arguments.
inline bool RunPython(const ScratchDir& dir, const std::string& program, const std::string& args) {
  const std::string script = dir / "script.py";
  std::ofstream(script, std::ios::binary) << program;
  return Run(Python() + " '" + script + "' " + args);
}

inline Bytes ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool WriteFileBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// Reproducible data that compresses like real files: words, runs, numbers and some noise.
inline Bytes SampleData(size_t size, uint32_t seed) {
  static const char* const kWords[] = {"quill", "run ", "level", " data", "mesh\n", "texture",
                                       "0x00", "  ", "sound", "script(", ");\n", "Zorbi"};
  Bytes out;
  out.reserve(size);
  uint32_t x = seed * 2654435761u + 1;
  auto next = [&x] {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  };
  while (out.size() < size) {
    const uint32_t r = next();
    switch (r % 8) {
      case 0:  // noise
        for (int i = 0; i < static_cast<int>(r >> 28); ++i) out.push_back(static_cast<uint8_t>(next()));
        break;
      case 1:  // a run
        out.insert(out.end(), (r >> 8) % 300, static_cast<uint8_t>(r >> 24));
        break;
      default: {
        const char* w = kWords[(r >> 8) % 12];
        while (*w) out.push_back(static_cast<uint8_t>(*w++));
      }
    }
  }
  out.resize(size);
  return out;
}

// Writes deflate bit fields: fields least significant bit first, prefix codes most significant
// bit first.
class BitWriter {
 public:
  void Bits(uint32_t value, int count) {
    for (int i = 0; i < count; ++i) Bit((value >> i) & 1);
  }
  void Code(uint32_t code, int length) {
    for (int i = length - 1; i >= 0; --i) Bit((code >> i) & 1);
  }
  // The fixed literal/length code of a symbol 0..287, and the fixed distance code 0..31.
  void FixedLiteral(int s) {
    if (s < 144) Code(0x30 + s, 8);
    else if (s < 256) Code(0x190 + s - 144, 9);
    else if (s < 280) Code(s - 256, 7);
    else Code(0xC0 + s - 280, 8);
  }
  void FixedDistance(int d) { Code(static_cast<uint32_t>(d), 5); }
  void AlignToByte() {
    while (count_ != 0) Bit(0);
  }
  void Byte(uint8_t b) { Bits(b, 8); }
  Bytes Finish() {
    AlignToByte();
    return bytes_;
  }

 private:
  void Bit(uint32_t b) {
    if (count_ == 0) bytes_.push_back(0);
    bytes_.back() |= static_cast<uint8_t>(b << count_);
    count_ = (count_ + 1) & 7;
  }
  Bytes bytes_;
  int count_ = 0;
};

// The canonical codes (RFC 1951 section 3.2.2) of a list of code lengths; 0 for unused symbols.
inline std::vector<uint32_t> CanonicalCodes(const std::vector<uint8_t>& lengths) {
  uint32_t counts[16] = {};
  for (uint8_t l : lengths) counts[l]++;
  counts[0] = 0;
  uint32_t next[16] = {};
  uint32_t code = 0;
  for (int bits = 1; bits < 16; ++bits) {
    code = (code + counts[bits - 1]) << 1;
    next[bits] = code;
  }
  std::vector<uint32_t> codes(lengths.size());
  for (size_t s = 0; s < lengths.size(); ++s)
    if (lengths[s] != 0) codes[s] = next[lengths[s]]++;
  return codes;
}

}  // namespace qr::modimport::testing
