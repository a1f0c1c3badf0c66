#include "toolbox/files/image_info.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/dos/dos_error.h"
#include "platform/dos/dos_file.h"

namespace kx {

namespace {

// The longest header any kind needs (PCX); the others are read from the same bytes.
constexpr uint32_t kHeaderBytes = 128;

// TIFF field types whose value fits the entry's own four bytes when there is one of them.
constexpr uint16_t kTiffShort = 3;
constexpr uint16_t kTiffLong = 4;
constexpr uint16_t kTagWidth = 256, kTagHeight = 257, kTagBitsPerSample = 258,
                   kTagSamplesPerPixel = 277;
// A directory says how many entries it has in 16 bits; a real one has a few dozen.
constexpr uint32_t kTiffEntryBytes = 12;

uint32_t Le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t Le32(const uint8_t* p) { return Le16(p) | Le16(p + 2) << 16; }

// 2 to the power `exponent` in 32 bits: the bit falls out past bit 31.
uint32_t PowerOfTwo(uint32_t exponent) { return exponent >= 32 ? 0 : uint32_t(1) << exponent; }

// One header buffer: the first `size` bytes of the file, or all zero when the file is shorter.
struct Header {
  std::array<uint8_t, kHeaderBytes> bytes{};
  const uint8_t* at(uint32_t offset) const { return bytes.data() + offset; }
};
Header Prefix(const std::vector<uint8_t>& file, uint32_t size) {
  Header h;
  if (file.size() >= size) std::memcpy(h.bytes.data(), file.data(), size);
  return h;
}

bool Read(dos::File& f, uint32_t offset, void* buf, uint32_t count) {
  uint32_t got = 0;
  return dos::Seek(f, offset) == dos::Ok && dos::ReadBlock(f, buf, count, got) == dos::Ok &&
         got == count;
}

std::string Summary(uint32_t width, uint32_t height, int32_t colours) {
  return "(" + std::to_string(width & 0xFFFF) + "*" + std::to_string(height & 0xFFFF) + "*" +
         std::to_string(colours) + ")";
}

// Width, height and colours from the first directory of a little-endian TIFF file; empty when
// the directory, or a value it points to, does not lie inside the file.
std::string TiffSummary(dos::File& f) {
  uint32_t size = 0;
  uint8_t word[4], count[2];
  if (dos::FileSize(f, size) != dos::Ok || !Read(f, 4, word, 4)) return {};
  const uint32_t directory = Le32(word);
  if (uint64_t(directory) + 2 > size || !Read(f, directory, count, 2)) return {};
  const uint32_t entries = Le16(count);
  if (uint64_t(directory) + 2 + uint64_t(entries) * kTiffEntryBytes > size) return {};
  std::vector<uint8_t> table(entries * kTiffEntryBytes);
  if (entries != 0 && !Read(f, directory + 2, table.data(), uint32_t(table.size()))) return {};
  // TIFF's own defaults: one sample of one bit.
  uint32_t width = 0, height = 0, bits = 1, samples = 1;
  for (uint32_t i = 0; i < entries; ++i) {
    const uint8_t* e = table.data() + i * kTiffEntryBytes;
    uint32_t tag = Le16(e), type = Le16(e + 2), n = Le32(e + 4), value = Le32(e + 8);
    switch (tag) {
      case kTagWidth: width = value & 0xFFFF; break;
      case kTagHeight: height = value & 0xFFFF; break;
      case kTagSamplesPerPixel: samples = value & 0xFFFF; break;
      case kTagBitsPerSample:
        // One short per sample: up to two of them sit in the entry, more lie elsewhere.
        if (type == kTiffShort && n > 2) {
          uint8_t first[2];
          if (uint64_t(value) + 2 > size || !Read(f, value, first, 2)) return {};
          bits = Le16(first);
        } else {
          bits = type == kTiffLong ? value : value & 0xFFFF;
        }
        break;
      default: break;
    }
  }
  // The colours as the other kinds give them: 2 to the power of the bits of a pixel.
  return Summary(width, height, int32_t(PowerOfTwo(bits * samples)));
}

bool EndsWith(const std::string& text, const char* tail) {
  size_t n = std::strlen(tail);
  return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

// The summary of the open file, by its header; a TIFF file's directory is read through the
// same handle.
std::string SummaryOf(dos::File& f, const std::string& fileName) {
  std::vector<uint8_t> head(kHeaderBytes);
  uint32_t got = 0;
  if (dos::ReadBlock(f, head.data(), kHeaderBytes, got) != dos::Ok) return {};
  head.resize(got);

  // Each kind looks at a header of its own length, left all zero when the file is shorter.
  const Header a = Prefix(head, 11), b = Prefix(head, 128), c = Prefix(head, 18),
               d = Prefix(head, 2), g = Prefix(head, 54), riff = Prefix(head, 44);

  if (std::memcmp(a.at(0), "GIF", 3) == 0) {
    return Summary(Le16(a.at(6)), Le16(a.at(8)), int32_t(PowerOfTwo((a.bytes[10] & 7u) + 1)));
  }
  if (b.bytes[0] == 10) {
    return Summary(Le16(b.at(8)) - Le16(b.at(4)) + 1, Le16(b.at(10)) - Le16(b.at(6)) + 1,
                   int32_t(PowerOfTwo(uint32_t(b.bytes[3]) * b.bytes[65])));
  }
  if (EndsWith(fileName, ".TGA")) {
    return Summary(Le16(c.at(12)), Le16(c.at(14)), int32_t(PowerOfTwo(c.bytes[16])));
  }
  if (d.bytes[0] == 'I' && d.bytes[1] == 'I') return TiffSummary(f);
  if (std::memcmp(riff.at(0), "RIFF", 4) == 0) {
    return Summary(Le16(riff.at(24)), Le16(riff.at(34)), int32_t(riff.bytes[22]));
  }
  if (g.bytes[0] == 'B' && g.bytes[1] == 'M') {
    uint32_t colours = Le32(g.at(46));
    if (colours == 0) colours = PowerOfTwo(Le16(g.at(28)));
    return Summary(Le16(g.at(18)), Le16(g.at(22)), int32_t(colours));
  }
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

}  // namespace kx
