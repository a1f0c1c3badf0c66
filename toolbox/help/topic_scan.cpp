#include "toolbox/help/topic_scan.h"

#include <algorithm>
#include <array>
#include <cctype>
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

constexpr size_t kClasses = 64;
constexpr std::array<uint8_t, 256> MakeCharClasses() {
  std::array<uint8_t, 256> classes{};
  for (int c = 0; c < 256; ++c) {
    if (c >= 'a' && c <= 'z') classes[size_t(c)] = uint8_t(c - 'a');
    else if (c >= 'A' && c <= 'Z') classes[size_t(c)] = uint8_t(c - 'A');
    else if (c >= '0' && c <= '9') classes[size_t(c)] = uint8_t(26 + c - '0');
    else if (c == ' ') classes[size_t(c)] = 36;
    else classes[size_t(c)] = uint8_t(37 + c % 27);
  }
  return classes;
}
constexpr std::array<uint8_t, 256> kCharClass = MakeCharClasses();
constexpr size_t kBlockBytes = 1 << 20;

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
// file). Instead of going line by line it runs through the text by the term's rarest
// character (memchr, in both cases), and only the lines that begin with "*" (headers and end
// lines) and the lines where the term occurs are looked at one by one.
class TopicScanner {
 public:
  explicit TopicScanner(const std::string& term) : term_(term) {
    // Skips by the last two characters of the window, each taken by its class (letters
    // without case, digits, the blank, the rest in a few groups): a window whose pair does
    // not occur in the term moves on by nearly its whole length, and the table stays small.
    const size_t m = term_.size();
    for (size_t j = 0; j < m; ++j)
      if (Rarity(term_[j]) <= Rarity(term_[anchor_])) anchor_ = j;
    if (m < 2) return;
    shift_.fill(uint8_t(std::min<size_t>(m, 255)));
    for (size_t first = 0; first < kClasses; ++first) Lower(first, Class(term_[0]), m - 1);
    for (size_t j = 1; j + 1 < m; ++j) Lower(Class(term_[j - 1]), Class(term_[j]), m - 1 - j);
    repeatShift_ = shift_[Class(term_[m - 2]) * kClasses + Class(term_[m - 1])];
    Lower(Class(term_[m - 2]), Class(term_[m - 1]), 0);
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
        const size_t end = NextStarLine(pos, true);
        if (end == n_) return;
        pos = NextLineStart(end);
        skipping_ = false;
        topic_.clear();
        continue;
      }
      const size_t star = NextStarLine(pos, false);
      if (!topic_.empty()) {
        const size_t at = FindTerm(pos, star);
        if (at != n_) {
          Found(at);
          pos = NextLineStart(at);
          continue;
        }
      }
      if (star == n_) return;
      const LineSpan line = Span(star);
      TakeHeader(line);
      if (!topic_.empty() && MatchIn(line, line.start) != n_) {
        Found(line.start);
        pos = NextLineStart(line.start);
        continue;
      }
      pos = NextLineStart(star);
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

  // The start of the next line from `pos` on that begins with "*"; with `endLine`, only an
  // end line ("*END*" in its first five characters). n when none.
  size_t NextStarLine(size_t pos, bool endLine) const {
    while (pos < n_) {
      const void* star = memchr(b_ + pos, '*', n_ - pos);
      if (!star) return n_;
      const size_t q = size_t(static_cast<const char*>(star) - b_);
      if (LineStartsAt(q) && (!endLine || UpperPrefix(Span(q), kEndMark))) return q;
      pos = q + 1;
    }
    return n_;
  }

