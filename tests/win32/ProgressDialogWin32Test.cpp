// The Win32 progress dialog (template 201) and owner-less boxes, driven by a watcher
// thread that finds the windows by caption, reads their texts and presses their buttons.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <thread>

#include "common/StringIds.h"
#include "common/Strings.h"
#include "platform/win32/ComSupport.h"
#include "platform/win32/Win32ProgressDialog.h"
#include "update/Phases.h"
#include "update/ProgressDialog.h"
#include "update/ProgressSink.h"
#include "common/WorkLists.h"

namespace zu::test {
namespace {

// Both the progress dialog and its confirmation box carry this caption, so the watchers find
// either one by it.
const std::wstring kCaption = L"Actualiza\u00e7\u00e3o de Ficheiros";

// The builtin (UTF-8) table handed out in the ANSI code page, as LoadStringA would.
struct AnsiStrings : Strings {
    BuiltinStrings builtin;
    std::string load(int id) const override { return ansi(builtin.load(id)); }
    // Converts UTF-8 to UTF-16 and then narrows it. Empty input gives n = 0 and an empty result.
    static std::string ansi(const std::string& utf8) {
        const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
        std::wstring wide(static_cast<std::size_t>(n), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
        return win::narrow(wide);
    }
};

using Phase = std::function<bool(ProgressSink&)>;
// A phase left unset counts as succeeding, so a test scripts only the phase it watches.
struct ScriptedPhases : Phases {
    Phase download, install;
    bool UploadAll(UpdateJob&, ProgressSink&) override { return true; }
    bool DownloadAll(UpdateJob&, ProgressSink& s) override { return download ? download(s) : true; }
    bool InstallAll(UpdateJob&, ProgressSink& s) override { return install ? install(s) : true; }
};

template <class Pred>
bool waitFor(Pred pred, int ms = 10000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        if (pred()) return true;
        Sleep(20);
    }
    return false;
}

// A top-level dialog-class window with `caption`, other than `except`.
HWND findWindow(const std::wstring& caption, HWND except = nullptr) {
    HWND found = nullptr;
    waitFor([&] {
        HWND w = nullptr;
        while ((w = FindWindowExW(nullptr, w, L"#32770", caption.c_str())) != nullptr)
            if (w != except) {
                found = w;
                return true;
            }
        return false;
    });
    return found;
}

std::wstring itemText(HWND dialog, int id) {
    wchar_t text[512] = {};
    // 511 leaves room for the terminator in the 512-wide buffer.
    GetDlgItemTextW(dialog, id, text, 511);
    return text;
}

// Keeps the longest static text seen (stdcall on x86: a plain function, not a lambda).
BOOL CALLBACK keepLongestStatic(HWND child, LPARAM p) {
    wchar_t cls[32] = {}, text[512] = {};
    GetClassNameW(child, cls, 31);
    GetWindowTextW(child, text, 511);
    auto& out = *reinterpret_cast<std::wstring*>(p);
    if (lstrcmpiW(cls, L"Static") == 0 && wcslen(text) > out.size()) out = text;
    // Returning TRUE keeps the enumeration going over every child.
    return TRUE;
}

// The longest static text of a message box (its message).
std::wstring boxMessage(HWND box) {
    std::wstring best;
    EnumChildWindows(box, keepLongestStatic, reinterpret_cast<LPARAM>(&best));
    return best;
}

void press(HWND window, int id) {
    // Posted, not sent, so the watcher thread never blocks on the dialog's thread. The lParam
    // carries the button's handle, as a real click would.
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, id)));
}

struct Win32Dialog : ::testing::Test {
    AnsiStrings strings;
    ScriptedPhases phases;
    SetupItemList setups;
    UpdateJob job{"P"};
    Win32DialogRunner runner{GetModuleHandleW(nullptr)};

    // The job gets a list holding one setup item before the dialog takes it. runModal blocks until
    // the dialog ends, which is why each test drives it from a watcher thread.
    int run(ProgressDialog& dialog) {
        setups.append(std::make_unique<SetupItem>());
        job.setupItems = &setups;
        dialog.setJob(job);
        return runner.runModal(dialog);
    }
};

