// qmtitle: lists, finds, reads, sets, waits for and watches window titles through
// Quillmar.dll from a shell. This file holds the usage, the command line and the
// dispatcher; the commands live beside it, one concern a file.
#include <windows.h>
#include <algorithm>
#include <iterator>
#include <vector>
#include "qmtitle.h"
#include "qmtitle_output.h"

static const wchar_t Usage[] =
    L"usage: qmtitle list [--all] [--json] [FILTERS]\n"
    L"       qmtitle find [--all] [--json] [--exact] [FILTERS] TEXT\n"
    L"       qmtitle get [--json] [--timeout MS] HWND\n"
    L"       qmtitle set [--timeout MS] HWND TITLE\n"
    L"       qmtitle wait [--all] [--json] [--exact] [--gone] [--timeout S] [--interval MS] [FILTERS] TEXT\n"
    L"       qmtitle watch [--timeout S] [--count N] [--interval MS] HWND\n"
    L"       qmtitle help [--open]\n"
    L"\n"
    L"  list   the visible top-level windows that have a title, one a line: handle, a tab,\n"
    L"         the title; with --all hidden windows too\n"
    L"  find   the windows of list whose title contains TEXT in any case (with --exact:\n"
    L"         whose whole title is TEXT); exit status 1 and no output when none does\n"
    L"  get    print the whole title of window HWND (an empty line when it has none)\n"
    L"  set    set the title of window HWND to TITLE (\"\" clears it)\n"
    L"  wait   wait until a window of list whose title contains TEXT exists and print its\n"
    L"         line, or with --gone until none does; exit status 1 at the timeout\n"
    L"  watch  print the title of window HWND, then a line each time it changes; stop after\n"
    L"         N changes, at the timeout or when the window goes away\n"
    L"  help   print this text; with --open open help\\index.html beside qmtitle.exe\n"
    L"\n"
    L"FILTERS: --class NAME (the window class), --pid N (the process id), --process NAME\n"
    L"(the executable's file name, .exe may be left out); names match in any case.\n"
    L"--json prints one JSON object a line, in UTF-8: hwnd, hex, title, class, pid,\n"
    L"process and visible.\n"
    L"--timeout: get and set give up on a window that does not answer within MS\n"
    L"milliseconds (default 1000); wait and watch stop after S seconds (0.5 is half a\n"
    L"second; default: never). wait and watch look every --interval MS (default 100).\n"
    L"\n"
    L"HWND is a signed or unsigned 32-bit decimal number (-65520 and 4294901776 are the\n"
    L"same handle) or hexadecimal with 0x (0xFFFF0010); list, find and wait print it as\n"
    L"unsigned decimal. In the lines of list, find, wait and watch a tab, carriage\n"
    L"return, line feed and backslash are written \\t, \\r, \\n and \\\\.\n"
    L"\n"
    L"On a console text shows as it is. Into a file or pipe it goes as UTF-8, or with\n"
    L"--ansi as code page 936 (GBK) bytes, where a character that code page lacks\n"
    L"becomes ?; --json is UTF-8 always. --utf8 is accepted and changes nothing.\n"
    L"Options may stand anywhere; after -- every word is an argument. Commands and\n"
    L"options ignore case. Quillmar.dll is loaded from the folder of qmtitle.exe.\n"
    L"\n"
    L"Exit status: 0 done, 1 nothing found or timed out (no such window, no match, the\n"
    L"help page not opened), 2 usage error, 3 Quillmar.dll could not be loaded, 4 a\n"
    L"window did not respond, 5 the system or the window refused.\n";

static const wchar_t UsageHint[] = L"run 'qmtitle help' for usage\r\n";

// The usage text with the line ends of the platform.
static std::wstring UsageText()
{
    std::wstring usage;
    for (const wchar_t *c = Usage; *c; ++c)
        usage += *c == L'\n' ? std::wstring(L"\r\n") : std::wstring(1, *c);
    return usage;
}

static bool Named(const std::wstring &word, const wchar_t *name)
{
    return !_wcsicmp(word.c_str(), name);
}

// --- commands and options

