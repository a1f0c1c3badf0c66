/*
 * Keeps strings in a list, charging each to the machine's heap at a flat rate; adding and fetching
 * report through the list's status.
 */
#include "toolbox/help/string_list.h"

#include "platform/machine.h"

namespace kx {

void StringListAdd(StringList& list, const std::string& text) {
  auto& machine = pc::TheMachine();
  // A refused text leaves the items as they were; only the status tells.
  if (machine.MaxAvail() <= kStringListReserve + kStringListItemBytes ||
      !machine.Allocate(kStringListItemBytes)) {
    list.status = kStringListNoMemory;
    return;
  }
  list.items.push_back(text.substr(0, kStringListItemMax));
  list.status = kStringListOk;
}

std::string StringListGet(StringList& list, int32_t n) {
  if (list.items.empty()) {
    list.status = kStringListEmpty;
    return {};
  }
  if (n < 1) {
    list.status = kStringListBelowFirst;
    return {};
  }
  // Positions count from 1: with three items, 3 reads items[2] and 4 is past the end.
  if (n > StringListCount(list)) {
    list.status = kStringListPastEnd;
    return {};
  }
  list.status = kStringListOk;
  return list.items[size_t(n - 1)];
}

int32_t StringListCount(const StringList& list) { return int32_t(list.items.size()); }

void StringListClear(StringList& list) {
  // Freed before the reset, while the item count still gives the amount charged.
  pc::TheMachine().Free(uint32_t(list.items.size()) * kStringListItemBytes);
  list = StringList{};
}

}  // namespace kx
