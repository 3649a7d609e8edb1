/* Quillmar Core: read and change the title of any window, open the local help page.
   All texts are ANSI in code page 936 (GBK). Every function is __stdcall. */
#ifndef QUILLMAR_H
#define QUILLMAR_H

#include <windows.h>

#ifdef QUILLMAR_BUILDING
#define QUILLMAR_API
#else
#define QUILLMAR_API __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The window's title without leading and trailing spaces (0x20 and the
   full-width A1 A1), at most 254 bytes, or NULL when nothing else is left.
   The DLL owns the text: it stays valid until the next call of this function
   or until the DLL is unloaded. Never free it; copy it to keep it. Not for
   concurrent callers. */
QUILLMAR_API const char *__stdcall MOD_GetWindowText(HWND window);

/* Sets the title of the window whose handle is given as decimal text
   (full-width digits accepted). An empty or NULL handle text or title shows an
   error box and changes nothing. Returns nonzero when the title was set. */
QUILLMAR_API int __stdcall MOD_SetWindowText(const char *windowHandle, const char *title);

/* Opens help\index.html, relative to the current directory, with the shell.
   Returns ShellExecuteA's value: above 32 on success. */
QUILLMAR_API INT_PTR __stdcall OpenHelp(void);

/* Does nothing; the other functions need no initialisation. */
QUILLMAR_API void __stdcall QMInit(void);

#ifdef __cplusplus
}
#endif

#endif
