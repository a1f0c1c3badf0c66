#include "toolbox/console/screen_saver.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/keyboard_layout.h"
#include "tests/toolbox/console/screen_fixture.h"
#include "toolbox/console/beep_delay.h"
#include "toolbox/console/boxes.h"
#include "toolbox/console/screen.h"
#include "toolbox/input/event_wait.h"
#include "toolbox/input/mouse.h"

namespace {

using namespace kx;

// What the user sees and what the saver must give back.
struct Snapshot {
  std::array<uint8_t, pc::kVideoBytes> video;
  std::array<uint8_t, 64 * 3> palette;
  uint16_t cursorShape;
  uint8_t cursorRow, cursorColumn;
  bool operator==(const Snapshot&) const = default;
};

Snapshot Take(const pc::Machine& m) {
  return {m.video, m.palette, m.cursorShape, m.cursorRow, m.cursorColumn};
}

// One presented frame: when, the palette, and the crawl text if the screen shows one.
struct Frame {
  uint32_t tick;
  std::array<uint8_t, 64 * 3> palette;
  std::array<uint8_t, pc::kVideoBytes> video;
};

// The only text on an otherwise blank white-on-black screen: its place and characters.
struct Crawl {
  int col = 0, row = 0;
  std::string text;
  bool operator==(const Crawl&) const = default;
};

std::optional<Crawl> CrawlOf(const Frame& f, int rows) {
  std::optional<Crawl> found;
  for (int row = 1; row <= rows; ++row) {
    int first = 0, last = 0;
    for (int col = 1; col <= 80; ++col) {
      size_t at = size_t(((row - 1) * 80 + col - 1) * 2);
      if (f.video[at + 1] != 0x0F) return std::nullopt;  // not the saver's black screen
      if (f.video[at] == ' ') continue;
      if (!first) first = col;
      last = col;
    }
    if (!first) continue;
    if (found) return std::nullopt;  // text on a second row
    found = Crawl{first, row, ""};
    for (int col = first; col <= last; ++col) {
      found->text += char(f.video[size_t(((row - 1) * 80 + col - 1) * 2)]);
    }
  }
  return found;
}

class Saver : public ScreenTest {
 protected:
  // A screen worth restoring: every cell its own character and colour, a visible cursor
  // off the corner, a palette with a register changed from the default.
  pc::Machine& Begin(bool mouse = false) {
    tm.host.caps.mouse = mouse;
    pc::Machine& m = Start();
    for (size_t i = 0; i < m.video.size(); ++i) m.video[i] = uint8_t(i * 7 + i / 160 + 1);
    m.cursorShape = 0x0B0D;
    m.cursorRow = 7;
    m.cursorColumn = 33;
    m.palette[7 * 3] = 50;
    before = Take(m);
    const uint32_t start = m.Ticks();
    tm.host.onPresent = [this, start](const pc::Machine& machine) {
      frames.push_back({machine.Ticks() - start, machine.palette, machine.video});
    };
    return m;
  }

  // The crawl as it showed, one entry per frame that showed a (new) position.
  std::vector<Crawl> Crawls() const {
    std::vector<Crawl> out;
    for (const Frame& f : frames) {
      auto c = CrawlOf(f, ScreenRows());
      if (c && (out.empty() || !(out.back() == *c))) out.push_back(*c);
    }
    return out;
  }
  // The crawl's texts in the order they were shown, each once for each time it came.
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const Crawl& c : Crawls()) {
      if (texts.empty() || texts.back() != c.text) texts.push_back(c.text);
    }
    return texts;
  }
  // The distinct palettes in the order they were shown.
  std::vector<std::array<uint8_t, 64 * 3>> Palettes() const {
    std::vector<std::array<uint8_t, 64 * 3>> out;
    for (const Frame& f : frames) {
      if (out.empty() || out.back() != f.palette) out.push_back(f.palette);
    }
    return out;
  }
  // The tick of the first frame that differs from the screen before the saver.
  std::optional<uint32_t> FirstChange() const {
    for (const Frame& f : frames) {
      if (f.video != before.video || f.palette != before.palette) return f.tick;
    }
    return std::nullopt;
  }

  Snapshot before{};
  std::vector<Frame> frames;
};

