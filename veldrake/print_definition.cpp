/*
 * Turns a printer definition record into readable text and loads such a record from a host file.
 * PrintDefinitionFile runs the whole path: ReadDefinitionFile fills the record straight from the
 * file's bytes, then DefinitionAsText gets the explanations from ExplainCodes and writes the
 * fields through Lines. Field texts pass through PrintableText on the way, so control bytes come
 * out as visible characters. Failures return 1 with the reason in the error string.
 */
#include "veldrake/print_definition.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "veldrake/code_explain.h"
#include "veldrake/codes_form.h"
#include "veldrake/definition_file.h"

namespace veldrake {
namespace {

// The field's line, then the lines that explain its code, each under the code's text.
std::string Lines(const PrinterDefinition& definition, int field,
                  const CodeExplanations& explanations) {
  bool code = IsCodeField(field);
  std::string text = PrintableText(FieldText(definition, field), code);
  std::string line = CodesFormLabel(field);
  // One more than the label's length, for the space before the text: a 5-character label gives 6
  // spaces.
  const std::string indent(line.size() + 1, ' ');
  if (!text.empty()) line += " " + text;
  line += "\n";
  for (const std::string& explanation : explanations[size_t(field)]) {
    line += indent + explanation + "\n";
  }
  return line;
}

// Reads up to `count` bytes, going on after short reads; the number read, or -1.
ssize_t ReadFully(int fd, char* buffer, size_t count) {
  size_t done = 0;
  while (done < count) {
    ssize_t n = read(fd, buffer + done, count - done);
    // A signal that arrives before any data gives EINTR and is no failure; a short count therefore
    // means that the file ended.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += size_t(n);
  }
  return ssize_t(done);
}

}  // namespace

std::string PrintableText(std::string_view bytes, bool escAsLetters) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (char c : bytes) {
    // Unsigned, because a plain char may be negative above 127 and would then index kHex out of
    // range; 0x9C gives 9 and 12, so "<9C>".
    auto byte = uint8_t(c);
    if (byte == uint8_t(kEscape) && escAsLetters) {
      text += "esc";
    } else if (byte < 32 || byte > 126) {
      text += '<';
      text += kHex[byte >> 4];
      text += kHex[byte & 15];
      text += '>';
    } else {
      text += c;
    }
  }
  return text;
}

std::string DefinitionAsText(const PrinterDefinition& definition) {
  const CodeExplanations explanations = ExplainCodes(definition);
  std::string text = Lines(definition, kNameField, explanations);
  for (int field = 1; field <= kFieldCount; ++field) {
    if (IsCodeField(field)) text += Lines(definition, field, explanations);
  }
  // The two flags: the fields that are neither the name nor a code.
  for (int field = 1; field <= kFieldCount; ++field) {
    if (field != kNameField && !IsCodeField(field)) text += Lines(definition, field, explanations);
  }
  return text;
}

int ReadDefinitionFile(const std::string& hostPath, PrinterDefinition& definition,
                       std::string& error) {
  error.clear();
  // Non-blocking, so that a FIFO or a device named by mistake never hangs the open.
  int fd = open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    error = std::strerror(errno);
    return 1;
  }
  struct stat st{};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = S_ISDIR(st.st_mode) ? "is a directory" : "not a regular file";
    close(fd);
    return 1;
  }
  // Cleared only once the file is known to be regular, so earlier failures leave the caller's
  // record untouched; a short read leaves the bytes it got.
  definition = PrinterDefinition{};
  ssize_t got = ReadFully(fd, reinterpret_cast<char*>(&definition), sizeof definition);
  // close may change errno, so the read's value is kept for the message.
  int readErrno = errno;
  close(fd);
  if (got < 0) {
    error = std::strerror(readErrno);
    return 1;
  }
  if (size_t(got) < sizeof definition) {
    error = "not a printer definition: " + std::to_string(got) + " bytes, a definition has " +
            std::to_string(sizeof definition);
    return 1;
  }
  return 0;
}

int PrintDefinitionFile(const std::string& hostPath, std::string& out, std::string& error) {
  out.clear();
  PrinterDefinition definition;
  if (ReadDefinitionFile(hostPath, definition, error) != 0) return 1;
  out = DefinitionAsText(definition);
  return 0;
}

}  // namespace veldrake