static unsigned Bit(Command command)
{
    return 1u << static_cast<unsigned>(command);
}

struct CommandRule {
    const wchar_t *name;
    Command command;
    std::vector<const wchar_t *> operands;   // their names, in order
};

static const CommandRule Commands[] = {
    {L"list", Command::List, {}},
    {L"find", Command::Find, {L"TEXT"}},
    {L"get", Command::Get, {L"HWND"}},
    {L"set", Command::Set, {L"HWND", L"TITLE"}},
    {L"wait", Command::Wait, {L"TEXT"}},
    {L"watch", Command::Watch, {L"HWND"}},
    {L"help", Command::Help, {}},
};

enum class Option { All, Json, Exact, Class, Pid, Process, Timeout, Gone, Count, Interval, Open, Utf8, Ansi };

struct OptionRule {
    const wchar_t *name;
    Option option;
    bool takesValue;
    unsigned commands;   // the Bits of the commands it goes with
};

static const unsigned Filtering = Bit(Command::List) | Bit(Command::Find) | Bit(Command::Wait);
static const unsigned Every = ~0u;

static const OptionRule Options[] = {
    {L"--all", Option::All, false, Filtering},
    {L"--json", Option::Json, false, Filtering | Bit(Command::Get)},
    {L"--exact", Option::Exact, false, Bit(Command::Find) | Bit(Command::Wait)},
    {L"--class", Option::Class, true, Filtering},
    {L"--pid", Option::Pid, true, Filtering},
    {L"--process", Option::Process, true, Filtering},
    {L"--timeout", Option::Timeout, true,
     Bit(Command::Get) | Bit(Command::Set) | Bit(Command::Wait) | Bit(Command::Watch)},
    {L"--gone", Option::Gone, false, Bit(Command::Wait)},
    {L"--count", Option::Count, true, Bit(Command::Watch)},
    {L"--interval", Option::Interval, true, Bit(Command::Wait) | Bit(Command::Watch)},
    {L"--open", Option::Open, false, Bit(Command::Help)},
    {L"--utf8", Option::Utf8, false, Every},
    {L"--ansi", Option::Ansi, false, Every},
};

struct GivenOption {
    const OptionRule *rule;
    std::wstring value;
};

// The commands an option goes with, in words: "list, find and wait".
static std::wstring CommandNames(unsigned commands)
{
    std::vector<std::wstring> names;
    for (const CommandRule &rule : Commands)
        if (commands & Bit(rule.command))
            names.push_back(rule.name);
    std::wstring text;
    for (size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? L"" : i + 1 == names.size() ? L" and " : L", ") + names[i];
    return text + L" only";
}

// Separates the options (with their values) from the other words. Empty when every
// option was known and had its value.
static std::wstring SplitWords(const std::vector<std::wstring> &words, std::vector<GivenOption> &options,
                               std::vector<std::wstring> &operands)
{
    bool optionsEnded = false;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::wstring &word = words[i];
        if (optionsEnded || word.compare(0, 2, L"--") != 0) {
            operands.push_back(word);
            continue;
        }
        if (word == L"--") {
            optionsEnded = true;
            continue;
        }
        const size_t equals = word.find(L'=');
        const std::wstring name = word.substr(0, equals);
        const auto rule = std::find_if(std::begin(Options), std::end(Options),
                                       [&](const OptionRule &entry) { return Named(name, entry.name); });
        if (rule == std::end(Options))
            return L"unknown option '" + name + L"'";
        const OptionRule &known = *rule;
        GivenOption given = {&known, L""};
        if (known.takesValue && equals != std::wstring::npos)
            given.value = word.substr(equals + 1);
        else if (known.takesValue && i + 1 < words.size())
            given.value = words[++i];
        else if (known.takesValue)
            return std::wstring(known.name) + L" needs a value";
        else if (equals != std::wstring::npos)
            return std::wstring(known.name) + L" takes no value";
        options.push_back(given);
    }
    return L"";
}

// --- numbers

