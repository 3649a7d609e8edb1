/// <reference types="node" />

/**
 * A window handle: a number (its low 32 bits count, as on Windows, where window
 * handles have 32 significant bits; negative numbers are sign-extended), a
 * bigint holding the full value, or a Buffer as Electron's
 * `BrowserWindow.getNativeWindowHandle()` returns it.
 */
export type WindowHandle = number | bigint | Uint8Array;

export interface TitleOptions {
    /**
     * Milliseconds to wait for a window whose thread has to answer: from 1 to
     * 4294967295. Left out, 1000.
     */
    timeout?: number;
}

export type QuillmarErrorCode = 'TIMEOUT' | 'NO_WINDOW' | 'INVALID_ARGUMENT' | 'ACCESS_DENIED' | 'FAILED';

/** Thrown for every failure of a call that had good arguments. */
export class QuillmarError extends Error {
    readonly name: 'QuillmarError';
    /** What went wrong, as a word. */
    readonly code: QuillmarErrorCode;
    /** The status Quillmar.dll returned (a negative number). */
    readonly status: number;
}

/**
 * The whole title of the window, or `null` when the handle names no window.
 * A window of another process is read without waiting for it, even when it is
 * hung; a window of this process on another, busy thread gives a `TIMEOUT`.
 * @throws {TypeError} a wrong type of argument
 * @throws {RangeError} a handle or timeout out of range
 * @throws {QuillmarError} `TIMEOUT`, `ACCESS_DENIED` or `FAILED`
 */
export function getTitle(hwnd: WindowHandle, options?: TitleOptions): string | null;

/**
 * Sets the title of the window; `''` clears it.
 * @throws {TypeError} a wrong type of argument, or a title holding a NUL character
 * @throws {RangeError} a handle or timeout out of range
 * @throws {QuillmarError} `NO_WINDOW`, `TIMEOUT` (the window's thread did not answer in time;
 *   on some systems it may still take the title when it wakes), `ACCESS_DENIED` or `FAILED`
 */
export function setTitle(hwnd: WindowHandle, title: string, options?: TitleOptions): void;

/** The full path of the Quillmar.dll this process loaded. */
export const dllPath: string;
