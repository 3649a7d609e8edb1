// The export surface of the built DLL: names, ordinals and the bytes each export removes.
#include <gtest/gtest.h>
#include "support/box_watcher.h"
#include "support/iat_patch.h"
#include "support/moved_stack.h"
#include "support/test_window.h"

namespace {

#ifndef _WIN64
// Calls `function` with `count` zero arguments and returns how many bytes it removed.
extern "C" uint32_t StackBytesRemoved(const void *function, uint32_t count);
asm(".text\n_StackBytesRemoved:\n"
    "  pushl %ebp\n  movl %esp, %ebp\n  pushl %esi\n  pushl %edi\n  pushl %ebx\n"
    "  movl 12(%ebp), %ecx\n  movl %esp, %esi\n"
    "1: testl %ecx, %ecx\n  jz 2f\n  pushl $0\n  decl %ecx\n  jmp 1b\n"
    "2: movl 12(%ebp), %edi\n  shll $2, %edi\n  call *8(%ebp)\n"
    "  movl %esp, %eax\n  subl %esi, %eax\n  addl %edi, %eax\n  movl %esi, %esp\n"
    "  popl %ebx\n  popl %edi\n  popl %esi\n  popl %ebp\n  ret\n");
#else
// Calls `function` with `first` in RCX and `second` in RDX above 32 bytes of
// shadow space, and stores in *moved how far RSP after the return stands from
// RSP at the call.
extern "C" uintptr_t CallMeasuringStack(const void *function, uintptr_t first, uintptr_t second,
                                        intptr_t *moved);
asm(".text\nCallMeasuringStack:\n"
    "  pushq %rbp\n  movq %rsp, %rbp\n  pushq %rbx\n  pushq %rdi\n"
    "  movq %r9, %rbx\n  movq %rcx, %rax\n  movq %rdx, %rcx\n  movq %r8, %rdx\n"
    "  subq $32, %rsp\n  movq %rsp, %rdi\n"
    "  call *%rax\n"
    "  movq %rsp, %rcx\n  subq %rdi, %rcx\n  movq %rcx, (%rbx)\n"
    "  leaq -16(%rbp), %rsp\n  popq %rdi\n  popq %rbx\n  popq %rbp\n  ret\n");
#endif

TEST(Exports, SixteenNamesInByteOrderWithTheirOrdinals)
{
    QuillmarDll dll;
    ASSERT_NE(dll.module, nullptr);
    auto *base = reinterpret_cast<BYTE *>(dll.module);
    auto *nt = reinterpret_cast<IMAGE_NT_HEADERS *>(base + reinterpret_cast<IMAGE_DOS_HEADER *>(base)->e_lfanew);
    const auto &dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    auto *exports = reinterpret_cast<IMAGE_EXPORT_DIRECTORY *>(base + dir.VirtualAddress);
    EXPECT_STREQ(reinterpret_cast<char *>(base + exports->Name), "Quillmar.dll");
    EXPECT_EQ(exports->Base, 1u);
    ASSERT_EQ(exports->NumberOfFunctions, 16u);
    ASSERT_EQ(exports->NumberOfNames, 16u);
    const struct {
        const char *name;
        WORD ordinal;
    } expected[] = {
        {"MOD_GetWindowText", 1},        {"MOD_SetWindowText", 2},    {"OpenHelp", 3},
        {"QMInit", 4},                   {"QM_FindControlUtf8", 14},  {"QM_FindControlW", 13},
        {"QM_GetControlNameUtf8", 12},   {"QM_GetControlNameW", 11},  {"QM_GetWindowCaptionUtf8", 10},
        {"QM_GetWindowCaptionW", 9},     {"QM_GetWindowTextUtf8", 6}, {"QM_GetWindowTextW", 5},
        {"QM_PickWindow", 16},           {"QM_SetWindowTextUtf8", 8}, {"QM_SetWindowTextW", 7},
        {"QM_WindowFromPoint", 15},
    };
    auto *names = reinterpret_cast<DWORD *>(base + exports->AddressOfNames);
    auto *ordinals = reinterpret_cast<WORD *>(base + exports->AddressOfNameOrdinals);
    auto *functions = reinterpret_cast<DWORD *>(base + exports->AddressOfFunctions);
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_STREQ(reinterpret_cast<char *>(base + names[i]), expected[i].name);
        EXPECT_EQ(ordinals[i] + 1, expected[i].ordinal);   // stored biased by the base
        const DWORD rva = functions[ordinals[i]];
        // Code, not a forwarder: forwarders point inside the export directory.
        EXPECT_TRUE(rva < dir.VirtualAddress || rva >= dir.VirtualAddress + dir.Size);
        EXPECT_EQ(GetProcAddress(dll.module, MAKEINTRESOURCEA(expected[i].ordinal)),
                  GetProcAddress(dll.module, expected[i].name));
    }
}