// `text` as an unsigned number in `base` (10 or 16), at most `limit`. False when it is
// not one, or (with `tooBig`) when it is larger.
static bool ReadNumber(const std::wstring &text, unsigned base, uint64_t limit, uint64_t &value, bool &tooBig)
{
    value = 0;
    tooBig = false;
    if (text.empty())
        return false;
    for (const wchar_t c : text) {
        unsigned digit;
        if (c >= L'0' && c <= L'9')
            digit = c - L'0';
        else if (base == 16 && c >= L'a' && c <= L'f')
            digit = c - L'a' + 10;
        else if (base == 16 && c >= L'A' && c <= L'F')
            digit = c - L'A' + 10;
        else
            return tooBig = false;
        if (!tooBig)
            value = value * base + digit;
        tooBig = tooBig || value > limit;
    }
    return !tooBig;
}

// A handle: signed or unsigned 32-bit decimal, or hexadecimal after 0x. Empty when it is one.
static std::wstring ParseHandle(const std::wstring &text, HWND &window)
{
    const bool hex = text.size() > 1 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X');
    const bool negative = !hex && !text.empty() && text[0] == L'-';
    const std::wstring digits = hex ? text.substr(2) : negative ? text.substr(1) : text;
    uint64_t value = 0;
    bool tooBig = false;
    if (!ReadNumber(digits, hex ? 16 : 10, negative ? 0x80000000ull : 0xFFFFFFFFull, value, tooBig))
        return tooBig ? L"HWND out of range (-2147483648 to 4294967295, or up to 0xFFFFFFFF)"
                      : L"HWND is not a number";
    window = HandleFromNumber(static_cast<uint32_t>(negative ? 0x100000000ull - value : value));
    return L"";
}

// Milliseconds from 1 to 2147483647.
static bool ParseMilliseconds(const std::wstring &text, DWORD &milliseconds)
{
    uint64_t value = 0;
    bool tooBig = false;
    if (!ReadNumber(text, 10, 0x7FFFFFFF, value, tooBig) || value == 0)
        return false;
    milliseconds = static_cast<DWORD>(value);
    return true;
}

// Seconds with up to three decimals ("10", "0.5"), as milliseconds up to 2147483647.
static bool ParseSeconds(const std::wstring &text, DWORD &milliseconds)
{
    const size_t point = text.find(L'.');
    const std::wstring whole = text.substr(0, point);
    std::wstring fraction = point == std::wstring::npos ? L"" : text.substr(point + 1);
    if (point != std::wstring::npos && (fraction.empty() || fraction.size() > 3))
        return false;
    fraction.resize(3, L'0');
    uint64_t seconds = 0, thousandths = 0;
    bool tooBig = false;
    if (!ReadNumber(whole, 10, 0x7FFFFFFF / 1000, seconds, tooBig) || !ReadNumber(fraction, 10, 999, thousandths, tooBig))
        return false;
    milliseconds = static_cast<DWORD>(seconds * 1000 + thousandths);
    return true;
}

// --- the request

// Takes the value of one option into `request`. Empty when the value makes sense.
static std::wstring TakeOption(const GivenOption &given, Request &request)
{
    const std::wstring &value = given.value;
    const std::wstring name = given.rule->name;
    uint64_t number = 0;
    bool tooBig = false;
    const bool waiting = request.command == Command::Wait || request.command == Command::Watch;
    switch (given.rule->option) {
    case Option::All: request.filter.all = true; break;
    case Option::Json: request.json = true; break;
    case Option::Exact: request.filter.exact = true; break;
    case Option::Gone: request.gone = true; break;
    case Option::Open: request.openPage = true; break;
    case Option::Utf8: break;
    case Option::Ansi: break;
    case Option::Class:
    case Option::Process:
        if (value.empty())
            return name + L" takes a name";
        (given.rule->option == Option::Class ? request.filter.className : request.filter.process) = value;
        break;
    case Option::Pid:
        if (!ReadNumber(value, 10, 0xFFFFFFFFull, number, tooBig))
            return L"--pid takes a process id in decimal";
        request.filter.pidGiven = true;
        request.filter.pid = static_cast<DWORD>(number);
        break;
    case Option::Count:
        if (!ReadNumber(value, 10, 0xFFFFFFFFull, number, tooBig) || number == 0)
            return L"--count takes a number from 1 to 4294967295";
        request.count = static_cast<unsigned>(number);
        break;
    case Option::Interval:
        if (!ParseMilliseconds(value, request.interval))
            return L"--interval takes milliseconds from 1 to 2147483647";
        break;
    case Option::Timeout:
        request.timeoutGiven = true;
        if (waiting ? !ParseSeconds(value, request.timeout) : !ParseMilliseconds(value, request.timeout))
            return waiting ? L"--timeout takes seconds here, such as 10 or 0.5"
                           : L"--timeout takes milliseconds from 1 to 2147483647";
        break;
    }
    return L"";
}