TEST_F(Win32Dialog, ShowsThePhaseTextsAndClosesWithFechar) {
    phases.download = [&](ProgressSink& sink) {
        sink.SetTitle(strings.load(sid::downloadTitle));
        sink.SetStepText(AnsiStrings::ansi("A receber ficheiro (1 de 1)..."));
        sink.SetTotal(2048, "Kb");
        sink.SetPosition(120, true);
        return true;
    };
    phases.install = [&](ProgressSink& sink) {
        sink.SetStatusText(strings.load(sid::installDone));
        return true;
    };
    std::map<int, std::wstring> seen;
    // Started before run(), because run() does not return until the watcher presses a button.
    std::thread watcher([&] {
        HWND dialog = findWindow(kCaption);
        if (!dialog) return;
        waitFor([&] { return itemText(dialog, 2) == L"Fechar"; });
        // Texts are read only after button 2 shows "Fechar", so they reflect both scripted phases.
        for (int id : {212, 203, 209, 206, 211, 2}) seen[id] = itemText(dialog, id);
        // IDCANCEL is 2, the same button whose text was awaited.
        press(dialog, IDCANCEL);
    });
    ProgressDialog dialog(phases, strings);
    const int result = run(dialog);
    // Joined before checking, so seen, button and question are written only by the watcher while
    // it runs.
    watcher.join();

    EXPECT_EQ(result, 1);
    EXPECT_TRUE(dialog.runSucceeded());
    EXPECT_EQ(seen[212], L"A transferir as actualiza\u00e7\u00f5es que v\u00e3o ser instaladas no computador. Por favor aguarde.");
    EXPECT_EQ(seen[203], L"A receber ficheiro (1 de 1)...");
    EXPECT_EQ(seen[209], L"Recebidos 120 Kb de 2048 Kb.");
    // 120 of 2048 is 5.86 %, shown as "5%".
    EXPECT_EQ(seen[206], L"5%");
    EXPECT_EQ(seen[211], L"Instala\u00e7\u00e3o conclu\u00edda.");
    EXPECT_EQ(seen[2], L"Fechar");
}

TEST_F(Win32Dialog, CancelAnsweredYesEndsTheDialogWithTheCancelResult) {
    std::atomic<bool> sawRequest{false};
    phases.download = [&](ProgressSink& sink) {
        sink.SetTotal(100, "Kb");
        // Keeps reporting progress for up to 1000 × 10 ms = 10 s, or until cancel is requested.
        for (int i = 0; i < 1000 && !sink.IsCancelRequested(); ++i) {
            sink.SetPosition(i % 100, true);
            Sleep(10);
        }
        sawRequest = sink.IsCancelRequested();
        sink.CancelDialog();
        return false;
    };
    std::wstring button, question;
    std::thread watcher([&] {
        HWND dialog = findWindow(kCaption);
        if (!dialog) return;
        waitFor([&] { return itemText(dialog, 2) == L"Cancelar"; });
        button = itemText(dialog, 2);
        press(dialog, IDCANCEL);
        // The confirmation box shares the dialog's caption, so the dialog itself is excluded from
        // the search.
        HWND box = findWindow(kCaption, dialog);
        if (!box) return;
        question = boxMessage(box);
        press(box, IDYES);
    });
    ProgressDialog dialog(phases, strings);
    const int result = run(dialog);
    watcher.join();

    EXPECT_EQ(result, 2);
    EXPECT_TRUE(sawRequest);
    EXPECT_FALSE(dialog.runSucceeded());
    EXPECT_EQ(button, L"Cancelar");
    EXPECT_EQ(question, L"Se sair agora a actualiza\u00e7\u00e3o n\u00e3o ficar\u00e1 completa.\nDeseja sair mesmo assim?");
}

TEST(Win32Boxes, OwnerlessErrorBoxShowsItsTextAndCaption) {
    std::wstring text;
    // Starts as a non-null value, so the final check fails if the watcher never reaches GetWindow.
    HWND owner = reinterpret_cast<HWND>(1);
    std::thread watcher([&] {
        HWND box = findWindow(L"Erro");
        if (!box) return;
        text = boxMessage(box);
        owner = GetWindow(box, GW_OWNER);
        press(box, IDOK);
    });
    Win32MessageBoxes boxes;
    const BoxAnswer answer = boxes.show(AnsiStrings::ansi("Erro no envio do ficheiro!"), "Erro", BoxStyle::Ok);
    watcher.join();
    EXPECT_EQ(answer, BoxAnswer::Ok);
    EXPECT_EQ(text, L"Erro no envio do ficheiro!");
    EXPECT_EQ(owner, nullptr);
}

}  // namespace
}  // namespace zu::test