#ifndef _WIN64
// i386 only: each export is __stdcall and removes its own arguments.
TEST(Exports, EachRemovesItsOwnArguments)
{
    QuillmarDll dll;
    ASSERT_NE(dll.module, nullptr);
    BoxWatcher boxes;   // MOD_SetWindowText with empty arguments shows a box
    EXPECT_EQ(StackBytesRemoved(reinterpret_cast<void *>(dll.Init), 0), 0u);
    EXPECT_EQ(StackBytesRemoved(reinterpret_cast<void *>(dll.GetWindowText), 1), 4u);
    EXPECT_EQ(StackBytesRemoved(reinterpret_cast<void *>(dll.SetWindowText), 2), 8u);
    EXPECT_EQ(StackBytesRemoved(reinterpret_cast<void *>(dll.OpenHelp), 0), 0u);
    // The Unicode functions, given a null window (and a null title): each a status, no box.
    const struct {
        const char *name;
        uint32_t arguments;
    } unicode[] = {{"QM_GetWindowTextW", 4}, {"QM_GetWindowTextUtf8", 4},
                   {"QM_SetWindowTextW", 3}, {"QM_SetWindowTextUtf8", 3},
                   {"QM_GetWindowCaptionW", 3}, {"QM_GetWindowCaptionUtf8", 3},
                   {"QM_GetControlNameW", 3}, {"QM_GetControlNameUtf8", 3},
                   {"QM_FindControlW", 3}, {"QM_FindControlUtf8", 3},
                   {"QM_WindowFromPoint", 4}, {"QM_PickWindow", 4}};
    for (const auto &function : unicode) {
        SCOPED_TRACE(function.name);
        EXPECT_EQ(StackBytesRemoved(reinterpret_cast<void *>(GetProcAddress(dll.module, function.name)),
                                    function.arguments),
                  4 * function.arguments);
    }
}
#else
// x64 counterpart of the bytes a stdcall export removes: the caller owns the
// stack, so every export leaves RSP where the call left it, and takes its
// arguments from RCX and RDX.
TEST(Exports, EachLeavesTheStackWhereItWasAndReadsItsArgumentsFromRegisters)
{
    QuillmarDll dll;
    ASSERT_NE(dll.module, nullptr);
    BoxWatcher boxes;
    TestWindow window("Read through RCX");
    intptr_t moved = -1;

    CallMeasuringStack(reinterpret_cast<void *>(dll.Init), 0, 0, &moved);
    EXPECT_EQ(moved, 0) << "QMInit";

    moved = -1;
    const uintptr_t text = CallMeasuringStack(reinterpret_cast<void *>(dll.GetWindowText),
                                              reinterpret_cast<uintptr_t>(window.handle()), 0, &moved);
    EXPECT_EQ(moved, 0) << "MOD_GetWindowText";
    ASSERT_NE(text, 0u);
    EXPECT_STREQ(reinterpret_cast<const char *>(text), "Read through RCX");

    moved = -1;
    const std::string handle = window.HandleText();
    const uintptr_t set = CallMeasuringStack(reinterpret_cast<void *>(dll.SetWindowText),
                                             reinterpret_cast<uintptr_t>(handle.c_str()),
                                             reinterpret_cast<uintptr_t>("Set through RCX and RDX"), &moved);
    EXPECT_EQ(moved, 0) << "MOD_SetWindowText";
    EXPECT_NE(static_cast<int>(set), 0);
    EXPECT_EQ(window.Title(), "Set through RCX and RDX");

    moved = -1;
    CallMeasuringStack(reinterpret_cast<void *>(dll.OpenHelp), 0, 0, &moved);
    EXPECT_EQ(moved, 0) << "OpenHelp";
    EXPECT_TRUE(boxes.Boxes().empty());
}
#endif

struct StandIn {
    const char *what;
    const void *function;
};

#ifndef _WIN64
// ShellExecuteA stand-in that removes one argument too few.
INT_PTR WINAPI ShellExecuteFiveArguments(int, int, int, int, int)
{
    return 42;
}
const StandIn UnbalancingShellExecutes[] = {
    {"removes 20 of 24 bytes", reinterpret_cast<const void *>(ShellExecuteFiveArguments)},
};
#else
// x64: ShellExecuteA stand-ins that return with RSP moved up and down.
const StandIn UnbalancingShellExecutes[] = {
    {"returns with RSP 8 bytes higher", reinterpret_cast<const void *>(ReturnsWithStackRaised)},
    {"returns with RSP 8 bytes lower", reinterpret_cast<const void *>(ReturnsWithStackLowered)},
};
#endif

TEST(CallGuard, UnbalancedShellCallEndsInRuntimeErrorSix)
{
    const std::string report =
        "program internal error number is 6. \r\n"
        "\xB5\xF7\xD3\xC3" "DLL\xC3\xFC\xC1\xEE\xBA\xF3\xB7\xA2\xCF\xD6\xB6\xD1\xD5\xBB\xB4\xED\xCE\xF3"
        "\xA3\xAC\xCD\xA8\xB3\xA3\xCA\xC7" "DLL\xB2\xCE\xCA\xFD\xCA\xFD\xC4\xBF\xB2\xBB\xD5\xFD\xC8\xB7\r\n"
        "\xB4\xED\xCE\xF3\xCE\xBB\xD6\xC3:67174429,0(\xBD\xF6" "5.8\xD2\xD4\xC9\xCF\xB0\xE6\xB1\xBE\xD3\xD0\xD0\xA7)";
    ASSERT_EQ(report.size(), 128u);
    for (const StandIn &standIn : UnbalancingShellExecutes) {
        SCOPED_TRACE(standIn.what);
        EXPECT_EXIT(
            {
                QuillmarDll dll;
                IatPatch patch(dll.module, "shell32.dll", "ShellExecuteA", standIn.function);
                if (!patch.Applied())
                    ExitProcess(99);
                BoxWatcher boxes(true);
                dll.OpenHelp();
                ExitProcess(98);   // not reached: the guard ends the process
            },
            testing::ExitedWithCode(1), BoxLine("error", report));
    }
}

}  // namespace
