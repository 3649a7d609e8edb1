/* quillmar.h - Quillmar Core (Quillmar.dll), version 1.0.0.
 *
 * Reads and changes the title of any window given its handle, and opens the
 * product's local help page. The DLL comes in two builds with the same file
 * name, exports and behaviour: the win32 package for 32-bit (x86) hosts and
 * the win64 package for 64-bit (x64) hosts. A process can load only the DLL
 * of its own bitness; this header serves both.
 *
 * Text: every string passed to or returned by the four functions MOD_*,
 * OpenHelp and QMInit is ANSI text in code page 936 (GBK), NUL-terminated;
 * bytes 0x80 and above lead two-byte characters. The QM_* functions below
 * take and give UTF-16 or UTF-8.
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
 * Threads: the four functions above keep state between calls without a lock;
 * call them from one thread at a time.
 *
 * Unicode functions (QM_*): every Unicode character, in UTF-16 or UTF-8, into
 * buffers the caller owns. They keep no state between calls and touch only
 * the caller's memory, so any thread may call them at any time. They show no
 * box and never end the process: every failure is one of the negative
 * QM_ERROR_ codes below. A window that does not answer within `timeoutMs`
 * milliseconds gives QM_ERROR_TIMEOUT instead of a hang. 0 selects 1000 ms;
 * every other value, up to 0xFFFFFFFF (about 49.7 days), is a limit and
 * never "wait forever".
 * A window of another thread of this process reads and writes its title in
 * a block of the DLL's. When such a call times out, the block is left to
 * that thread, which may still use it when it wakes, and is never freed:
 * about two bytes per title character for each timed-out call (200
 * timed-out sets of a 300-character title keep about 124 KiB). A host that
 * keeps polling a stuck window of its own process pays that much per poll;
 * windows of the calling thread and of other processes cost nothing.
 * A window whose class was registered as ANSI keeps its title as ANSI text:
 * characters its code page lacks are lost there, whichever function sets it.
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

/* Opens help\index.html with the shell's "open" verb. The shell resolves
   this relative path along the search path: the folder of the host's .exe
   first, then the current directory, the system folders and the folders on
   PATH, and opens the first help\index.html it finds there. Keep the help
   folder beside the host's .exe; a host without one may open an unrelated
   page from a folder on PATH.
   Returns the value ShellExecuteA returned: above 32 on success, 32 or less
   is the shell's error code. Shows nothing on failure. */
QUILLMAR_API INT_PTR __stdcall OpenHelp(void);

/* Does nothing. The other functions need no initialisation; this one exists
   for hosts that call an initialiser by habit. */
QUILLMAR_API void __stdcall QMInit(void);

/* ---- Unicode functions ---- */

#define QM_DEFAULT_TIMEOUT         0    /* timeoutMs 0 selects 1000 ms */
#define QM_ERROR_NO_WINDOW        (-1)  /* NULL, or a handle that names no window */
#define QM_ERROR_TIMEOUT          (-2)  /* the window's thread did not answer in time (hung or busy) */
#define QM_ERROR_INVALID_ARGUMENT (-3)  /* NULL title, capacity < 0, NULL buffer with capacity > 0 */
#define QM_ERROR_ACCESS_DENIED    (-4)  /* the platform refused (a window of a more privileged process) */
#define QM_ERROR_INVALID_UTF8     (-5)  /* the UTF-8 title is not well-formed; nothing was set */
#define QM_ERROR_FAILED           (-6)  /* any other refusal, e.g. the window returned FALSE to WM_SETTEXT */
#define QM_ERROR_NO_CONTROL       (-7)  /* no control of that name or ID there, or the window is no control */
#define QM_ERROR_CANCELLED        (-8)  /* a pick ended by Esc or by its cancel event */

/* Reads the whole title of `window`, as the platform holds it: not trimmed,
   any length, whatever the window's class (ANSI or Unicode) and thread. QM_GetWindowTextW writes UTF-16; QM_GetWindowTextUtf8 writes
   UTF-8, with an unpaired surrogate of the title as U+FFFD.
   Returns the title's full length in units of the buffer (UTF-16 code units
   or UTF-8 bytes), without the NUL, whether or not it fitted, as snprintf
   does; or a QM_ERROR_ code.
   `capacity` is the size of `buffer` in those units. 0 asks for the length
   only: `buffer` may then be NULL and is not touched. Otherwise at most
   capacity - 1 units are written and a NUL after them; the cut never splits
   a surrogate pair or a UTF-8 sequence (it moves back to the character
   boundary before). On an error after the arguments were found good, the
   buffer holds the empty string.
   A top-level window of another process gives its stored caption without
   being sent a message, so a hung process never blocks the read. A control
   (a WS_CHILD window) of another process keeps its text itself, and a
   window of this process may too: they are asked with WM_GETTEXT, directly
   on the calling thread, else with the timeout (QM_ERROR_TIMEOUT). A read
   that gave up never writes into `buffer` afterwards.
   Errors, in this order: QM_ERROR_INVALID_ARGUMENT (capacity < 0, or NULL
   buffer with capacity > 0; buffer untouched), QM_ERROR_NO_WINDOW (NULL or
   a handle that names no window; no title is asked for), QM_ERROR_TIMEOUT,
   QM_ERROR_FAILED. */
QUILLMAR_API int __stdcall QM_GetWindowTextW(HWND window, wchar_t *buffer, int capacity,
                                             unsigned int timeoutMs);
QUILLMAR_API int __stdcall QM_GetWindowTextUtf8(HWND window, char *buffer, int capacity,
                                                unsigned int timeoutMs);

