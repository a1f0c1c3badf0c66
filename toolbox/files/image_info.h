// A one-line summary of an image or sound file from its header: "(width*height*colours)"
// for GIF, PCX, TGA, TIFF, RIFF (WAVE: rate*bits*channels) and BMP.
#pragma once

#include <string>

namespace kx {

// Empty when the file cannot be read, is of no known kind, or its header is cut short.
// Reads only what the file holds: nothing past its end is taken for header bytes.
std::string ImageInfo(const std::string& fileName);

}  // namespace kx
