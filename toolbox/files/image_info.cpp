#include "toolbox/files/image_info.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/dos/dos_error.h"
#include "platform/dos/dos_file.h"

namespace kx {

namespace {

// The longest fixed header any kind needs (PCX); the others are read from the same bytes.
constexpr uint32_t kHeaderBytes = 128;

// The largest power of two written out: ten digits. Beyond it the count is given as 2^N.
constexpr uint64_t kMostDecimalBits = 33;

// TIFF field types, with the bytes one value of each takes.
constexpr uint16_t kTiffByte = 1, kTiffShort = 3, kTiffLong = 4;
constexpr uint16_t kTagWidth = 256, kTagHeight = 257, kTagBitsPerSample = 258,
                   kTagSamplesPerPixel = 277;
constexpr uint32_t kTiffEntryBytes = 12;

// A GIF's blocks and a WAVE's chunks are walked only this far looking for what comes first in
// real files, so that a file made of nothing but empty blocks costs no more than a real one.
constexpr int kMostGifBlocks = 4096;
constexpr int kMostWaveChunks = 256;

uint32_t Le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t Le32(const uint8_t* p) { return Le16(p) | Le16(p + 2) << 16; }

// Numbers in a TIFF file's own byte order ("II" little-endian, "MM" big-endian).
struct ByteOrder {
  bool big;
  uint32_t U16(const uint8_t* p) const { return big ? uint32_t(p[0]) << 8 | p[1] : Le16(p); }
  uint32_t U32(const uint8_t* p) const { return big ? U16(p) << 16 | U16(p + 2) : Le32(p); }
};

// `count` bytes of the open file at `offset`, zero past its end; true when all of them lie
// inside the file. A read error counts as the end of the file.
bool ReadAt(dos::File& f, uint64_t offset, uint8_t* buf, uint32_t count) {
  std::memset(buf, 0, count);
  uint32_t got = 0;
  return offset <= UINT32_MAX && dos::Seek(f, uint32_t(offset)) == dos::Ok &&
         dos::ReadBlock(f, buf, count, got) == dos::Ok && got == count;
}

// The number of colours of `bits` bits a pixel: 2 to that power, in decimal while it has at
// most ten digits, else as 2^N.
std::string ColourCount(uint64_t bits) {
  if (bits <= kMostDecimalBits) return std::to_string(uint64_t(1) << bits);
  return "2^" + std::to_string(bits);
}

std::string Summary(uint64_t width, uint64_t height, const std::string& colours) {
  return "(" + std::to_string(width) + "*" + std::to_string(height) + "*" + colours + ")";
}

// The bits of a GIF's colour table: the global one, else the first image's own one. With
// neither, the size the screen descriptor gives (which the format asks for even then).
uint32_t GifTableBits(dos::File& f, const uint8_t* head) {
  constexpr uint8_t kHasTable = 0x80, kImage = 0x2C, kExtension = 0x21;
  const uint8_t screen = head[10];
  if ((screen & kHasTable) != 0) return (screen & 7u) + 1;
  // The screen descriptor ends at byte 13; extensions may stand before the first image.
  uint64_t at = 13;
  uint8_t block[10];
  for (int blocks = 0; blocks < kMostGifBlocks && ReadAt(f, at, block, 1); ++blocks) {
    if (block[0] == kImage) {
      // Position and size (8 bytes), then the flags that tell of a local table.
      if (ReadAt(f, at, block, 10) && (block[9] & kHasTable) != 0) return (block[9] & 7u) + 1;
      break;
    }
    if (block[0] != kExtension) break;
    // The introducer and label, then data sub-blocks, each led by its length, up to an empty one.
    at += 2;
    while (++blocks < kMostGifBlocks && ReadAt(f, at, block, 1) && block[0] != 0) at += 1 + block[0];
    at += 1;
  }
  return (screen & 7u) + 1;
}

// Sets `field` to the first value of a TIFF directory entry of a byte, short or long type: from
// the entry's own four bytes when its values fit there, else from where they point. Other types
// leave it as it was. False when the value lies outside the file.
bool ReadTiffValue(dos::File& f, const ByteOrder& order, const uint8_t* entry, uint32_t& field) {
  const uint32_t type = order.U16(entry + 2), count = order.U32(entry + 4);
  const uint32_t bytes = type == kTiffByte ? 1 : type == kTiffShort ? 2 : type == kTiffLong ? 4 : 0;
  if (bytes == 0 || count == 0) return true;
  uint8_t far[4];
  const uint8_t* p = entry + 8;
  if (uint64_t(count) * bytes > 4) {
    if (!ReadAt(f, order.U32(entry + 8), far, bytes)) return false;
    p = far;
  }
  field = bytes == 1 ? p[0] : bytes == 2 ? order.U16(p) : order.U32(p);
  return true;
}

// Width, height and colours from the first directory of a TIFF file; empty when the
// directory, or a value it points to, does not lie inside the file.
std::string TiffSummary(dos::File& f, const ByteOrder& order) {
  uint8_t word[4], count[2];
  if (!ReadAt(f, 4, word, 4)) return {};
  const uint32_t directory = order.U32(word);
  if (!ReadAt(f, directory, count, 2)) return {};
  const uint32_t entries = order.U16(count);
  std::vector<uint8_t> table(entries * kTiffEntryBytes);
  if (entries != 0 && !ReadAt(f, uint64_t(directory) + 2, table.data(), uint32_t(table.size()))) {
    return {};
  }
  // TIFF's own defaults: one sample of one bit.
  uint32_t width = 0, height = 0, bits = 1, samples = 1;
  // One size per sample; a pixel's samples are of one size in the files that are read.
  struct Wanted {
    uint32_t tag;
    uint32_t* field;
    bool read;
  } wanted[] = {{kTagWidth, &width, false}, {kTagHeight, &height, false},
                {kTagBitsPerSample, &bits, false}, {kTagSamplesPerPixel, &samples, false}};
  for (uint32_t i = 0; i < entries; ++i) {
    const uint8_t* e = table.data() + i * kTiffEntryBytes;
    for (Wanted& w : wanted) {
      // A tag given again is not read again: a directory of one tag thousands of times over
      // costs one read for it.
      if (w.tag != order.U16(e) || w.read) continue;
      w.read = true;
      if (!ReadTiffValue(f, order, e, *w.field)) return {};
    }
  }
  return Summary(width, height, ColourCount(uint64_t(bits) * samples));
}

// A WAVE file's sample rate, bits per sample and channels, from its "fmt " chunk wherever it
// stands among the chunks; empty when it has none.
std::string WaveSummary(dos::File& f) {
  uint64_t at = 12;  // past "RIFF", the size and "WAVE"
  for (int chunk = 0; chunk < kMostWaveChunks; ++chunk) {
    uint8_t header[8];
    const bool whole = ReadAt(f, at, header, 8);
    const uint32_t size = Le32(header + 4);
    if (std::memcmp(header, "fmt ", 4) == 0) {
      // Past the chunk's end (an old format without its bits, or the file's end, as with the
      // fixed headers) the fields read as zero.
      uint8_t format[16] = {};
      ReadAt(f, at + 8, format, std::min<uint32_t>(size, sizeof format));
      return Summary(Le32(format + 4), Le16(format + 14), std::to_string(Le16(format + 2)));
    }
    if (!whole) return {};
    // Chunks are padded to an even length.
    at += 8 + uint64_t(size) + (size & 1);
  }
  return {};
}

// A Windows BMP's header (40 bytes or more, and the OS/2 2 one of 16 to 64) holds signed 32-bit
// sizes, with a negative height for rows stored top-down; the OS/2 1 header (12 bytes) holds 16-bit ones.
std::string BmpSummary(const uint8_t* head) {
  const uint32_t headerSize = Le32(head + 14);
  if (headerSize == 12) return Summary(Le16(head + 18), Le16(head + 20), ColourCount(Le16(head + 24)));
  const int32_t width = int32_t(Le32(head + 18)), height = int32_t(Le32(head + 22));
  if (width < 0) return {};
  const uint32_t bits = Le16(head + 28);
  // The count of colours used is a palette's length only for a picture of at most 8 bits a
  // pixel, and only when it is no more than those bits can index.
  const uint32_t used = headerSize >= 40 ? Le32(head + 46) : 0;
  const bool palette = bits <= 8 && used != 0 && used <= (uint32_t(1) << bits);
  return Summary(uint32_t(width), uint64_t(std::abs(int64_t(height))),
                 palette ? std::to_string(used) : ColourCount(bits));
}

// A PCX's picture spans the window from its corner (x, y minimum) to its corner (maximum);
// one whose maximum lies before its minimum has no size.
std::string PcxSummary(const uint8_t* head) {
  const int32_t width = int32_t(Le16(head + 8)) - int32_t(Le16(head + 4)) + 1;
  const int32_t height = int32_t(Le16(head + 10)) - int32_t(Le16(head + 6)) + 1;
  if (width < 1 || height < 1) return {};
  return Summary(uint32_t(width), uint32_t(height), ColourCount(uint32_t(head[3]) * head[65]));
}

bool EndsWith(const std::string& text, const char* tail) {
  size_t n = std::strlen(tail);
  return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

// The summary of the open file, by its header; what lies beyond it (a TIFF directory, a GIF's
// first image, a WAVE's chunks) is read through the same handle.
std::string SummaryOf(dos::File& f, const std::string& fileName) {
  // The header as far as the file holds it; a shorter file's missing bytes read as zero.
  std::array<uint8_t, kHeaderBytes> head{};
  uint32_t got = 0;
  if (dos::ReadBlock(f, head.data(), kHeaderBytes, got) != dos::Ok) return {};
  const uint8_t* h = head.data();

  if (std::memcmp(h, "GIF", 3) == 0) {
    return Summary(Le16(h + 6), Le16(h + 8), ColourCount(GifTableBits(f, h)));
  }
  if (h[0] == 10) return PcxSummary(h);
  if (EndsWith(fileName, ".TGA")) return Summary(Le16(h + 12), Le16(h + 14), ColourCount(h[16]));
  if (h[0] == 'I' && h[1] == 'I') return TiffSummary(f, ByteOrder{false});
  if (h[0] == 'M' && h[1] == 'M') return TiffSummary(f, ByteOrder{true});
  // Other RIFF files (AVI and the like) are of no kind summarised here.
  if (std::memcmp(h, "RIFF", 4) == 0) return std::memcmp(h + 8, "WAVE", 4) == 0 ? WaveSummary(f) : "";
  if (h[0] == 'B' && h[1] == 'M') return BmpSummary(h);
  return {};
}

}  // namespace

std::string ImageInfo(const std::string& fileName) {
  dos::File f;
  if (dos::OpenRead(fileName, f) != dos::Ok) return {};
  std::string summary = SummaryOf(f, fileName);
  dos::Close(f);
  return summary;
}

std::string ImageInfo(const dos::SearchRec& search, const dos::DirEntry& entry) {
  dos::File f;
  if (dos::OpenFoundRead(search, entry, f) != dos::Ok) return {};
  std::string summary = SummaryOf(f, entry.name);
  dos::Close(f);
  return summary;
}

std::string FitImageInfo(const std::string& summary, size_t width) {
  if (summary.size() <= width) return summary;
  const size_t keep = summary.rfind('*', width - 3);
  return summary.substr(0, keep == std::string::npos ? width - 3 : keep) + "...";
}

}  // namespace kx