TEST_F(Saver, RunsAfterTheIdleCountsAndNeverWhenOffOrWhileThePointerMoves) {
  const struct {
    const char* name;
    int32_t timeout;
    bool movePointer;
    bool runs;
  } cases[] = {
      {"one count", 1, false, true},
      {"three counts", 3, false, true},
      {"switched off", 0, false, false},
      {"pointer moving", 2, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    frames.clear();
    testing_support::TestMachine fresh;
    fresh.host.caps.mouse = true;
    if (c.movePointer) {
      for (uint32_t t = 30; t < 400; t += 30) fresh.host.MoveTo(int(10 + t / 30), 10, t);
    }
    fresh.host.Type("x");  // the first wait returns at once
    fresh.host.Key('q', pc::ScanCodeOfCharacter('q'), 400);
    fresh.host.Key('w', pc::ScanCodeOfCharacter('w'), 401);
    pc::Machine& m = fresh.Start();
    StartToolbox();
    EventWait().SaverTimeout = c.timeout;
    EXPECT_EQ(WaitEvent(true, true, false), 'x');
    std::optional<uint32_t> saverFrame;
    const std::array<uint8_t, 64 * 3> palette = m.palette;
    fresh.host.onPresent = [&](const pc::Machine& machine) {
      if (!saverFrame && machine.palette != palette) saverFrame = machine.Ticks();
    };
    uint32_t start = m.Ticks();
    EventCode first = WaitEvent(true, true, false);
    EXPECT_EQ(saverFrame.has_value(), c.runs);
    if (c.runs) {
      // The first faded frame follows the time-out and a 50 ms step.
      EXPECT_GE(*saverFrame - start, uint32_t(19 * c.timeout));
      EXPECT_LE(*saverFrame - start, uint32_t(19 * c.timeout + 2));
      EXPECT_EQ(first, 'w') << "the key that woke the screen is not the program's";
    } else {
      EXPECT_EQ(first, 'q');
    }
    fresh.host.onPresent = nullptr;
  }
}

TEST_F(Saver, TheMessageCrawlsAlongEveryRowButTheLast) {
  for (int rows : {25, 50}) {
    SCOPED_TRACE(rows);
    frames.clear();
    testing_support::TestMachine fresh;
    fresh.host.caps.rows = rows;
    // Long enough for the crawl to use every row and come back to the top.
    const uint32_t steps = uint32_t(62 * (rows - 1) + 70);
    fresh.host.Key('y', pc::ScanCodeOfCharacter('y'), 2 * steps);
    fresh.Start();
    StartToolbox();
    EventWait().SaverFade = false;
    std::vector<Frame>& seen = frames;
    fresh.host.onPresent = [&](const pc::Machine& machine) {
      seen.push_back({machine.Ticks(), machine.palette, machine.video});
    };
    ScreenSaver();
    fresh.host.onPresent = nullptr;

    std::vector<Crawl> crawls;
    for (const Frame& f : frames) {
      auto c = CrawlOf(f, rows);
      // Row `rows` is never written: it stays blank in every frame.
      if (c) {
        ASSERT_LT(c->row, rows);
      }
      if (c && (crawls.empty() || !(crawls.back() == *c))) crawls.push_back(*c);
    }
    ASSERT_GT(crawls.size(), steps - 10);
    // Column 2 to 63 of row 1, then on from column 2 of row 2, ..., and back to row 1.
    for (size_t i = 0; i < crawls.size(); ++i) {
      const int perRow = 62;
      int expectedRow = int(i / perRow) % (rows - 1) + 1;
      int expectedCol = int(i % perRow) + 2;
      ASSERT_EQ(crawls[i].col, expectedCol) << i;
      ASSERT_EQ(crawls[i].row, expectedRow) << i;
      ASSERT_EQ(crawls[i].text, "Press Any Key...");
    }
    // Each step waits for the next tick: one column per one to two ticks.
    size_t shownAt = 0;
    for (size_t i = 1; i < frames.size(); ++i) {
      auto c = CrawlOf(frames[i], rows);
      if (c && !(CrawlOf(frames[i - 1], rows) == c)) {
        if (shownAt) {
          EXPECT_LE(frames[i].tick - frames[shownAt].tick, 2u);
        }
        shownAt = i;
      }
    }
  }
}

TEST_F(Saver, MessagesUpToTheScreenWidthStayOnTheirRow) {
  pc::Machine& m = Begin();
  EventWait().SaverFade = false;
  uint32_t tick = 0;
  for (size_t length : {77u, 78u, 79u, 80u, 200u}) {
    SCOPED_TRACE(length);
    frames.clear();
    std::string message;
    for (size_t i = 0; i < length; ++i) message += char('A' + i % 26);
    EventWait().SaverMessage = message;
    tick += 60;
    tm.host.Key('k', pc::ScanCodeOfCharacter('k'), tick);
    ScreenSaver();
    ASSERT_GT(frames.size(), 40u);
    for (const Frame& f : frames) {
      auto crawl = CrawlOf(f, 25);
      ASSERT_TRUE(crawl.has_value()) << "the message broke over two rows";
      EXPECT_EQ(crawl->text, message.substr(0, 80));
      EXPECT_LT(crawl->row, 25);
    }
    EXPECT_EQ(EventWait().SaverMessage, message);
    EXPECT_EQ(Take(m), before);
  }
}

TEST_F(Saver, TabCyclesThroughTheThreeTextsAndOtherKeysEndIt) {
  pc::Machine& m = Begin();
  EventWait().SaverFade = false;
  EventWait().SaverMessage = "Hello there";
  tm.host.Key(pc::ch::Tab, pc::scan::Tab, 20);
  tm.host.Key(pc::ch::Tab, pc::scan::Tab, 40);
  tm.host.Key(pc::ch::Tab, pc::scan::Tab, 60);
  tm.host.Key('z', pc::ScanCodeOfCharacter('z'), 90);
  ScreenSaver();
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Hello there", "Quorvane Software!",
                                               "Ostrelin!", "Hello there"}));
  // After the third Tab the saver went on until the other key.
  EXPECT_GE(frames.back().tick, 90u);
  EXPECT_EQ(EventWait().SaverMessage, "Hello there");
  EXPECT_FALSE(m.KeyWaiting());
  EXPECT_EQ(Take(m), before);

  // A Tab-chosen text lasts for that run only.
  tm.host.Key(pc::ch::Tab, pc::scan::Tab, 120);
  tm.host.Key('z', pc::ScanCodeOfCharacter('z'), 130);
  ScreenSaver();
  EXPECT_EQ(EventWait().SaverMessage, "Hello there");
  EXPECT_EQ(Take(m), before);
}

