#include "toolbox/files/image_info.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <iterator>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <tuple>
#include <vector>

#include "files_fixture.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/dos_path.h"

namespace {

using files_test::FilesTest;

std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += char(b);
  return s;
}
// A header of `size` zero bytes with some bytes set.
std::string Header(size_t size, std::initializer_list<std::pair<size_t, std::string>> at) {
  std::string h(size, '\0');
  for (const auto& [offset, bytes] : at) h.replace(offset, bytes.size(), bytes);
  return h;
}
std::string Le16(unsigned v) { return Bytes({int(v & 0xFF), int(v >> 8 & 0xFF)}); }
std::string Le32(uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }
std::string Be16(unsigned v) { return Bytes({int(v >> 8 & 0xFF), int(v & 0xFF)}); }
std::string Be32(uint32_t v) { return Be16(v >> 16) + Be16(v & 0xFFFF); }

// The headers as ImageMagick, netpbm and sox write them, with the fields that differ.
std::string Pcx(unsigned width, unsigned height, int bits, int planes) {
  return Header(128, {{0, Bytes({10, 5, 1, bits})}, {8, Le16(width - 1)}, {10, Le16(height - 1)},
                      {65, Bytes({planes})}});
}
std::string Tga(int type, unsigned width, unsigned height, int bits) {
  return Header(18, {{1, Bytes({type == 1 || type == 9})}, {2, Bytes({type})}, {12, Le16(width)},
                     {14, Le16(height)}, {16, Bytes({bits})}});
}
// A BMP with a Windows header of `headerSize` bytes (40, or 124 for the newest).
std::string Bmp(int32_t width, int32_t height, unsigned bits, uint32_t used = 0,
                uint32_t headerSize = 40) {
  return Header(54, {{0, "BM"}, {14, Le32(headerSize)}, {18, Le32(uint32_t(width))},
                     {22, Le32(uint32_t(height))}, {26, Le16(1)}, {28, Le16(bits)}, {46, Le32(used)}});
}
// An OS/2 BMP: a 12-byte header of 16-bit sizes, then the pixels.
std::string Os2Bmp(unsigned width, unsigned height, unsigned bits) {
  return Header(54, {{0, "BM"}, {10, Le32(26)}, {14, Le32(12)}, {18, Le16(width)}, {20, Le16(height)},
                     {22, Le16(1)}, {24, Le16(bits)}, {26, std::string(28, '\x4F')}});
}
// A GIF's screen descriptor: its flags byte says whether a global table follows, and its size.
std::string GifScreen(unsigned width, unsigned height, int flags) {
  return "GIF89a" + Le16(width) + Le16(height) + Bytes({flags, 0, 0});
}
std::string GifTable(int bits) { return std::string(3u << bits, '\x33'); }
// The graphic control extension that ImageMagick writes before each image.
const std::string kGifControl = Bytes({0x21, 0xF9, 4, 0, 0, 0, 0, 0});
std::string GifImage(unsigned width, unsigned height, int flags) {
  return "," + Le32(0) + Le16(width) + Le16(height) + Bytes({flags});
}
std::string Riff(const std::string& kind, const std::string& chunks) {
  return "RIFF" + Le32(uint32_t(4 + chunks.size())) + kind + chunks;
}
std::string Chunk(const std::string& id, const std::string& data) {
  return id + Le32(uint32_t(data.size())) + data + (data.size() % 2 ? std::string(1, '\0') : "");
}
// A PCM "fmt " chunk; sox writes the extensible form (40 bytes) above 16 bits or 2 channels.
std::string Format(unsigned channels, uint32_t rate, unsigned bits, bool extensible = false) {
  std::string f = Le16(extensible ? 0xFFFE : 1) + Le16(channels) + Le32(rate) +
                  Le32(rate * channels * bits / 8) + Le16(channels * bits / 8) + Le16(bits);
  if (extensible) f += Le16(22) + Le16(bits) + Le32(3) + Le32(1) + std::string(12, '\0');
  return Chunk("fmt ", f);
}
std::string Wave(unsigned channels, uint32_t rate, unsigned bits) {
  return Riff("WAVE", Format(channels, rate, bits) + Chunk("data", std::string(8, '\0')));
}

