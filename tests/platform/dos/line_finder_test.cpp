// Every way of finding line starts gives what a plain reading byte by byte gives, on texts
// whose line ends, Ctrl-Zs and block edges fall where the 64-byte chunks and the vector loads
// meet, in buffers at every alignment, fed in blocks of every size.
#include "platform/dos/line_finder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using dos::LineScan;

struct Starts {
  std::vector<uint32_t> starts;  // from the second line on
  bool stopped = false;
  bool ended = false;  // by a Ctrl-Z
  uint64_t end = 0;
};

// Byte by byte: a line starts after a LF, and after a CR that no LF follows; the text ends at
// its first Ctrl-Z; no more than `limit` starts are kept.
Starts Plain(const std::string& text, uint32_t limit) {
  Starts r;
  size_t end = text.find('\x1A');
  r.ended = end != std::string::npos;
  if (!r.ended) end = text.size();
  r.end = end;
  for (size_t i = 0; i < end; ++i) {
    const bool lf = text[i] == '\n';
    const bool loneCr = text[i] == '\r' && !(i + 1 < end && text[i + 1] == '\n');
    if (lf || loneCr) r.starts.push_back(uint32_t(i + 1));
  }
  r.stopped = r.starts.size() > limit;
  if (r.stopped) r.starts.resize(limit);
  return r;
}

// The finder's answer, with the text placed `shift` bytes past a 64-byte boundary and fed in
// blocks of `block` bytes (the last one shorter), as the viewer feeds what it reads.
Starts Found(LineScan scan, const std::string& text, uint32_t limit, size_t block, size_t shift) {
  std::vector<char> storage(text.size() + 128);
  char* const aligned = storage.data() + (64 - reinterpret_cast<uintptr_t>(storage.data()) % 64);
  char* const at = aligned + shift;
  std::memcpy(at, text.data(), text.size());
  // One entry more than the limit, written by no way of scanning.
  std::vector<uint32_t> out(size_t(limit) + 1, 0xDEADBEEF);
  dos::LineFinder finder{out.data(), limit};
  size_t fed = 0;
  while (fed < text.size() && finder.Busy()) {
    const size_t n = std::min(block, text.size() - fed);
    // The byte after the block is not the block's: a scan that looked at it would take a CR
    // there for the first half of a CR LF.
    const char after = at[fed + n];
    at[fed + n] = '\n';
    dos::FindLinesBy(scan, finder, at + fed, uint32_t(n), fed);
    at[fed + n] = after;
    fed += n;
  }
  dos::FinishLines(finder, fed);
  EXPECT_EQ(out[limit], 0xDEADBEEF) << "written past the limit";
  Starts r;
  r.starts.assign(out.begin(), out.begin() + finder.count);
  r.stopped = finder.stopped;
  r.ended = finder.ended;
  r.end = finder.end;
  return r;
}

std::vector<LineScan> Scans() {
  std::vector<LineScan> scans;
  for (LineScan s : {LineScan::Portable, LineScan::Sse2, LineScan::Avx2, LineScan::Avx512})
    if (dos::LineScanAvailable(s)) scans.push_back(s);
  return scans;
}

const char* Name(LineScan s) {
  return s == LineScan::Portable ? "portable"
         : s == LineScan::Sse2    ? "SSE2"
         : s == LineScan::Avx2    ? "AVX2"
                                  : "AVX-512";
}

void ExpectSame(const std::string& text, uint32_t limit, size_t block, size_t shift) {
  const Starts want = Plain(text, limit);
  for (LineScan scan : Scans()) {
    SCOPED_TRACE(testing::Message() << Name(scan) << ", " << text.size() << " bytes, limit "
                                    << limit << ", blocks of " << block << ", shift " << shift);
    const Starts got = Found(scan, text, limit, block, shift);
    ASSERT_EQ(got.starts, want.starts);
    ASSERT_EQ(got.stopped, want.stopped);
    // Once stopped, where the text ends is never asked.
    if (!want.stopped) {
      ASSERT_EQ(got.ended, want.ended);
      ASSERT_EQ(got.end, want.end);
    }
  }
}

// A limit that no start of the text can reach, with room for a whole chunk's more.
uint32_t Roomy(const std::string& text) { return uint32_t(text.size()) + 65; }

