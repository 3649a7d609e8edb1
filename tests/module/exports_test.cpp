// The export surface of the built DLL: names, ordinals and the bytes each export removes.
#include <gtest/gtest.h>
#include "support/box_watcher.h"
#include "support/iat_patch.h"
#include "support/test_window.h"

namespace {

// Calls `function` with `count` zero arguments and returns how many bytes it removed.
extern "C" uint32_t StackBytesRemoved(const void *function, uint32_t count);
asm(".text\n_StackBytesRemoved:\n"
    "  pushl %ebp\n  movl %esp, %ebp\n  pushl %esi\n  pushl %edi\n  pushl %ebx\n"
    "  movl 12(%ebp), %ecx\n  movl %esp, %esi\n"
    "1: testl %ecx, %ecx\n  jz 2f\n  pushl $0\n  decl %ecx\n  jmp 1b\n"
    "2: movl 12(%ebp), %edi\n  shll $2, %edi\n  call *8(%ebp)\n"
    "  movl %esp, %eax\n  subl %esi, %eax\n  addl %edi, %eax\n  movl %esi, %esp\n"
    "  popl %ebx\n  popl %edi\n  popl %esi\n  popl %ebp\n  ret\n");

TEST(Exports, FourNamesInByteOrderWithOrdinalsOneToFour)
{
    QuillmarDll dll;
    ASSERT_NE(dll.module, nullptr);
    auto *base = reinterpret_cast<BYTE *>(dll.module);
    auto *nt = reinterpret_cast<IMAGE_NT_HEADERS32 *>(base + reinterpret_cast<IMAGE_DOS_HEADER *>(base)->e_lfanew);
    const auto &dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    auto *exports = reinterpret_cast<IMAGE_EXPORT_DIRECTORY *>(base + dir.VirtualAddress);
    EXPECT_STREQ(reinterpret_cast<char *>(base + exports->Name), "Quillmar.dll");
    EXPECT_EQ(exports->Base, 1u);
    ASSERT_EQ(exports->NumberOfFunctions, 4u);
    ASSERT_EQ(exports->NumberOfNames, 4u);
    const char *expected[] = {"MOD_GetWindowText", "MOD_SetWindowText", "OpenHelp", "QMInit"};
    auto *names = reinterpret_cast<DWORD *>(base + exports->AddressOfNames);
    auto *ordinals = reinterpret_cast<WORD *>(base + exports->AddressOfNameOrdinals);
    auto *functions = reinterpret_cast<DWORD *>(base + exports->AddressOfFunctions);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(expected[i]);
        EXPECT_STREQ(reinterpret_cast<char *>(base + names[i]), expected[i]);
        EXPECT_EQ(ordinals[i], i);   // biased: ordinal i + 1
        const DWORD rva = functions[ordinals[i]];
        // Code, not a forwarder: forwarders point inside the export directory.
        EXPECT_TRUE(rva < dir.VirtualAddress || rva >= dir.VirtualAddress + dir.Size);
        EXPECT_EQ(GetProcAddress(dll.module, MAKEINTRESOURCEA(i + 1)),
                  GetProcAddress(dll.module, expected[i]));
    }
}

TEST(Exports, EachRemovesItsOwnArguments)
{
    QuillmarDll dll;
    ASSERT_NE(dll.module, nullptr);
    BoxWatcher boxes;   // MOD_SetWindowText with empty arguments shows a box
    EXPECT_EQ(StackBytesRemoved(reinterpret_cast<void *>(dll.Init), 0), 0u);
    EXPECT_EQ(StackBytesRemoved(reinterpret_cast<void *>(dll.GetWindowText), 1), 4u);
    EXPECT_EQ(StackBytesRemoved(reinterpret_cast<void *>(dll.SetWindowText), 2), 8u);
    EXPECT_EQ(StackBytesRemoved(reinterpret_cast<void *>(dll.OpenHelp), 0), 0u);
}

// ShellExecuteA stand-in that removes one argument too few.
INT_PTR WINAPI ShellExecuteFiveArguments(int, int, int, int, int)
{
    return 42;
}

TEST(CallGuard, UnbalancedShellCallEndsInRuntimeErrorSix)
{
    const std::string report =
        "program internal error number is 6. \r\n"
        "\xB5\xF7\xD3\xC3" "DLL\xC3\xFC\xC1\xEE\xBA\xF3\xB7\xA2\xCF\xD6\xB6\xD1\xD5\xBB\xB4\xED\xCE\xF3"
        "\xA3\xAC\xCD\xA8\xB3\xA3\xCA\xC7" "DLL\xB2\xCE\xCA\xFD\xCA\xFD\xC4\xBF\xB2\xBB\xD5\xFD\xC8\xB7\r\n"
        "\xB4\xED\xCE\xF3\xCE\xBB\xD6\xC3:67174429,0(\xBD\xF6" "5.8\xD2\xD4\xC9\xCF\xB0\xE6\xB1\xBE\xD3\xD0\xD0\xA7)";
    ASSERT_EQ(report.size(), 128u);
    EXPECT_EXIT(
        {
            QuillmarDll dll;
            IatPatch patch(dll.module, "shell32.dll", "ShellExecuteA",
                           reinterpret_cast<void *>(ShellExecuteFiveArguments));
            if (!patch.Applied())
                ExitProcess(99);
            BoxWatcher boxes(true);
            dll.OpenHelp();
            ExitProcess(98);   // not reached: the guard ends the process
        },
        testing::ExitedWithCode(1), BoxLine("error", report));
}

}  // namespace