// A TIFF file in either byte order: its header, padding, then one directory.
struct Tiff {
  bool big = false;
  std::string U16(unsigned v) const { return big ? Be16(v) : Le16(v); }
  std::string U32(uint32_t v) const { return big ? Be32(v) : Le32(v); }
  // A short's value stands at the start of the entry's four value bytes.
  std::string Short(unsigned tag, unsigned v) const { return U16(tag) + U16(3) + U32(1) + U16(v) + U16(0); }
  std::string Long(unsigned tag, uint32_t v) const { return U16(tag) + U16(4) + U32(1) + U32(v); }
  std::string Entry(unsigned tag, unsigned type, uint32_t count, uint32_t value) const {
    return U16(tag) + U16(type) + U32(count) + U32(value);
  }
  std::string File(const std::vector<std::string>& entries, uint32_t directory = 8,
                   const std::string& after = "") const {
    std::string file = (big ? "MM" : "II") + U16(42) + U32(directory);
    file.resize(directory, '\0');
    file += U16(unsigned(entries.size()));
    for (const auto& e : entries) file += e;
    return file + U32(0) + after;
  }
  // Bits per sample for `samples` samples of `bits` each, laid out after the directory.
  std::string Pixel(unsigned width, unsigned height, unsigned bits, unsigned samples) const {
    std::string sizes;
    for (unsigned i = 0; i < samples; ++i) sizes += U16(bits);
    // Up to two sizes fit the entry; more stand after the directory, where the entry points.
    const bool far = samples > 2;
    const std::string value = far ? U32(8 + 2 + 4 * 12 + 4) : (sizes + U16(0) + U16(0)).substr(0, 4);
    return File({Short(256, width), Short(257, height), U16(258) + U16(3) + U32(samples) + value,
                 Short(277, samples)},
                8, far ? sizes : "");
  }
};

struct Case {
  const char* name;
  std::string content;
  const char* summary;
};

class ImageInfo : public FilesTest {
 protected:
  std::string Info(const std::string& hostName) { return kx::ImageInfo(dosDir + hostName); }
  // Read through a search of its directory, a file gives the same as by the 8.3 name that
  // search found it under.
  std::string InfoThroughSearch(const std::string& hostName) {
    dos::SearchRec search;
    if (dos::FindFirst(dosDir + hostName, dos::AnyFile, search) != dos::Ok) return "no such file";
    const dos::SearchRec kept = search;
    EXPECT_EQ(kx::ImageInfo(kept, search.entry), kx::ImageInfo(dosDir + search.entry.name)) << hostName;
    return kx::ImageInfo(kept, search.entry);
  }
  void ExpectAll(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
      Write(c.name, c.content);
      EXPECT_EQ(Info(c.name), c.summary) << c.name;
      InfoThroughSearch(c.name);
    }
  }
};

TEST_F(ImageInfo, HeadersOfEveryKind) {
  ExpectAll({
      {"A.GIF", GifScreen(640, 480, 0xF7) + GifTable(8), "(640*480*256)"},
      {"B.GIF", GifScreen(16, 16, 0x80) + GifTable(1), "(16*16*2)"},
      {"A.PCX", Header(128, {{0, Bytes({10, 5, 1, 8})}, {4, Le16(10)}, {6, Le16(20)},
                             {8, Le16(329)}, {10, Le16(219)}, {65, Bytes({1})}}),
       "(320*200*256)"},
      {"A.TGA", Tga(2, 800, 600, 24), "(800*600*16777216)"},
      // Only upper-case .TGA names are taken for Targa files (DOS names are upper case).
      {"b.tga", Tga(2, 800, 600, 24), ""},
      {"A.WAV", Wave(2, 44100, 16), "(44100*16*2)"},
      {"A.BMP", Bmp(1024, 768, 24), "(1024*768*16777216)"},
      {"B.BMP", Bmp(2, 3, 8, 16), "(2*3*16)"},
      {"TEXT.TXT", "Just some text that is not an image at all.\r\n", ""},
      {"EMPTY.DAT", "", ""},
  });
  EXPECT_EQ(Info("MISSING.GIF"), "");
  EXPECT_EQ(kx::ImageInfo(dosDir), "");
}

TEST_F(ImageInfo, ColourCountsKeepEveryBit) {
  ExpectAll({
      // Past 31 bits the count no longer fits a signed 32-bit number, past 32 not an unsigned.
      {"P31.PCX", Pcx(640, 480, 31, 1), "(640*480*2147483648)"},
      {"P24.PCX", Pcx(70, 46, 8, 3), "(70*46*16777216)"},
      {"P1.PCX", Pcx(70, 46, 1, 1), "(70*46*2)"},
      {"P4.PCX", Pcx(70, 46, 1, 4), "(70*46*16)"},
      {"B32.BMP", Bmp(70, 46, 32, 0, 124), "(70*46*4294967296)"},
      {"B16.BMP", Bmp(70, 46, 16, 0, 124), "(70*46*65536)"},
      {"T32.TGA", Tga(2, 70, 46, 32), "(70*46*4294967296)"},
      {"T16.TGA", Tga(2, 70, 46, 16), "(70*46*65536)"},
      {"TRLE.TGA", Tga(10, 70, 46, 24), "(70*46*16777216)"},
      {"TMAP.TGA", Tga(1, 70, 46, 8), "(70*46*256)"},
      // Ten digits at most: 2^33 is written out, 2^34 is not.
      {"P33.PCX", Pcx(1, 1, 11, 3), "(1*1*8589934592)"},
      {"P34.PCX", Pcx(1, 1, 17, 2), "(1*1*2^34)"},
      {"P40.PCX", Pcx(1, 1, 8, 5), "(1*1*2^40)"},
      {"MOST.PCX", Pcx(1, 1, 255, 255), "(1*1*2^65025)"},
  });
}