TEST_F(Saver, AKeyAClickOrAMovementEndsItAndIsNotPassedOn) {
  const struct {
    const char* name;
    void (*wake)(pc::HeadlessHost&, uint32_t);
  } cases[] = {
      {"key", [](pc::HeadlessHost& h, uint32_t t) { h.Key(0, pc::scan::F1, t); }},
      {"left click",
       [](pc::HeadlessHost& h, uint32_t t) {
         h.Press(0, t);
         h.Release(0, t + 5);
       }},
      {"right click",
       [](pc::HeadlessHost& h, uint32_t t) {
         h.Press(1, t);
         h.Release(1, t + 5);
       }},
      {"pointer moved", [](pc::HeadlessHost& h, uint32_t t) { h.MoveTo(41, 13, t); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    frames.clear();
    testing_support::TestMachine fresh;
    fresh.host.caps.mouse = true;
    fresh.host.MoveTo(40, 12);
    fresh.host.Type("x");
    c.wake(fresh.host, 150);  // during the crawl
    // Before the next time-out could start the saver again.
    fresh.host.Key('y', pc::ScanCodeOfCharacter('y'), 165);
    pc::Machine& m = fresh.Start();
    StartToolbox();
    EventWait().SaverTimeout = 1;
    EXPECT_EQ(WaitEvent(true, true, false), 'x');
    for (size_t i = 0; i < m.video.size(); ++i) m.video[i] = uint8_t(i * 3 + 5);
    const Snapshot saved = Take(m);
    bool crawled = false;
    uint32_t lastSaverTick = 0;
    const uint32_t start = m.Ticks();  // the script's tick 0
    fresh.host.onPresent = [&](const pc::Machine& machine) {
      Frame f{machine.Ticks() - start, machine.palette, machine.video};
      if (CrawlOf(f, 25)) {
        crawled = true;
        lastSaverTick = f.tick;
      }
    };
    EXPECT_EQ(WaitEvent(true, true, false), 'y');
    fresh.host.onPresent = nullptr;
    EXPECT_TRUE(crawled);
    EXPECT_GE(lastSaverTick, 149u);
    EXPECT_LE(lastSaverTick, 152u) << "ended by the " << c.name;
    EXPECT_EQ(Take(m), saved);
    EXPECT_FALSE(LeftButtonDown() || RightButtonDown());
  }
}

TEST_F(Saver, AnEmptyMessageShowsTheStandInAndStaysEmpty) {
  pc::Machine& m = Begin();
  EventWait().SaverFade = false;
  EventWait().SaverMessage = "";
  tm.host.Key(pc::ch::Tab, pc::scan::Tab, 10);
  tm.host.Key(pc::ch::Tab, pc::scan::Tab, 20);
  tm.host.Key(pc::ch::Tab, pc::scan::Tab, 30);
  tm.host.Key(' ', pc::ScanCodeOfCharacter(' '), 40);
  ScreenSaver();
  // The stand-in is the run's message: the Tab cycle comes back to it, not to nothing.
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Press any key...", "Quorvane Software!",
                                               "Ostrelin!", "Press any key..."}));
  EXPECT_EQ(EventWait().SaverMessage, "");
  EXPECT_EQ(Take(m), before);
}

