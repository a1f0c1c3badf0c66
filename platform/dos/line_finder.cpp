#include "platform/dos/line_finder.h"

#include <algorithm>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace dos {

namespace {

constexpr char kCtrlZ = 26;

// The line bytes of 64 bytes of text: bit k stands for byte k.
struct LineBytes {
  uint64_t lf = 0, cr = 0, ctrlZ = 0;
};

// Bit j of a chunk's starts is set when byte j - 1 is a LF, or a CR while byte j is not a LF.
// Byte -1 is the last byte of the chunk before, carried over.
uint64_t Starts(uint64_t lf, uint64_t cr, uint64_t lastLf, uint64_t lastCr) {
  return (lf << 1 | lastLf) | ((cr << 1 | lastCr) & ~lf);
}

// Writes the starts of the chunk at `base`, where `out` has room for all of them. Always
// inlined, so that the counter stays in the caller's register.
[[gnu::always_inline]] inline void Emit(uint32_t* out, uint32_t& count, uint64_t starts,
                                        uint64_t base) {
  for (; starts != 0; starts &= starts - 1) {
    out[count++] = uint32_t(base + uint64_t(__builtin_ctzll(starts)));
  }
}

// Records the starts, up to the limit.
void Store(LineFinder& f, uint64_t starts, uint64_t base) {
  if (f.count + uint32_t(__builtin_popcountll(starts)) <= f.limit) {
    Emit(f.out, f.count, starts, base);
    return;
  }
  for (; starts != 0 && f.count < f.limit; starts &= starts - 1) {
    f.out[f.count++] = uint32_t(base + uint64_t(__builtin_ctzll(starts)));
  }
  f.stopped = starts != 0;
}

// 64 bytes from `base`, of which the first `valid` are text. Always inlined, so that it is
// compiled for the scan that calls it.
[[gnu::always_inline]] inline void Chunk(LineFinder& f, LineBytes m, uint64_t base, int valid) {
  if (m.ctrlZ) {
    const int z = __builtin_ctzll(m.ctrlZ);
    valid = std::min(valid, z);
    f.ended = true;
    f.end = base + uint64_t(valid);
  }
  if (valid == 0) return;
  // Only the text's own bytes; a start just past them is decided by the next byte.
  const uint64_t text = valid == 64 ? ~0ull : (1ull << valid) - 1;
  const uint64_t lf = m.lf & text, cr = m.cr & text;
  Store(f, Starts(lf, cr, f.lastLf, f.lastCr) & text, base);
  f.lastLf = lf >> (valid - 1) & 1;
  f.lastCr = cr >> (valid - 1) & 1;
}

// Up to 64 bytes, one at a time: the bytes after the last whole 64, and the portable scan.
void Tail(LineFinder& f, const char* p, uint32_t n, uint64_t base) {
  LineBytes m;
  for (uint32_t k = 0; k < n; ++k) {
    m.lf |= uint64_t(p[k] == '\n') << k;
    m.cr |= uint64_t(p[k] == '\r') << k;
    m.ctrlZ |= uint64_t(p[k] == kCtrlZ) << k;
  }
  Chunk(f, m, base, int(n));
}

void FindLinesPortable(LineFinder& f, const char* p, uint32_t n, uint64_t base) {
  uint32_t i = 0;
  for (; i + 64 <= n && f.Busy(); i += 64) Tail(f, p + i, 64, base + i);
  if (i < n && f.Busy()) Tail(f, p + i, n - i, base + i);
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void FindLinesAvx2(LineFinder& finder, const char* p, uint32_t n,
                                                     uint64_t base) {
  // Copies of its own in registers: the entries it writes can then not be taken for them.
  LineFinder f = finder;
  uint32_t* const out = f.out;
  uint32_t count = f.count;
  uint64_t lastLf = f.lastLf, lastCr = f.lastCr;
  // Up to this count a chunk (at most 64 starts) cannot reach the limit.
  const int64_t roomy = int64_t(f.limit) - 64;
  const __m256i lf = _mm256_set1_epi8('\n'), cr = _mm256_set1_epi8('\r');
  const __m256i z = _mm256_set1_epi8(kCtrlZ);
  uint32_t i = 0;
  for (; i + 64 <= n; i += 64) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32));
    const __m256i za = _mm256_cmpeq_epi8(a, z), zb = _mm256_cmpeq_epi8(b, z);
    LineBytes m;
    m.lf = uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, lf)))) |
           uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, lf)))) << 32;
    m.cr = uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, cr)))) |
           uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, cr)))) << 32;
    if (__builtin_expect(int64_t(count) <= roomy && _mm256_testz_si256(_mm256_or_si256(za, zb),
                                                              _mm256_or_si256(za, zb)), 1)) {
      // The usual chunk: no Ctrl-Z, and room for every start it may hold.
      uint64_t starts = Starts(m.lf, m.cr, lastLf, lastCr);
      lastLf = m.lf >> 63;
      lastCr = m.cr >> 63;
      Emit(out, count, starts, base + i);
      continue;
    }
    m.ctrlZ = uint64_t(uint32_t(_mm256_movemask_epi8(za))) |
              uint64_t(uint32_t(_mm256_movemask_epi8(zb))) << 32;
    f.count = count;
    f.lastLf = lastLf;
    f.lastCr = lastCr;
    Chunk(f, m, base + i, 64);
    count = f.count;
    lastLf = f.lastLf;
    lastCr = f.lastCr;
    if (!f.Busy()) break;
  }
  f.count = count;
  f.lastLf = lastLf;
  f.lastCr = lastCr;
  if (i < n && f.Busy()) Tail(f, p + i, n - i, base + i);
  finder = f;
}