TEST_F(ImageInfo, BmpHeaders) {
  ExpectAll({
      {"B1.BMP", Bmp(70, 46, 1, 2), "(70*46*2)"},
      {"B4.BMP", Bmp(70, 46, 4, 16), "(70*46*16)"},
      {"B8.BMP", Bmp(70, 46, 8, 200), "(70*46*200)"},
      // A count of colours used that a palette of those bits cannot hold is not one; nor is a
      // count given for a picture without a palette.
      {"FFFF.BMP", Bmp(100, 100, 8, 0xFFFFFFFF), "(100*100*256)"},
      {"OVER.BMP", Bmp(100, 100, 4, 17), "(100*100*16)"},
      {"TRUE.BMP", Bmp(100, 100, 24, 256), "(100*100*16777216)"},
      // The OS/2 header: 16-bit sizes, and no count of colours used.
      {"OS2.BMP", Os2Bmp(70, 46, 24), "(70*46*16777216)"},
      {"OS2P.BMP", Os2Bmp(97, 1, 8), "(97*1*256)"},
      // Rows stored top-down: a negative height.
      {"TOP.BMP", Bmp(70, -46, 24), "(70*46*16777216)"},
      {"TOPMOST.BMP", Bmp(1, INT32_MIN, 24), "(1*2147483648*16777216)"},
      {"WIDE.BMP", Bmp(70000, 1, 1, 2), "(70000*1*2)"},
      {"WIDEST.BMP", Bmp(INT32_MAX, 1, 24), "(2147483647*1*16777216)"},
      // No picture has a negative width.
      {"NEG.BMP", Bmp(-70, 46, 24), ""},
  });
}

TEST_F(ImageInfo, GifColourTables) {
  ExpectAll({
      {"G2.GIF", GifScreen(70, 46, 0xF0) + GifTable(1) + kGifControl + GifImage(70, 46, 0), "(70*46*2)"},
      {"G16.GIF", GifScreen(70, 46, 0xF3) + GifTable(4) + kGifControl + GifImage(70, 46, 0), "(70*46*16)"},
      // Interlaced: the image's flag 40h, which says nothing of its colours.
      {"GI.GIF", GifScreen(70, 46, 0xF7) + GifTable(8) + kGifControl + GifImage(70, 46, 0x40),
       "(70*46*256)"},
      // Only the first image's own table: after the extensions that stand before it.
      {"GL.GIF", GifScreen(70, 46, 0x70) + kGifControl + GifImage(70, 46, 0x83) + GifTable(4),
       "(70*46*16)"},
      {"GLC.GIF", GifScreen(70, 46, 0x70) + Bytes({0x21, 0xFE, 3}) + "abc" + Bytes({2}) + "de" +
                     Bytes({0}) + kGifControl + GifImage(8, 8, 0xC1) + GifTable(2),
       "(70*46*4)"},
      {"GLI.GIF", GifScreen(70, 46, 0x00) + GifImage(70, 46, 0x80) + GifTable(1), "(70*46*2)"},
      // No table at all, or an image cut short: the size the screen descriptor gives.
      {"GN.GIF", GifScreen(70, 46, 0x72) + kGifControl + GifImage(70, 46, 0x00), "(70*46*8)"},
      {"GCUT.GIF", GifScreen(70, 46, 0x72) + kGifControl + ",", "(70*46*8)"},
      {"GEND.GIF", GifScreen(70, 46, 0x71) + ";", "(70*46*4)"},
      {"GBAD.GIF", GifScreen(70, 46, 0x71) + "xyz", "(70*46*4)"},
  });
}

