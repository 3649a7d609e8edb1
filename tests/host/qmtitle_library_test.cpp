// How qmtitle refuses a missing or wrong Quillmar.dll, and its version resource.
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include <vector>
#include "host/qmtitle_run.h"

namespace {

// What the system says about `error`, as FormatMessageA gives it, without the line break.
std::string SystemText(DWORD error)
{
    char text[512] = "";
    // Language 0 lets FormatMessageA choose the language itself; the length it returns leaves out
    // the terminating null and is 0 on failure, which yields an empty string.
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                  text, sizeof text, nullptr);
    // Trailing CR, LF and spaces are trimmed so the text fits inside the "(error N: ...)"
    // parentheses of qmtitle's message.
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == ' '))
        --length;
    return std::string(text, length);
}

TEST(QmtitleLoading, AMissingDllExitsWithThreeAndNamesThePathTriedAndTheReason)
{
    const std::string folder = RunFolder("no_dll", nullptr, false);
    // The system's text comes back in the ANSI code page, so it is taken from GBK to UTF-16 and
    // then to UTF-8, which is the form qmtitle writes to a pipe unless told otherwise; the
    // assertion keeps an empty reason from making the expected message trivially weaker.
    const std::string reason = Utf8(WideFromGbk(SystemText(ERROR_MOD_NOT_FOUND)));
    ASSERT_NE(reason, "");
    const Outcome got = RunProgram(folder + "\\qmtitle.exe", "list");
    // 126 is ERROR_MOD_NOT_FOUND; a DLL that cannot be loaded maps to exit status 3 with nothing
    // on stdout.
    EXPECT_EQ(got.exitCode, 3u);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, "qmtitle: cannot load " + folder + "\\Quillmar.dll (error 126: " + reason + ")\n");
}

TEST(QmtitleLoading, ADllWithoutTheExportsExitsWithThreeAndNamesTheFunction)
{
    // Any loadable module that lacks the exports stands in for a wrong Quillmar.dll.
    const std::string folder = RunFolder("wrong_dll", nullptr, false);
    // An executable image loads as a module but exports none of qmtitle's functions, so "get 1"
    // fails at its first lookup, QM_GetWindowTextW.
    ASSERT_TRUE(CopyFileA((BuildFolder() + "\\tests\\window_owner.exe").c_str(),
                          (folder + "\\Quillmar.dll").c_str(), FALSE));
    const std::string reason = Utf8(WideFromGbk(SystemText(ERROR_PROC_NOT_FOUND)));
    ASSERT_NE(reason, "");
    const Outcome got = RunProgram(folder + "\\qmtitle.exe", "get 1");
    EXPECT_EQ(got.exitCode, 3u);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, "qmtitle: " + folder + "\\Quillmar.dll has no function QM_GetWindowTextW (error 127: " +
                           reason + ")\n");
    // An older DLL, without the functions of controls and the pointer.
    const std::string older = RunFolder("older_dll", "tests\\stand_in_quillmar.dll", false);
    const Outcome old = RunProgram(older + "\\qmtitle.exe", "list");
    EXPECT_EQ(old.exitCode, 3u);
    EXPECT_EQ(old.out, "");
    EXPECT_EQ(old.err, "qmtitle: " + older + "\\Quillmar.dll has no function QM_GetWindowCaptionW (error 127: " +
                           reason + ")\n");
}