// Fills `request` from the command line. Empty when it makes sense.
static std::wstring ReadCommandLine(const std::vector<std::wstring> &words, Request &request)
{
    std::vector<GivenOption> options;
    std::vector<std::wstring> operands;
    std::wstring problem = SplitWords(words, options, operands);
    if (!problem.empty())
        return problem;
    const auto has = [&](Option option) {
        return std::any_of(options.begin(), options.end(),
                           [&](const GivenOption &given) { return given.rule->option == option; });
    };
    if (has(Option::Ansi) && has(Option::Utf8))
        return L"--ansi and --utf8 do not go together";
    if (has(Option::Ansi))
        EncodeFilesAs(FileEncoding::Ansi);
    if (operands.empty())
        return L"no command given";
    const auto rule = std::find_if(std::begin(Commands), std::end(Commands),
                                   [&](const CommandRule &entry) { return Named(operands[0], entry.name); });
    if (rule == std::end(Commands))
        return L"unknown command '" + operands[0] + L"'";
    const CommandRule &command = *rule;
    request.command = command.command;
    const size_t given = operands.size() - 1;
    if (given < command.operands.size())
        return std::wstring(command.operands[given]) + L" is missing";
    if (given > command.operands.size())
        return L"too many arguments";
    for (const GivenOption &option : options) {
        if (!(option.rule->commands & Bit(request.command)))
            return std::wstring(option.rule->name) + L" goes with " + CommandNames(option.rule->commands);
        problem = TakeOption(option, request);
        if (!problem.empty())
            return problem;
    }
    for (size_t i = 0; i < given; ++i) {
        const std::wstring name = command.operands[i];
        const std::wstring &operand = operands[i + 1];
        if (name == L"HWND")
            problem = ParseHandle(operand, request.window);
        else if (name == L"TITLE")
            request.title = operand;
        else if (operand.empty())
            problem = L"TEXT must not be empty";
        else
            request.filter.text = operand;
        if (!problem.empty())
            return problem;
    }
    return L"";
}

static int Run(const Quillmar &quillmar, const Request &request)
{
    switch (request.command) {
    case Command::List:
    case Command::Find: return ListWindows(quillmar, request);
    case Command::Get: return GetTitle(quillmar, request);
    case Command::Set: return SetTitle(quillmar, request);
    case Command::Wait: return WaitForWindow(quillmar, request);
    case Command::Watch: return WatchTitle(quillmar, request);
    case Command::Help: return OpenHelpPage(quillmar);
    }
    return NothingFound;
}

static bool AsksForUsage(const std::vector<std::wstring> &arguments)
{
    if (arguments.size() != 1)
        return false;
    const std::wstring &word = arguments[0];
    return word == L"/?" || word == L"-h" || Named(word, L"--help");
}

int main()
{
    const std::vector<std::wstring> arguments = CommandLineArguments();
    Request request;
    if (!AsksForUsage(arguments)) {
        const std::wstring problem = ReadCommandLine(arguments, request);
        if (!problem.empty()) {
            Complain(problem);
            WriteText(Channel::Err, UsageHint);
            return BadArguments;
        }
    }
    if (request.command == Command::Help && !request.openPage) {
        WriteText(Channel::Out, UsageText());
        return Done;
    }
    Quillmar quillmar = {};
    const int loaded = LoadQuillmar(quillmar);
    return loaded == Done ? Run(quillmar, request) : loaded;
}
