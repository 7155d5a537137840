// quillrun-modtool region-map: reads the two programs, makes and checks the map, writes it and
// prints one summary or JSON line. Messages begin "quillrun-modtool region-map: " and go to the
// error stream; outside text in them (names read from a disc) has its control bytes escaped.
#include <string>
#include <vector>

#include "engine/app/host/region_map.h"
#include "engine/base/escape.h"
#include "modtool/formats/files.h"
#include "modtool/regionmap/json_writer.h"
#include "modtool/regionmap/program_reader.h"
#include "modtool/regionmap/region_map_maker.h"
#include "modtool/regionmap/symbols.h"

namespace orvo::app {
namespace {

constexpr char kUsage[] =
    "usage: quillrun-modtool region-map --pal <the European disc or SLES_500.00> --disc <the other disc "
    "or its executable> [--out region_map_<serial>.json] [--serial S] [--symbols symbol_addrs.txt] "
    "[--json] [--force]\n";
constexpr char kPrefix[] = "quillrun-modtool region-map: ";

struct Options {
  std::string pal, disc, out, serial, symbols;
  bool json = false;
  bool force = false;  // write a map that lays symbols out wrong (the command still answers 1)
};

int Say(std::FILE* err, const std::string& text, int status) {
  std::fprintf(err, "%s%s\n", kPrefix, orvo::text::EscapeControls(text).c_str());
  return status;
}

// False (the usage text printed) for an unknown argument or a value option without its value.
bool ParseOptions(int argc, char** argv, Options* o, std::FILE* err) {
  const std::pair<const char*, std::string*> values[] = {
      {"--pal", &o->pal}, {"--disc", &o->disc}, {"--out", &o->out}, {"--serial", &o->serial}, {"--symbols", &o->symbols}};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    bool taken = false;
    for (const auto& [name, value] : values) {
      if (arg == name && i + 1 < argc) {
        *value = argv[++i];
        taken = true;
        break;
      }
    }
    if (taken) continue;
    if (arg == "--json" || arg == "--force") {
      (arg == "--json" ? o->json : o->force) = true;
      continue;
    }
    std::fputs(kUsage, err);
    return false;
  }
  return true;
}

struct Program {
  std::vector<uint8_t> bytes;
  std::string name;
  std::string serial;
};

// A European executable other than the retail one still makes a map; the user is told. While the
// region table holds no measured digest there is nothing to compare with.
void NoteUnlessRetail(const Program& pal, std::FILE* err) {
  const RegionEntry* entry = RegionEntryFor("SLES-50000");
  if (!entry || entry->elf_sha256.empty() || Sha256OfBytes(pal.bytes) == entry->elf_sha256) return;
  Say(err, "note: " + pal.name + " is not the retail PAL executable the port was made from", 0);
}

std::string JsonLine(const std::string& path, const RegionMapMakeOptions& make,
                     const RegionMapMakeReport& r) {
  std::string line = "{";
  auto member = [&line](const char* key, const std::string& value_text) {
    if (line.size() > 1) line += ", ";
    DumpString(key, &line);
    line += ": " + value_text;
  };
  auto text = [](const std::string& s) {
    std::string out;
    DumpString(s, &out);
    return out;
  };
  member("ok", r.wrong_symbols.empty() ? "true" : "false");
  member("map", text(path));
  member("serial", text(make.serial));
  const std::pair<const char*, uint64_t> counts[] = {
      {"segments", r.segments},
      {"aligned_bytes", r.aligned_bytes},
      {"pointer_words", r.pointer_words},
      {"code_pairs", r.code_pairs},
      {"code_without_pal_function", r.code_without_pal_function},
      {"data_unmapped", r.data_unmapped},
      {"fills", r.fills},
      {"names", r.names},
      {"symbols", r.symbols},
      {"symbols_mapped", r.symbols_mapped},
      {"differing_bytes", r.differing_bytes}};
  for (const auto& [key, n] : counts) member(key, std::to_string(n));
  std::string wrong = "[";
  for (const std::string& w : r.wrong_symbols) wrong += (wrong.size() > 1 ? ", " : "") + text(w);
  member("symbols_laid_out_wrong", wrong + "]");
  return line + "}\n";
}

void SummaryLine(const Program& disc, const std::string& path, const RegionMapMakeOptions& make,
                 const RegionMapMakeReport& r, std::FILE* out) {
  const std::string wrong =
      r.wrong_symbols.empty() ? "" : " (" + std::to_string(r.wrong_symbols.size()) + " laid out wrong)";
  std::fprintf(out,
               "%s (%s) -> PAL: %u segments (%llu of %llu data-image bytes), %u bss ranges, %u pointer words "
               "(%u code pointers with no PAL function, %u data pointers unmapped), %u fills, %u file names, "
               "PAL data symbols mapped %u of %u%s, %llu bytes differ from the PAL image -- written %s\n",
               orvo::text::EscapeControls(disc.name).c_str(), orvo::text::EscapeControls(make.serial).c_str(),
               r.segments, static_cast<unsigned long long>(r.aligned_bytes),
               static_cast<unsigned long long>(r.image_bytes), r.bss_ranges, r.pointer_words,
               r.code_without_pal_function, r.data_unmapped, r.fills, r.names, r.symbols_mapped, r.symbols,
               wrong.c_str(),
               static_cast<unsigned long long>(r.differing_bytes), orvo::text::EscapeControls(path).c_str());
}

// Names the symbols the map lays out wrong (the first kWrongLines of them); true when the map is
// to be written all the same (--force).
bool ReportWrongSymbols(const RegionMapMakeReport& r, bool force, const std::string& path, std::FILE* err) {
  constexpr size_t kWrongLines = 20;
  const size_t n = r.wrong_symbols.size();
  for (size_t i = 0; i < n && i < kWrongLines; ++i) Say(err, r.wrong_symbols[i], 0);
  if (n > kWrongLines) Say(err, "and " + std::to_string(n - kWrongLines) + " more symbols", 0);
  const std::string what = "the map lays " + std::to_string(n) + " mapped PAL data symbol" + (n == 1 ? "" : "s") +
                           " out other than the PAL image";
  if (force) return Say(err, what + "; written all the same (--force)", 1), true;
  Say(err, what + "; " + path + " is not written (--force writes it)", 1);
  return false;
}

}  // namespace

