#include "platform/terminal/terminal_caps.h"

#include <gtest/gtest.h>

#include "platform/keyboard_layout.h"

namespace pc {
namespace {

TEST(TerminalCaps, FromTerminfoAndTheEnvironment) {
  struct Case {
    const char* term;
    TerminalEnvironment env;
    ColourDepth depth;
    bool mouse, cursorShapes;
    bool scrollRegion = true;
  } cases[] = {
      {"xterm-256color", {}, ColourDepth::Palette256, true, true},
      {"xterm-256color", {"truecolor", nullptr}, ColourDepth::TrueColour, true, true},
      {"xterm-256color", {"24bit", nullptr}, ColourDepth::TrueColour, true, true},
      {"xterm-256color", {"yes", nullptr}, ColourDepth::Palette256, true, true},
      {"xterm-256color", {"truecolor", "1"}, ColourDepth::Monochrome, true, true},
      {"xterm-256color", {nullptr, ""}, ColourDepth::Palette256, true, true},  // empty: unset
      {"xterm", {}, ColourDepth::Eight, true, true},
      {"xterm-mono", {}, ColourDepth::Monochrome, true, true},
      {"tmux-256color", {}, ColourDepth::Palette256, true, true},
      // GNU screen (STY, or a screen TERM outside tmux): terminfo's colours whatever
      // COLORTERM says, and no mouse unless it is wanted there.
      {"screen", {}, ColourDepth::Eight, false, false},
      {"screen", {"truecolor", nullptr, "4242.pts-1.host"}, ColourDepth::Eight, false, false},
      {"screen-256color", {"truecolor"}, ColourDepth::Palette256, false, false},
      {"xterm-256color", {"truecolor", nullptr, "4242.pts-1.host"}, ColourDepth::Palette256,
       false, true},
      {"screen", {"truecolor", nullptr, "4242.pts-1.host", nullptr, true}, ColourDepth::Eight,
       true, false},
      // tmux sets TERM=screen in its panes too, and shows 24-bit colour itself.
      {"screen", {"truecolor", nullptr, nullptr, "/tmp/tmux-0/default,7,0"},
       ColourDepth::TrueColour, true, false},
      {"tmux-256color", {"truecolor", nullptr, nullptr, "/tmp/tmux-0/default,7,0"},
       ColourDepth::TrueColour, true, true},
      {"linux", {}, ColourDepth::Eight, false, false},
      {"vt100", {}, ColourDepth::Monochrome, false, false},
      {"ansi", {}, ColourDepth::Eight, false, false, false},  // no scroll region
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.term);
    TerminalCaps caps;
    ASSERT_TRUE(ReadTerminalCaps(k.term, k.env, caps));
    EXPECT_EQ(caps.depth, k.depth);
    EXPECT_EQ(caps.mouse, k.mouse);
    EXPECT_EQ(caps.cursorShapes, k.cursorShapes);
    EXPECT_EQ(caps.scrollRegion, k.scrollRegion);
  }
}

TEST(TerminalCaps, KeyStringsAndModes) {
  auto has = [](const TerminalCaps& caps, const std::string& bytes, uint8_t scanCode) {
    for (const KeySequence& k : caps.keys) {
      if (k.bytes == bytes) return k.key.scan == scanCode && k.key.character == 0;
    }
    return false;
  };
  TerminalCaps xterm;
  ASSERT_TRUE(ReadTerminalCaps("xterm-256color", {}, xterm));
  EXPECT_TRUE(has(xterm, "\x1bOA", scan::Up));
  EXPECT_TRUE(has(xterm, "\x1b[1;5D", scan::CtrlLeft));  // the extended names kLFT5, kRIT5
  EXPECT_TRUE(has(xterm, "\x1b[1;5C", scan::CtrlRight));
  EXPECT_TRUE(has(xterm, "\x1b[Z", scan::Tab));
  EXPECT_TRUE(xterm.backColourErase);
  EXPECT_EQ(xterm.keypadOn, "\x1b[?1h\x1b=");
  EXPECT_EQ(xterm.hideCursor, "\x1b[?25l");

  TerminalCaps linux;
  ASSERT_TRUE(ReadTerminalCaps("linux", {}, linux));
  EXPECT_TRUE(has(linux, "\x1b[[A", scan::F1));
  EXPECT_TRUE(has(linux, "\x1b[[E", scan::F5));

  // A terminal that cannot place the cursor cannot be driven; one without an entry is
  // taken as the common ANSI terminal its name suggests.
  TerminalCaps dumb;
  EXPECT_FALSE(ReadTerminalCaps("dumb", {}, dumb));
  TerminalCaps unknown;
  EXPECT_TRUE(ReadTerminalCaps("xterm-nosuchvariant", {}, unknown));
  EXPECT_TRUE(unknown.mouse);
  EXPECT_EQ(unknown.depth, ColourDepth::Palette256);
}

}  // namespace
}  // namespace pc
