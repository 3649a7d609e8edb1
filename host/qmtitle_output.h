// qmtitle's text on the way in and out. The DLL speaks code page 936 (GBK); the
// command line arrives as UTF-16; standard output and error are consoles, files or pipes.
#pragma once
#include <windows.h>
#include <string>
#include <vector>

enum class Channel { Out, Err };

// From here on, text for files and pipes is written as UTF-8 instead of GBK bytes.
void WriteUtf8ToFiles();

// Writes GBK text: to a console as UTF-16 (whatever its code page), to a file or pipe as
// the bytes themselves or as UTF-8. False when the write failed.
bool WriteText(Channel channel, const std::string &gbk);

// GBK bytes as UTF-16 and as UTF-8. Bytes that are not GBK become substitutes.
std::wstring WideFromGbk(const std::string &gbk);
std::string Utf8FromGbk(const std::string &gbk);

// One command-line argument in GBK. `whole` is false when a character had no GBK form
// and was replaced by '?'.
struct Argument {
    std::string gbk;
    bool whole;
};

// The process's arguments after the program name, read from its UTF-16 command line.
std::vector<Argument> CommandLineArguments();

// The title as one line: tab, CR, LF and backslash written \t, \r, \n and \\.
std::string EscapedTitle(const char *title);

// Whether GBK `text` occurs in `title`, starting and ending on character boundaries;
// ASCII letters in either case, every other character only itself.
bool TitleContains(const char *title, const std::string &text);
