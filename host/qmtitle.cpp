// qmtitle: lists, finds, reads and sets window titles through Quillmar.dll from a shell.
// It loads the DLL at run time, as script hosts do, from the folder that holds qmtitle.exe.
#include <windows.h>
#include <stdint.h>
#include <string.h>
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>
#include "qmtitle_output.h"

enum ExitStatus {
    Done = 0,
    Failed = 1,
    BadArguments = 2,
    NoLibrary = 3,
};

static const char Usage[] =
    "usage: qmtitle [--utf8] list [--all]\n"
    "       qmtitle [--utf8] find [--all] TEXT\n"
    "       qmtitle [--utf8] get HWND\n"
    "       qmtitle [--utf8] set HWND TITLE\n"
    "       qmtitle help\n"
    "\n"
    "  list  the visible top-level windows that have a title, one a line: handle, a tab,\n"
    "        the title; with --all hidden windows too\n"
    "  find  the windows of list (with --all, hidden ones too) whose title contains\n"
    "        TEXT; ASCII letters match either case, Chinese characters only themselves;\n"
    "        exit status 1 and no output when none does\n"
    "  get   print the title of window HWND as it is (an empty line when it has none)\n"
    "  set   set the title of window HWND to TITLE (quote a title with spaces)\n"
    "  help  open help\\index.html beside qmtitle.exe and print the shell's value\n"
    "\n"
    "HWND is decimal (131140) or hexadecimal with 0x (0x20044), from 0 to 0xFFFFFFFF;\n"
    "list and find print it in decimal. In their titles a tab, carriage return, line\n"
    "feed and backslash are written \\t, \\r, \\n and \\\\, so that each window is one line.\n"
    "\n"
    "On a console, titles show in Chinese whatever its code page. Into a file or pipe\n"
    "they go as the DLL's code page 936 (GBK) bytes, or as UTF-8 with --utf8.\n"
    "TITLE and TEXT are read from the command line as Unicode, so text typed in a\n"
    "console or a UTF-8 shell arrives whole with or without --utf8, and are handed to\n"
    "the DLL in code page 936; a character that code page 936 lacks is refused.\n"
    "Options may stand anywhere; after -- every word is an argument. Commands and\n"
    "options ignore case. Quillmar.dll is loaded from the folder of qmtitle.exe.\n"
    "\n"
    "Exit status: 0 done, 1 failed (no such window, title not set, no window found,\n"
    "the page not opened), 2 bad arguments, 3 Quillmar.dll or one of its functions\n"
    "could not be loaded.\n";

enum class Command { List, Find, Get, Set, Help };

// What the command line asks for.
struct Request {
    Command command;
    bool all;            // --all: hidden windows too
    HWND window;         // get and set
    std::string text;    // TITLE of set, TEXT of find, in GBK
};

struct Quillmar {
    const char *(WINAPI *GetWindowText)(HWND);
    int(WINAPI *SetWindowText)(const char *, const char *);
    INT_PTR(WINAPI *OpenHelp)();
    void(WINAPI *Init)();
};

static void Say(Channel channel, const std::string &line)
{
    WriteText(channel, line + "\r\n");
}

static void Complain(const std::string &problem)
{
    Say(Channel::Err, "qmtitle: " + problem);
}

// The usage text with the line ends of the platform.
static std::string UsageText()
{
    std::string usage;
    for (const char *c = Usage; *c; ++c)
        usage += *c == '\n' ? std::string("\r\n") : std::string(1, *c);
    return usage;
}

static int Refuse(const std::string &problem)
{
    WriteText(Channel::Err, "qmtitle: " + problem + "\r\n\r\n" + UsageText());
    return BadArguments;
}

// --- handles

// The handle's 32 significant bits, the same on 32- and 64-bit Windows.
static uint32_t HandleNumber(HWND window)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window));
}

static std::string HandleText(HWND window)
{
    return std::to_string(HandleNumber(window));
}

// A handle from its 32 bits, sign-extended as the platform and the DLL extend them.
static HWND HandleFromNumber(uint32_t number)
{
    return reinterpret_cast<HWND>(static_cast<intptr_t>(static_cast<int32_t>(number)));
}

// A handle in decimal or in hexadecimal after 0x; nothing else. Empty when it is one.
static std::string ParseHandle(const std::string &text, HWND &window)
{
    const bool hex = text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    if (digits.empty())
        return "HWND is not a number";
    uint64_t value = 0;
    bool tooBig = false;
    for (const char c : digits) {
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return "HWND is not a number";
        value = value * (hex ? 16 : 10) + digit;
        if (value > 0xFFFFFFFFull) {
            tooBig = true;
            value = 0xFFFFFFFFull;
        }
    }
    if (tooBig)
        return "HWND out of range (0 to 0xFFFFFFFF)";
    window = HandleFromNumber(static_cast<uint32_t>(value));
    return "";
}

// --- the command line

static bool Named(const std::string &word, const char *name)
{
    return !_stricmp(word.c_str(), name);
}