TEST_F(ImageInfo, TiffInBothByteOrders) {
  const Tiff le{false}, be{true};
  ExpectAll({
      {"LE8.TIF", le.Pixel(70, 46, 8, 3), "(70*46*16777216)"},
      {"BE8.TIF", be.Pixel(70, 46, 8, 3), "(70*46*16777216)"},
      {"LE16.TIF", le.Pixel(70, 46, 16, 3), "(70*46*2^48)"},
      {"BE16A.TIF", be.Pixel(70, 46, 16, 4), "(70*46*2^64)"},
      {"LE8A.TIF", le.Pixel(70, 46, 8, 4), "(70*46*4294967296)"},
      {"GREY.TIF", le.Pixel(300, 200, 8, 1), "(300*200*256)"},
      {"GREYBE.TIF", be.Pixel(300, 200, 8, 1), "(300*200*256)"},
      // Two samples' sizes stand in the entry itself.
      {"GA.TIF", le.Pixel(300, 200, 8, 2), "(300*200*65536)"},
      {"BILEVEL.TIF", le.File({le.Short(256, 300), le.Short(257, 200)}), "(300*200*2)"},
      // Sizes of 32 bits.
      {"WIDE.TIF", le.File({le.Long(256, 70000), le.Short(257, 1), le.Short(258, 8)}), "(70000*1*256)"},
      {"WIDEBE.TIF", be.File({be.Long(256, 70000), be.Long(257, 4000000000u)}), "(70000*4000000000*2)"},
      {"GAP.TIF", le.File({le.Short(256, 300), le.Short(257, 200)}, 20), "(300*200*2)"},
      {"NODIR.TIF", le.File({}), "(0*0*2)"},
      // A tag given again counts the first time only.
      {"TWICE.TIF", le.File({le.Short(256, 300), le.Short(256, 400), le.Short(257, 200),
                             le.Short(258, 8), le.Entry(258, 3, 3, 0xFFFFFFF0)}),
       "(300*200*256)"},
      // A type that holds no size is left at the default.
      {"ODD.TIF", le.File({le.Entry(256, 5, 1, 300), le.Short(257, 200)}), "(0*200*2)"},
  });
}

TEST_F(ImageInfo, TiffDirectoryIsReadOnlyInsideTheFile) {
  const Tiff le{false}, be{true};
  const std::string width = le.Short(256, 300), height = le.Long(257, 200);
  ExpectAll({
      // The directory, its entries or a value it points to beyond the end of the file.
      {"FAR.TIF", "II" + Le16(42) + Le32(0x7FFFFFF0), ""},
      {"HUGE.TIF", "II" + Le16(42) + Le32(0xFFFFFFFF), ""},
      {"FARBE.TIF", "MM" + Be16(42) + Be32(0x7FFFFFF0), ""},
      {"CUT.TIF", le.File({width, height}).substr(0, 8 + 2 + 12 + 5), ""},
      {"COUNT.TIF", "II" + Le16(42) + Le32(8) + Le16(65535) + width, ""},
      {"BITS.TIF", le.File({width, height, le.Entry(258, 3, 3, 0xFFFFFFF0)}), ""},
      {"BITSBE.TIF", be.File({be.Entry(258, 3, 3, 0xFFFFFFF0)}), ""},
      {"HEAD.TIF", "II*", ""},
      {"TWO.TIF", "II", ""},
      {"MOTO.TIF", "MM" + std::string(30, '\0'), ""},
  });
}

TEST_F(ImageInfo, WaveFromItsFormatChunk) {
  ExpectAll({
      {"W8.WAV", Wave(1, 8000, 8), "(8000*8*1)"},
      {"W16.WAV", Wave(2, 44100, 16), "(44100*16*2)"},
      {"W24.WAV", Riff("WAVE", Format(2, 48000, 24, true) + Chunk("data", "")), "(48000*24*2)"},
      {"W32.WAV", Riff("WAVE", Format(1, 22050, 32, true) + Chunk("data", "")), "(22050*32*1)"},
      {"W96.WAV", Wave(2, 96000, 16), "(96000*16*2)"},
      {"W384.WAV", Wave(2, 384000, 32), "(384000*32*2)"},
      // Chunks before "fmt ", one of an odd length with its pad byte.
      {"JUNK.WAV", Riff("WAVE", Chunk("JUNK", std::string(28, '\0')) + Format(2, 44100, 16)),
       "(44100*16*2)"},
      {"LIST.WAV", Riff("WAVE", Chunk("LIST", "INFOISFT" + Le32(9) + std::string("Encoder\0\0", 9)) +
                                    Chunk("bext", std::string(602, ' ')) + Format(1, 48000, 24)),
       "(48000*24*1)"},
      {"LATE.WAV", Riff("WAVE", Chunk("data", std::string(3, '\0')) + Format(2, 11025, 8)), "(11025*8*2)"},
      // A format chunk without the bits, and an empty one: no bytes of the chunk that follows
      // are taken for their fields.
      {"OLD.WAV", Riff("WAVE", Chunk("fmt ", Le16(2) + Le16(1) + Le32(22050) + Le32(11025) + Le16(256)) +
                                   Chunk("data", "\x10\x20")), "(22050*0*1)"},
      {"FEW.WAV", Riff("WAVE", Chunk("fmt ", "") + Chunk("data", std::string(16, '\x11'))), "(0*0*0)"},
      // Other RIFF files, and a WAVE without a format.
      {"A.AVI", Riff("AVI ", Chunk("LIST", "hdrl" + Chunk("avih", std::string(56, '\0')))), ""},
      {"NOFMT.WAV", Riff("WAVE", Chunk("data", std::string(40, '\0'))), ""},
      {"NONE.WAV", Riff("WAVE", ""), ""},
      // A chunk claiming more than the file holds.
      {"LONG.WAV", Riff("WAVE", "JUNK" + Le32(0xFFFFFFFF) + std::string(40, '\0')), ""},
  });
  // A file of nothing but empty chunks is given up on after a while, not walked to its end.
  std::string empty;
  for (int i = 0; i < 4096; ++i) empty += Chunk("JUNK", "");
  ExpectAll({{"EMPTY.WAV", Riff("WAVE", empty + Format(2, 44100, 16)), ""}});
}

