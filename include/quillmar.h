/* quillmar.h - Quillmar Core (Quillmar.dll), version 1.0.0.
 *
 * Reads and changes the title of any window given its handle, and opens the
 * product's local help page. The DLL comes in two builds with the same file
 * name, exports and behaviour: the win32 package for 32-bit (x86) hosts and
 * the win64 package for 64-bit (x64) hosts. A process can load only the DLL
 * of its own bitness; this header serves both.
 *
 * Text: every string passed in or returned is ANSI text in code page 936
 * (GBK), NUL-terminated; bytes 0x80 and above lead two-byte characters.
 *
 * Calling convention: every function is __stdcall (WINAPI) on x86 and is
 * exported under its plain name ("MOD_GetWindowText", not
 * "_MOD_GetWindowText@4"), so hosts that load the DLL at run time find it
 * with GetProcAddress by that name. x64 has a single calling convention, and
 * compilers ignore __stdcall there. Programs linked against libQuillmar.dll.a
 * (MinGW) or Quillmar.lib (MSVC-style linkers) of the matching package need
 * nothing more than this header.
 *
 * Text outside GBK: titles are the platform's ANSI text, code page 936 on a
 * Chinese system. Characters that code page lacks come back as '?' from the
 * platform, and are lost when set.
 *
 * Message boxes: MOD_SetWindowText refuses an empty handle text or an empty
 * title with a modal error box (no owner window, one OK button) and returns 0
 * once the user has closed it, or -1 if the box could not be shown at all.
 * help\index.html quotes every box text.
 *
 * Fatal stop: if the process heap refuses memory, a system function cannot be
 * found or the stack is found unbalanced after a system call, the DLL shows an
 * error box, and once the user closes it, ends the whole host process with
 * exit code 1. No error code is ever returned for these.
 *
 * Threads: the DLL keeps state between calls without a lock; call it from one
 * thread at a time.
 */
#ifndef QUILLMAR_H
#define QUILLMAR_H

#include <windows.h>

#define QUILLMAR_VERSION_MAJOR 1
#define QUILLMAR_VERSION_MINOR 0
#define QUILLMAR_VERSION_PATCH 0

/* Defined while the DLL itself is compiled; hosts leave it undefined and
   import the functions. */
#ifdef QUILLMAR_BUILDING
#define QUILLMAR_API
#else
#define QUILLMAR_API __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Reads the title of `window` (any window or control, of any process),
   without leading and trailing spaces (0x20 and the full-width A1 A1), at
   most 254 bytes.
   Returns NULL when the window has no title, its title is only spaces, or
   the handle names no window; such a handle is not asked for a title at
   all (some platforms hand back leftovers for it).
   The DLL owns the returned text: it stays valid until the next call of
   MOD_GetWindowText or until the DLL is unloaded. Never free it; copy it to
   keep it. Two threads must not call this function at the same time. */
QUILLMAR_API const char *__stdcall MOD_GetWindowText(HWND window);

/* Sets the title of a window. `windowHandle` is the handle written in
   decimal ("131140"; full-width digits are accepted; text that is not a
   decimal number reads as 0, which names no window). It is read as a signed
   32-bit number; on x64 it is sign-extended to the handle, as the platform
   does for window handles, so the handle as a 32-bit integer in decimal
   names the same window in both builds. `title` is the new title.
   An empty or NULL `windowHandle` shows the box "the window handle must not
   be empty", else an empty or NULL `title` shows "the window title must not
   be empty" (both in Chinese); the call then returns 0 once the user has
   closed the box, or -1 if the box could not be shown. A title of spaces is
   not empty.
   Returns nonzero when the title was set, 0 otherwise. The DLL keeps no
   pointer to either argument. */
QUILLMAR_API int __stdcall MOD_SetWindowText(const char *windowHandle, const char *title);

/* Opens help\index.html with the shell's "open" verb. The path is relative
   to the host's current directory: keep the help folder beside the host and
   start the host in its own folder.
   Returns the value ShellExecuteA returned: above 32 on success, 32 or less
   is the shell's error code. Shows nothing on failure. */
QUILLMAR_API INT_PTR __stdcall OpenHelp(void);

/* Does nothing. The other functions need no initialisation; this one exists
   for hosts that call an initialiser by habit. */
QUILLMAR_API void __stdcall QMInit(void);

#ifdef __cplusplus
}
#endif

#endif /* QUILLMAR_H */