TEST_F(Saver, TheFadeDimsThePaletteStepByStepThenTheCrawlShowsInNormalColours) {
  pc::Machine& m = Begin();
  tm.host.Key('k', pc::ScanCodeOfCharacter('k'), 120);
  ScreenSaver();
  auto palettes = Palettes();
  // The palette on entry, then dimmer ones step by step; the last step, black, is set and
  // put back before this host shows a frame; then the palette on entry again for the crawl.
  ASSERT_EQ(palettes.size(), 51u);
  EXPECT_EQ(palettes.front(), before.palette);
  EXPECT_EQ(palettes.back(), before.palette);
  for (size_t i = 1; i < 50; ++i) {
    for (size_t c = 0; c < 192; ++c) {
      ASSERT_LE(palettes[i][c], palettes[i - 1][c]) << "step " << i << " component " << c;
    }
  }
  // Step 1 keeps 99 %, step 51 keeps 49 %, step 97 keeps 3 % (each the integer part).
  const size_t blueOfColour1 = 1 * 3 + 2;  // register 1: (0, 0, 42)
  EXPECT_EQ(palettes[1][blueOfColour1], 41);
  EXPECT_EQ(palettes[26][blueOfColour1], 20);
  EXPECT_EQ(palettes[49][blueOfColour1], 1);
  EXPECT_EQ(palettes[1][7 * 3], 49);  // register 7 red, 50 on entry
  EXPECT_EQ(palettes[49][7 * 3], 1);
  EXPECT_EQ(palettes[49][63 * 3], 1);  // white (63) at 3 %

  // While the palette dims the screen is the one the user had; the crawl follows in the
  // palette on entry, and the fade took 50 steps of 50 ms (no retrace wait of its own here).
  std::optional<uint32_t> firstDim, firstCrawl;
  for (const Frame& f : frames) {
    if (f.palette != before.palette && !firstDim) firstDim = f.tick;
    if (!firstCrawl && CrawlOf(f, 25)) {
      firstCrawl = f.tick;
      EXPECT_EQ(f.palette, before.palette);
    }
    if (!firstCrawl) {
      EXPECT_EQ(f.video, before.video) << "at tick " << f.tick;
    }
  }
  ASSERT_TRUE(firstDim && firstCrawl);
  EXPECT_GE(*firstCrawl - *firstDim, 49u);
  EXPECT_LE(*firstCrawl - *firstDim, 52u);
  EXPECT_EQ(Take(m), before);
}

TEST_F(Saver, AKeyDuringTheFadePutsThePaletteBackAtOnceWithoutACrawl) {
  pc::Machine& m = Begin(/*mouse=*/true);
  tm.host.Key('k', pc::ScanCodeOfCharacter('k'), 12);
  const uint32_t start = m.Ticks();
  ScreenSaver();
  // Back as soon as the key was seen, with the screen as it was and the palette on entry.
  EXPECT_LE(m.Ticks() - start, 14u);
  auto palettes = Palettes();
  ASSERT_GE(palettes.size(), 5u);
  EXPECT_NE(palettes.back(), before.palette) << "it was dimming";
  EXPECT_TRUE(Crawls().empty());
  for (const Frame& f : frames) EXPECT_EQ(f.video, before.video) << "the screen was blanked";
  EXPECT_FALSE(m.KeyWaiting()) << "the key that stopped the fade is dropped";
  EXPECT_EQ(Take(m), before);
}