TEST_F(ImageInfo, BytesAShortFileLacksReadAsZero) {
  ExpectAll({
      {"ONE.PCX", Bytes({10}), "(1*1*1)"},
      {"SHORT.GIF", "GIF89a", "(0*0*2)"},
      {"SHORT.BMP", Header(30, {{0, "BM"}, {14, Le32(40)}, {18, Le32(2)}, {22, Le32(3)}, {28, Le16(8)}}),
       "(2*3*256)"},
      {"SHORT.TGA", Bytes({0, 0, 2}), "(0*0*1)"},
      {"SHORT.WAV", Riff("WAVE", "fmt " + Le32(16) + Le16(1) + Le16(2)), "(0*0*2)"},
      {"RIFF.WAV", "RIFF", ""},
      // A PCX whose corners are the wrong way round has no size.
      {"BACK.PCX", Header(128, {{0, Bytes({10, 5, 1, 8})}, {4, Le16(10)}, {8, Le16(9)}}), ""},
  });
}

TEST_F(ImageInfo, ALongSummaryIsCutBeforeANumber) {
  const struct {
    std::string summary;
    size_t width;
    std::string shown;
  } cases[] = {
      {"(640*480*256)", 25, "(640*480*256)"},
      {"(2147483647*2147483648*16)", 26, "(2147483647*2147483648*16)"},
      {"(2147483647*2147483648*16)", 25, "(2147483647*2147483648..."},
      {"(4294967295*4294967295*2^65535)", 25, "(4294967295*4294967295..."},
      {"(4294967295*4294967295*2^65535)", 24, "(4294967295..."},
      {"(4294967295*4294967295*2^65535)", 14, "(4294967295..."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kx::FitImageInfo(c.summary, c.width), c.shown) << c.summary << " in " << c.width;
  }
}

// A command's standard output.
std::string Output(const std::string& command) {
  FILE* p = popen((command + " 2>/dev/null").c_str(), "r");
  if (p == nullptr) return {};
  std::string out;
  char buf[256];
  for (size_t got; (got = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, got);
  pclose(p);
  return out;
}

bool RunCommand(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()) == 0; }

// Width and height as ImageMagick reads them from the file.
std::string Identify(const std::string& hostPath) {
  return Output("identify -format '%w %h' '" + hostPath + "[0]'");
}

