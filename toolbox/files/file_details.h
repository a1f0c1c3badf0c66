// Formatters for the details of a file: numbers with thousands separators and with leading
// zeros, a DOS time stamp, an attribute byte, and a path shortened to fit a field.
#pragma once

#include <cstdint>
#include <string>

namespace kx {

// 1234567 -> "1,234,567"; -1234 -> "-1,234"; no blanks added. Takes the whole 64-bit range,
// so that a disk's free space shows as the true figure.
std::string FormatThousands(int64_t value);
// The decimal value with zeros in front up to `width`; a longer text is not cut.
std::string ZeroPad(uint16_t value, uint16_t width);
// Date in the high word, time in the low word: "03:45:10pm 21/12/1996" (day before month).
std::string FormatTimeStamp(uint32_t packed);
// Four cells "RASH", each a small dot (code 249) when its bit is clear.
std::string AttributeText(uint8_t attr);
// Cuts the part after the first backslash down to whole components and writes "..." there,
// once the text is as long as `maximum` or longer: C:\LONGDIR\SUBDIR\FILES\ with 20 gives
// C:\...\SUBDIR\FILES\. The result may be up to three characters longer than `maximum`.
void ShortenPath(std::string& text, uint8_t maximum);

}  // namespace kx
