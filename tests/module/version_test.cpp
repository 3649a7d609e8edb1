// The version resource of the built DLL, read back the way installers and file dialogs read it.
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include <vector>
#include "support/test_window.h"

namespace {

// Holds the whole version block of a file as GetFileVersionInfoA fills it; an empty vector means
// the file has no version resource or the read failed, and each test checks for that before any
// Query.
struct VersionInfo {
    std::vector<BYTE> data;

    explicit VersionInfo(const char *path)
    {
        DWORD ignored = 0;
        // GetFileVersionInfoSizeA returns 0 when the file has no version resource, which leaves
        // data empty and skips the second call.
        data.resize(GetFileVersionInfoSizeA(path, &ignored));
        if (!data.empty() && !GetFileVersionInfoA(path, 0, static_cast<DWORD>(data.size()), data.data()))
            data.clear();
    }

    // The value under `path`, or null; `size` gets its length as VerQueryValueA tells it.
    const void *Query(const char *path, UINT *size = nullptr)
    {
        void *value = nullptr;
        UINT length = 0;
        // A path that is not in the block makes VerQueryValueA fail, hence null; on success value
        // points into data, so it stays valid only while this object lives.
        if (!VerQueryValueA(data.data(), path, &value, &length))
            return nullptr;
        if (size)
            *size = length;
        return value;
    }
};

// Full path of the loaded module, so the version is read from the very file this process loaded; a
// path longer than MAX_PATH comes back cut short.
std::string ModulePath(HMODULE module)
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(module, path, MAX_PATH);
    return path;
}

TEST(VersionResource, FixedPartNamesVersionOneOfAnNtDll)
{
    QuillmarDll dll;
    ASSERT_NE(dll.module, nullptr);
    VersionInfo info(ModulePath(dll.module).c_str());
    ASSERT_FALSE(info.data.empty());
    UINT size = 0;
    // The root path "\\" gives the VS_FIXEDFILEINFO block, and its reported size must equal the
    // struct exactly.
    auto *fixed = static_cast<const VS_FIXEDFILEINFO *>(info.Query("\\", &size));
    ASSERT_NE(fixed, nullptr);
    ASSERT_EQ(size, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0u);
    // 0x3F covers every defined VS_FF flag, and flags of 0 means none of them is set.
    EXPECT_EQ(fixed->dwFileFlagsMask, 0x3Fu);
    EXPECT_EQ(fixed->dwFileFlags, 0u);
    EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS_NT_WINDOWS32));
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
    EXPECT_EQ(fixed->dwFileSubtype, 0u);
    EXPECT_EQ(fixed->dwFileDateMS, 0u);
    EXPECT_EQ(fixed->dwFileDateLS, 0u);
}

struct StringValue {
    const char *key;
    const char *value;
};

// In the order the string table holds them.
const StringValue Strings[] = {
    {"FileDescription", "Quillmar Core"},
    {"InternalName", "Quillmar.dll"},
    {"OriginalFilename", "Quillmar.dll"},
    {"CompanyName", "Quillmar Project"},
    {"LegalCopyright", "Copyright (C) 2026 Quillmar Project"},
    {"ProductName", "Quillmar v1.0"},
    {"FileVersion", "1.0.0.0"},
    {"ProductVersion", "1.0.0.0"},
};

TEST(VersionResource, StringTableHoldsEachValueForUsEnglishUnicode)
{
    QuillmarDll dll;
    ASSERT_NE(dll.module, nullptr);
    VersionInfo info(ModulePath(dll.module).c_str());
    ASSERT_FALSE(info.data.empty());

    UINT size = 0;
    // The Translation value is a list of language and code-page word pairs; 4 bytes is exactly one
    // pair, here US English 0x0409 with code page 1200, UTF-16.
    auto *translation = static_cast<const WORD *>(info.Query("\\VarFileInfo\\Translation", &size));
    ASSERT_NE(translation, nullptr);
    ASSERT_EQ(size, 4u) << "one translation entry";
    EXPECT_EQ(translation[0], 0x0409);
    EXPECT_EQ(translation[1], 1200);

    for (const StringValue &s : Strings) {
        SCOPED_TRACE(s.key);
        // The table name joins that pair as eight hex digits: 0409 then 04B0, which is 1200,
        // giving 040904B0.
        const std::string path = std::string("\\StringFileInfo\\040904B0\\") + s.key;
        auto *value = static_cast<const char *>(info.Query(path.c_str()));
        ASSERT_NE(value, nullptr);
        EXPECT_STREQ(value, s.value);
    }
}

// One node of the resource's tree: key, then value, then children, each 32-bit aligned.
struct VersionNode {
    std::wstring key;
    std::vector<VersionNode> children;
};

