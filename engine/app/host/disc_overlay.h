#pragma once
// DiscOverlay: the volume that lays mod layers over the player's disc image. It answers the same
// calls as IsoFs, so every reader uses it unaware: a lookup finds the composed file, a listing
// shows added files and folders, and a read at a composed file's sectors returns composed bytes.
//
// A layer is one enabled disc mod (its id, its folder with a disc/ tree and `.ranges` files, and
// the checks of the disc files it was made over), or computed files made in memory from the bytes
// below them. Open composes each layer in order over what the earlier ones left; a failing layer
// is left out whole and reported, never failing the volume. Files that outgrow their disc sectors,
// added files and created directories get sectors past the disc's end.
//
// A mod folder is outside input: its disc tree is walked without following symbolic links, and no
// path a layer names may resolve outside the mod's own folder.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/app/host/iso_fs.h"
#include "engine/app/host/payload_files.h"

namespace orvo::app {

class DiscOverlay : public IsoFs {
 public:
  struct BaseCheck {
    std::string path;
    uint64_t bytes = 0;
    std::string sha256;          // whole digest, hex, or empty
    std::string sampled_sha256;  // sampled digest, hex, or empty
    uint32_t windows = 0;
    uint64_t window_bytes = 0;
  };

  struct Computed {
    std::string path;
    std::function<bool(const std::vector<uint8_t>& below, std::vector<uint8_t>* out,
                       std::string* error)>
        make;
  };

  struct Layer {
    std::string id;
    std::string folder;  // the mod folder; its disc tree is folder + "/disc"; empty: none
    std::vector<BaseCheck> base_checks;
    std::vector<Computed> computed;
  };

  struct Segment {
    enum Kind : uint8_t { kImage = 0, kFile = 1, kZero = 2, kMemory = 3 };
    uint8_t kind = kZero;
    int32_t payload = -1;  // kFile: the payload file's number (PayloadFd)
    uint64_t offset = 0;
    uint64_t length = 0;
    uint64_t position = 0;
    const uint8_t* data = nullptr;
  };

  struct File {
    std::string path;
    std::string iso_name;
    uint32_t parent_lba = 0;
    uint8_t recorded[7] = {};
    bool on_disc = false;
    uint32_t disc_lba = 0;
    uint32_t disc_size = 0;
    uint64_t size = 0;
    std::vector<Segment> segments;
    uint32_t lba = 0;
    uint32_t sectors = 0;
    std::string form;
    std::vector<std::string> by;
    // The mod file that made it when its name is not the disc name (a ';' cuts a disc name):
    // the notes name both.
    std::string named;
  };

  struct Dir {
    std::string path;
    std::string name;
    uint32_t parent_lba = 0;
    uint32_t lba = 0;
  };

  struct Interval {
    uint64_t start = 0;
    uint64_t end = 0;
    uint32_t file = 0;
  };

  struct Report {
    std::vector<std::string> applied;
    std::vector<std::string> failed;
    std::vector<std::string> notes;
    uint32_t files = 0;
    uint32_t virtual_files = 0;
    uint32_t base_checks = 0;
    uint64_t base_check_ns = 0;
  };

  // Reads `length` bytes at `offset` into the buffer; true when exactly that many were placed.
  using Reader = std::function<bool(uint64_t offset, uint64_t length, void* buffer)>;

  explicit DiscOverlay(std::vector<Layer> layers);
  ~DiscOverlay() override;

  bool Open(const std::string& path, std::string* error) override;
  void Close() override;
  bool Find(const std::string& path, Entry* entry) const override;
  bool List(const Entry& directory, std::vector<Entry>* entries) const override;
  uint64_t ReadBytes(uint64_t offset, uint64_t length, void* buffer) const override;
  uint64_t ImageBytes() const override { return overlay_bytes_; }

  void Release();
  uint64_t ReadComposed(const File& file, uint64_t offset, uint64_t length, void* buffer) const;
  uint64_t ReadSegments(const std::vector<Segment>& segments, uint64_t size, uint64_t offset,
                        uint64_t length, void* buffer) const;
  // The number of a mod file read by file segments, opened once to check it and measure it
  // (`size`, -1 when it cannot be read); -1 with "cannot open <host path>" when it cannot be
  // opened. Descriptors are kept in a bounded cache and reopened on demand, so a layer may hold
  // any number of files.
  int32_t PayloadFd(const std::string& host_path, int64_t* size, std::string* error);

  static std::string NormalizePath(const std::string& path);
  static bool SafeRelative(const std::string& text, std::string* out);
  static bool WholeSha256(const Reader& read, uint64_t size, std::string* hex);
  static bool SampledSha256(const Reader& read, uint64_t size, uint32_t windows,
                            uint64_t window_bytes, std::string* hex);
  bool CheckBase(const BaseCheck& check, const std::vector<Segment>& below, uint64_t size_below,
                 std::string* error) const;

  const Report& report() const { return report_; }
  const std::vector<File>& files() const { return files_; }
  const std::vector<Dir>& dirs() const { return dirs_; }
  const std::vector<Layer>& layers() const { return layers_; }
  uint64_t composed_reads() const { return composed_reads_.load(std::memory_order_relaxed); }

 private:
  struct Item;
  // The folders a layer makes, with their paths for lookup (a layer of thousands of one-file
  // folders must not scan them all for each file).
  struct PendingDirs {
    std::vector<Dir> dirs;
    std::unordered_set<std::string> paths;
  };
  bool ComposeLayer(const Layer& layer, std::string* error);
  bool ParentOf(const std::string& path, PendingDirs* pending, std::string* error) const;
  bool WalkDiscTree(const Layer& layer, std::vector<Item>* items, std::string* error) const;
  bool ComposeItem(const Layer& layer, const std::string& folder, const Item& item,
                   const std::vector<Item>& items, std::vector<File>* pending,
                   PendingDirs* pending_dirs, std::string* error);
  bool ComposeRanges(const std::string& folder, const Item& item, const File& below_file,
                     bool has_below, File* file, std::string* error);
  bool MakeComputed(const Layer& layer, const Computed& computed, std::vector<File>* pending,
                    PendingDirs* pending_dirs, std::string* error);
  void Layout();
  uint32_t DirectorySector(const std::string& path) const;

  std::vector<Layer> layers_;
  Report report_;
  std::vector<File> files_;
  std::map<std::string, uint32_t> file_index_;
  std::vector<Dir> dirs_;
  std::map<std::string, uint32_t> dir_index_;
  // Made by Layout for List: the files and folders of each folder's sector, and the sectors of
  // the folders the layers made.
  std::unordered_map<uint32_t, std::vector<uint32_t>> files_by_parent_, dirs_by_parent_;
  std::unordered_set<uint32_t> made_dirs_;
  std::vector<Interval> intervals_;
  mutable PayloadFiles payloads_;
  std::vector<std::unique_ptr<std::vector<uint8_t>>> buffers_;
  uint64_t overlay_bytes_ = 0;
  mutable std::atomic<uint64_t> composed_reads_{0};
};

}  // namespace orvo::app
