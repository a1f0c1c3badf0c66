#include "toolbox/console/colours.h"

namespace kx {

// The colour set holds from program load; InitScreen chooses by the adapter.
ColourPair MainText{0, 3};
ColourPair SelectBar{0, 2};
uint8_t HotLetter = 14;
uint8_t HotLetterBack = 3;
uint8_t HotLetterBarBack = 2;
ColourPair HelpBox{0, 3};
ColourPair SearchBox{14, 3};
ColourPair ErrorBox{15, 4};
uint8_t DriveEntry = 0;
uint8_t DirectoryEntry = 0;
uint8_t FileEntry = 15;
ColourPair ListText{0, 3};
ColourPair ListBar{0, 2};

void SetMonochromeColours() {
  MainText = {7, 0};
  SelectBar = {0, 7};
  HotLetter = 15;
  HotLetterBack = 0;
  HotLetterBarBack = 0;
  HelpBox = {0, 7};
  SearchBox = {0, 7};
  ErrorBox = {7, 0};
  DriveEntry = 7;
  DirectoryEntry = 7;
  FileEntry = 15;
  ListText = {7, 0};
  ListBar = {15, 0};
}

void SetColourColours() {
  MainText = {0, 3};
  SelectBar = {0, 2};
  HotLetter = 14;
  HotLetterBack = 3;
  HotLetterBarBack = 2;
  HelpBox = {0, 3};
  SearchBox = {14, 3};
  ErrorBox = {15, 4};
  DriveEntry = 0;
  DirectoryEntry = 0;
  FileEntry = 15;
  ListText = {0, 3};
  ListBar = {0, 2};
}

}  // namespace kx