  // A header sets the topic, an end line on its own ends it.
  void TakeHeader(const LineSpan& line) {
    const size_t length = line.text - line.start;
    if (length == 0 || b_[line.text - 1] != '*') return;
    if (length == 5 && UpperPrefix(line, kEndMark)) {
      topic_.clear();
      return;
    }
    topic_ = TopicNameOf(std::string_view(b_ + line.start, length));
    headerAt_ = place_.Of(line.start);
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

  static size_t Class(char c) { return kCharClass[uint8_t(c)]; }

  void Lower(size_t a, size_t b, size_t shift) {
    uint8_t& s = shift_[a * kClasses + b];
    s = uint8_t(std::min<size_t>(s, shift));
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

  // The first place in [pos, limit) where the term occurs within what the reader keeps of a
  // line; n when none. The rarest character of the term is looked for with memchr in both
  // cases; text where it turns out common is left to the skip search.
  size_t FindTerm(size_t pos, size_t limit) const {
    const size_t m = term_.size();
    if (m == 0 || pos + m > limit) return n_;  // an empty term is found nowhere
    const size_t k = anchor_;
    const char upper = term_[k];
    const char lower = char(upper >= 'A' && upper <= 'Z' ? upper - 'A' + 'a' : upper);
    const size_t end = limit - m + k + 1;  // anchors stand before this
    const auto next = [&](char c, size_t from) -> size_t {
      if (from >= end) return n_;
      const void* hit = memchr(b_ + from, c, end - from);
      return hit ? size_t(static_cast<const char*>(hit) - b_) : n_;
    };
    size_t nextUpper = next(upper, pos + k);
    size_t nextLower = lower == upper ? n_ : next(lower, pos + k);
    size_t candidates = 0;
    for (;;) {
      const size_t c = std::min(nextUpper, nextLower);
      if (c == n_) return n_;
      const size_t start = c - k;
      if (++candidates > 64 && candidates * 16 > c - pos) return SkipSearch(start, limit);
      if (EqualAt(start)) {
        const size_t at = Accept(start);
        if (at != n_) return at;
        const size_t from = NextLineStart(start) + k;
        nextUpper = next(upper, from);
        nextLower = lower == upper ? n_ : next(lower, from);
        continue;
      }
      if (c == nextUpper) nextUpper = next(upper, c + 1);
      else nextLower = next(lower, c + 1);
    }
  }

  // The same by skipping along the text with the pair table.
  size_t SkipSearch(size_t pos, size_t limit) const {
    const size_t m = term_.size();
    if (m == 1) {
      const char lower = char(std::tolower(uint8_t(term_[0]))), upper = term_[0];
      for (size_t i = pos; i < limit; ++i) {
        if (b_[i] != lower && b_[i] != upper) continue;
        const size_t at = Accept(i);
        if (at != n_) return at;
        i = NextLineStart(i) - 1;
      }
      return n_;
    }
    size_t i = pos;
    while (i + m <= limit) {
      const uint8_t shift = shift_[Class(b_[i + m - 2]) * kClasses + Class(b_[i + m - 1])];
      if (shift != 0) {
        i += shift;
        continue;
      }
      if (EqualAt(i)) {
        const size_t at = Accept(i);
        if (at != n_) return at;
        i = NextLineStart(i);
        continue;
      }
      i += repeatShift_;
    }
    return n_;
  }

  void Found(size_t) {
    found.push_back({topic_, headerAt_});
    topic_.clear();
    skipping_ = true;
  }

  const std::string term_;
  std::array<uint8_t, kClasses * kClasses> shift_{};  // by the classes of the window's last pair
  uint8_t repeatShift_ = 1;
  size_t anchor_ = 0;  // the term's rarest character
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
  std::string block;
  BlockPlace place;         // of the block's bytes
  uint64_t fileAt = 0;      // where the next read starts
  bool dropLF = false;      // the last block ended with a CR: an LF next belongs to it
  bool dropToCR = false;    // the line being read is longer than is kept: skip to its CR
  std::vector<char> chunk(kBlockBytes);
  for (;;) {
    if (!ended) {
      uint32_t got = 0;
      file.error = dos::ReadBlock(host, chunk.data(), uint32_t(chunk.size()), got);
      if (file.error != dos::Ok || got == 0) {
        ended = true;
        got = 0;
      }
      const uint64_t chunkAt = fileAt;
      fileAt += got;
      size_t take = size_t(got);
      if (const void* z = memchr(chunk.data(), kCtrlZ, take)) {
        take = size_t(static_cast<const char*>(z) - chunk.data());
        ended = true;
      }
      size_t from = 0;
      if (dropLF && take > 0) {
        if (chunk[0] == kLF) from = 1;
        dropLF = false;
      }
      if (dropToCR) {
        const void* cr = memchr(chunk.data() + from, kCR, take - from);
        if (cr) {
          from = size_t(static_cast<const char*>(cr) - chunk.data());
          dropToCR = false;
        } else {
          from = take;
        }
      }
      if (from < take) {
        // Bytes left out before these make the block's one cut.
        if (block.empty()) {
          place = {chunkAt + from};
        } else if (place.Of(block.size()) != chunkAt + from) {
          place.cut = block.size();
          place.skipped = chunkAt + from - (place.base + block.size());
        }
        block.append(chunk.data() + from, take - from);
      }
    } else if (block.empty()) {
      break;
    }
    if (ended) {
      if (!block.empty() && block.back() != kCR) block.push_back(kCR);  // the last line
      scanner.Scan(block.data(), block.size(), place);
      break;
    }
    const size_t lastCR = block.rfind(kCR);
    if (lastCR == std::string::npos) {
      // One long line so far: only its first characters count.
      if (block.size() > dos::MaxTextLine) {
        block.resize(dos::MaxTextLine);
        dropToCR = true;
      }
      continue;
    }
    size_t whole = lastCR + 1;
    if (whole < block.size() && block[whole] == kLF) ++whole;
    if (whole == block.size() && block.back() == kCR) dropLF = true;
    scanner.Scan(block.data(), whole, place);
    // The cut lies in the first line, which the lines scanned hold.
    place = {place.Of(whole)};
    block.erase(0, whole);
    if (block.size() > dos::MaxTextLine) {
      block.resize(dos::MaxTextLine);
      dropToCR = true;
    }
  }
  return std::move(scanner.found);
}

}  // namespace kx
