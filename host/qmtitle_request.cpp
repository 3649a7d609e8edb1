// Reading qmtitle's command line: its commands and options, handles, numbers and
// durations, into the request that the commands carry out.
#include <algorithm>
#include <iterator>
#include "qmtitle_request.h"

// Compares without regard to case, since _wcsicmp returns 0 for equal strings; so "LIST", "List"
// and "list" all name the list command, and "--JSON" names --json.
static bool Named(const std::wstring &word, const wchar_t *name)
{
    return !_wcsicmp(word.c_str(), name);
}

// --- commands and options

static unsigned Bit(Command command)
{
    // Each command's enum value becomes one bit: List is bit 0 and Help is bit 8. Sets of commands
    // then fit in one unsigned mask.
    return 1u << static_cast<unsigned>(command);
}

// The first `required` operands must be given and the rest may be left out. For example, find's
// TEXT is optional, while set needs both HWND and TITLE.
struct CommandRule {
    const wchar_t *name;
    Command command;
    std::vector<const wchar_t *> operands;   // their names, in order
    size_t required;                          // how many of them must be given
};

// This order is the order CommandNames uses when it lists commands. The first entry whose name
// matches the word is taken.
static const CommandRule Commands[] = {
    {L"list", Command::List, {}, 0},
    {L"find", Command::Find, {L"TEXT"}, 0},
    {L"get", Command::Get, {L"HWND"}, 1},
    {L"set", Command::Set, {L"HWND", L"TITLE"}, 2},
    {L"wait", Command::Wait, {L"TEXT"}, 0},
    {L"watch", Command::Watch, {L"HWND"}, 1},
    {L"at", Command::At, {L"X", L"Y"}, 2},
    {L"pick", Command::Pick, {}, 0},
    {L"help", Command::Help, {}, 0},
};

enum class Option {
    All, Json, Exact, Class, Pid, Process, In, Control, Inner, Timeout, Gone, Count, Interval, Open, Utf8, Ansi
};

// needsIn lists the commands that accept the option only alongside --in. For example, --control
// goes alone with get and set, but list, find and wait take it only with --in.
struct OptionRule {
    const wchar_t *name;
    Option option;
    bool takesValue;
    unsigned commands;   // the Bits of the commands it goes with
    unsigned needsIn;    // the Bits of those commands where it goes only with --in
};

static const unsigned Filtering = Bit(Command::List) | Bit(Command::Find) | Bit(Command::Wait);
static const unsigned Pointing = Bit(Command::At) | Bit(Command::Pick);
// All bits are set, so --utf8 and --ansi pass the command check for any command.
static const unsigned Every = ~0u;

// List and find take --timeout only with --in, where it becomes the answer time given to the
// controls. Wait, watch and pick use it as their run time.
static const OptionRule Options[] = {
    {L"--all", Option::All, false, Filtering, 0},
    {L"--json", Option::Json, false, Filtering | Bit(Command::Get) | Pointing, 0},
    {L"--exact", Option::Exact, false, Bit(Command::Find) | Bit(Command::Wait), 0},
    {L"--class", Option::Class, true, Filtering, 0},
    {L"--pid", Option::Pid, true, Filtering, 0},
    {L"--process", Option::Process, true, Filtering, 0},
    {L"--in", Option::In, true, Filtering, 0},
    {L"--control", Option::Control, true, Filtering | Bit(Command::Get) | Bit(Command::Set), Filtering},
    {L"--inner", Option::Inner, false, Pointing, 0},
    {L"--timeout", Option::Timeout, true,
     Bit(Command::List) | Bit(Command::Find) | Bit(Command::Get) | Bit(Command::Set) | Bit(Command::Wait) |
         Bit(Command::Watch) | Bit(Command::Pick),
     Bit(Command::List) | Bit(Command::Find)},
    {L"--gone", Option::Gone, false, Bit(Command::Wait), 0},
    {L"--count", Option::Count, true, Bit(Command::Watch), 0},
    {L"--interval", Option::Interval, true, Bit(Command::Wait) | Bit(Command::Watch), 0},
    {L"--open", Option::Open, false, Bit(Command::Help), 0},
    {L"--utf8", Option::Utf8, false, Every, 0},
    {L"--ansi", Option::Ansi, false, Every, 0},
};

