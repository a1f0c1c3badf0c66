#include "platform/terminal/input_decoder.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/keyboard_layout.h"

namespace pc {
namespace {

struct Key {
  uint8_t character, scan;
  bool operator==(const Key&) const = default;
};

std::vector<KeySequence> TerminfoKeys(const char* term) {
  TerminalCaps caps;
  ReadTerminalCaps(term, {}, caps);
  return caps.keys;
}

// Everything the bytes give once the input has stopped and the time-out has passed.
std::vector<InputEvent> Decode(InputDecoder& decoder, const std::vector<std::string>& chunks) {
  std::vector<InputEvent> out;
  uint64_t now = 1000;
  for (const std::string& chunk : chunks) decoder.Feed(chunk, now++, out);
  decoder.Expire(now + InputDecoder::kEscapeTimeoutMillis, out);
  EXPECT_FALSE(decoder.Pending());
  return out;
}

std::vector<Key> Keys(const std::vector<InputEvent>& events) {
  std::vector<Key> keys;
  for (const InputEvent& e : events) {
    if (e.kind == InputEvent::Kind::Key) keys.push_back({e.key.character, e.key.scan});
  }
  return keys;
}

struct Case {
  const char* term;  // terminfo entry whose key strings the decoder knows ("" for none)
  std::string bytes;
  std::vector<Key> keys;
};

const std::vector<Case>& KeyTable() {
  static const std::vector<Case> table = {
      // xterm, normal and application cursor mode.
      {"xterm-256color", "\x1b[A", {{0, scan::Up}}},
      {"xterm-256color", "\x1bOA", {{0, scan::Up}}},
      {"xterm-256color", "\x1bOB", {{0, scan::Down}}},
      {"xterm-256color", "\x1b[C", {{0, scan::Right}}},
      {"xterm-256color", "\x1bOD", {{0, scan::Left}}},
      {"xterm-256color", "\x1bOH", {{0, scan::Home}}},
      {"xterm-256color", "\x1b[F", {{0, scan::End}}},
      {"xterm-256color", "\x1b[2~", {{0, scan::Insert}}},
      {"xterm-256color", "\x1b[3~", {{0, scan::Delete}}},
      {"xterm-256color", "\x1b[5~", {{0, scan::PgUp}}},
      {"xterm-256color", "\x1b[6~", {{0, scan::PgDn}}},
      {"xterm-256color", "\x1bOP", {{0, scan::F1}}},
      {"xterm-256color", "\x1bOS", {{0, scan::F4}}},
      {"xterm-256color", "\x1b[15~", {{0, scan::F5}}},
      {"xterm-256color", "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
       {{0, scan::F6}, {0, scan::F7}, {0, scan::F8}, {0, scan::F9}, {0, scan::F10}}},
      {"xterm-256color", "\x1b[Z", {{0, scan::Tab}}},
      {"xterm-256color", "\x1b[1;5D", {{0, scan::CtrlLeft}}},
      {"xterm-256color", "\x1b[1;5C", {{0, scan::CtrlRight}}},
      {"xterm-256color", "\x1b[1;2P", {{0, 0x54}}},       // Shift+F1
      {"xterm-256color", "\x1b[15;5~", {{0, 0x62}}},      // Ctrl+F5
      {"xterm-256color", "\x1b[1;3A", {{0, 0x98}}},       // Alt+Up
      {"xterm-256color", "\x1b[1;2A", {{0, scan::Up}}},   // Shift+Up is Up
      // tmux and screen.
      {"tmux-256color", "\x1b[1~", {{0, scan::Home}}},
      {"tmux-256color", "\x1b[4~", {{0, scan::End}}},
      {"tmux-256color", "\x1bOA", {{0, scan::Up}}},
      {"tmux-256color", "\x1b[1;5C", {{0, scan::CtrlRight}}},
      {"screen", "\x1bOP\x1bOQ\x1bOR", {{0, scan::F1}, {0, scan::F2}, {0, scan::F3}}},
      {"screen", "\x1b[4~\x1b[1~", {{0, scan::End}, {0, scan::Home}}},
      // The Linux console.
      {"linux", "\x1b[[A", {{0, scan::F1}}},
      {"linux", "\x1b[[E", {{0, scan::F5}}},
      {"linux", "\x1b[17~", {{0, scan::F6}}},
      {"linux", "\x1b[A\x1b[1~\x1b[4~", {{0, scan::Up}, {0, scan::Home}, {0, scan::End}}},
      // Fixed forms with no terminfo at all, rxvt's Home/End and F1.
      {"", "\x1b[7~\x1b[8~\x1b[11~", {{0, scan::Home}, {0, scan::End}, {0, scan::F1}}},
      {"", "\x1bOA\x1b[B", {{0, scan::Up}, {0, scan::Down}}},
      // Plain keys.
      {"xterm-256color", "aA1 ", {{'a', 0x1E}, {'A', 0x1E}, {'1', 0x02}, {' ', 0x39}}},
      {"xterm-256color", "\r", {{0x0D, scan::Enter}}},
      {"xterm-256color", "\t", {{0x09, scan::Tab}}},
      {"xterm-256color", "\x7f\x08", {{0x08, scan::Backspace}, {0x08, scan::Backspace}}},
      {"xterm-256color", "\x01\x1a", {{0x01, 0x1E}, {0x1A, 0x2C}}},  // Ctrl+A, Ctrl+Z
      {"xterm-256color", "\x1b", {{0x1B, scan::Esc}}},
      {"xterm-256color", "\x1b\x1b", {{0x1B, scan::Esc}, {0x1B, scan::Esc}}},
      // Esc twice before a key is never Alt of that key; before a key sequence it is Esc.
      {"xterm-256color", "\x1b\x1bo", {{0x1B, scan::Esc}, {0x1B, scan::Esc}, {'o', 0x18}}},
      {"xterm-256color", "\x1b\x1b\x1bx",
       {{0x1B, scan::Esc}, {0x1B, scan::Esc}, {0x1B, scan::Esc}, {'x', 0x2D}}},
      {"xterm-256color", "\x1b\x1bO", {{0x1B, scan::Esc}, {0x1B, scan::Esc}, {'O', 0x18}}},
      {"xterm-256color", "\x1b\x1b[A", {{0x1B, scan::Esc}, {0, scan::Up}}},
      {"xterm-256color", "\x1b\x1bOP", {{0x1B, scan::Esc}, {0, scan::F1}}},
      // Alt as an ESC prefix: letters of either case, digits.
      {"xterm-256color", "\x1bx\x1bX\x1bo", {{0, 0x2D}, {0, 0x2D}, {0, 0x18}}},
      {"xterm-256color", "\x1b" "1\x1b" "0", {{0, 0x78}, {0, 0x81}}},
      {"xterm-256color", "\x1bO", {{0, 0x18}}},  // Alt+Shift+O alone
      // UTF-8: code page 437 letters arrive as their codes, others are dropped.
      {"xterm-256color", "\xc3\xa9\xc3\x87\xe2\x96\x91", {{130, 0}, {128, 0}, {176, 0}}},
      {"xterm-256color", "Caf\xc3\xa9 \xc2\xa3\xc3\xbc",
       {{'C', 0x2E}, {'a', 0x1E}, {'f', 0x21}, {130, 0}, {' ', 0x39}, {156, 0}, {129, 0}}},
      {"xterm-256color", "\xc3\x9f\xce\xb1\xc2\xa0\xe2\x96\x88", {{225, 0}, {224, 0}, {255, 0}, {219, 0}}},
      {"xterm-256color", "\xe2\x82\xac\xe2\x98\xba" "b", {{'b', 0x30}}},
      // Broken input: unknown sequences and stray continuation bytes vanish, keys around stay.
      {"xterm-256color", "a\x1b[99~b\x80\xc3(c", {{'a', 0x1E}, {'b', 0x30}, {'(', 0x0A}, {'c', 0x2E}}},
  };
  return table;
}

TEST(InputDecoder, KeysOfRealTerminals) {
  for (const Case& k : KeyTable()) {
    SCOPED_TRACE(std::string(k.term) + " " + ::testing::PrintToString(k.bytes));
    InputDecoder decoder(TerminfoKeys(k.term));
    EXPECT_EQ(Keys(Decode(decoder, {k.bytes})), k.keys);
  }
}

TEST(InputDecoder, AChunkBoundaryAnywhereGivesTheSameKeys) {
  for (const Case& k : KeyTable()) {
    InputDecoder decoder(TerminfoKeys(k.term));
    for (size_t cut = 1; cut < k.bytes.size(); ++cut) {
      SCOPED_TRACE(::testing::PrintToString(k.bytes) + " cut at " + std::to_string(cut));
      EXPECT_EQ(Keys(Decode(decoder, {k.bytes.substr(0, cut), k.bytes.substr(cut)})), k.keys);
    }
  }
}

// The terminal's answers to the host's questions come among the keys, cut anywhere between
// two reads: they are taken as answers, and the keys around them as keys.
TEST(InputDecoder, AnswersAreTakenApartFromTheKeys) {
  const struct {
    std::string answer;
    int mode, modeState;
    bool attributes;
  } cases[] = {
      {"\x1b[?69;2$y", 69, 2, false},  {"\x1b[?69;1$y", 69, 1, false},
      {"\x1b[?69;0$y", 69, 0, false},  {"\x1b[?1;2c", -1, 0, true},
      {"\x1b[?62;22;52c", -1, 0, true}, {"\x1b[?69;2$y\x1b[?64;1;2;6c", 69, 2, true},
      {"\x1b[?69$y", -1, 0, false},    // no state: no answer, and no key either
  };
  for (const auto& k : cases) {
    const std::string bytes = "a" + k.answer + "\x1bOB";
    for (size_t cut = 1; cut < bytes.size(); ++cut) {
      SCOPED_TRACE(::testing::PrintToString(bytes) + " cut at " + std::to_string(cut));
      InputDecoder decoder(TerminfoKeys("xterm-256color"));
      const std::vector<Key> keys = Keys(Decode(decoder, {bytes.substr(0, cut), bytes.substr(cut)}));
      EXPECT_EQ(keys, (std::vector<Key>{{'a', ScanCodeOfCharacter('a')}, {0, scan::Down}}));
      const InputDecoder::Answers answers = decoder.TakeAnswers();
      EXPECT_EQ(answers.mode, k.mode);
      EXPECT_EQ(answers.modeState, k.modeState);
      EXPECT_EQ(answers.attributes, k.attributes);
      EXPECT_EQ(decoder.TakeAnswers().mode, -1) << "taken once";
    }
  }
}

TEST(InputDecoder, WhatCannotBeTypedIsDroppedAndNoted) {
  // Characters code page 437 lacks (the euro sign, an emoji, the glyphs it shows for control
  // codes, which would act as controls) and bytes that are no UTF-8 are noted once taken.
  struct Refusal {
    std::string bytes;
    bool refused;
  } cases[] = {
      {"Caf\xc3\xa9", false},        {"\x1b[A\x1b[<0;1;1M\r", false},
      {"\xe2\x82\xac", true},        {"a\xf0\x9f\x98\x80" "b", true},
      {"\xe2\x98\xba", true},        {"\xc2\x85", true},  // a C1 control
      {"\x80", true},                {"\xc3(", true},
      {"\xe2\x82", true},            {"\xff", true},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    InputDecoder decoder;
    for (size_t cut = 0; cut < c.bytes.size(); ++cut) {
      auto events = cut == 0 ? Decode(decoder, {c.bytes})
                             : Decode(decoder, {c.bytes.substr(0, cut), c.bytes.substr(cut)});
      EXPECT_EQ(decoder.TakeRefused(), c.refused) << "cut at " << cut;
      EXPECT_FALSE(decoder.TakeRefused()) << "noted once";
      for (const InputEvent& e : events) {
        if (e.kind == InputEvent::Kind::Key) {
          EXPECT_NE(e.key.character, '?') << "nothing stands in for what was dropped";
        }
      }
    }
  }
  // A character cut between two reads is noted when its rest comes, not before.
  InputDecoder decoder;
  std::vector<InputEvent> out;
  decoder.Feed("\xe2\x82", 10, out);
  EXPECT_FALSE(decoder.TakeRefused());
  decoder.Feed("\xac", 11, out);
  EXPECT_TRUE(decoder.TakeRefused());
  EXPECT_TRUE(out.empty());
}

TEST(InputDecoder, LoneEscapeAfterFiftyMilliseconds) {
  InputDecoder decoder;
  std::vector<InputEvent> out;
  decoder.Feed("\x1b", 100, out);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(decoder.DeadlineMillis(), 150u);
  decoder.Expire(149, out);
  EXPECT_TRUE(out.empty());
  decoder.Expire(150, out);
  ASSERT_EQ(Keys(out), (std::vector<Key>{{0x1B, scan::Esc}}));
  // The rest of a sequence that comes in time makes one key, and no Esc.
  out.clear();
  decoder.Feed("\x1b[", 200, out);
  decoder.Feed("1;5", 230, out);
  decoder.Expire(260, out);  // 30 ms after the last byte: still waiting
  decoder.Feed("D", 270, out);
  EXPECT_EQ(Keys(out), (std::vector<Key>{{0, scan::CtrlLeft}}));
  EXPECT_FALSE(decoder.Pending());
}

TEST(InputDecoder, SgrMouseReports) {
  InputDecoder decoder;
  struct Step {
    std::string bytes;
    int column, row;
    uint8_t buttons;
  } steps[] = {
      {"\x1b[<35;5;3M", 5, 3, 0},    // moving, nothing held
      {"\x1b[<0;10;5M", 10, 5, 1},   // left down
      {"\x1b[<32;11;6M", 11, 6, 1},  // moved with left held
      {"\x1b[<2;11;6M", 11, 6, 3},   // right down too
      {"\x1b[<0;11;6m", 11, 6, 2},   // left up
      {"\x1b[<2;12;6m", 12, 6, 0},   // right up
      {"\x1b[<1;4;4M", 4, 4, 0},     // middle: ignored as a button
      {"\x1b[<0;300;90M", 300, 90, 1},
      {"\x1b[<0;300;90m", 300, 90, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(::testing::PrintToString(s.bytes));
    auto events = Decode(decoder, {s.bytes});
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, InputEvent::Kind::Mouse);
    EXPECT_EQ(events[0].column, s.column);
    EXPECT_EQ(events[0].row, s.row);
    EXPECT_EQ(events[0].buttons, s.buttons);
  }
  // Motion reports only move the pointer, whatever button they name: rxvt-unicode names the
  // last one pressed (32) where xterm names none (35), and a wheel code with the motion bit
  // (96, 97) is no notch. A drag after a press keeps the button held until its release; a
  // release that never came is ended by a key, not by motion.
  InputDecoder moving;
  struct Move {
    std::string bytes;
    int column, row;
    uint8_t buttons;
  } moves[] = {
      {"\x1b[<0;8;4M", 8, 4, 1},   {"\x1b[<0;8;4m", 8, 4, 0},  {"\x1b[<32;9;4M", 9, 4, 0},
      {"\x1b[<96;9;5M", 9, 5, 0},  {"\x1b[<97;9;6M", 9, 6, 0}, {"\x1b[<34;9;7M", 9, 7, 0},
      {"\x1b[<0;2;2M", 2, 2, 1},   {"\x1b[<32;3;2M", 3, 2, 1}, {"\x1b[<35;4;2M", 4, 2, 1},
      {"\x1b[<96;5;2M", 5, 2, 1},  {"\x1b[<0;5;2m", 5, 2, 0},
      // The legacy form: a press, a drag, and a release that names no button.
      {"\x1b[M !!", 1, 1, 1},      {"\x1b[M@\"!", 2, 1, 1},     {"\x1b[M#\"!", 2, 1, 0},
  };
  for (const Move& m : moves) {
    SCOPED_TRACE(::testing::PrintToString(m.bytes));
    auto events = Decode(moving, {m.bytes});
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, InputEvent::Kind::Mouse);
    EXPECT_EQ(events[0].column, m.column);
    EXPECT_EQ(events[0].row, m.row);
    EXPECT_EQ(events[0].buttons, m.buttons);
  }

