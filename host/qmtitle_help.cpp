// help --open: opens help\index.html beside qmtitle.exe through the DLL's OpenHelp and
// says what the shell's value means.
#include <algorithm>
#include <iterator>
#include "qmtitle.h"
#include "qmtitle_output.h"

struct ShellMeaning {
    INT_PTR value;
    const wchar_t *meaning;
};

// What ShellExecute's value says, in words.
static const wchar_t *ShellResultMeaning(INT_PTR value)
{
    static const ShellMeaning Meanings[] = {
        {2, L"file not found"},
        {3, L"path not found"},
        {5, L"access denied"},
        {8, L"out of memory"},
        {26, L"sharing violation"},
        {27, L"the file association is incomplete"},
        {31, L"no program is registered for .html files"},
        {32, L"a DLL was not found"},
    };
    if (value > 32)
        return L"opened";
    const auto known = std::find_if(std::begin(Meanings), std::end(Meanings),
                                    [&](const ShellMeaning &entry) { return entry.value == value; });
    if (known == std::end(Meanings))
        return L"the shell could not open it and gave no reason qmtitle knows";
    const ShellMeaning &found = *known;
    return found.meaning;
}

int OpenHelpPage(const Quillmar &quillmar)
{
    // OpenHelp opens help\index.html relative to the current directory; the page is
    // installed beside qmtitle.exe.
    const std::wstring folder = OwnFolder();
    if (!folder.empty())
        SetCurrentDirectoryW(folder.c_str());
    const INT_PTR shell = quillmar.OpenHelp();
    Say(Channel::Out, L"OpenHelp returned " + std::to_wstring(static_cast<long long>(shell)) + L": " +
                          ShellResultMeaning(shell));
    if (shell <= 32) {
        Complain(L"the shell could not open " + folder + L"help\\index.html");
        return NothingFound;
    }
    return Done;
}