// `rule` points into Options. `value` stays empty for an option that takes none.
struct GivenOption {
    const OptionRule *rule;
    std::wstring value;
};

// The commands an option goes with, in words: "list, find and wait".
static std::wstring CommandNames(unsigned commands)
{
    // Names come out in Commands order and are joined with commas and a final "and". Filtering
    // gives "list, find and wait", two bits give "a and b", and one bit gives just that name.
    std::vector<std::wstring> names;
    for (const CommandRule &rule : Commands)
        if (commands & Bit(rule.command))
            names.push_back(rule.name);
    std::wstring text;
    for (size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? L"" : i + 1 == names.size() ? L" and " : L", ") + names[i];
    return text;
}

// Separates the options (with their values) from the other words. Empty when every
// option was known and had its value.
static std::wstring SplitWords(const std::vector<std::wstring> &words, std::vector<GivenOption> &options,
                               std::vector<std::wstring> &operands)
{
    bool optionsEnded = false;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::wstring &word = words[i];
        // Only words starting with "--" are options. So "-10" stays an operand, and "at -10 20"
        // reads as a point. After "--", every word is an operand, even one starting with "--".
        if (optionsEnded || word.compare(0, 2, L"--") != 0) {
            operands.push_back(word);
            continue;
        }
        if (word == L"--") {
            optionsEnded = true;
            continue;
        }
        // "--class=Notepad" splits at the first '='. A word without '=' is all name. "--class="
        // gives an empty value, which TakeOption turns down for names.
        const size_t equals = word.find(L'=');
        const std::wstring name = word.substr(0, equals);
        const auto rule = std::find_if(std::begin(Options), std::end(Options),
                                       [&](const OptionRule &entry) { return Named(name, entry.name); });
        if (rule == std::end(Options))
            return L"unknown option '" + name + L"'";
        const OptionRule &known = *rule;
        GivenOption given = {&known, L""};
        // The next word is taken as the value even when it starts with "--": "--class --json" sets
        // the class to "--json".
        if (known.takesValue && equals != std::wstring::npos)
            given.value = word.substr(equals + 1);
        else if (known.takesValue && i + 1 < words.size())
            given.value = words[++i];
        else if (known.takesValue)
            return std::wstring(known.name) + L" needs a value";
        else if (equals != std::wstring::npos)
            return std::wstring(known.name) + L" takes no value";
        // An option may be given more than once. Each copy is taken in turn, so the last value of
        // a repeated option is the one kept.
        options.push_back(given);
    }
    return L"";
}

// --- numbers

