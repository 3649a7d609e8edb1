// i386: an entry's first-call routine pushes the entry's address and jumps to
// FirstCallThunk (first_call.S beside this file), which finds it on the stack.
#pragma once

#define QM_FIRST_CALL_ROUTINE(Name)                                                 \
    ".text\n\t.p2align 2\n_" #Name "FirstCall:\n\t"                                 \
    "pushl $_" #Name "\n\tjmp _FirstCallThunk\n"
