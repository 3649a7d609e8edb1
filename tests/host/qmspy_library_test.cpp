// qmspy without a Quillmar.dll it can use beside it: it says so in its window and
// offers nothing that needs the DLL.
#include <gtest/gtest.h>
#include "host/qmspy_run.h"
#include "window/unicode_support.h"

namespace {

std::string BuildFolder()
{
    char folder[MAX_PATH];
    GetCurrentDirectoryA(sizeof folder, folder);
    return folder;
}

// A folder holding qmspy.exe and `dll` (from the build folder) as Quillmar.dll.
std::string SpyFolder(const char *name, const std::string &dll)
{
    const std::string runs = BuildFolder() + "\\tests\\qmspy_runs";
    const std::string folder = runs + "\\" + name;
    // Either folder may remain from an earlier run; CreateDirectoryA then fails, and the result is
    // not needed.
    CreateDirectoryA(runs.c_str(), nullptr);
    CreateDirectoryA(folder.c_str(), nullptr);
    CopyFileA((BuildFolder() + "\\qmspy.exe").c_str(), (folder + "\\qmspy.exe").c_str(), FALSE);
    // Any Quillmar.dll left by an earlier run goes first, so the "missing" case finds none.
    DeleteFileA((folder + "\\Quillmar.dll").c_str());
    if (!dll.empty()) {
        // EXPECT, not ASSERT: this helper returns a value, and gtest's ASSERT works only in
        // functions that return void.
        EXPECT_TRUE(CopyFileA(dll.c_str(), (folder + "\\Quillmar.dll").c_str(), FALSE)) << dll;
    }
    return folder;
}

TEST(SpyLibrary, WithoutAUsableDllTheWindowSaysWhyAndOffersNothing)
{
    struct Case {
        const char *name;
        std::string dll;
        std::wstring says;
    };
    // Each case has a folder name, the DLL copied in (none for "missing") and a phrase the status
    // must hold. The other-machine case is added only when the build names a peer DLL.
    std::vector<Case> cases = {
        {"missing", "", L"Quillmar.dll is missing: qmspy.exe needs the one of its own package beside it, at "},
        {"old", BuildFolder() + "\\tests\\stand_in_quillmar.dll", L"has no function QM_GetWindowCaptionW"},
    };
#ifdef QUILLMAR_PEER_DLL
    cases.push_back({"other_machine", QUILLMAR_PEER_DLL, L"Quillmar.dll is of the other machine (32- or 64-bit)"});
#endif
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = SpyFolder(c.name, c.dll);
        SpyProcess spy(folder);
        ASSERT_TRUE(IsWindow(spy.window()));
        const std::wstring status = spy.Field(StatusField);
        EXPECT_NE(status.find(c.says), std::wstring::npos) << Escaped(status);
        EXPECT_NE(status.find(L"Quillmar.dll"), std::wstring::npos) << Escaped(status);
        // All four controls that depend on the DLL must be disabled.
        for (int id : {FreezeBox, Finder, NewTextField, SetButton})
            EXPECT_FALSE(IsWindowEnabled(spy.Control(id))) << id;
        EXPECT_EQ(spy.Field(HandleField), L"");
    }
}

}  // namespace