VersionNode ReadNode(const BYTE *at)
{
    auto *words = reinterpret_cast<const WORD *>(at);
    const WORD length = words[0];
    const WORD valueLength = words[1];
    // Type 1 means the value is text and valueLength counts wchar_t units; otherwise it counts
    // bytes.
    const bool text = words[2] == 1;
    VersionNode node{reinterpret_cast<const wchar_t *>(at + 6), {}};
    auto align = [](size_t n) { return (n + 3) & ~size_t(3); };
    // Example: the key "VarFileInfo" has 11 characters, so 6 + 12 * 2 = 30 bytes, aligned up to 32
    // where the value begins.
    size_t offset = align(6 + (node.key.size() + 1) * sizeof(wchar_t));
    offset = align(offset + valueLength * (text ? sizeof(wchar_t) : 1));
    // Children fill the node up to its declared length; each needs at least its 6-byte header, and
    // a zero length ends the walk so trailing padding cannot loop forever.
    while (offset + 6 <= length) {
        const WORD childLength = *reinterpret_cast<const WORD *>(at + offset);
        if (childLength == 0)
            break;
        node.children.push_back(ReadNode(at + offset));
        // A child's length leaves out the padding after it, so the next child starts at the next
        // 4-byte boundary.
        offset = align(offset + childLength);
    }
    return node;
}

std::string Narrow(const std::wstring &s)
{
    // Keeps only the low byte of each wide character, which is enough for the ASCII keys compared
    // here.
    return std::string(s.begin(), s.end());
}

BOOL CALLBACK CollectName(HMODULE, LPCSTR, LPSTR name, LONG_PTR list)
{
    // A resource named by number arrives as that number in the name pointer, so storing the
    // pointer's value lets the test compare it with 1.
    reinterpret_cast<std::vector<UINT_PTR> *>(list)->push_back(reinterpret_cast<UINT_PTR>(name));
    return TRUE;
}

BOOL CALLBACK CollectLanguage(HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR list)
{
    reinterpret_cast<std::vector<WORD> *>(list)->push_back(language);
    return TRUE;
}

TEST(VersionResource, OneUsEnglishResourceWithTheKeysInTheirOrder)
{
    QuillmarDll dll;
    ASSERT_NE(dll.module, nullptr);

    std::vector<UINT_PTR> names;
    EnumResourceNamesA(dll.module, MAKEINTRESOURCEA(16) /* RT_VERSION */, CollectName,
                       reinterpret_cast<LONG_PTR>(&names));
    ASSERT_EQ(names.size(), 1u) << "one version resource";
    EXPECT_EQ(names[0], 1u) << "with the identifier 1";

    std::vector<WORD> languages;
    EnumResourceLanguagesA(dll.module, MAKEINTRESOURCEA(16) /* RT_VERSION */, MAKEINTRESOURCEA(1),
                           CollectLanguage, reinterpret_cast<LONG_PTR>(&languages));
    ASSERT_EQ(languages.size(), 1u);
    EXPECT_EQ(languages[0], 0x0409);

    // Reads the raw resource instead of going through GetFileVersionInfoA, so ReadNode sees the
    // tree exactly as the module stores it.
    HRSRC found = FindResourceExA(dll.module, MAKEINTRESOURCEA(16), MAKEINTRESOURCEA(1), 0x0409);
    ASSERT_NE(found, nullptr);
    auto *raw = static_cast<const BYTE *>(LockResource(LoadResource(dll.module, found)));
    ASSERT_NE(raw, nullptr);

    const VersionNode root = ReadNode(raw);
    EXPECT_EQ(Narrow(root.key), "VS_VERSION_INFO");
    ASSERT_EQ(root.children.size(), 2u);
    EXPECT_EQ(Narrow(root.children[0].key), "StringFileInfo");
    EXPECT_EQ(Narrow(root.children[1].key), "VarFileInfo");

    const VersionNode &stringInfo = root.children[0];
    ASSERT_EQ(stringInfo.children.size(), 1u) << "one string table";
    EXPECT_EQ(Narrow(stringInfo.children[0].key), "040904B0");
    std::vector<std::string> keys;
    for (const VersionNode &value : stringInfo.children[0].children)
        keys.push_back(Narrow(value.key));
    std::vector<std::string> expected;
    for (const StringValue &s : Strings)
        expected.push_back(s.key);
    // The keys must come in the same order as Strings, not merely all be present.
    EXPECT_EQ(keys, expected);

    const VersionNode &varInfo = root.children[1];
    ASSERT_EQ(varInfo.children.size(), 1u);
    EXPECT_EQ(Narrow(varInfo.children[0].key), "Translation");
}

}  // namespace
