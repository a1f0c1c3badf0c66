// Memory that is about to be filled page after page: its pages can be made ready in one go,
// rather than one fault at a time as each is first written.
#pragma once

#include <cstddef>

namespace pc {

// Asks the host to make the whole pages inside [p, p + bytes) present and writable now. Only
// a hint: where the host cannot, the pages come as they are written.
void PrefaultForWriting(void* p, size_t bytes);

}  // namespace pc