__attribute__((target("avx512f,avx512bw"))) void FindLinesAvx512(LineFinder& finder,
                                                                const char* p, uint32_t n,
                                                                uint64_t base) {
  // Copies of its own in registers, as the AVX2 scan keeps.
  LineFinder f = finder;
  uint32_t* const out = f.out;
  uint32_t count = f.count;
  uint64_t lastLf = f.lastLf, lastCr = f.lastCr;
  const __m512i lf = _mm512_set1_epi8('\n'), cr = _mm512_set1_epi8('\r');
  const __m512i z = _mm512_set1_epi8(kCtrlZ);
  uint32_t i = 0;
  // Two chunks at a time while the byte after them is in the text too, there is room for
  // every start they may hold, and they have no Ctrl-Z. A line ends at a LF, or at a CR whose
  // next byte (read one place on) is no LF; the start after the last byte is then known, and
  // carried over as a LF would be.
  for (; i + 128 < n && count + 128 <= f.limit; i += 128) {
    const __m512i a = _mm512_loadu_si512(p + i), b = _mm512_loadu_si512(p + i + 64);
    if (_mm512_cmpeq_epi8_mask(a, z) | _mm512_cmpeq_epi8_mask(b, z)) break;
    const __m512i aNext = _mm512_loadu_si512(p + i + 1), bNext = _mm512_loadu_si512(p + i + 65);
    const uint64_t lfA = _mm512_cmpeq_epi8_mask(a, lf);
    const uint64_t endsA =
        lfA | _mm512_mask_cmpneq_epi8_mask(_mm512_cmpeq_epi8_mask(a, cr), aNext, lf);
    const uint64_t endsB = _mm512_cmpeq_epi8_mask(b, lf) |
                           _mm512_mask_cmpneq_epi8_mask(_mm512_cmpeq_epi8_mask(b, cr), bNext, lf);
    Emit(out, count, endsA << 1 | lastLf | (lastCr & ~lfA), base + i);
    Emit(out, count, endsB << 1 | endsA >> 63, base + i + 64);
    lastLf = endsB >> 63;
    lastCr = 0;
  }
  f.count = count;
  f.lastLf = lastLf;
  f.lastCr = lastCr;
  for (; i + 64 <= n && f.Busy(); i += 64) {
    const __m512i t = _mm512_loadu_si512(p + i);
    LineBytes m;
    m.lf = _mm512_cmpeq_epi8_mask(t, lf);
    m.cr = _mm512_cmpeq_epi8_mask(t, cr);
    m.ctrlZ = _mm512_cmpeq_epi8_mask(t, z);
    Chunk(f, m, base + i, 64);
  }
  if (i < n && f.Busy()) Tail(f, p + i, n - i, base + i);
  finder = f;
}