// `text` as an unsigned number in `base` (10 or 16), at most `limit`. False when it is
// not one, or (with `tooBig`) when it is larger.
static bool ReadNumber(const std::wstring &text, unsigned base, uint64_t limit, uint64_t &value, bool &tooBig)
{
    // Accepts digits only, with no sign, space or prefix. A character that is not a digit returns
    // false with tooBig cleared, so "not a number" wins over "too big". Once the value passes
    // `limit`, it stops growing and cannot wrap. For example, with limit 999, "1234" reaches 1234
    // > 999 and returns false with tooBig set.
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

// A handle: signed or unsigned 32-bit decimal, or hexadecimal after 0x. Empty when it is one,
// else the problem, which names the handle as `what`.
static std::wstring ParseHandle(const std::wstring &text, HWND &window, const std::wstring &what = L"HWND")
{
    // "0x" alone, or a bare "-", leaves no digits and so is not a number. Hexadecimal takes no
    // sign.
    const bool hex = text.size() > 1 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X');
    const bool negative = !hex && !text.empty() && text[0] == L'-';
    const std::wstring digits = hex ? text.substr(2) : negative ? text.substr(1) : text;
    uint64_t value = 0;
    bool tooBig = false;
    if (!ReadNumber(digits, hex ? 16 : 10, negative ? 0x80000000ull : 0xFFFFFFFFull, value, tooBig))
        return what + (tooBig ? L" out of range (-2147483648 to 4294967295, or up to 0xFFFFFFFF)"
                              : L" is not a number");
    // A negative value is turned into its 32-bit two's complement. "-1" gives 0x100000000 - 1 =
    // 0xFFFFFFFF, and "-2147483648" gives 0x80000000; HandleFromNumber then sign-extends the
    // result. "-0" wraps to 0 in the cast.
    window = HandleFromNumber(static_cast<uint32_t>(negative ? 0x100000000ull - value : value));
    return L"";
}

// A coordinate of the screen: a signed 32-bit decimal number.
static bool ParseCoordinate(const std::wstring &text, LONG &coordinate)
{
    const bool negative = !text.empty() && text[0] == L'-';
    uint64_t value = 0;
    bool tooBig = false;
    // The limit is one larger on the negative side, so the range runs from -2147483648 to
    // 2147483647.
    if (!ReadNumber(negative ? text.substr(1) : text, 10, negative ? 0x80000000ull : 0x7FFFFFFFull, value, tooBig))
        return false;
    coordinate = static_cast<LONG>(negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value));
    return true;
}

// The longest duration: the most milliseconds a wait of the platform takes as a limit.
static const uint64_t LongestDuration = 0x7FFFFFFF;

// A number and its unit, "500ms", "2s" or "1.5s" (seconds with up to three decimals),
// as milliseconds from 1 to LongestDuration. False for anything else, a bare number too.
static bool ParseDuration(const std::wstring &text, DWORD &milliseconds)
{
    // The unit starts at the first character that is neither a digit nor a dot: in "1.5s" the
    // number is "1.5" and the unit is "s". A text of only digits, such as "500", has no unit and
    // is refused.
    const size_t unit = text.find_first_not_of(L"0123456789.");
    if (unit == std::wstring::npos)
        return false;
    const std::wstring number = text.substr(0, unit);
    const bool seconds = Named(text.substr(unit), L"s");
    if (!seconds && !Named(text.substr(unit), L"ms"))
        return false;
    const size_t point = number.find(L'.');
    std::wstring fraction = point == std::wstring::npos ? L"" : number.substr(point + 1);
    // A fraction is allowed only with seconds and must have 1 to 3 digits, so "1.5ms", "1.s" and
    // "1.2345s" are refused. In "1.2.3s" the fraction "2.3" fails later in ReadNumber.
    if (point != std::wstring::npos && (!seconds || fraction.empty() || fraction.size() > 3))
        return false;
    // The fraction is padded to thousandths: "1.5s" gives "500" and so 1500 ms.
    fraction.resize(seconds ? 3 : 0, L'0');
    uint64_t whole = 0, thousandths = 0;
    bool tooBig = false;
    // ".5s" leaves an empty whole part, which ReadNumber refuses.
    if (!ReadNumber(number.substr(0, point), 10, LongestDuration, whole, tooBig) ||
        (seconds && !ReadNumber(fraction, 10, 999, thousandths, tooBig)))
        return false;
    // whole * 1000 stays far inside uint64_t because whole is at most LongestDuration. So
    // "2147484s" is caught by the check below rather than by wrapping.
    const uint64_t value = seconds ? whole * 1000 + thousandths : whole;
    // "0s" and "0ms" are refused, since a duration must be at least 1 ms.
    if (value == 0 || value > LongestDuration)
        return false;
    milliseconds = static_cast<DWORD>(value);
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
    // --utf8 and --ansi set nothing here; ReadCommandLine reads them itself through `has`.
    switch (given.rule->option) {
    case Option::All: request.filter.all = true; break;
    case Option::Json: request.json = true; break;
    case Option::Exact: request.filter.exact = true; break;
    case Option::Gone: request.gone = true; break;
    case Option::Open: request.openPage = true; break;
    case Option::Utf8: break;
    case Option::Ansi: break;
    case Option::Inner: request.inner = true; break;
    case Option::Class:
    case Option::Process:
        if (value.empty())
            return name + L" takes a name";
        (given.rule->option == Option::Class ? request.filter.className : request.filter.process) = value;
        break;
    case Option::In: {
        const std::wstring problem = ParseHandle(value, request.filter.in, L"--in HWND");
        if (!problem.empty())
            return problem;
        request.filter.inside = true;
        break;
    }
    case Option::Control:
        if (value.empty())
            return L"--control takes a control's name or ID";
        request.filter.control = value;
        break;
    case Option::Pid:
        // A process id of 0 is accepted. Only the count must be at least 1.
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
    case Option::Timeout:
        // --timeout and --interval share the duration parser. timeoutGiven is set only by
        // --timeout and stays set once set.
        if (!ParseDuration(value, given.rule->option == Option::Timeout ? request.timeout : request.interval))
            return name + L" takes a duration with its unit, such as 500ms or 1.5s (1ms to 2147483647ms)";
        request.timeoutGiven = request.timeoutGiven || given.rule->option == Option::Timeout;
        break;
    }
    return L"";
}

