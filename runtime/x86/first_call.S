/* FirstCallThunk: the shared tail of every ExternalEntry's first-call routine, i386.

   The caller called through the entry's slot as if it held the outside
   function; the entry's own routine pushed the entry's address and jumped
   here. On entry:
       [esp]     the ExternalEntry
       [esp+4]   the caller's return address
       [esp+8]   the caller's arguments for the outside function
   BindEntry (cdecl) takes the entry from the top of the stack, binds it and
   returns the function's address; the entry address is dropped and control
   jumps to the function, which finds the stack exactly as the caller left
   it and returns straight to the caller. ECX and EDX are free in stdcall and
   cdecl alike, so nothing else needs keeping. */

        .text
        .globl  _FirstCallThunk
        .def    _FirstCallThunk; .scl 2; .type 32; .endef
_FirstCallThunk:
        call    _BindEntry
        addl    $4, %esp
        jmp     *%eax
