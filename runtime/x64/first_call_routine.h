// x86_64: an entry's first-call routine loads the entry's address into RAX,
// which carries no argument in the x64 convention, and jumps to FirstCallThunk
// (first_call.S beside this file). The arguments stay in their registers.
#pragma once

#define QM_FIRST_CALL_ROUTINE(Name)                                                 \
    ".text\n\t.p2align 2\n" #Name "FirstCall:\n\t"                                  \
    "leaq " #Name "(%rip), %rax\n\tjmp FirstCallThunk\n"
