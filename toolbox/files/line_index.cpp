#include "toolbox/files/line_index.h"

#include <algorithm>

#include "platform/dos/line_finder.h"

namespace kx {

uint32_t LineIndex::At(size_t k, LineSource& source) const {
  if (k + 1 == size_) return last_;
  for (const Stretch& s : stretches_) {
    if (s.first != SIZE_MAX && k >= s.first && k - s.first < s.count) return s.entries[k - s.first];
  }
  // The last kept entry at or before `k`; the first entry is always kept.
  size_t low = 0, high = kept_;
  while (high - low > 1) {
    const size_t middle = low + (high - low) / 2;
    (KeptAt(middle).entry <= k ? low : high) = middle;
  }
  const Kept& kept = KeptAt(low);
  if (kept.entry == k) return kept.offset;
  return Read(low, source).entries[k - kept.entry];
}

const LineIndex::Stretch& LineIndex::Read(size_t kept, LineSource& source) const {
  const Kept& from = KeptAt(kept);
  const bool lastOne = kept + 1 == kept_;
  const size_t endEntry = lastOne ? size_ - 1 : KeptAt(kept + 1).entry;
  const uint32_t end = lastOne ? last_ : KeptAt(kept + 1).offset;
  Stretch& s = stretches_[older_];
  older_ ^= 1;
  s.first = from.entry;
  s.count = uint32_t(endEntry - from.entry + 1);
  s.entries[0] = from.offset;
  s.entries[s.count - 1] = end;
  // The entries between: the line starts after the kept one, read from the file up to the
  // next kept one.
  const uint32_t between = s.count - 2;
  dos::LineFinder finder{s.entries + 1, between};
  for (uint32_t at = from.offset; finder.count < between && at < end;) {
    const std::string_view bytes = source.BytesFrom(at);
    if (bytes.empty()) break;
    const uint32_t n = uint32_t(std::min<size_t>(bytes.size(), end - at));
    dos::FindLines(finder, bytes.data(), n, at);
    if (!finder.Busy()) break;
    at += n;
  }
  // A file changed or cut short since it was indexed: the starts not found there are empty
  // lines at the stretch's end, so that the entries still rise.
  for (uint32_t k = finder.count; k < between; ++k) s.entries[1 + k] = end;
  return s;
}

void LineIndex::Append(const uint32_t* entries, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const uint32_t offset = entries[i];
    if (kept_ == 0 || size_ - KeptAt(kept_ - 1).entry >= kStride ||
        offset - KeptAt(kept_ - 1).offset >= kSpan) {
      if (kept_ % kKeptBlock == 0) blocks_.emplace_back(new Kept[kKeptBlock]);
      KeptAt(kept_++) = {uint32_t(size_), offset};
    }
    ++size_;
  }
  if (count > 0) last_ = entries[count - 1];
  for (Stretch& s : stretches_) s.first = SIZE_MAX;
}

void LineIndex::clear() {
  // Swapped out, so that the memory is given back, not only emptied.
  std::vector<std::unique_ptr<Kept[]>>().swap(blocks_);
  kept_ = size_ = 0;
  last_ = 0;
  for (Stretch& s : stretches_) s.first = SIZE_MAX;
}

size_t LineIndex::Bytes() const {
  return blocks_.size() * kKeptBlock * sizeof(Kept) + blocks_.capacity() * sizeof(blocks_[0]);
}

}  // namespace kx