struct NamedCommand {
    const char *name;
    Command command;
};

static bool CommandNamed(const std::string &word, Command &command)
{
    static const NamedCommand Commands[] = {
        {"list", Command::List}, {"find", Command::Find}, {"get", Command::Get},
        {"set", Command::Set},   {"help", Command::Help},
    };
    const auto known = std::find_if(std::begin(Commands), std::end(Commands),
                                    [&](const NamedCommand &entry) { return Named(word, entry.name); });
    if (known == std::end(Commands))
        return false;
    const NamedCommand &found = *known;
    command = found.command;
    return true;
}

// Takes --all, --utf8 and -- out of `arguments`. Empty when every option was known.
static std::string TakeOptions(std::vector<Argument> &arguments, bool &all, bool &utf8)
{
    std::vector<Argument> rest;
    bool optionsEnded = false;
    for (const Argument &argument : arguments) {
        const std::string &word = argument.gbk;
        if (optionsEnded || word.compare(0, 2, "--") != 0)
            rest.push_back(argument);
        else if (word == "--")
            optionsEnded = true;
        else if (Named(word, "--all"))
            all = true;
        else if (Named(word, "--utf8"))
            utf8 = true;
        else
            return "unknown option '" + word + "'";
    }
    arguments = rest;
    return "";
}

// The operands a command takes after its name.
static size_t OperandCount(Command command)
{
    switch (command) {
    case Command::Find: return 1;
    case Command::Get: return 1;
    case Command::Set: return 2;
    default: return 0;
    }
}

static std::string MissingOperand(Command command, size_t given)
{
    if (command == Command::Find)
        return "TEXT is missing";
    return command == Command::Set && given == 1 ? "TITLE is missing" : "HWND is missing";
}

// The text operand of set and find: whole in GBK and not empty.
static std::string TakeText(const Argument &argument, const char *name, std::string &text)
{
    if (argument.gbk.empty())
        return std::string(name) + " must not be empty";
    if (!argument.whole)
        return std::string(name) + " holds a character that code page 936 lacks";
    text = argument.gbk;
    return "";
}

// Fills `request` from the operands (options already taken). Empty when they make sense.
static std::string ReadOperands(const std::vector<Argument> &words, Request &request)
{
    if (words.empty())
        return "no command given";
    if (!CommandNamed(words[0].gbk, request.command))
        return "unknown command '" + words[0].gbk + "'";
    const size_t wanted = OperandCount(request.command);
    const size_t given = words.size() - 1;
    if (given < wanted)
        return MissingOperand(request.command, given);
    if (given > wanted)
        return "too many arguments";
    if (request.all && request.command != Command::List && request.command != Command::Find)
        return "--all goes with list and find only";
    if (request.command == Command::Find)
        return TakeText(words[1], "TEXT", request.text);
    if (request.command == Command::Get || request.command == Command::Set) {
        const std::string problem = ParseHandle(words[1].gbk, request.window);
        if (!problem.empty() || request.command == Command::Get)
            return problem;
        return TakeText(words[2], "TITLE", request.text);
    }
    return "";
}

// --- loading the DLL

// The system's own words for an error code, without the line break at the end.
static std::string SystemText(DWORD error)
{
    char *text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
        0, reinterpret_cast<char *>(&text), 0, nullptr);
    std::string words = length ? std::string(text, length) : "no description";
    LocalFree(text);
    while (!words.empty() && (words.back() == '\r' || words.back() == '\n' || words.back() == ' '))
        words.pop_back();
    return words;
}

static std::string ErrorText(DWORD error)
{
    return "error " + std::to_string(error) + ": " + SystemText(error);
}

// The folder of qmtitle.exe, with its trailing backslash; empty when it cannot be told.
static std::string OwnFolder()
{
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    if (length == 0 || length >= sizeof path)
        return "";
    char *lastSlash = strrchr(path, '\\');
    if (!lastSlash)
        return "";
    lastSlash[1] = '\0';
    return path;
}

template <typename F>
static bool Bind(HMODULE dll, const std::string &path, const char *name, F &slot)
{
    slot = reinterpret_cast<F>(reinterpret_cast<void *>(GetProcAddress(dll, name)));
    if (!slot)
        Complain(path + " has no function " + name + " (" + ErrorText(GetLastError()) + ")");
    return slot != nullptr;
}

static bool LoadQuillmar(Quillmar &quillmar)
{
    const std::string folder = OwnFolder();
    if (folder.empty()) {
        Complain("cannot tell the folder of qmtitle.exe (" + ErrorText(GetLastError()) + ")");
        return false;
    }
    const std::string path = folder + "Quillmar.dll";
    HMODULE dll = LoadLibraryA(path.c_str());
    if (!dll) {
        Complain("cannot load " + path + " (" + ErrorText(GetLastError()) + ")");
        return false;
    }
    return Bind(dll, path, "MOD_GetWindowText", quillmar.GetWindowText) &&
           Bind(dll, path, "MOD_SetWindowText", quillmar.SetWindowText) &&
           Bind(dll, path, "OpenHelp", quillmar.OpenHelp) && Bind(dll, path, "QMInit", quillmar.Init);
}

