/* FirstCallThunk: the shared tail of every ExternalEntry's first-call routine, x64.

   The caller called through the entry's slot as if it held the outside
   function; the entry's own routine put the entry's address in RAX and jumped
   here. On entry RCX, RDX, R8, R9 and XMM0-XMM3 hold the caller's arguments,
   [rsp] is the caller's return address, the 32 bytes above it the caller's
   shadow space and any further arguments lie beyond. The four integer
   registers wait in the shadow space and the four vector registers in this
   routine's frame while BindEntry binds the entry; then all are put back and
   control jumps to the function, which finds registers and stack exactly as
   the caller left them and returns straight to the caller. */

        .text
        .globl  FirstCallThunk
        .def    FirstCallThunk; .scl 2; .type 32; .endef
        .seh_proc FirstCallThunk
FirstCallThunk:
        movq    %rcx, 8(%rsp)
        movq    %rdx, 16(%rsp)
        movq    %r8, 24(%rsp)
        movq    %r9, 32(%rsp)
        subq    $104, %rsp              /* 32 shadow bytes for BindEntry, 64 for XMM0-3, 8 to align */
        .seh_stackalloc 104
        .seh_endprologue
        movaps  %xmm0, 32(%rsp)
        movaps  %xmm1, 48(%rsp)
        movaps  %xmm2, 64(%rsp)
        movaps  %xmm3, 80(%rsp)
        movq    %rax, %rcx
        call    BindEntry
        movaps  32(%rsp), %xmm0
        movaps  48(%rsp), %xmm1
        movaps  64(%rsp), %xmm2
        movaps  80(%rsp), %xmm3
        addq    $104, %rsp
        movq    8(%rsp), %rcx
        movq    16(%rsp), %rdx
        movq    24(%rsp), %r8
        movq    32(%rsp), %r9
        jmp     *%rax
        .seh_endproc
