// The host's change notifications (inotify) for one drive: one descriptor, whose watches the
// kept listings and the current directory's tracking take and let go of, each watch removed
// when its last holder lets go. The same directory taken by both is one watch on the host.
#pragma once

#include <sys/inotify.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace dos {

class HostWatches {
 public:
  // Told of every change the host reports, in order: a change of a watched directory or of
  // its entries, a watch the host has ended (IN_IGNORED), or changes lost (IN_Q_OVERFLOW).
  class Listener {
   public:
    virtual void Reported(const inotify_event& event) = 0;

   protected:
    ~Listener() = default;
  };

  HostWatches() = default;
  HostWatches(const HostWatches&) = delete;
  HostWatches& operator=(const HostWatches&) = delete;
  ~HostWatches();

  // `listener` is told from now on, for as long as these watches live: it must live as long.
  void Listen(Listener& listener) { listeners_.push_back(&listener); }

  // Watching costs the host a wait when the program ends (its notifications are torn down,
  // often some 20 ms), which a short run should not pay; it spares a look at the host for
  // every directory a path crosses. A run starts watching once it has looked this many
  // times whether a directory or the current directory is still as it was.
  static constexpr uint64_t kWatchAfterLooks = 8192;
  // One more look at the host whether something is still as it was.
  void CountLook() { ++looks_; }
  bool WorthWatching() const { return looks_ > kWatchAfterLooks; }

  // The descriptor, made on first use: false where the host offers none.
  bool Open();
  // A watch of `mask` on the directory `path` (IN_MASK_ADD adds to what is watched there
  // already), held until Release; -1 when the host will not watch it.
  int Add(const char* path, uint32_t mask);
  void Release(int watch);

  // Hands every change reported since the last call to the listeners; a watch the host has
  // ended is forgotten after.
  void Take();

 private:
  int fd_ = -2;   // -2 before the first try, -1 for none
  uint64_t looks_ = 0;
  std::unordered_map<int, unsigned> holders_;   // watch -> how many hold it
  std::vector<Listener*> listeners_;
};

}  // namespace dos
