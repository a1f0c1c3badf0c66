// A one-line summary of an image or sound file from its header: "(width*height*colours)"
// for GIF, PCX, TGA, TIFF, RIFF (WAVE: rate*bits*channels) and BMP.
#pragma once

#include <cstddef>
#include <string>

#include "platform/dos/dos_find.h"

namespace kx {

// Empty when the file cannot be read or is of no known kind. Sizes and rates are the header's
// own, as wide as the format stores them; colours are 2 to the bits of a pixel (a palette's
// length where the format states one), written 2^N once that takes more than ten digits. Bytes
// a short file lacks read as zero; a TIFF directory outside the file gives nothing.
std::string ImageInfo(const std::string& fileName);
// The same of a file a search found, opened through that search without its name being
// looked up again (`search` a copy of the record kept from the search's start).
std::string ImageInfo(const dos::SearchRec& search, const dos::DirEntry& entry);

// The summary in at most `width` columns (more than 3): a longer one keeps its leading numbers
// whole and ends in "...", so that no number is shown cut short.
std::string FitImageInfo(const std::string& summary, size_t width);

}  // namespace kx