// --- commands

static BOOL CALLBACK CollectWindow(HWND window, LPARAM list)
{
    reinterpret_cast<std::vector<HWND> *>(list)->push_back(window);
    return TRUE;
}

// Prints the titled top-level windows (visible ones unless `all`) whose title contains
// `text` (every title when it is empty); returns how many it printed.
static size_t PrintWindows(const Quillmar &quillmar, bool all, const std::string &text)
{
    std::vector<HWND> windows;
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&windows));
    size_t printed = 0;
    for (HWND window : windows) {
        if (!all && !IsWindowVisible(window))
            continue;
        const char *title = quillmar.GetWindowText(window);
        if (!title || (!text.empty() && !TitleContains(title, text)))
            continue;
        Say(Channel::Out, HandleText(window) + "\t" + EscapedTitle(title));
        ++printed;
    }
    return printed;
}

static bool RefuseNonWindow(HWND window)
{
    if (IsWindow(window))
        return false;
    Complain(HandleText(window) + " is not a window");
    return true;
}

static int GetTitle(const Quillmar &quillmar, HWND window)
{
    if (RefuseNonWindow(window))
        return Failed;
    const char *title = quillmar.GetWindowText(window);
    Say(Channel::Out, title ? title : "");
    return Done;
}

static int SetTitle(const Quillmar &quillmar, HWND window, const std::string &title)
{
    if (RefuseNonWindow(window))
        return Failed;
    // The DLL reads the handle with atoi into a signed 32-bit value and sign-extends
    // it: hand it that value, so that handles from 0x80000000 up survive.
    const std::string handleText = std::to_string(static_cast<int32_t>(HandleNumber(window)));
    if (!quillmar.SetWindowText(handleText.c_str(), title.c_str())) {
        Complain("the title of window " + HandleText(window) + " was not set");
        return Failed;
    }
    return Done;
}

struct ShellMeaning {
    INT_PTR value;
    const char *meaning;
};

// What ShellExecute's value says, in words.
static const char *ShellResultMeaning(INT_PTR value)
{
    static const ShellMeaning Meanings[] = {
        {2, "file not found"},
        {3, "path not found"},
        {5, "access denied"},
        {8, "out of memory"},
        {26, "sharing violation"},
        {27, "the file association is incomplete"},
        {31, "no program is registered for .html files"},
        {32, "a DLL was not found"},
    };
    if (value > 32)
        return "opened";
    const auto known = std::find_if(std::begin(Meanings), std::end(Meanings),
                                    [&](const ShellMeaning &entry) { return entry.value == value; });
    if (known == std::end(Meanings))
        return "the shell could not open it and gave no reason qmtitle knows";
    const ShellMeaning &found = *known;
    return found.meaning;
}

static int OpenHelpPage(const Quillmar &quillmar)
{
    // OpenHelp opens help\index.html relative to the current directory; the page
    // is installed beside qmtitle.exe.
    const std::string folder = OwnFolder();
    if (!folder.empty())
        SetCurrentDirectoryA(folder.c_str());
    const INT_PTR shell = quillmar.OpenHelp();
    Say(Channel::Out, "OpenHelp returned " + std::to_string(static_cast<long long>(shell)) + ": " +
                          ShellResultMeaning(shell));
    if (shell <= 32) {
        Complain("the shell could not open " + folder + "help\\index.html");
        return Failed;
    }
    return Done;
}

static int Run(const Quillmar &quillmar, const Request &request)
{
    switch (request.command) {
    case Command::List: PrintWindows(quillmar, request.all, ""); return Done;
    case Command::Find: return PrintWindows(quillmar, request.all, request.text) ? Done : Failed;
    case Command::Get: return GetTitle(quillmar, request.window);
    case Command::Set: return SetTitle(quillmar, request.window, request.text);
    case Command::Help: return OpenHelpPage(quillmar);
    }
    return Failed;
}

static bool AsksForUsage(const std::vector<Argument> &arguments)
{
    if (arguments.size() != 1)
        return false;
    const std::string &word = arguments[0].gbk;
    return word == "/?" || word == "-h" || Named(word, "--help");
}

int main()
{
    std::vector<Argument> arguments = CommandLineArguments();
    if (AsksForUsage(arguments)) {
        WriteText(Channel::Out, UsageText());
        return Done;
    }
    Request request = {Command::List, false, nullptr, ""};
    bool utf8 = false;
    std::string problem = TakeOptions(arguments, request.all, utf8);
    if (utf8)
        WriteUtf8ToFiles();
    if (problem.empty())
        problem = ReadOperands(arguments, request);
    if (!problem.empty())
        return Refuse(problem);

    Quillmar quillmar = {};
    if (!LoadQuillmar(quillmar))
        return NoLibrary;
    quillmar.Init();
    return Run(quillmar, request);
}
