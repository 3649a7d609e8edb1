/* GuardedStdcall(function, site, count, args), x64 convention.

   x64 has one calling convention, in which the caller owns the stack: a
   callee that returns with RSP anywhere but where the call left it (one that
   ends in "ret 8", say) has broken it. This routine passes args[0..3] in
   RCX, RDX, R8 and R9 and the rest above the 32 bytes of shadow space, calls
   function with RSP 16-byte aligned, and compares RSP after the return with
   RSP at the call (kept in RDI, which every callee preserves). A difference
   is run-time error 6 at the site; RSP is first taken back from RDI, and
   nothing on the moved stack is trusted. RBP frames the routine, so that the
   unwinder can walk through it while the outside function runs. */

        .text
        .globl  GuardedStdcall
        .def    GuardedStdcall; .scl 2; .type 32; .endef
        .seh_proc GuardedStdcall
GuardedStdcall:
        pushq   %rbp
        .seh_pushreg %rbp
        pushq   %rbx
        .seh_pushreg %rbx
        pushq   %rsi
        .seh_pushreg %rsi
        pushq   %rdi
        .seh_pushreg %rdi
        movq    %rsp, %rbp
        .seh_setframe %rbp, 0
        .seh_endprologue
        movq    %rcx, %rbx              /* function */
        movq    %rdx, %rsi              /* site */
        movq    %r8, %r10               /* count */
        movq    %r9, %r11               /* args */
        movq    %r10, %rax
        cmpq    $4, %rax
        jae     1f
        movl    $4, %eax                /* never less than the shadow space */
1:      shlq    $3, %rax
        subq    %rax, %rsp
        andq    $-16, %rsp
        movq    %r10, %rcx
2:      cmpq    $4, %rcx                /* args[4..count-1] above the shadow space */
        jbe     3f
        decq    %rcx
        movq    (%r11,%rcx,8), %rax
        movq    %rax, (%rsp,%rcx,8)
        jmp     2b
3:      testq   %r10, %r10              /* args[0..3] in registers, as many as there are */
        jz      4f
        movq    (%r11), %rcx
        cmpq    $2, %r10
        jb      4f
        movq    8(%r11), %rdx
        cmpq    $3, %r10
        jb      4f
        movq    16(%r11), %r8
        cmpq    $4, %r10
        jb      4f
        movq    24(%r11), %r9
4:      movq    %rsp, %rdi              /* the stack position at the call */
        call    *%rbx
        cmpq    %rdi, %rsp
        jne     5f
        leaq    0(%rbp), %rsp
        popq    %rdi
        popq    %rsi
        popq    %rbx
        popq    %rbp
        ret
5:      movq    %rdi, %rsp              /* aligned, with our own shadow space above it */
        movl    $6, %ecx
        movl    (%rsi), %edx            /* first number of the site */
        movl    4(%rsi), %r8d           /* second number of the site */
        call    RaiseRuntimeError       /* does not return */
        ud2
        .seh_endproc