void FindLinesSse2(LineFinder& finder, const char* p, uint32_t n, uint64_t base) {
  // A copy of its own: the entries it writes can then not be taken for its counters.
  LineFinder f = finder;
  const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r'), z = _mm_set1_epi8(kCtrlZ);
  uint32_t i = 0;
  for (; i + 64 <= n && f.Busy(); i += 64) {
    LineBytes m;
    for (int k = 0; k < 4; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16 * k));
      const int shift = 16 * k;
      m.lf |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)))) << shift;
      m.cr |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr)))) << shift;
      m.ctrlZ |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, z)))) << shift;
    }
    Chunk(f, m, base + i, 64);
  }
  if (i < n && f.Busy()) Tail(f, p + i, n - i, base + i);
  finder = f;
}

// The processor's answers are asked for when a text is first scanned, not at every program's
// start (as the compiler's own check would be): a command-line tool linked with the viewer
// never pays for them.

// The register states the system saves on a switch (XCR0), or none when it says nothing.
uint64_t SavedStates() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0 || (c & bit_OSXSAVE) == 0) return 0;
  unsigned xcrLow = 0, xcrHigh = 0;
  __asm__("xgetbv" : "=a"(xcrLow), "=d"(xcrHigh) : "c"(0));
  return uint64_t(xcrHigh) << 32 | xcrLow;
}

// Bits of the extended features (leaf 7), EBX.
unsigned ExtendedFeatures() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  return __get_cpuid_count(7, 0, &a, &b, &c, &d) != 0 ? b : 0;
}

bool CpuHasAvx2() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0 || (c & bit_AVX) == 0) return false;
  // The system keeps both the SSE and the AVX state.
  return (SavedStates() & 6) == 6 && (ExtendedFeatures() & bit_AVX2) != 0;
}

bool CpuHasAvx512() {
  // Beside SSE and AVX, the mask registers and both parts of the 512-bit state.
  constexpr uint64_t kStates = 0xE6;
  const unsigned features = ExtendedFeatures();
  return (SavedStates() & kStates) == kStates && (features & bit_AVX512F) != 0 &&
         (features & bit_AVX512BW) != 0;
}

bool HasAvx2() {
  static const bool avx2 = CpuHasAvx2();
  return avx2;
}

bool HasAvx512() {
  static const bool avx512 = CpuHasAvx512();
  return avx512;
}
#endif

}  // namespace

void FindLines(LineFinder& finder, const char* text, uint32_t n, uint64_t base) {
#if defined(__x86_64__)
  if (HasAvx512()) {
    FindLinesAvx512(finder, text, n, base);
  } else if (HasAvx2()) {
    FindLinesAvx2(finder, text, n, base);
  } else {
    FindLinesSse2(finder, text, n, base);
  }
#else
  FindLinesPortable(finder, text, n, base);
#endif
}

void FinishLines(LineFinder& f, uint64_t at) {
  if (!f.ended) f.end = at;
  if ((f.lastLf | f.lastCr) && !f.stopped) Store(f, 1, f.end);
  f.lastLf = f.lastCr = 0;
}

bool LineScanAvailable(LineScan scan) {
  switch (scan) {
    case LineScan::Portable: return true;
#if defined(__x86_64__)
    case LineScan::Sse2: return true;
    case LineScan::Avx2: return HasAvx2();
    case LineScan::Avx512: return HasAvx512();
#else
    case LineScan::Sse2:
    case LineScan::Avx2:
    case LineScan::Avx512: return false;
#endif
  }
  return false;
}

void FindLinesBy(LineScan scan, LineFinder& finder, const char* text, uint32_t n, uint64_t base) {
#if defined(__x86_64__)
  if (scan == LineScan::Avx512 && HasAvx512()) return FindLinesAvx512(finder, text, n, base);
  if (scan == LineScan::Avx2 && HasAvx2()) return FindLinesAvx2(finder, text, n, base);
  if (scan == LineScan::Sse2) return FindLinesSse2(finder, text, n, base);
#endif
  FindLinesPortable(finder, text, n, base);
}

}  // namespace dos