TEST_F(ImageInfo, RealImagesAgreeWithImageMagick) {
  // Pictures that Debian ships, and the same pictures written by ImageMagick in the kinds
  // that no package ships.
  const std::vector<std::string> shipped = {
      "/usr/share/doc/imagemagick-6-common/html/images/smile.gif",
      "/usr/share/doc/imagemagick-6-common/html/images/objects.gif",
      "/usr/share/doc/imagemagick-6-common/html/images/label.gif",
      "/usr/share/doc/imagemagick-6-common/html/images/button.gif",
      "/usr/lib/python3.11/test/imghdrdata/python.gif",
      "/usr/lib/python3.11/test/imghdrdata/python.bmp",
      "/usr/lib/python3.11/test/imghdrdata/python.tiff",
  };
  std::vector<std::string> files;
  int n = 0;
  for (const std::string& source : shipped) {
    ASSERT_TRUE(std::filesystem::exists(source)) << source << " (installed by make deps)";
    std::string base = "I" + std::to_string(n++);
    std::string ext = source.substr(source.rfind('.') + 1) == "tiff" ? "TIF"
                                                                       : source.substr(source.rfind('.') + 1);
    std::filesystem::copy_file(source, Host(base + "." + ext));
    files.push_back(base + "." + ext);
  }
  const std::string picture = "/usr/share/doc/imagemagick-6-common/html/images/objects.gif";
  const struct {
    const char* name;
    const char* options;
  } written[] = {
      {"W.TGA", ""},
      {"W.PCX", ""},
      {"W24.BMP", "-type TrueColor BMP3:"},
      {"W8.BMP", "-type Palette BMP3:"},
      {"WLSB.TIF", "-endian LSB TIFF:"},
      {"WRGB.TIF", "-endian LSB -type TrueColor TIFF:"},
      {"WGIF.GIF", "-resize 123x45! GIF:"},
  };
  for (const auto& w : written) {
    ASSERT_TRUE(RunCommand("convert '" + picture + "' " + w.options + "'" + Host(w.name) + "'")) << w.name;
    files.push_back(w.name);
  }
  const std::regex summary(R"(\((\d+)\*(\d+)\*[\d^]+\))");
  for (const std::string& name : files) {
    std::string info = Info(name);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(info, m, summary)) << name << ": '" << info << "'";
    EXPECT_EQ(m[1].str() + " " + m[2].str(), Identify(Host(name))) << name;
  }
  // Colour counts where the kind states them plainly.
  EXPECT_EQ(Info("W24.BMP").substr(Info("W24.BMP").rfind('*')), "*16777216)");
  EXPECT_EQ(Info("WRGB.TIF").substr(Info("WRGB.TIF").rfind('*')), "*16777216)");
}