  // A wheel notch is the Up or Down key, marked as the wheel's; a sideways wheel, the
  // wheel's releases and extra buttons mean nothing.
  auto wheel = Decode(decoder, {"\x1b[<64;1;1M\x1b[<65;1;1M\x1b[<64;1;1m\x1b[<66;1;1M\x1b[<128;1;1M"});
  ASSERT_EQ(wheel.size(), 2u);
  for (size_t i = 0; i < wheel.size(); ++i) {
    EXPECT_EQ(wheel[i].kind, InputEvent::Kind::Key);
    EXPECT_EQ(wheel[i].key.character, 0);
    EXPECT_EQ(wheel[i].key.scan, i == 0 ? scan::Up : scan::Down);
    EXPECT_TRUE(wheel[i].key.wheel);
  }
  // A report split anywhere is still one report.
  std::string click = "\x1b[<0;7;8M";
  for (size_t cut = 1; cut < click.size(); ++cut) {
    auto events = Decode(decoder, {click.substr(0, cut), click.substr(cut)});
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].column, 7);
    EXPECT_EQ(events[0].buttons, 1);
  }
}

TEST(InputDecoder, RandomInputNeverHangsAndGivesWellFormedEvents) {
  InputDecoder decoder(TerminfoKeys("xterm-256color"));
  // Bytes biased towards the pieces of escape sequences, so that the parser's paths are hit.
  const std::string alphabet = "\x1b\x1b\x1b[[O<;;0123456789~MmABCDHFPQRSZ\x7f\r\t\xc3\xa9\x80\xff";
  for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
    std::mt19937 random(seed);
    std::vector<InputEvent> out;
    uint64_t now = 0;
    size_t fed = 0;
    while (fed < 60000) {
      std::string chunk;
      size_t length = random() % 24 + 1;
      for (size_t i = 0; i < length; ++i) {
        chunk += random() % 3 ? alphabet[random() % alphabet.size()] : char(random() % 256);
      }
      fed += length;
      now += random() % 80;  // sometimes long enough for the time-out
      decoder.Expire(now, out);
      decoder.Feed(chunk, now, out);
    }
    decoder.Expire(now + InputDecoder::kEscapeTimeoutMillis, out);
    EXPECT_FALSE(decoder.Pending()) << "seed " << seed;
    for (const InputEvent& e : out) {
      if (e.kind == InputEvent::Kind::Key) {
        ASSERT_TRUE(e.key.character != 0 || e.key.scan != 0);
      } else {
        ASSERT_GE(e.column, 1);
        ASSERT_GE(e.row, 1);
        ASSERT_LE(e.column, 9999);
        ASSERT_LE(e.row, 9999);
        ASSERT_LE(e.buttons, 3);
      }
    }
  }
}

}  // namespace
}  // namespace pc
