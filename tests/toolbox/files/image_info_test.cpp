#include "toolbox/files/image_info.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <regex>
#include <vector>

#include "files_fixture.h"
#include "platform/dos/dos_path.h"

namespace {

using files_test::FilesTest;

class ImageInfo : public FilesTest {
 protected:
  std::string Info(const std::string& hostName) { return kx::ImageInfo(dosDir + hostName); }
  static std::string Bytes(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += char(b);
    return s;
  }
  // A header of `size` zero bytes with some bytes set.
  static std::string Header(size_t size, std::initializer_list<std::pair<size_t, std::string>> at) {
    std::string h(size, '\0');
    for (const auto& [offset, bytes] : at) h.replace(offset, bytes.size(), bytes);
    return h;
  }
  static std::string Le16(unsigned v) { return Bytes({int(v & 0xFF), int(v >> 8 & 0xFF)}); }
  static std::string Le32(uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }
  static std::string TiffEntry(unsigned tag, unsigned type, uint32_t count, uint32_t value) {
    return Le16(tag) + Le16(type) + Le32(count) + Le32(value);
  }
};

TEST_F(ImageInfo, HeadersOfEveryKind) {
  const struct {
    const char* name;
    std::string content;
    const char* summary;
  } cases[] = {
      {"A.GIF", Header(13, {{0, "GIF89a"}, {6, Le16(640)}, {8, Le16(480)}, {10, Bytes({0xF7})}}),
       "(640*480*256)"},
      {"B.GIF", Header(11, {{0, "GIF87a"}, {6, Le16(16)}, {8, Le16(16)}, {10, Bytes({0x80})}}),
       "(16*16*2)"},
      {"A.PCX", Header(128, {{0, Bytes({10, 5, 1, 8})}, {4, Le16(10)}, {6, Le16(20)},
                             {8, Le16(329)}, {10, Le16(219)}, {65, Bytes({1})}}),
       "(320*200*256)"},
      {"A.TGA", Header(18, {{12, Le16(800)}, {14, Le16(600)}, {16, Bytes({24})}}),
       "(800*600*16777216)"},
      // Only upper-case .TGA names are taken for Targa files (DOS names are upper case).
      {"b.tga", Header(18, {{12, Le16(800)}, {14, Le16(600)}, {16, Bytes({24})}}), ""},
      {"A.WAV", Header(44, {{0, "RIFF"}, {8, "WAVEfmt "}, {22, Bytes({2})}, {24, Le32(44100)},
                            {34, Le16(16)}}),
       "(44100*16*2)"},
      {"A.BMP", Header(54, {{0, "BM"}, {18, Le32(1024)}, {22, Le32(768)}, {28, Le16(24)}}),
       "(1024*768*16777216)"},
      {"B.BMP", Header(54, {{0, "BM"}, {18, Le32(2)}, {22, Le32(3)}, {28, Le16(8)},
                            {46, Le32(16)}}),
       "(2*3*16)"},
      // 32 bits per pixel: the power of two leaves 32 bits.
      {"C.BMP", Header(54, {{0, "BM"}, {18, Le32(2)}, {22, Le32(3)}, {28, Le16(32)}}), "(2*3*0)"},
      {"D.BMP", Header(54, {{0, "BM"}, {18, Le32(2)}, {22, Le32(3)}, {28, Le16(31)}}),
       "(2*3*-2147483648)"},
      {"TEXT.TXT", "Just some text that is not an image at all.\r\n", ""},
      {"EMPTY.DAT", "", ""},
      // Headers cut short give nothing rather than bytes that are not in the file.
      {"SHORT.GIF", "GIF89a", ""},
      {"SHORT.BMP", Header(40, {{0, "BM"}, {18, Le32(2)}, {22, Le32(3)}}), ""},
      {"SHORT.PCX", Bytes({10}), ""},
      {"SHORT.WAV", Header(40, {{0, "RIFF"}}), ""},
  };
  for (const auto& c : cases) {
    Write(c.name, c.content);
    EXPECT_EQ(Info(c.name), c.summary) << c.name;
  }
  EXPECT_EQ(Info("MISSING.GIF"), "");
  EXPECT_EQ(kx::ImageInfo(dosDir), "");
}

TEST_F(ImageInfo, TiffDirectoryIsReadOnlyInsideTheFile) {
  auto tiff = [&](uint32_t directory, const std::vector<std::string>& entries, size_t pad = 0) {
    std::string file = "II" + Le16(42) + Le32(directory) + std::string(pad, '\0');
    file += Le16(unsigned(entries.size()));
    for (const auto& e : entries) file += e;
    return file;
  };
  const std::string width = TiffEntry(256, 3, 1, 300), height = TiffEntry(257, 4, 1, 200);
  const struct {
    const char* name;
    std::string content;
    const char* summary;
  } cases[] = {
      {"GREY.TIF", tiff(8, {width, height, TiffEntry(258, 3, 1, 8)}), "(300*200*256)"},
      {"BILEVEL.TIF", tiff(8, {width, height}), "(300*200*2)"},
      // Three samples of eight bits: their sizes lie outside the entry.
      {"RGB.TIF", tiff(8, {width, height, TiffEntry(258, 3, 3, 8 + 2 + 4 * 12 + 4),
                           TiffEntry(277, 3, 1, 3)}) + Le32(0) + Le16(8) + Le16(8) + Le16(8),
       "(300*200*16777216)"},
      {"GAP.TIF", tiff(20, {width, height}, 12), "(300*200*2)"},
      {"NODIR.TIF", tiff(8, {}), "(0*0*2)"},
      // The directory, its entries or a value it points to beyond the end of the file.
      {"FAR.TIF", "II" + Le16(42) + Le32(0x7FFFFFF0), ""},
      {"HUGE.TIF", "II" + Le16(42) + Le32(0xFFFFFFFF), ""},
      {"CUT.TIF", tiff(8, {width, height}).substr(0, 8 + 2 + 12 + 5), ""},
      {"COUNT.TIF", "II" + Le16(42) + Le32(8) + Le16(65535) + width, ""},
      {"BITS.TIF", tiff(8, {width, height, TiffEntry(258, 3, 3, 0xFFFFFFF0)}), ""},
      {"HEAD.TIF", "II*", ""},
      {"TWO.TIF", "II", ""},
      // Big-endian TIFF is not read.
      {"MOTO.TIF", "MM" + std::string(30, '\0'), ""},
  };
  for (const auto& c : cases) {
    Write(c.name, c.content);
    EXPECT_EQ(Info(c.name), c.summary) << c.name;
  }
}

// Width and height as ImageMagick reads them from the file.
std::string Identify(const std::string& hostPath) {
  std::string command = "identify -format '%w %h' '" + hostPath + "[0]' 2>/dev/null";
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return {};
  char buf[64] = {};
  size_t got = fread(buf, 1, sizeof buf - 1, p);
  pclose(p);
  return std::string(buf, got);
}

bool RunCommand(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()) == 0; }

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
  const std::regex summary(R"(\((\d+)\*(\d+)\*-?\d+\))");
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

TEST_F(ImageInfo, HostileHeadersNeverReadPastTheFile) {
  // Real headers cut at every length and with bytes flipped at random: every answer is
  // empty or a well-formed summary, and the sanitizer build sees no read outside a buffer.
  const std::string bmp = Header(54, {{0, "BM"}, {18, Le32(2)}, {22, Le32(3)}, {28, Le16(24)}});
  const std::string tiff = "II" + Le16(42) + Le32(8) + Le16(3) + TiffEntry(256, 3, 1, 9) +
                           TiffEntry(257, 3, 1, 9) + TiffEntry(258, 3, 3, 100);
  const std::string gif = Header(13, {{0, "GIF89a"}, {6, Le16(1)}, {8, Le16(1)}});
  const std::string pcx = Header(128, {{0, Bytes({10})}});
  const std::string wav = Header(44, {{0, "RIFF"}});
  const std::regex summary(R"(|\(\d+\*\d+\*-?\d+\))");
  std::mt19937 random(1234);
  int i = 0;
  for (const std::string& seed : {bmp, tiff, gif, pcx, wav}) {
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
}

}  // namespace