TEST(QmtitleLoading, ADllOfTheOtherMachineIsNamedAsSuchWithItsPackage)
{
#ifndef QUILLMAR_PEER_DLL
    // Without QUILLMAR_PEER_DLL the test fails rather than being skipped, so a build that lacks
    // the other machine's DLL is seen.
    FAIL() << "this build does not know the other machine's build";
#else
    const std::string folder = RunFolder("other_machine", nullptr, false);
    const std::string dll = folder + "\\Quillmar.dll";
    ASSERT_TRUE(CopyFileA(QUILLMAR_PEER_DLL, dll.c_str(), FALSE)) << QUILLMAR_PEER_DLL;
    // The system's text for error 193 names the file with an insert, filled in here.
    const DWORD_PTR inserts[] = {reinterpret_cast<DWORD_PTR>(dll.c_str())};
    char text[1024] = "";
    // With FORMAT_MESSAGE_ARGUMENT_ARRAY the last argument is read as an array of DWORD_PTR
    // inserts, so %1 in the text for 193 becomes the DLL's path; the assertion below checks the
    // path really went in.
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ARGUMENT_ARRAY, nullptr, 193, 0, text,
                                  sizeof text, reinterpret_cast<va_list *>(const_cast<DWORD_PTR *>(inserts)));
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == ' '))
        --length;
    const std::string reason = std::string(text, length);
    ASSERT_NE(reason.find(dll), std::string::npos) << reason;
    // The test's pointer size is taken as qmtitle.exe's bitness, with the peer DLL the other one:
    // for a 64-bit build, wide is true and the message names a 32-bit (x86) DLL, a 64-bit (x64)
    // qmtitle.exe and the win64 package.
    const bool wide = sizeof(void *) == 8;
    const Outcome got = RunProgram(folder + "\\qmtitle.exe", "list");
    EXPECT_EQ(got.exitCode, 3u);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, "qmtitle: cannot load " + dll + ": it is the " + (wide ? "32-bit (x86)" : "64-bit (x64)") +
                           " DLL and this qmtitle.exe is " + (wide ? "64-bit (x64)" : "32-bit (x86)") +
                           "; qmtitle.exe and Quillmar.dll must come from one package, the " +
                           (wide ? "win64" : "win32") + " package for this qmtitle.exe (error 193: " +
                           Utf8(WideFromGbk(reason)) + ")\n");
    // No unfilled insert may reach qmtitle's message.
    EXPECT_EQ(got.err.find("%1"), std::string::npos);
#endif
}

struct VersionInfo {
    std::vector<BYTE> data;

    explicit VersionInfo(const std::string &path)
    {
        DWORD ignored = 0;
        // The size is 0 when the file has no version resource, which leaves data empty; data is
        // also cleared when reading the block fails, so an empty data means no usable resource.
        data.resize(GetFileVersionInfoSizeA(path.c_str(), &ignored));
        if (!data.empty() && !GetFileVersionInfoA(path.c_str(), 0, static_cast<DWORD>(data.size()), data.data()))
            data.clear();
    }

    // The value under `path`, or null.
    const void *Query(const char *path)
    {
        void *value = nullptr;
        UINT length = 0;
        return VerQueryValueA(data.data(), path, &value, &length) ? value : nullptr;
    }
};

TEST(QmtitleVersion, TheResourceNamesTheToolAndTheProduct)
{
    VersionInfo info(BuildFolder() + "\\qmtitle.exe");
    ASSERT_FALSE(info.data.empty());
    // The root path "\\" gives the VS_FIXEDFILEINFO block.
    auto *fixed = static_cast<const VS_FIXEDFILEINFO *>(info.Query("\\"));
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0u);
    EXPECT_EQ(fixed->dwFileOS, 0x00040004u);   // VOS_NT_WINDOWS32
    EXPECT_EQ(fixed->dwFileType, 1u);          // VFT_APP

    // Translation holds a language and a code page: 0x0409 and 1200 (0x04B0), which join to the
    // "040904B0" key of the string table queried below.
    auto *translation = static_cast<const WORD *>(info.Query("\\VarFileInfo\\Translation"));
    ASSERT_NE(translation, nullptr);
    EXPECT_EQ(translation[0], 0x0409);
    EXPECT_EQ(translation[1], 1200);
    const struct {
        const char *name;
        const char *value;
    } strings[] = {
        {"FileDescription", "Quillmar title tool"},
        {"InternalName", "qmtitle"},
        {"OriginalFilename", "qmtitle.exe"},
        {"CompanyName", "Quillmar Project"},
        {"LegalCopyright", "Copyright (C) 2026 Quillmar Project"},
        {"ProductName", "Quillmar v1.0"},
        {"FileVersion", "1.0.0.0"},
        {"ProductVersion", "1.0.0.0"},
    };
    for (const auto &s : strings) {
        SCOPED_TRACE(s.name);
        // A name missing from the string table makes VerQueryValueA fail, so Query returns null
        // and the assertion stops this case.
        auto *value = static_cast<const char *>(info.Query((std::string("\\StringFileInfo\\040904B0\\") + s.name).c_str()));
        ASSERT_NE(value, nullptr);
        EXPECT_STREQ(value, s.value);
    }
}

}  // namespace