// Files as ImageMagick, netpbm and sox write them, each summary compared with what those tools
// read back: identify's size, and 2 to its depth times its channels for a picture without a
// palette, or its palette's length; soxi's rate, bits and channels for sound.
TEST_F(ImageInfo, FilesTheToolsWriteAgreeWithWhatTheyRead) {
  for (const char* tool : {"convert", "identify", "ppmtogif", "ppmtopcx", "ppmtobmp", "ppmtotga", "ppmmake", "pnmtotiff",
                           "tifftopnm", "bmptopnm", "pamfile", "sox", "soxi"}) {
    if (!RunCommand(std::string("command -v ") + tool + " >/dev/null")) GTEST_SKIP() << tool << " is not installed";
  }
  const std::string rose = Host("rose.ppm"), few = Host("few.ppm"), bits = Host("bits.pbm");
  ASSERT_TRUE(RunCommand("convert rose: '" + rose + "'"));
  ASSERT_TRUE(RunCommand("convert rose: -colors 200 '" + few + "'"));
  ASSERT_TRUE(RunCommand("convert rose: -monochrome '" + bits + "'"));
  // How the summary's colours are found from the tools: from identify's depth and channels;
  // from its palette; or, where identify widens a pixel as it reads it (5-bit channels, an
  // indexed Targa), the bits a pixel the file was written with.
  enum From { kDepth, kPalette, kBits16, kBits8 };
  const struct {
    const char* name;
    std::string command;  // writes the file at %s
    From from;
  } images[] = {
      {"G2.GIF", "convert rose: -colors 2 GIF:%s", kPalette},
      {"G16.GIF", "convert rose: -colors 16 GIF:%s", kPalette},
      {"G256.GIF", "convert rose: -colors 256 GIF:%s", kPalette},
      {"GI.GIF", "convert rose: -interlace GIF GIF:%s", kPalette},
      {"GN.GIF", "ppmtogif -interlace " + few + " >%s", kPalette},
      {"B1.BMP", "convert rose: -monochrome BMP3:%s", kPalette},
      {"B4.BMP", "convert rose: -colors 16 -type Palette BMP3:%s", kPalette},
      {"B8.BMP", "convert rose: -colors 200 -type Palette BMP3:%s", kPalette},
      {"B16.BMP", "convert rose: -define bmp:subtype=RGB565 BMP:%s", kBits16},
      {"B24.BMP", "convert rose: BMP3:%s", kDepth},
      {"B32.BMP", "convert rose: -alpha set BMP:%s", kDepth},
      {"B32V3.BMP", "convert rose: -alpha set -define bmp3:alpha=true BMP3:%s", kDepth},
      {"OS2.BMP", "convert rose: BMP2:%s", kDepth},
      {"OS2N.BMP", "ppmtobmp -os2 " + rose + " >%s", kDepth},
      {"P1.PCX", "ppmtopcx " + bits + " >%s", kPalette},
      {"P8.PCX", "convert rose: -colors 256 -type Palette PCX:%s", kPalette},
      {"P24.PCX", "convert rose: -type TrueColor PCX:%s", kDepth},
      {"P24N.PCX", "ppmtopcx " + rose + " >%s", kDepth},
      {"T24.TGA", "convert rose: -compress None TGA:%s", kDepth},
      {"TRLE.TGA", "convert rose: -compress RLE TGA:%s", kDepth},
      {"T32.TGA", "convert rose: -alpha set -compress None TGA:%s", kDepth},
      {"T16.TGA", "convert rose: -depth 5 TGA:%s", kBits16},
      {"TMAP.TGA", "convert rose: -colors 200 -type Palette TGA:%s", kBits8},
      {"TMAPN.TGA", "ppmtotga -cmap " + few + " >%s", kBits8},
      {"TLE.TIF", "convert rose: -define tiff:endian=lsb TIFF:%s", kDepth},
      {"TBE.TIF", "convert rose: -define tiff:endian=msb TIFF:%s", kDepth},
      {"TLE16.TIF", "convert rose: -depth 16 -define tiff:endian=lsb TIFF:%s", kDepth},
      {"TBE16A.TIF", "convert rose: -depth 16 -alpha set -define tiff:endian=msb TIFF:%s", kDepth},
      {"TLEA.TIF", "convert rose: -alpha set -define tiff:endian=lsb TIFF:%s", kDepth},
      {"TMULTI.TIF", "convert rose: rose: -resize 30x20! TIFF:%s", kDepth},
  };
  const std::map<std::string, int> channels = {{"gray", 1}, {"graya", 2}, {"srgb", 3}, {"srgba", 4}};
  auto power = [](uint64_t n) { return n <= 33 ? std::to_string(uint64_t(1) << n) : "2^" + std::to_string(n); };
  for (const auto& image : images) {
    const std::string path = Host(image.name);
    std::string command = image.command;
    command.replace(command.find("%s"), 2, "'" + path + "'");
    ASSERT_TRUE(RunCommand(command)) << command;
    std::istringstream read(Output("identify -format '%w %h %z %[channels]' '" + path + "[0]'"));
    std::string width, height, space;
    int depth = 0;
    read >> width >> height >> depth >> space;
    ASSERT_TRUE(channels.count(space)) << image.name << ": " << space;
    std::string colours;
    switch (image.from) {
      case kDepth: colours = power(uint64_t(depth) * channels.at(space)); break;
      case kBits16: colours = power(16); break;
      case kBits8: colours = power(8); break;
      case kPalette: {
        std::smatch m;
        const std::string verbose = Output("identify -verbose '" + path + "[0]'");
        ASSERT_TRUE(std::regex_search(verbose, m, std::regex(R"(Colormap entries: (\d+))"))) << image.name;
        colours = m[1];
        break;
      }
    }
    EXPECT_EQ(Info(image.name), "(" + width + "*" + height + "*" + colours + ")") << command;
  }

  // ImageMagick writes a GIF's table as a global one; moved to the first image, it is that
  // image's own. ImageMagick's layout: the screen, its table, a graphic control extension, the image.
  {
    std::ifstream in(Host("G16.GIF"), std::ios::binary);
    std::string gif((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t table = 3u << ((gif[10] & 7) + 1), image = 13 + table + kGifControl.size();
    ASSERT_EQ(gif.substr(13 + table, kGifControl.size()), kGifControl);
    ASSERT_EQ(gif[image], ',');
    std::string local = gif.substr(0, 10) + char(gif[10] & 0x70) + gif.substr(11, 2) + kGifControl +
                        gif.substr(image, 9) + char(0x80 | (gif[10] & 7)) + gif.substr(13, table) +
                        gif.substr(image + 10);
    Write("GL.GIF", local);
    const std::string verbose = Output("identify -verbose '" + Host("GL.GIF") + "'");
    ASSERT_NE(verbose.find("Colormap entries: 16"), std::string::npos);
    EXPECT_EQ(Identify(Host("GL.GIF")), "70 46");
    EXPECT_EQ(Info("GL.GIF"), "(70*46*16)");
  }
  // Wider than ImageMagick's limits take: the sizes as netpbm reads them back.
  for (const auto& [name, writer, reader] : {std::tuple{"WIDE.TIF", "pnmtotiff", "tifftopnm"},
                                             std::tuple{"WIDE.BMP", "ppmtobmp", "bmptopnm"}}) {
    ASSERT_TRUE(RunCommand(std::string("ppmmake red 70000 3 | ") + writer + " >'" + Host(name) + "'")) << name;
    std::smatch m;
    const std::string read = Output(std::string(reader) + " '" + Host(name) + "' | pamfile");
    ASSERT_TRUE(std::regex_search(read, m, std::regex(R"((\d+) by (\d+))"))) << name << ": " << read;
    const std::string info = Info(name);
    EXPECT_EQ(info.substr(0, info.rfind('*')), "(" + m[1].str() + "*" + m[2].str()) << name;
  }

  const struct {
    const char* name;
    const char* options;
  } sounds[] = {
      {"S8.WAV", "-r 8000 -b 8 -c 1"},        {"S16.WAV", "-r 44100 -b 16 -c 2"},
      {"S24.WAV", "-r 48000 -b 24 -c 2"},     {"S32.WAV", "-r 22050 -b 32 -c 1"},
      {"S96.WAV", "-r 96000 -b 16 -c 2"},     {"SF.WAV", "-r 44100 -e float -b 32 -c 2"},
      {"S6.WAV", "-r 192000 -b 24 -c 6"},
  };
  for (const auto& s : sounds) {
    const std::string path = Host(s.name);
    ASSERT_TRUE(RunCommand(std::string("sox -n ") + s.options + " '" + path + "' synth 0.05 sine 440")) << s.name;
    std::istringstream read(Output("soxi -r '" + path + "'; soxi -b '" + path + "'; soxi -c '" + path + "'"));
    std::string rate, bitsPerSample, count;
    read >> rate >> bitsPerSample >> count;
    EXPECT_EQ(Info(s.name), "(" + rate + "*" + bitsPerSample + "*" + count + ")") << s.name;
    // The same sound with a chunk before its format, as some encoders write it.
    std::ifstream in(path, std::ios::binary);
    const std::string wave((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string junk = std::string("J") + s.name;
    Write(junk, Riff("WAVE", Chunk("LIST", "INFOISFT" + Le32(3) + "sox") + wave.substr(12)));
    EXPECT_EQ(Output("soxi -r '" + Host(junk) + "'"), rate + "\n") << junk;
    EXPECT_EQ(Info(junk), Info(s.name)) << junk;
  }
}

TEST_F(ImageInfo, HostileHeadersNeverReadPastTheFile) {
  // Real headers cut at every length and with bytes flipped at random: every answer is
  // empty or a well-formed summary, and the sanitizer build sees no read outside a buffer.
  const Tiff le{false}, be{true};
  const std::vector<std::string> seeds = {
      Bmp(2, 3, 24), Os2Bmp(2, 3, 8), le.Pixel(9, 9, 8, 3), be.Pixel(9, 9, 16, 4),
      GifScreen(1, 1, 0x70) + kGifControl + GifImage(1, 1, 0x81) + GifTable(2), Pcx(1, 1, 8, 1),
      Riff("WAVE", Chunk("LIST", "x") + Format(2, 44100, 16)), Tga(2, 1, 1, 24)};
  const std::regex summary(R"(|\(\d+\*\d+\*(\d+|2\^\d+)\))");
  std::mt19937 random(1234);
  int i = 0;
  for (const std::string& seed : seeds) {
    for (size_t cut = 0; cut <= seed.size(); ++cut) {
      std::string name = "C" + std::to_string(i++) + ".TGA";
      Write(name, seed.substr(0, cut));
      EXPECT_TRUE(std::regex_match(Info(name), summary)) << name;
    }
    for (int round = 0; round < 300; ++round) {
      std::string content = seed;
      for (int flips = 0; flips < 6; ++flips) {
        content[random() % content.size()] = char(random() & 0xFF);
      }
      content.resize(random() % (content.size() + 40), char(random() & 0xFF));
      std::string name = "F" + std::to_string(i++) + ".DAT";
      Write(name, content);
      std::string info = Info(name);
      EXPECT_TRUE(std::regex_match(info, summary)) << name << ": " << info;
    }
  }
}

TEST_F(ImageInfo, DevicesAndFifosAreNotRead) {
  ASSERT_EQ(mkfifo(Host("PIPE.GIF").c_str(), 0644), 0);
  EXPECT_EQ(Info("PIPE.GIF"), "");
  EXPECT_EQ(InfoThroughSearch("PIPE.GIF"), "");
}

TEST_F(ImageInfo, AFileThatCannotBeReadGivesNothing) {
  // Reading a process's memory at offset 0 fails; so does a read the disk refuses.
  ASSERT_EQ(symlink("/proc/self/mem", Host("MEM.GIF").c_str()), 0);
  EXPECT_EQ(Info("MEM.GIF"), "");
  Write("A.GIF", GifScreen(640, 480, 0xF7) + GifTable(8));
  dos::FailNext(dos::Op::Read, dos::ReadFault);
  EXPECT_EQ(Info("A.GIF"), "");
  EXPECT_EQ(Info("A.GIF"), "(640*480*256)");
}

}  // namespace