int RegionMapCommand(int argc, char** argv, std::FILE* out, std::FILE* err) {
  Options o;
  if (!ParseOptions(argc, argv, &o, err)) return 2;
  if (argc < 2 || o.pal.empty() || o.disc.empty()) return Say(err, "--pal and --disc are both needed", 2);
  if (o.symbols.empty() && !DefaultPalSymbols())
    return Say(err, "no symbol list (--symbols game/symbol_addrs.txt; this build has none built in)", 2);

  Program pal, disc;
  std::string error;
  if (!ReadProgram(o.pal, &pal.bytes, &pal.name, &pal.serial, &error)) return Say(err, error, 1);
  if (!ReadProgram(o.disc, &disc.bytes, &disc.name, &disc.serial, &error)) return Say(err, error, 1);
  NoteUnlessRetail(pal, err);

  RegionMapMakeOptions make;
  make.serial = o.serial.empty() ? disc.serial : o.serial;
  make.executable = disc.name;
  make.symbols_path = o.symbols;
  RegionMapMakeReport report;
  std::string text;
  if (!MakeRegionMap(pal.bytes, disc.bytes, make, &text, &report, &error)) return Say(err, error, 1);

  const std::string path =
      o.out.empty() ? "region_map_" + (make.serial.empty() ? std::string("unknown") : make.serial) + ".json" : o.out;
  if (!report.wrong_symbols.empty() && !ReportWrongSymbols(report, o.force, path, err)) return 1;
  // Whole or not at all: a failed write leaves an earlier map in place and no partial file.
  if (!qr::modimport::io::WriteWhole(path, text)) return Say(err, "cannot write " + path, 1);
  if (o.json) {
    const std::string line = JsonLine(path, make, report);
    std::fwrite(line.data(), 1, line.size(), out);
  } else {
    SummaryLine(disc, path, make, report, out);
  }
  std::fflush(out);
  return report.wrong_symbols.empty() ? 0 : 1;
}

}  // namespace orvo::app
