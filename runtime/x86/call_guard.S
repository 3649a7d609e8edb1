/* GuardedStdcall(function, site, count, args), i386, cdecl.

   Pushes args[count-1] .. args[0], calls function and compares ESP after the
   return with ESP before the first push. A callee that removed more or fewer
   bytes than were pushed (another number of arguments, or another calling
   convention than its declaration says) is run-time error 6 at the site.
   ESP is then taken back from EDI, which every callee keeps, before the
   report is raised; nothing on the unbalanced stack is trusted. */

        .text
        .globl  _GuardedStdcall
        .def    _GuardedStdcall; .scl 2; .type 32; .endef
_GuardedStdcall:
        pushl   %ebp
        movl    %esp, %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        movl    16(%ebp), %ecx          /* count */
        movl    20(%ebp), %esi          /* args */
        movl    12(%ebp), %ebx          /* site, kept in a callee-saved register */
        movl    %esp, %edi              /* the stack position before the first push */
1:      testl   %ecx, %ecx
        jz      2f
        pushl   -4(%esi,%ecx,4)         /* last argument first */
        decl    %ecx
        jmp     1b
2:      call    *8(%ebp)
        cmpl    %edi, %esp
        jne     3f
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        ret
3:      movl    %edi, %esp
        pushl   4(%ebx)                 /* second number of the site */
        pushl   (%ebx)                  /* first number of the site */
        pushl   $6
        call    _RaiseRuntimeError      /* does not return */
        ud2
