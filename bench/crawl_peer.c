/* The saver crawl's peer in the idle benchmark: the least a program can do for the same steps.
 * On a black screen, a message moves one cell right at every tick of the PC timer (1193180 /
 * 65536 a second) along the saver's path, each step one write of the erased old place and the
 * message in its new one; it sleeps until the next tick or a key, and a key ends it.
 * Usage: crawl_peer [MESSAGE] */
#define _GNU_SOURCE
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

static uint64_t MonotonicNanos(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (uint64_t)t.tv_sec * 1000000000u + (uint64_t)t.tv_nsec;
}

int main(int argc, char** argv) {
  const char* message = argc > 1 ? argv[1] : "Press Any Key...";
  const int length = (int)strlen(message);
  if (length >= 78) {
    fprintf(stderr, "crawl_peer: the message must be shorter than 78 characters\n");
    return 2;
  }
  struct termios saved, raw;
  if (tcgetattr(STDIN_FILENO, &saved) != 0) {
    perror("tcgetattr");
    return 1;
  }
  raw = saved;
  cfmakeraw(&raw);
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  static const char kEnter[] = "\x1b[?1049h\x1b[?25l\x1b[0;37;40m\x1b[2J";
  if (write(STDOUT_FILENO, kEnter, sizeof kEnter - 1) < 0) return 1;

  const uint64_t start = MonotonicNanos();
  uint64_t tick = 0;
  int row = 1, column = 1;
  char step[128];
  for (;;) {
    int n = 0;
    ++column;
    if (column >= 80 - length) {
      /* On to the next row: the message is erased where it was. */
      n = snprintf(step, sizeof step, "\x1b[%d;%dH\x1b[%dX", row, column - 1, length);
      column = 2;
      if (++row >= 25) row = 1;
    }
    /* The message one cell on, with a blank where it began. */
    n += snprintf(step + n, sizeof step - (size_t)n, "\x1b[%d;%dH %s", row, column - 1, message);
    if (write(STDOUT_FILENO, step, (size_t)n) < 0) break;
    ++tick;
    const uint64_t due = start + tick * 65536u * 1000000000u / 1193180u;
    const uint64_t now = MonotonicNanos();
    struct timespec wait = {0, 0};
    if (due > now) {
      wait.tv_sec = (time_t)((due - now) / 1000000000u);
      wait.tv_nsec = (long)((due - now) % 1000000000u);
    }
    struct pollfd in = {STDIN_FILENO, POLLIN, 0};
    if (ppoll(&in, 1, &wait, NULL) != 0) break; /* a key, or the terminal gone */
  }
  static const char kLeave[] = "\x1b[0m\x1b[?25h\x1b[?1049l";
  if (write(STDOUT_FILENO, kLeave, sizeof kLeave - 1) < 0) return 1;
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  return 0;
}
