/*
 * Turns WinINet and system error codes into readable text and into ComError exceptions;
 * throwInternetError builds its message with internetErrorText.
 */
#include "platform/win32/WinInetError.h"

#include <wininet.h>

#include "common/ComError.h"
#include "common/TransferPorts.h"

namespace zu::win {

std::string internetErrorText(DWORD error) {
    char buffer[256] = {};
    DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    HMODULE wininet = GetModuleHandleA("wininet.dll");
    // Codes in WinINet's own range are looked up in wininet.dll's message table, while all other
    // codes come from the system's table.
    if (wininet && error >= INTERNET_ERROR_BASE && error <= INTERNET_ERROR_LAST) flags |= FORMAT_MESSAGE_FROM_HMODULE;
    DWORD n = FormatMessageA(flags, wininet, error, 0, buffer, sizeof buffer - 1, nullptr);
    std::string text(buffer, n);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) text.pop_back();
    // A code with no message becomes "Erro <code>.".
    if (text.empty()) text = "Erro " + std::to_string(error) + ".";
    return text;
}

void throwInternetError(DWORD error) {
    // Time-outs get kTransferTimedOut, so they match the client's own time-outs.
    if (error == ERROR_INTERNET_TIMEOUT) throw ComError(kTransferTimedOut, internetErrorText(error));
    throw ComError(hr::fromWin32(error), internetErrorText(error));
}

}  // namespace zu::win
