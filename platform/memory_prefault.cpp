/*
 * Populates the whole pages of a buffer with a single madvise call, where the system headers offer
 * that request.
 */
#include "platform/memory_prefault.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace pc {

void PrefaultForWriting(void* p, size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  static const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  // Rounds inwards, leaving partly covered pages alone: with 4096-byte pages, 9000 bytes at 4100
  // give 8192 to 12288, one page.
  const uintptr_t from = (uintptr_t(p) + page - 1) & ~(page - 1);
  const uintptr_t to = (uintptr_t(p) + bytes) & ~(page - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
  (void)p;
  (void)bytes;
#endif
}

}  // namespace pc
