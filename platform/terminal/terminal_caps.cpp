/*
 * Works out a terminal's abilities by combining its terminfo entry with guesses from its name and
 * a few environment variables. ReadTerminalCaps first settles whether GNU screen is in between,
 * since that limits colour, mouse, margins and the alternate screen. It then loads the entry, or
 * falls back to name-based defaults, and copies the results into the caller's struct. The lookup
 * helpers read the entry that setupterm made current, so they work only between that call and
 * del_curterm.
 */
#include "platform/terminal/terminal_caps.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/keyboard_layout.h"

// The terminfo interface last: its capability macros must not reach the headers above.
#include <curses.h>
#include <term.h>

namespace pc {

namespace {

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// Terminals that speak the xterm protocol for the mouse and the cursor shape.
bool XtermLike(std::string_view term) {
  for (std::string_view family : {"xterm", "tmux", "rxvt", "kitty", "foot", "vte"}) {
    if (StartsWith(term, family)) return true;
  }
  return term == "alacritty" || StartsWith(term, "wezterm");
}

bool MouseByName(std::string_view term) { return XtermLike(term) || StartsWith(term, "screen"); }

std::string StringCap(const char* name) {
  char* value = tigetstr(const_cast<char*>(name));
  // tigetstr gives null for an absent capability and (char*)-1 for a name that is not a string
  // capability; both become an empty string, which callers test as "not available".
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  return value;
}

bool FlagCap(const char* name) { return tigetflag(const_cast<char*>(name)) > 0; }

bool Set(const char* value) { return value != nullptr && value[0] != '\0'; }

// The order of the tests decides: NO_COLOR wins over everything, and fewer than 8 colours is
// monochrome even if COLORTERM says truecolor. That includes the negative number tigetnum returns
// for a missing count. Otherwise 256 colours with a trusted COLORTERM=truecolor gives TrueColour,
// the same without trust gives Palette256, and 88 colours gives Sixteen.
ColourDepth DepthOf(int colours, bool direct, bool trustColorTerm, const TerminalEnvironment& env) {
  if (Set(env.noColor)) return ColourDepth::Monochrome;
  if (colours < 8) return ColourDepth::Monochrome;
  bool colorTerm = trustColorTerm && env.colorTerm != nullptr &&
                   (std::strcmp(env.colorTerm, "truecolor") == 0 ||
                    std::strcmp(env.colorTerm, "24bit") == 0);
  if (direct || colorTerm) return ColourDepth::TrueColour;
  if (colours >= 256) return ColourDepth::Palette256;
  if (colours >= 16) return ColourDepth::Sixteen;
  return ColourDepth::Eight;
}

}  // namespace

TerminalEnvironment TerminalEnvironmentFromProcess() {
  TerminalEnvironment env;
  env.colorTerm = std::getenv("COLORTERM");
  env.noColor = std::getenv("NO_COLOR");
  env.sty = std::getenv("STY");
  env.tmux = std::getenv("TMUX");
  return env;
}

bool InsideGnuScreen(const char* termName, const TerminalEnvironment& env) {
  // STY decides before TMUX is looked at, so with both set the answer is still GNU screen.
  if (Set(env.sty)) return true;
  return termName != nullptr && StartsWith(termName, "screen") && !Set(env.tmux);
}

bool ReadTerminalCaps(const char* termName, const TerminalEnvironment& env, TerminalCaps& caps) {
  caps = TerminalCaps{};
  std::string term = termName ? termName : "";
  const bool screen = InsideGnuScreen(termName, env);
  const bool mouseAllowed = !screen || env.mouseInScreen;
  const bool marginsPossible = !screen && !StartsWith(term, "linux");
  int error = 0;
  // Passing &error makes setupterm return on failure; with a null pointer it would print a message
  // and exit the program.
  if (term.empty() || setupterm(term.c_str(), -1, &error) != OK) {
    // No entry: the common ANSI terminal, with what its name promises.
    caps.depth = DepthOf(XtermLike(term) ? 256 : 8, false, !screen, env);
    caps.mouse = mouseAllowed && MouseByName(term) && term != "linux";
    caps.cursorShapes = XtermLike(term);
    caps.altSendsEscape = XtermLike(term);
    caps.mayHaveMargins = marginsPossible;
    return true;
  }
  TERMINAL* entry = cur_term;
  bool placeable = !StringCap("cup").empty();
  caps.depth = DepthOf(tigetnum(const_cast<char*>("colors")), FlagCap("RGB") || FlagCap("Tc"),
                       !screen, env);
  caps.mouse = mouseAllowed && term != "linux" &&
               (!StringCap("kmous").empty() || MouseByName(term));
  caps.cursorShapes = !StringCap("Ss").empty() || XtermLike(term);
  caps.backColourErase = FlagCap("bce");
  caps.scrollRegion = !StringCap("csr").empty();
  caps.mayHaveMargins = marginsPossible && caps.scrollRegion;
  caps.altSendsEscape = XtermLike(term);
  // The struct's built-in cursor strings stay in place when the entry has none.
  if (std::string s = StringCap("civis"); !s.empty()) caps.hideCursor = s;
  if (std::string s = StringCap("cnorm"); !s.empty()) caps.showCursor = s;
  caps.keypadOn = StringCap("smkx");
  caps.keypadOff = StringCap("rmkx");
  if (!screen) {
    caps.enterAltScreen = StringCap("smcup");
    caps.leaveAltScreen = StringCap("rmcup");
    // Both strings or neither: entering the alternate screen without a way back would strand the
    // user there.
    if (caps.enterAltScreen.empty() || caps.leaveAltScreen.empty()) {
      caps.enterAltScreen.clear();
      caps.leaveAltScreen.clear();
    }
  }

  struct Named {
    const char* cap;
    uint8_t scan;
  };
  static const Named kKeys[] = {
      {"kcuu1", scan::Up},     {"kcud1", scan::Down},      {"kcub1", scan::Left},
      {"kcuf1", scan::Right},  {"khome", scan::Home},      {"kend", scan::End},
      {"kich1", scan::Insert}, {"kdch1", scan::Delete},    {"knp", scan::PgDn},
      {"kpp", scan::PgUp},     {"kcbt", scan::Tab},        {"kf1", scan::F1},
      {"kf2", scan::F2},       {"kf3", scan::F3},          {"kf4", scan::F4},
      {"kf5", scan::F5},       {"kf6", scan::F6},          {"kf7", scan::F7},
      {"kf8", scan::F8},       {"kf9", scan::F9},          {"kf10", scan::F10},
      {"kf11", scan::F11},     {"kf12", scan::F12},        {"kLFT5", scan::CtrlLeft},
      {"kRIT5", scan::CtrlRight}};
  for (const Named& named : kKeys) {
    std::string bytes = StringCap(named.cap);
    // Only escape sequences: single bytes are the decoder's own (Backspace, controls).
    if (bytes.size() >= 2 && bytes[0] == '\x1b') caps.keys.push_back({bytes, {0, named.scan}});
  }
  // The strings in caps are copies, so they outlive the entry freed here.
  del_curterm(entry);
  return placeable;
}

}  // namespace pc
