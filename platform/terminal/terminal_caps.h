// What the user's terminal can do, from its terminfo entry and the colour variables of the
// environment: how many colours, whether it reports the mouse and takes cursor shapes, the
// strings that switch its modes, and the sequences its keys send.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace pc {

enum class ColourDepth {
  Monochrome,  // no colour: the display is a monochrome adapter
  Eight,       // 8 colours; bright foregrounds by bold
  Sixteen,     // the 16 ANSI colours, bright ones by 90-97 and 100-107
  Palette256,  // the xterm 256-colour palette
  TrueColour,  // 24-bit colour
};

// A key sequence from terminfo and the PC key it stands for.
struct KeySequence {
  std::string bytes;
  KeyStroke key;
};

struct TerminalCaps {
  ColourDepth depth = ColourDepth::Sixteen;
  bool mouse = false;         // SGR mouse reports are understood
  bool cursorShapes = false;  // DECSCUSR sets block or underline cursors
  bool backColourErase = false;  // erasing fills with the current background
  bool scrollRegion = true;      // DECSTBM sets the rows that line feeds and reverse index scroll
  bool altSendsEscape = false;   // xterm's modes 1036/1039 make Alt send ESC before the key
  // The terminal may take left and right margins, which no terminfo entry tells: worth asking
  // it. Not the Linux console, which has none, nor GNU screen, which answers for itself.
  bool mayHaveMargins = false;
  std::string hideCursor = "\x1b[?25l";
  std::string showCursor = "\x1b[?25h";
  std::string keypadOn, keypadOff;
  // The alternate screen (smcup, rmcup): the program runs there and the shell's screen comes
  // back when it leaves. Empty where the terminal has none, and inside GNU screen, which
  // ignores them unless its user turned "altscreen" on.
  std::string enterAltScreen, leaveAltScreen;
  std::vector<KeySequence> keys;
};

// The environment variables that take part, as found (null when unset), and what the user
// asked for.
struct TerminalEnvironment {
  const char* colorTerm = nullptr;  // COLORTERM
  const char* noColor = nullptr;    // NO_COLOR: a non-empty value turns colour off
  const char* sty = nullptr;        // STY: set inside GNU screen
  const char* tmux = nullptr;       // TMUX: set inside tmux
  bool mouseInScreen = false;       // the mouse is wanted inside GNU screen too
};

TerminalEnvironment TerminalEnvironmentFromProcess();

// Inside GNU screen: STY is set, or TERM names screen outside tmux (which also sets TERM to
// screen in its panes). Screen shows no 24-bit colour, whatever COLORTERM inherited from the
// terminal around it says, and while mouse tracking is on it holds a lone ESC until the next
// key: there the colours come from terminfo alone and the mouse stays off unless wanted.
bool InsideGnuScreen(const char* termName, const TerminalEnvironment& env);

// Reads the terminfo entry of `termName` into `caps`. False when the entry cannot place the
// cursor (a dumb terminal); without any entry the common ANSI forms are assumed.
bool ReadTerminalCaps(const char* termName, const TerminalEnvironment& env, TerminalCaps& caps);

}  // namespace pc
