#include "platform/dos/text_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dos/dos_error.h"
#include "platform/dos/dos_file.h"

namespace dos {

namespace {

constexpr char kCtrlZ = 26;

// Keeps at least one character buffered unless the text has ended, so that the end-of-file
// test needs no read of its own.
void Fill(TextFile& t) {
  if (t.pos < t.len || t.ended) return;
  t.pos = t.len = 0;
  // A read fault injected by a test stands for a failing disk, as it does for ReadBlock.
  if (int fault = InjectedFault(Op::Read)) {
    t.error = fault;
    t.ended = true;
    return;
  }
  for (;;) {
    ssize_t n = read(t.fd, t.buffer.data(), t.buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) t.error = errno == EIO ? ReadFault : ErrorFromErrno(errno);
      t.ended = true;
      return;
    }
    t.len = size_t(n);
    break;
  }
  if (void* z = memchr(t.buffer.data(), kCtrlZ, t.len)) {
    t.len = size_t(static_cast<char*>(z) - t.buffer.data());
    t.ended = true;
  }
}

}  // namespace

int OpenText(const std::string& dosPath, TextFile& t) {
  CloseText(t);
  File file;
  if (int err = OpenRead(dosPath, file); err != Ok) return err;
  t.fd = file.fd;
  t.buffer.assign(kTextBlockBytes, 0);
  Fill(t);
  return Ok;
}

bool ReadLine(TextFile& t, std::string& line) {
  line.clear();
  if (t.fd < 0 || TextEof(t)) return false;
  for (;;) {
    if (t.pos == t.len) {
      Fill(t);
      if (t.pos == t.len) return true;  // the last line, without a line end
    }
    const char* start = t.buffer.data() + t.pos;
    const void* cr = memchr(start, '\r', t.len - t.pos);
    size_t take = cr ? size_t(static_cast<const char*>(cr) - start) : t.len - t.pos;
    if (line.size() < MaxTextLine) line.append(start, std::min(take, MaxTextLine - line.size()));
    t.pos += take;
    if (cr) {
      ++t.pos;
      Fill(t);
      if (t.pos < t.len && t.buffer[t.pos] == '\n') ++t.pos;
      Fill(t);
      return true;
    }
  }
}

bool SkipToLineStarting(TextFile& t, char first) {
  if (t.fd < 0) return false;
  // Where the reader stands between the lines: at the start of one, past the first character
  // of one, or just past a CR, whose LF (if one follows) still belongs to its line end.
  enum class At { LineStart, InLine, AfterCR } at = At::LineStart;
  for (;;) {
    if (t.pos == t.len) {
      Fill(t);
      if (t.pos == t.len) return false;
    }
    const char* b = t.buffer.data();
    if (at == At::AfterCR) {
      if (b[t.pos] == '\n') ++t.pos;
      at = At::LineStart;
      continue;
    }
    if (at == At::LineStart && b[t.pos] == first) return true;
    // Only the places where `first` stands are looked at, most of them within a line.
    for (size_t from = t.pos + 1; from < t.len;) {
      const void* hit = memchr(b + from, first, t.len - from);
      if (!hit) break;
      const size_t q = size_t(static_cast<const char*>(hit) - b);
      if (b[q - 1] == '\r' || (q - 1 > t.pos && b[q - 1] == '\n' && b[q - 2] == '\r')) {
        t.pos = q;
        return true;
      }
      from = q + 1;
    }
    // None in what is buffered: the last line end in it says where the next bytes stand.
    const void* cr = memrchr(b + t.pos, '\r', t.len - t.pos);
    if (cr == nullptr) {
      at = At::InLine;
    } else {
      const size_t r = size_t(static_cast<const char*>(cr) - b);
      if (r + 1 == t.len) at = At::AfterCR;
      else if (r + 2 == t.len && b[r + 1] == '\n') at = At::LineStart;
      else at = At::InLine;
    }
    t.pos = t.len;
  }
}

bool TextEof(const TextFile& t) { return t.fd < 0 || (t.pos >= t.len && t.ended); }

void CloseText(TextFile& t) {
  if (t.fd >= 0) close(t.fd);
  t = TextFile{};
}

}  // namespace dos
