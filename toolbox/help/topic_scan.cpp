#include "toolbox/help/topic_scan.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string_view>

#include "platform/dos/dos_error.h"
#include "platform/dos/dos_file.h"
#include "toolbox/help/help_file.h"

namespace kx {

namespace {

constexpr std::array<uint8_t, 256> MakeUpperTable() {
  std::array<uint8_t, 256> table{};
  for (int c = 0; c < 256; ++c) table[size_t(c)] = uint8_t(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return table;
}
constexpr std::array<uint8_t, 256> kUpper = MakeUpperTable();

constexpr char kCR = '\r', kLF = '\n', kCtrlZ = 26;

// Sixteen bytes looked at side by side (the compiler's vector extension: the host's vector
// instructions where it has them).
typedef uint8_t Lanes __attribute__((vector_size(16)));
constexpr size_t kLanes = sizeof(Lanes);

Lanes LoadLanes(const char* p) {
  Lanes v;
  std::memcpy(&v, p, kLanes);
  return v;
}

// One line of a block: [start, end) up to its CR; `kept` ends where the reader's 255
// characters end, `text` where the blanks at the end of those begin.
struct LineSpan {
  size_t start = 0, end = 0, kept = 0, text = 0;
};

// Where the bytes of a block stand in the file: from `base` on, but for the bytes from `cut`
// on, which stand `skipped` bytes further: the characters of a long line past those the
// reader keeps are left out of the block there.
struct BlockPlace {
  uint64_t base = 0;
  size_t cut = SIZE_MAX;
  uint64_t skipped = 0;
  uint64_t Of(size_t pos) const { return base + pos + (pos >= cut ? skipped : 0); }
};

// Scans a help file block by block the way the line reader reads it (lines end at CR, an LF
// right after a CR belongs to the line end, a line keeps 255 characters, Ctrl-Z ends the
// file). Instead of going line by line it runs through the text for three of the term's
// characters at once; headers and end lines are looked at only where the term stands (to
// know the topic it stands in) and at the end of a block, and the rest of a topic that holds
// the term is passed over to its end line.
class TopicScanner {
 public:
  explicit TopicScanner(const std::string& term) : term_(term) {
    // Three characters of the term are looked for together, sixteen places at a time, and
    // only where all three stand is the whole term compared: its first, its last and the
    // rarest of those between. Characters close together often come together (as in a common
    // word), far apart seldom.
    const size_t m = term_.size();
    if (m == 0) return;
    size_t rarest = m / 2;
    for (size_t j = 1; j + 1 < m; ++j)
      if (Rarity(term_[j]) < Rarity(term_[rarest])) rarest = j;
    anchors_ = {AnchorAt(0), AnchorAt(m - 1), AnchorAt(rarest)};
  }

  // `block` holds whole lines, each ended by its CR (and the LF after it, if any), standing
  // in the file at `place`.
  void Scan(const char* block, size_t n, const BlockPlace& place) {
    b_ = block;
    n_ = n;
    place_ = place;
    size_t pos = 0;
    while (pos < n_) {
      if (skipping_) {
        const size_t end = NextEndLine(pos);
        if (end == n_) return;
        pos = NextLineStart(end);
        skipping_ = false;
        topic_.clear();
        continue;
      }
      // The term's next place, and the topic the scan is in there: the one the last header or
      // end line before it leaves (its own line among them). Headers and end lines are only
      // looked at where the term is, and at the block's end.
      const size_t at = FindTerm(pos);
      if (at == n_) {
        TakeLastHeader(pos, n_);
        return;
      }
      TakeLastHeader(pos, Span(at).start + 1);
      if (!topic_.empty()) Found();
      pos = NextLineStart(at);
    }
  }

  std::vector<FoundTopic> found;

 private:
  LineSpan Span(size_t p) const {
    LineSpan line;
    const void* cr = p > 0 ? memrchr(b_, kCR, p) : nullptr;
    line.start = cr ? size_t(static_cast<const char*>(cr) - b_) + 1 : 0;
    if (cr && line.start < n_ && b_[line.start] == kLF) ++line.start;
    const void* next = memchr(b_ + p, kCR, n_ - p);
    line.end = next ? size_t(static_cast<const char*>(next) - b_) : n_;
    line.kept = std::min(line.end, line.start + dos::MaxTextLine);
    line.text = line.kept;
    while (line.text > line.start && b_[line.text - 1] == ' ') --line.text;
    return line;
  }

  size_t NextLineStart(size_t p) const {
    const void* cr = memchr(b_ + p, kCR, n_ - p);
    if (!cr) return n_;
    size_t next = size_t(static_cast<const char*>(cr) - b_) + 1;
    if (next < n_ && b_[next] == kLF) ++next;
    return next;
  }

  bool LineStartsAt(size_t q) const {
    if (q == 0) return true;
    if (b_[q - 1] == kCR) return true;
    return q >= 2 && b_[q - 1] == kLF && b_[q - 2] == kCR;
  }

  bool UpperPrefix(const LineSpan& line, std::string_view prefix) const {
    if (line.kept - line.start < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
      if (kUpper[uint8_t(b_[line.start + i])] != uint8_t(prefix[i])) return false;
    return true;
  }

  // The start of the next end line ("*END*" in its first five characters) from `pos` on; n
  // when none.
  size_t NextEndLine(size_t pos) const {
    while (pos < n_) {
      const void* star = memchr(b_ + pos, '*', n_ - pos);
      if (!star) return n_;
      const size_t q = size_t(static_cast<const char*>(star) - b_);
      if (LineStartsAt(q) && UpperPrefix(Span(q), kEndMark)) return q;
      pos = q + 1;
    }
    return n_;
  }

  // A header sets the topic, an end line on its own ends it: true for both.
  bool TakeHeader(const LineSpan& line) {
    const size_t length = line.text - line.start;
    if (length == 0 || b_[line.text - 1] != '*') return false;
    if (length == 5 && UpperPrefix(line, kEndMark)) {
      topic_.clear();
      return true;
    }
    topic_ = TopicNameOf(std::string_view(b_ + line.start, length));
    headerAt_ = place_.Of(line.start);
    return true;
  }

  // The topic as the last header or end line that starts in [from, to) leaves it; as it was
  // where there is none.
  void TakeLastHeader(size_t from, size_t to) {
    while (to > from) {
      const void* star = memrchr(b_ + from, '*', to - from);
      if (!star) return;
      const size_t q = size_t(static_cast<const char*>(star) - b_);
      if (LineStartsAt(q) && TakeHeader(Span(q))) return;
      to = q;
    }
  }

  // Where the term occurs in the line as the search reads it, from `from` on; n when not.
  size_t MatchIn(const LineSpan& line, size_t from) const {
    size_t first = std::max(from, line.start);
    if (UpperPrefix(line, kKeywordPrefix)) first = std::max(first, line.start + 9);
    const size_t m = term_.size();
    if (m == 0) return n_;
    for (size_t i = first; i + m <= line.text; ++i)
      if (EqualAt(i)) return i;
    return n_;
  }

  bool EqualAt(size_t i) const {
    for (size_t j = 0; j < term_.size(); ++j)
      if (kUpper[uint8_t(b_[i + j])] != uint8_t(term_[j])) return false;
    return true;
  }

  // A place where the term occurs within what the reader keeps of a line; n when the line
  // holds none there or later.
  size_t Accept(size_t i) const {
    const LineSpan line = Span(i);
    if (MatchIn(line, i) == i) return i;
    // Beyond the kept part, in trailing blanks or in a keyword prefix: the line may still
    // hold it further on.
    return MatchIn(line, i + 1);
  }

  // How common a character is in help text, roughly per thousand characters: the search
  // runs through the text by its rarest one.
  static int Rarity(char c) {
    static constexpr int kLetters[26] = {65, 12, 22, 34, 100, 18, 16, 49, 56, 2, 6, 32, 19,
                                         54, 60, 15, 1, 48, 50, 72, 22, 8, 19, 2, 16, 1};
    const uint8_t u = kUpper[uint8_t(c)];
    if (u >= 'A' && u <= 'Z') return kLetters[u - 'A'];
    if (u == ' ') return 180;
    if (u == '.' || u == ',') return 10;
    if (u >= '0' && u <= '9') return 5;
    return 2;
  }

  // One of the term's characters, at `at` in it, as the lanes compare it: a letter in both
  // cases (a-z and A-Z differ in one bit only), anything else as it is.
  struct Anchor {
    size_t at = 0;
    uint8_t fold = 0, value = 0;
  };

  Anchor AnchorAt(size_t at) const {
    const uint8_t c = uint8_t(term_[at]);
    const bool letter = c >= 'A' && c <= 'Z';
    return {at, uint8_t(letter ? 0x20 : 0), uint8_t(letter ? c | 0x20 : c)};
  }

  bool AnchorsAt(size_t start) const {
    for (const Anchor& a : anchors_)
      if ((uint8_t(b_[start + a.at]) | a.fold) != a.value) return false;
    return true;
  }

  // The first place from `pos` on where the term occurs within what the reader keeps of a
  // line; n when none. An empty term is found nowhere.
  size_t FindTerm(size_t pos) const {
    const size_t m = term_.size();
    if (m == 0) return n_;
    for (size_t i = pos; i + m <= n_;) {
      const size_t candidate = NextCandidate(i, n_ - m + 1);
      if (candidate == n_) return n_;
      if (!EqualAt(candidate)) {
        i = candidate + 1;
        continue;
      }
      const size_t at = Accept(candidate);
      if (at != n_) return at;
      i = NextLineStart(candidate);  // nothing further on in that line
    }
    return n_;
  }

  // The first place in [i, end) where the anchors stand; n when none. The term fits in the
  // block at every place before `end`.
  size_t NextCandidate(size_t i, size_t end) const {
    const char* const b = b_;
    const Anchor a = anchors_[0], c = anchors_[1], d = anchors_[2];
    const Lanes foldA = Lanes{} + a.fold, valueA = Lanes{} + a.value;
    const Lanes foldC = Lanes{} + c.fold, valueC = Lanes{} + c.value;
    const Lanes foldD = Lanes{} + d.fold, valueD = Lanes{} + d.value;
    const auto at = [&](size_t p) {
      return ((LoadLanes(b + p + a.at) | foldA) == valueA) &
             ((LoadLanes(b + p + c.at) | foldC) == valueC) &
             ((LoadLanes(b + p + d.at) | foldD) == valueD);
    };
    // Two rows of places a round: one test for both while neither holds a place.
    for (; i + 2 * kLanes <= end; i += 2 * kLanes) {
      const auto first = at(i), second = at(i + kLanes);
      uint64_t words[kLanes / 8];
      const auto either = first | second;
      std::memcpy(words, &either, sizeof words);
      if ((words[0] | words[1]) == 0) continue;
      std::memcpy(words, &first, sizeof words);
      if ((words[0] | words[1]) != 0) return i + FirstLane(words);
      std::memcpy(words, &second, sizeof words);
      return i + kLanes + FirstLane(words);
    }
    for (; i + kLanes <= end; i += kLanes) {
      const auto row = at(i);
      uint64_t words[kLanes / 8];
      std::memcpy(words, &row, sizeof words);
      if ((words[0] | words[1]) != 0) return i + FirstLane(words);
    }
    for (; i < end; ++i)
      if (AnchorsAt(i)) return i;
    return n_;
  }

  // The first lane whose bytes are all set, eight to a word; kLanes when none.
  static size_t FirstLane(const uint64_t (&words)[kLanes / 8]) {
    for (size_t w = 0; w < kLanes / 8; ++w) {
      if (words[w] == 0) continue;
      const int bit = std::endian::native == std::endian::little ? std::countr_zero(words[w])
                                                                  : std::countl_zero(words[w]);
      return w * 8 + size_t(bit) / 8;
    }
    return kLanes;
  }

  void Found() {
    found.push_back({topic_, headerAt_});
    topic_.clear();
    skipping_ = true;
  }

  const std::string term_;
  std::array<Anchor, 3> anchors_{};
  const char* b_ = nullptr;
  size_t n_ = 0;
  BlockPlace place_;
  std::string topic_;
  uint64_t headerAt_ = 0;  // where the topic's header line starts in the file
  bool skipping_ = false;
};

}  // namespace

std::vector<FoundTopic> TopicsHolding(dos::TextFile& file, const std::string& term) {
  TopicScanner scanner(term);
  if (file.fd < 0) return {};
  // The whole file, from its first byte: where each header stands is counted from there.
  dos::File host;
  host.fd = file.fd;
  file.error = dos::Seek(host, 0);
  bool ended = file.error != dos::Ok;
  file.pos = file.len = 0;
  file.ended = true;
  // One block, read into after the start of a line that the last one did not end: room for
  // what the reader keeps of that line and for a CR closing the last line of the file.
  std::vector<char> block(kSearchBlockBytes + dos::MaxTextLine + 1);
  size_t used = 0;          // bytes of the block that hold text
  BlockPlace place;         // of the block's bytes
  uint64_t fileAt = 0;      // where the next read starts
  bool dropLF = false;      // the last block ended with a CR: an LF next belongs to it
  bool dropToCR = false;    // the line being read is longer than is kept: skip to its CR
  while (!ended) {
    char* chunk = block.data() + used;
    uint32_t got = 0;
    file.error = dos::ReadBlock(host, chunk, uint32_t(kSearchBlockBytes), got);
    if (file.error != dos::Ok || got == 0) {
      ended = true;
      got = 0;
    }
    const uint64_t chunkAt = fileAt;
    fileAt += got;
    size_t take = size_t(got);
    if (const void* z = memchr(chunk, kCtrlZ, take)) {
      take = size_t(static_cast<const char*>(z) - chunk);
      ended = true;
    }
    size_t from = 0;
    if (dropLF && take > 0) {
      if (chunk[0] == kLF) from = 1;
      dropLF = false;
    }
    if (dropToCR) {
      const void* cr = memchr(chunk + from, kCR, take - from);
      if (cr) {
        from = size_t(static_cast<const char*>(cr) - chunk);
        dropToCR = false;
      } else {
        from = take;
      }
    }
    if (from < take) {
      // Bytes left out before these make the block's one cut.
      if (used == 0) {
        place = {chunkAt + from};
      } else if (place.Of(used) != chunkAt + from) {
        place.cut = used;
        place.skipped = chunkAt + from - (place.base + used);
      }
      if (from > 0) memmove(chunk, chunk + from, take - from);
      used += take - from;
    }
    if (ended) {
      if (used > 0 && block[used - 1] != kCR) block[used++] = kCR;  // the last line
      scanner.Scan(block.data(), used, place);
      break;
    }
    const void* lastCR = memrchr(block.data(), kCR, used);
    if (lastCR == nullptr) {
      // One long line so far: only its first characters count.
      if (used > dos::MaxTextLine) {
        used = dos::MaxTextLine;
        dropToCR = true;
      }
      continue;
    }
    size_t whole = size_t(static_cast<const char*>(lastCR) - block.data()) + 1;
    if (whole < used && block[whole] == kLF) ++whole;
    if (whole == used && block[used - 1] == kCR) dropLF = true;
    scanner.Scan(block.data(), whole, place);
    // The cut lies in the first line, which the lines scanned hold.
    place = {place.Of(whole)};
    size_t rest = used - whole;
    if (rest > dos::MaxTextLine) {
      rest = dos::MaxTextLine;
      dropToCR = true;
    }
    memmove(block.data(), block.data() + whole, rest);
    used = rest;
  }
  return std::move(scanner.found);
}

}  // namespace kx
