/*
 * Counts the holders of each inotify watch, since the host returns the same number when a
 * directory is added again. Add and Release keep that count, while Take drains the descriptor and
 * passes the events on.
 */
#include "platform/dos/dos_host_watches.h"

#include <unistd.h>

namespace dos {

HostWatches::~HostWatches() {
  if (fd_ >= 0) close(fd_);
}

bool HostWatches::Open() {
  if (fd_ == -2) fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  return fd_ >= 0;
}

int HostWatches::Add(const char* path, uint32_t mask) {
  if (!Open()) return -1;
  const int watch = inotify_add_watch(fd_, path, mask);
  if (watch >= 0) ++holders_[watch];
  return watch;
}

void HostWatches::Release(int watch) {
  auto it = holders_.find(watch);
  // Once Take has seen the host end a watch, a late Release finds no entry and does nothing.
  if (it == holders_.end()) return;
  if (--it->second == 0) {
    holders_.erase(it);
    inotify_rm_watch(fd_, watch);
  }
}

void HostWatches::Take() {
  if (fd_ < 0) return;
  alignas(inotify_event) char buffer[16384];
  for (;;) {
    const ssize_t got = read(fd_, buffer, sizeof buffer);
    if (got <= 0) return;   // EAGAIN: nothing more
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      // Events vary in length: `len` counts the padded name behind the fixed header.
      at += ssize_t(sizeof(inotify_event) + event->len);
      for (Listener* listener : listeners_) listener->Reported(*event);
      // The host has removed the watch itself; its number may come back for another directory.
      if (event->mask & IN_IGNORED) holders_.erase(event->wd);
    }
  }
}

}  // namespace dos
