/*
 * Keeps the colour roles in the running machine's state and replaces the whole set at once, which
 * also discards roles the application has changed. The colour set is simply the struct's default
 * values.
 */
#include "toolbox/console/colours.h"

#include "platform/machine.h"

namespace kx {

namespace {

constexpr ColourState kMonochromeColours{
    .MainText = {7, 0},
    .SelectBar = {0, 7},
    .HotLetter = 15,
    .HotLetterBack = 0,
    .HotLetterBarBack = 0,
    .HelpBox = {0, 7},
    .SearchBox = {0, 7},
    .ErrorBox = {7, 0},
    .DriveEntry = 7,
    .DirectoryEntry = 7,
    .FileEntry = 15,
    .ListText = {7, 0},
    .ListBar = {15, 0},
};

}  // namespace

ColourState& Colours() { return pc::TheMachine().State<ColourState>(); }

void SetMonochromeColours() { Colours() = kMonochromeColours; }

void SetColourColours() { Colours() = ColourState{}; }

}  // namespace kx
