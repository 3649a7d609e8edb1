// The x64 callees of moved_stack.h; nothing on i386.
#include "support/moved_stack.h"

#ifdef _WIN64
asm(".text\n"
    ".globl ReturnsWithStackRaised\n"
    "ReturnsWithStackRaised:\n"
    "  movl $42, %eax\n"
    "  ret $8\n"
    ".globl ReturnsWithStackLowered\n"
    "ReturnsWithStackLowered:\n"
    "  popq %r11\n"             // the return address
    "  pushq $0\n"              // eight bytes that nobody takes back
    "  pushq %r11\n"
    "  movl $42, %eax\n"
    "  ret\n");
#endif
