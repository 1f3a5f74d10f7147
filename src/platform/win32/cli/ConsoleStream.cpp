/*
 * Collects the ANSI text written to a standard stream and passes it on in whole lines, as UTF-16
 * to a console or UTF-8 to a file or pipe. overflow and xsputn only hold text and write complete
 * lines. sync, called on flush and by the destructor, writes whatever is left.
 */
#include "platform/win32/cli/ConsoleStream.h"

#include "platform/win32/ComSupport.h"

namespace zu::win {

ConsoleBuffer::ConsoleBuffer(DWORD which) : handle_(GetStdHandle(which)) {
    DWORD mode = 0;
    // A handle counts as a console only when GetConsoleMode succeeds on it. A redirected handle
    // fails that test and takes the UTF-8 path.
    console_ = handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE && GetConsoleMode(handle_, &mode);
}

int ConsoleBuffer::overflow(int c) {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    held_.push_back(static_cast<char>(c));
    if (c == '\n') write(false);
    return c;
}

std::streamsize ConsoleBuffer::xsputn(const char* text, std::streamsize count) {
    held_.append(text, static_cast<std::size_t>(count));
    if (held_.find('\n') != std::string::npos) write(false);
    return count;
}

int ConsoleBuffer::sync() {
    write(true);
    return 0;
}

// Whole lines only, until the end: a double-byte character is never cut in two.
void ConsoleBuffer::write(bool all) {
    // With no newline held, rfind gives npos, and npos + 1 wraps to 0, so nothing is written. For
    // example, "ab\ncd" writes "ab\n" and keeps "cd".
    const std::size_t end = all ? held_.size() : held_.rfind('\n') + 1;
    if (end == 0 || end == std::string::npos) return;
    const std::string text = held_.substr(0, end);
    held_.erase(0, end);
    // The text has already been taken from held_, so without a handle it is dropped rather than
    // kept growing.
    if (handle_ == nullptr || handle_ == INVALID_HANDLE_VALUE) return;
    const std::wstring wide = widen(text);
    if (console_) {
        DWORD written = 0;
        WriteConsoleW(handle_, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    const std::string bytes = narrow(wide, CP_UTF8);
    DWORD written = 0;
    WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

std::string utf8Of(const std::string& text) { return narrow(widen(text), CP_UTF8); }

}  // namespace zu::win
