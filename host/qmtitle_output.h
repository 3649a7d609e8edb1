// qmtitle's text on the way in and out: the UTF-16 command line, and standard output
// and error as consoles, files or pipes, in lines of text or of JSON.
#pragma once
#include <windows.h>
#include <string>
#include <vector>

enum class Channel { Out, Err };

// How text for files and pipes is encoded: UTF-8, or code page 936 bytes (--ansi).
enum class FileEncoding { Utf8, Ansi };
void EncodeFilesAs(FileEncoding encoding);

// Writes `text`: to a console as UTF-16 with CR LF for each LF, to a file or pipe in the chosen encoding, or
// in UTF-8 whatever was chosen when `utf8Always`. False when the write failed.
bool WriteText(Channel channel, const std::wstring &text, bool utf8Always = false);

// Whether `channel` is a console, where a person reads.
bool IsConsole(Channel channel);

// One line: `line` and LF (CR LF on a console).
void Say(Channel channel, const std::wstring &line);

// One line on stderr: "qmtitle: " and the problem.
void Complain(const std::wstring &problem);

// UTF-8 of `text`, with an unpaired surrogate as U+FFFD.
std::string Utf8FromWide(const std::wstring &text);

// The process's arguments after the program name, from its UTF-16 command line.
std::vector<std::wstring> CommandLineArguments();

// The title as one line that never drives a terminal, never turns the text around it
// and gives the title back: tab, CR, LF and backslash as \t, \r, \n and \\, the other
// C0 controls, DEL and the C1 controls as \xHH; U+2028, U+2029, the bidirectional
// controls (U+202A-U+202E, U+2066-U+2069) and an unpaired surrogate as \uHHHH.
std::wstring EscapedTitle(const std::wstring &title);

// `text` as a JSON string with its quotes: the C0 and C1 controls, DEL, U+2028, U+2029
// and the bidirectional controls as \uHHHH; an unpaired surrogate as U+FFFD.
std::wstring JsonString(const std::wstring &text);