std::wstring ReadCommandLine(const std::vector<std::wstring> &words, Request &request)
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
    // These two are checked before any command check, so request.ansi is filled for every problem
    // reported after this point.
    if (has(Option::Ansi) && has(Option::Utf8))
        return L"--ansi and --utf8 do not go together";
    request.ansi = has(Option::Ansi);
    // The command is the first operand wherever the options stand, so "--json list" works like
    // "list --json".
    if (operands.empty())
        return L"no command given";
    const auto rule = std::find_if(std::begin(Commands), std::end(Commands),
                                   [&](const CommandRule &entry) { return Named(operands[0], entry.name); });
    if (rule == std::end(Commands))
        return L"unknown command '" + operands[0] + L"'";
    const CommandRule &command = *rule;
    request.command = command.command;
    // `given` counts the operands after the command. "get" alone reports "HWND is missing", and
    // "find a b" reports too many arguments.
    const size_t given = operands.size() - 1;
    if (given < command.required)
        return std::wstring(command.operands[given]) + L" is missing";
    if (given > command.operands.size())
        return L"too many arguments";
    // Options are checked in the order given, and the first one that does not fit the command is
    // reported. The needsIn check looks for --in anywhere on the line, before or after the option.
    for (const GivenOption &option : options) {
        const OptionRule &known = *option.rule;
        if (!(known.commands & Bit(request.command)))
            return std::wstring(known.name) + L" goes with " + CommandNames(known.commands) + L" only";
        if ((known.needsIn & Bit(request.command)) && !has(Option::In))
            return std::wstring(known.name) + L" needs --in with " + CommandNames(known.needsIn);
        problem = TakeOption(option, request);
        if (!problem.empty())
            return problem;
    }
    // Operands are read after every option has been taken, and each operand is parsed according to
    // the name its position has in the command's rule.
    for (size_t i = 0; i < given; ++i) {
        const std::wstring name = command.operands[i];
        const std::wstring &operand = operands[i + 1];
        // TEXT is the one operand name not tested by name here; it falls through to the final
        // branch and becomes the title filter of find and wait.
        if (name == L"HWND")
            problem = ParseHandle(operand, request.window);
        else if (name == L"X" || name == L"Y")
            problem = ParseCoordinate(operand, name == L"X" ? request.point.x : request.point.y)
                          ? L""
                          : name + L" is not a whole number from -2147483648 to 2147483647";
        else if (name == L"TITLE")
            request.title = operand;
        else
            request.filter.text = operand;
        if (!problem.empty())
            return problem;
    }
    return L"";
}

