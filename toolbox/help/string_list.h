// A small list of strings (255 characters each) that keeps its reserve of free memory: the
// help pages collect the names of their see-also lines in one.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

namespace kx {

constexpr size_t kStringListItemMax = 255;
// What one item costs, and the free memory that must stay above it for an item to be added.
constexpr uint32_t kStringListItemBytes = 264;
constexpr uint32_t kStringListReserve = 16672;

// Status after the last operation.
constexpr uint8_t kStringListOk = 0;
constexpr uint8_t kStringListEmpty = 1;
constexpr uint8_t kStringListBelowFirst = 2;
constexpr uint8_t kStringListPastEnd = 3;
constexpr uint8_t kStringListNoMemory = 4;

struct StringList {
  uint8_t status = kStringListOk;
  std::deque<std::string> items;
};

// Appends the text, cut to 255 characters; refused with status 4 when the largest free block
// does not exceed the reserve and one item.
void StringListAdd(StringList& list, const std::string& text);
// Item n (1-based), or "" with status 1 (empty list), 2 (n below 1) or 3 (n past the end).
std::string StringListGet(StringList& list, int32_t n);
int32_t StringListCount(const StringList& list);
// Frees every item and zeroes the record.
void StringListClear(StringList& list);

}  // namespace kx
