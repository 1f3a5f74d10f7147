#pragma once
// The program's standard output and error as it writes them: its text (the core's, in the
// ANSI code page) goes to a console through the console's wide API, so every character
// shows whatever the console's code page; to a file or a pipe it goes as UTF-8, so that a
// script, a parser or a deployment tool reads one encoding on every machine.
#include <windows.h>

#include <ostream>
#include <streambuf>
#include <string>

namespace zu::win {

class ConsoleBuffer final : public std::streambuf {
public:
    // `which` is STD_OUTPUT_HANDLE or STD_ERROR_HANDLE.
    explicit ConsoleBuffer(DWORD which);
    ~ConsoleBuffer() override { sync(); }

protected:
    int overflow(int c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

private:
    // Writes what is held up to its last line end (everything when `all`).
    void write(bool all);

    HANDLE handle_;
    bool console_;
    std::string held_;
};

class ConsoleStream final : public std::ostream {
public:
    explicit ConsoleStream(DWORD which) : std::ostream(nullptr), buffer_(which) { rdbuf(&buffer_); }

private:
    ConsoleBuffer buffer_;
};

// `text` (ANSI code page) as UTF-8.
std::string utf8Of(const std::string& text);

}  // namespace zu::win
