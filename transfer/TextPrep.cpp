/*
 * Turns files into bytes ready for sending. ReadRawFile does the reading under a size limit, and
 * ReadTextLines passes its result through JoinTextLines, which leaves LF as the only line end.
 * PrepareText then works on text already in memory and turns those line ends into CR. The
 * functions share no state; results travel through the caller's strings and the returned status.
 */
#include "transfer/TextPrep.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace plotwyn {

void PrepareText(std::string& text, bool keepCtrlZ, bool padTo128) {
    // One pass does the first four steps: bytes are written back over the text as they are
    // kept, so the text is never copied and never shifted byte by byte.
    size_t out = 0;
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        uint8_t c = uint8_t(text[i]) & 0x7F;
        if (c == 10) {
            c = 13;
        } else if (c == 13) {
            // CR LF is one line end.
            if (i + 1 < n && (uint8_t(text[i + 1]) & 0x7F) == 10) ++i;
        } else if (c < 32 && c != 9 && !(keepCtrlZ && c == 26)) {
            continue;
        }
        // Blanks are taken back only once a line end shows they were trailing: "a  \rb" becomes
        // "a\rb".
        if (c == 13) {
            while (out > 0 && text[out - 1] == ' ') --out;
        }
        text[out++] = char(c);
    }
    text.resize(out);

    while (!text.empty() && text.back() == ' ') text.pop_back();
    while (!text.empty() && text.back() == '\r') text.pop_back();
    // An empty text gets no CR, and so no padding either: 0 is already a multiple of 128. With
    // padding, 130 bytes grow by 126 to 256.
    if (!text.empty() && text.back() != 26) text.push_back('\r');
    if (padTo128 && text.size() % 128 != 0) text.append(128 - text.size() % 128, '\0');
}

bool IsPlainText(std::string_view text) {
    for (char ch : text) {
        // NUL and DEL pass as plain, while 0x8D counts as CR once bit 7 is cleared.
        const uint8_t c = uint8_t(ch) & 0x7F;
        if (c >= 1 && c <= 31) return false;
    }
    return true;
}

std::string JoinTextLines(std::string_view raw) {
    std::string out;
    out.reserve(raw.size() + 1);
    for (size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '\r') {
            out.push_back('\n');
            if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
        } else {
            out.push_back(c);
        }
    }
    // "a\r\nb" gives "a\nb\n"; an empty input stays empty.
    if (!out.empty() && out.back() != '\n') out.push_back('\n');
    return out;
}

TextReadResult ReadTextLines(const std::string& path, std::string& text) {
    std::string raw;
    const TextReadResult result = ReadRawFile(path, raw);
    text = result == TextReadResult::Ok ? JoinTextLines(raw) : std::string();
    return result;
}

TextReadResult ReadRawFile(const std::string& path, std::string& raw) {
    raw.clear();
    // Non-blocking, so a pipe or device picked by mistake cannot hang the caller.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == EISDIR) return TextReadResult::Ok;
        return TextReadResult::Failed;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return TextReadResult::Failed;
    }
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        return TextReadResult::Ok;
    }
    if (S_ISREG(st.st_mode)) {
        // Refused before anything is reserved or read, since the reported size sets the
        // reservation below.
        if (st.st_size > MaxTextFileSize) {
            ::close(fd);
            return TextReadResult::Failed;
        }
        raw.reserve(size_t(st.st_size));
    }
    char buf[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buf, sizeof buf);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            raw.clear();
            return TextReadResult::Failed;
        }
        // Checked again while reading, as a pipe or device has no size to check beforehand and a
        // file may grow meanwhile.
        if (int64_t(raw.size()) + got > MaxTextFileSize) {
            ::close(fd);
            raw.clear();
            return TextReadResult::Failed;
        }
        raw.append(buf, size_t(got));
    }
    ::close(fd);
    return TextReadResult::Ok;
}

}  // namespace plotwyn
