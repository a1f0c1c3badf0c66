// The console's current output window: a rectangle of the screen with a cursor inside it,
// cleared, scrolled and written by the run time's console routines. Coordinates given to and
// returned by these routines are 1-based and relative to the window, except the Window...
// bounds, which are 0-based screen columns and rows.
//
// Two forms. The screen form (the default) writes into video memory and moves the machine's
// cursor. The stream form, for command-line programs, writes to standard output instead: in a
// terminal, going to a column of the current line and clearing to its end rewrites the line
// in place; elsewhere no control sequence is ever written.
//
// Every machine starts with the screen form, the whole screen as window, the cursor where the
// machine has it and text attribute 07h.
#pragma once

#include <cstdint>
#include <string_view>

namespace pc {

// Sets the window to columns x1..x2, rows y1..y2 of the screen (1-based) and puts the cursor
// at its top-left corner. A rectangle that does not fit on the screen is ignored.
void Window(int x1, int y1, int x2, int y2);
// The window's first and last columns and rows, 0-based screen positions.
int WindowLeft();
int WindowRight();
int WindowTop();
int WindowBottom();

// The cursor, relative to the window. A position outside the window is ignored.
void GotoXY(int x, int y);
int WhereX();
int WhereY();

// The attribute of written text and of the blanks that clearing and scrolling leave.
uint8_t TextAttr();
void SetTextAttr(uint8_t attr);

// Clears the window and puts the cursor at its top-left corner.
void ClrScr();
// Clears from the cursor to the window's right edge.
void ClrEol();
// Inserts a blank line at the cursor row; the rows below move down, the last one is lost.
void InsLine();
// Deletes the cursor row; the rows below move up and a blank line enters at the bottom.
void DelLine();

// Writes text at the cursor. CR returns to the window's left edge, LF moves down a line,
// BS moves left; text wraps at the right edge and the window scrolls up at its bottom.
void Write(std::string_view text);

// Switches the console to the stream form for the rest of the program run. There, a byte
// below 32 other than CR and LF is written as "?", so text from outside (file names) can
// never reach the user's terminal as a control sequence. Clearing and scrolling of the window
// do nothing on a stream; GotoXY moves only within the current line.
void UseStreamOutput();
bool StreamOutput();
// True in the stream form when standard output is a terminal (lines can be rewritten).
bool StreamIsTerminal();

}  // namespace pc