/* Sets the title of `window` to `title` (UTF-16, or UTF-8). "" is a valid
   title: it clears the title. Returns 0 when the title was set, or a
   QM_ERROR_ code. The DLL keeps no pointer to `title` after the call.
   A window of the calling thread is set directly. A window of any other
   thread, of this process or another, is sent WM_SETTEXT with the timeout: a
   hung or busy window gives QM_ERROR_TIMEOUT after about `timeoutMs`, or at
   once where the platform already counts the window as hung. On some
   systems such a window may still take the title when its thread wakes.
   Errors, in this order: QM_ERROR_INVALID_ARGUMENT (NULL title),
   QM_ERROR_INVALID_UTF8 (malformed UTF-8: overlong forms, encoded
   surrogates, truncated sequences, bytes F5-FF, stray continuation bytes;
   the title is left as it was), QM_ERROR_NO_WINDOW, QM_ERROR_TIMEOUT,
   QM_ERROR_ACCESS_DENIED, QM_ERROR_FAILED (the window refused the title). */
QUILLMAR_API int __stdcall QM_SetWindowTextW(HWND window, const wchar_t *title, unsigned int timeoutMs);
QUILLMAR_API int __stdcall QM_SetWindowTextUtf8(HWND window, const char *title, unsigned int timeoutMs);

/* The caption the system holds for `window`, of any thread or process, read
   without sending a message: it never waits, even on a hung window. For a
   top-level window it is the title the system shows; a control may keep a
   newer text of its own, which only QM_GetWindowTextW/Utf8 ask it for.
   Buffer, capacity and return value as for QM_GetWindowTextW/Utf8.
   Errors: QM_ERROR_INVALID_ARGUMENT, QM_ERROR_NO_WINDOW, QM_ERROR_FAILED. */
QUILLMAR_API int __stdcall QM_GetWindowCaptionW(HWND window, wchar_t *buffer, int capacity);
QUILLMAR_API int __stdcall QM_GetWindowCaptionUtf8(HWND window, char *buffer, int capacity);

/* ---- Controls, and the window at a point ---- */

/* A control's name is its window class and its rank among the windows of
   that class inside its top-level window, counted from 1 in the order
   EnumChildWindows of the top-level window gives them (depth first; for
   controls created one after another, the order of their creation): the
   first EDIT is "Edit1" when its class is spelt "Edit", the second button
   "Button2". Names are the same whichever part of the window is asked
   about, and whichever program asks. */

/* Writes the name of `control`, as above. Buffer, capacity and return value
   as for QM_GetWindowTextW/Utf8 (the name's full length, or an error).
   Errors: QM_ERROR_INVALID_ARGUMENT, QM_ERROR_NO_WINDOW, QM_ERROR_NO_CONTROL
   (a top-level window, which has no name), QM_ERROR_FAILED. */
QUILLMAR_API int __stdcall QM_GetControlNameW(HWND control, wchar_t *buffer, int capacity);
QUILLMAR_API int __stdcall QM_GetControlNameUtf8(HWND control, char *buffer, int capacity);

/* Finds a control inside `window` (among all its descendants) by `control`:
   a name as above in any case ("edit2"), or a control ID in decimal
   ("1001"; text of digits alone is always an ID). Ranks count over the
   whole top-level window even when `window` is a control inside it.
   Returns 0 with the control in *found, or an error with *found NULL.
   Errors: QM_ERROR_INVALID_ARGUMENT (NULL found, NULL or empty control),
   QM_ERROR_INVALID_UTF8, QM_ERROR_NO_WINDOW (`window` names no window),
   QM_ERROR_NO_CONTROL (none of that name or ID). */
QUILLMAR_API int __stdcall QM_FindControlW(HWND window, const wchar_t *control, HWND *found);
QUILLMAR_API int __stdcall QM_FindControlUtf8(HWND window, const char *control, HWND *found);

#define QM_INNER 1   /* flags: the innermost control rather than its top-level window */

/* The window at point (x, y) of the screen, as the platform's hit test finds
   it (WindowFromPoint): the top-level window there, or with QM_INNER the
   innermost control there. Hidden and disabled windows are passed over.
   Returns 0 with the window in *found, or an error with *found NULL.
   Errors: QM_ERROR_INVALID_ARGUMENT (NULL found, unknown flags),
   QM_ERROR_NO_WINDOW (no window there). */
QUILLMAR_API int __stdcall QM_WindowFromPoint(int x, int y, int flags, HWND *found);

/* Waits for the next click of the left mouse button anywhere on the screen
   and answers the window under it, as QM_WindowFromPoint does with `flags`.
   The click is swallowed: it presses nothing. Esc ends the wait (and is
   swallowed too), and so does `cancel`, an event handle (or NULL for none)
   that another thread may set. The call blocks for up to `timeoutMs` (0
   selects 1000 ms, every other value is a limit, as above) and a moment
   more to swallow the button's release; the calling thread's own windows
   are not served meanwhile, so call it off a thread with windows.
   Returns 0 with the window in *picked, or an error with *picked NULL.
   Errors: QM_ERROR_INVALID_ARGUMENT (NULL picked, unknown flags, an invalid
   cancel handle), QM_ERROR_TIMEOUT, QM_ERROR_CANCELLED (Esc or `cancel`),
   QM_ERROR_NO_WINDOW (no window under the click), QM_ERROR_FAILED (the
   mouse could not be watched). */
QUILLMAR_API int __stdcall QM_PickWindow(int flags, unsigned int timeoutMs, HANDLE cancel, HWND *picked);

#ifdef __cplusplus
}
#endif

#endif /* QUILLMAR_H */