TEST(LineFinder, EveryWayOfScanningThatTheBuildHasIsTested) {
  EXPECT_TRUE(dos::LineScanAvailable(LineScan::Portable));
#if defined(__x86_64__)
  EXPECT_TRUE(dos::LineScanAvailable(LineScan::Sse2));
#endif
}

TEST(LineFinder, TextsMadeOfLineEndsAtEveryLengthAndAlignment) {
  // Up to three chunks of nothing but line ends (and no text at all), so that every start
  // falls on each position of a chunk and the last byte of each chunk is each kind of end.
  const std::string patterns[] = {"\r", "\n", "\r\n", "\n\r", "\r\r\n", "a\r", "ab\n", "\r\n\n"};
  for (const std::string& pattern : patterns) {
    for (size_t length = 0; length <= 3 * 64 + 2; ++length) {
      std::string text;
      while (text.size() < length) text += pattern;
      text.resize(length);
      for (size_t shift : {size_t(0), size_t(1), size_t(31), size_t(63)}) {
        ExpectSame(text, Roomy(text), 1 << 16, shift);
      }
    }
  }
}

TEST(LineFinder, ACrAtTheEndOfAChunkOrBlockAndItsLfInTheNext) {
  // Edges of 32-byte loads, of chunks and of the pairs of chunks a scan may take at once.
  for (size_t edge : {size_t(31), size_t(32), size_t(63), size_t(64), size_t(127), size_t(128),
                      size_t(129), size_t(192), size_t(200), size_t(256)}) {
    for (const char* around : {"\r\n", "\r", "\n", "\r\r", "\n\r", "\r\x1A", "\x1A", "\r\n\x1A"}) {
      std::string text(edge + 70, 'x');
      text.replace(edge - 1, std::strlen(around), around);
      // In one block; in blocks that end right after the CR; in blocks of odd sizes.
      for (size_t block : {size_t(1) << 16, edge, size_t(1), size_t(7), size_t(64), size_t(65)}) {
        ExpectSame(text, Roomy(text), block, 0);
        ExpectSame(text, Roomy(text), block, 17);
      }
    }
  }
}

TEST(LineFinder, LongLinesAndAFileThatEndsWithoutALineEnd) {
  const std::string cases[] = {
      std::string(100000, 'w'),
      std::string(70000, 'w') + "\r\n" + std::string(500, 'v'),
      std::string(64 * 1024 - 1, 'w') + "\r" + "\n" + std::string(64 * 1024, 'v') + "\r",
      std::string(300, 'w') + "\r\n" + std::string(300, 'w') + "\x1A" + "\r\n\r\n",
  };
  for (const std::string& text : cases) {
    for (size_t block : {size_t(1) << 16, size_t(4096), size_t(100)}) {
      ExpectSame(text, Roomy(text), block, 5);
    }
  }
}

TEST(LineFinder, TheLimitStopsTheCountExactly) {
  // Dense line ends: a chunk may hold 64 starts, so limits around whole chunks matter.
  const std::string dense = [] {
    std::string t;
    for (int i = 0; i < 4000; ++i) t += i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r";
    return t;
  }();
  const std::string everyByte(1000, '\n');
  for (const std::string* text : {&dense, &everyByte}) {
    for (uint32_t limit : {0u, 1u, 2u, 63u, 64u, 65u, 127u, 128u, 129u, 500u, 999u, 1000u, 1001u}) {
      for (size_t block : {size_t(1) << 16, size_t(64), size_t(33)}) {
        ExpectSame(*text, limit, block, 3);
      }
    }
  }
}

TEST(LineFinder, RandomTextsOfLineEndsAndCtrlZs) {
  std::mt19937 random(417);
  const std::string alphabet = "ab\r\n\r\n \x1A";
  for (int round = 0; round < 400; ++round) {
    std::string text(random() % 700, 'a');
    for (char& c : text) {
      const unsigned r = unsigned(random() % 100);
      c = r < 90 ? alphabet[r % 6] : r < 99 ? 'z' : '\x1A';
    }
    const uint32_t limit = random() % 4 == 0 ? uint32_t(random() % 300) : Roomy(text);
    const size_t block = 1 + random() % 200;
    ExpectSame(text, limit, block, random() % 64);
  }
}

}  // namespace
