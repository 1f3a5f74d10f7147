/*
 * Writes the `--log` file one line per call and gives the log its clock as milliseconds since
 * 1970, UTC.
 */
#include "platform/win32/cli/AppendedLog.h"

#include <windows.h>

#include "platform/win32/UniqueHandle.h"
#include "platform/win32/cli/ConsoleStream.h"

namespace zu::win {

std::int64_t AppendedLog::utcMillis() const {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const std::int64_t ticks = (static_cast<std::int64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    // FILETIME counts 100-nanosecond ticks since 1601. Subtracting the ticks up to 1970 and
    // dividing by 10000 gives Unix milliseconds.
    return (ticks - 116444736000000000LL) / 10000;
}

void AppendedLog::append(const std::string& line) {
    // With FILE_APPEND_DATA alone, each write lands at the current end even after another process
    // has appended. OPEN_ALWAYS creates the file on the first line, and the handle closes when the
    // call returns.
    const Handle file(CreateFileW(path_.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return;
    const std::string text = utf8Of(line) + "\r\n";
    DWORD written = 0;
    WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

}  // namespace zu::win
