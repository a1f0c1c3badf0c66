// Where the lines of a text file start, kept sparsely: one start in 64 is kept, and more often
// where lines are long, so that the starts between two kept ones lie within a few kilobytes of
// the file. Those are found again by reading that stretch, two stretches at a time held at
// hand. A manual of 65,535 lines takes some 8 kB, in small blocks, so that growing it never
// holds two copies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace kx {

// The file's bytes as the index reads them again.
class LineSource {
 public:
  // The bytes from `offset` on, as many as are at hand: at least one, unless the file ends
  // there or cannot be read.
  virtual std::string_view BytesFrom(uint32_t offset) = 0;

 protected:
  ~LineSource() = default;
};

class LineIndex {
 public:
  // Entries: the start of each line, then the end of the last line.
  size_t size() const { return size_; }
  // The last entry.
  uint32_t back() const { return last_; }
  // Entry `k`. A file changed since it was indexed gives entries that still rise, between
  // the kept ones; so does a file that can no longer be read.
  uint32_t At(size_t k, LineSource& source) const;
  // Appends `count` entries in rising order, the first at least the last one.
  void Append(const uint32_t* entries, size_t count);
  void Append(uint32_t entry) { Append(&entry, 1); }
  void clear();
  // The heap this takes.
  size_t Bytes() const;

 private:
  // Kept every this many entries, or sooner where the next entry lies this far on.
  static constexpr size_t kStride = 64;
  static constexpr uint32_t kSpan = 8192;
  struct Kept {
    uint32_t entry;   // its number
    uint32_t offset;  // its value
  };
  static constexpr size_t kKeptBlock = 64;
  Kept& KeptAt(size_t i) const { return blocks_[i / kKeptBlock][i % kKeptBlock]; }
  // The entries from one kept one to the next, as read from the file.
  struct Stretch {
    size_t first = SIZE_MAX;  // the number of the kept one starting it; SIZE_MAX: none
    uint32_t count = 0;       // entries, the next kept one included
    uint32_t entries[kStride + 1];
  };
  const Stretch& Read(size_t kept, LineSource& source) const;

  std::vector<std::unique_ptr<Kept[]>> blocks_;
  size_t kept_ = 0;  // kept entries
  size_t size_ = 0;
  uint32_t last_ = 0;
  mutable Stretch stretches_[2];
  mutable int older_ = 0;  // the stretch to read over next
};

}  // namespace kx
