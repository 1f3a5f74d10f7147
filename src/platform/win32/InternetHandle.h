#pragma once
// An owned WinINet handle (InternetCloseHandle), and the transfer time-outs set on one.
#include <windows.h>
#include <wininet.h>

#include <chrono>

#include "platform/win32/UniqueHandle.h"

namespace zu::win {

struct InternetTraits {
    using Handle = HINTERNET;
    static Handle invalid() noexcept { return nullptr; }
    static void close(Handle h) noexcept { InternetCloseHandle(h); }
};
using InternetHandle = UniqueHandle<InternetTraits>;

// Connect, send and receive time-outs of everything opened under `session`.
inline void setTransferTimeouts(HINTERNET session, std::chrono::milliseconds timeout) {
    DWORD ms = static_cast<DWORD>(timeout.count());
    for (DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT,
                         INTERNET_OPTION_DATA_SEND_TIMEOUT, INTERNET_OPTION_DATA_RECEIVE_TIMEOUT})
        InternetSetOptionA(session, option, &ms, sizeof ms);
}

}  // namespace zu::win