TEST_F(Saver, WithoutAVgaOrWithTheFadeOffTheScreenGoesBlackAtOnce) {
  for (bool vga : {false, true}) {
    SCOPED_TRACE(vga ? "fade off" : "no VGA");
    frames.clear();
    testing_support::TestMachine fresh;
    fresh.host.caps.vga = vga;
    fresh.host.Key('k', pc::ScanCodeOfCharacter('k'), 10);
    pc::Machine& m = fresh.Start();
    StartToolbox();
    EventWait().SaverFade = !vga;
    m.palette[3] = 11;
    const auto video = m.video;
    const auto palette = m.palette;
    fresh.host.onPresent = [&](const pc::Machine& machine) {
      frames.push_back({machine.Ticks(), machine.palette, machine.video});
    };
    ScreenSaver();
    fresh.host.onPresent = nullptr;
    ASSERT_FALSE(frames.empty());
    EXPECT_TRUE(CrawlOf(frames.front(), 25).has_value()) << "the first frame is the crawl";
    for (const Frame& f : frames) EXPECT_EQ(f.palette, palette);
    EXPECT_EQ(m.video, video);
    EXPECT_EQ(m.palette, palette);
  }
}

TEST_F(Saver, WithoutMemoryForTheScreenItShowsNothingAndTheWaitGoesOn) {
  pc::Machine& m = Begin();
  m.heapBudget = m.heapUsed + kSavedScreenBytes - 1;
  EventWait().SaverTimeout = 1;
  tm.host.Key('k', pc::ScanCodeOfCharacter('k'), 50);
  EXPECT_EQ(WaitEvent(true, true, false), 'k') << "no saver ran to take the key";
  EXPECT_FALSE(FirstChange().has_value()) << "something was drawn or the palette changed";
  // The warning of the failed save, once per idle time-out: at 19 and 38 ticks.
  EXPECT_EQ(tm.host.tones, (std::vector<unsigned>{100, 200, 0, 100, 200, 0}));
  EXPECT_EQ(Take(m), before);
  EXPECT_EQ(m.heapUsed + kSavedScreenBytes - 1, m.heapBudget) << "nothing left allocated";
}

TEST_F(Saver, AProgramEndingDuringTheSaverStillGetsItsScreenAndPaletteBack) {
  for (int endTick : {20, 200}) {  // during the fade, during the crawl
    SCOPED_TRACE(endTick);
    testing_support::TestMachine fresh;
    fresh.host.stallLimitTicks = uint32_t(endTick);
    pc::Machine& m = fresh.Start();
    StartToolbox();
    m.video[100] = 'Q';
    m.cursorShape = 0x0607;
    const Snapshot saved = Take(m);
    const uint32_t heapUsed = m.heapUsed;
    EventWait().SaverMessage = "";
    EXPECT_THROW(ScreenSaver(), pc::ScriptExhausted);
    EXPECT_EQ(Take(m), saved);
    EXPECT_EQ(EventWait().SaverMessage, "");
    EXPECT_EQ(m.heapUsed, heapUsed) << "the saved screen was freed";
  }
}

TEST_F(Saver, PaletteServicesHaveNoEffectWithoutAVga) {
  for (bool vga : {true, false}) {
    SCOPED_TRACE(vga);
    testing_support::TestMachine fresh;
    fresh.host.caps.vga = vga;
    pc::Machine& m = fresh.Start();
    PaletteImage image;
    image.fill(0xFF);
    ReadPalette(image);
    EXPECT_EQ(image, vga ? pc::DefaultPalette() : PaletteImage{});
    image.fill(0x47);  // the DAC keeps 6 bits
    const uint64_t micros = fresh.host.virtualMicros();
    WritePalette(image);
    EXPECT_EQ(fresh.host.virtualMicros(), micros) << "the retrace wait returns at once here";
    PaletteImage expected;
    expected.fill(0x07);
    EXPECT_EQ(m.palette, vga ? expected : pc::DefaultPalette());
  }
}

TEST_F(Saver, StartUpInstallsTheSaverAsTheHook) {
  pc::Machine& m = Begin();
  EventWait().SaverFade = false;
  ASSERT_TRUE(EventWait().SaverHook);
  tm.host.Key('k', pc::ScanCodeOfCharacter('k'), 5);
  EventWait().SaverHook();
  EXPECT_FALSE(Crawls().empty());
  EXPECT_EQ(Take(m), before);
}

}  // namespace
