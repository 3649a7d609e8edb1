// help --open: opens help\index.html beside qmtitle.exe, and no other page, through the
// DLL's OpenHelp, and says what the shell's value means.
#include <algorithm>
#include <iterator>
#include "qmtitle_help.h"
#include "qmtitle_library.h"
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
    // OpenHelp hands the shell the relative path help\index.html, which the shell looks
    // for along the search path (the .exe's folder, the current directory, the system
    // folders, PATH): without a page beside qmtitle.exe it could open any other, so the
    // shell is asked only when that page is there, and from its folder.
    const std::wstring folder = OwnFolder();
    const std::wstring page = folder + L"help\\index.html";
    const DWORD attributes = folder.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(page.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        Complain(L"there is no help page at " + page);
        return NothingFound;
    }
    if (!SetCurrentDirectoryW(folder.c_str())) {
        Complain(L"cannot open " + page + L" from its folder (error " + std::to_wstring(GetLastError()) + L")");
        return NothingFound;
    }
    const INT_PTR shell = quillmar.OpenHelp();
    Say(Channel::Out, L"OpenHelp returned " + std::to_wstring(static_cast<long long>(shell)) + L": " +
                          ShellResultMeaning(shell));
    if (shell <= 32) {
        Complain(L"the shell could not open " + page);
        return NothingFound;
    }
    return Done;
}
