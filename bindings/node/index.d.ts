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

/** A window's rectangle on the screen, in pixels; `right` and `bottom` lie just outside it. */
export interface WindowRect {
    readonly left: number;
    readonly top: number;
    readonly right: number;
    readonly bottom: number;
}

/** A top-level window as `listWindows`, `findWindow` and `activeWindow` give it. */
export interface WindowInfo {
    /** The handle, in the form `getTitle` and `setTitle` take: its 32 significant bits, unsigned. */
    readonly hwnd: number;
    /**
     * The whole title: the caption the system holds for the window, the text its
     * title bar shows, read without asking the window, so a busy window has it too.
     */
    readonly title: string;
    /** The name of the window's class, as the system has it. */
    readonly className: string;
    /** The id of the process that owns the window. */
    readonly pid: number;
    /** The file name of the process's executable (`'notepad.exe'`); `''` when the system does not say. */
    readonly processName: string;
    /** Whether the window is visible. */
    readonly visible: boolean;
    /** Where the window is on the screen. */
    readonly rect: WindowRect;
}

/**
 * A window inside another (a control), as a listing with `parent`, `windowAt` and
 * `pickWindow` give it. Tell it from a top-level window by `'control' in info`.
 */
export interface ControlInfo extends WindowInfo {
    /**
     * The text the control gave when it was asked (`answered`), as `getTitle` reads it;
     * otherwise the caption the system holds for it, which may be stale or empty.
     */
    readonly title: string;
    /** The window it is directly inside, in the form of `hwnd`. */
    readonly parent: number;
    /**
     * Its name, as Quillmar.dll gives it: its class and its rank among the windows of
     * that class inside its top-level window, counted from 1 in the platform's order
     * (`'Edit2'`).
     */
    readonly control: string;
    /** Its control ID. */
    readonly id: number;
    /** Whether it gave its text within the listing's timeout; false: `title` is the caption. */
    readonly answered: boolean;
}

/**
 * Which windows to list or find; every field given must match. Comparisons of text
 * ignore case for every letter that has one (`'ÉCOLE'` finds `'école'`).
 */
export interface WindowFilter {
    /** Text the title contains; with `exact`, the whole title. */
    title?: string;
    /** `title` is the whole title, not a part of it. */
    exact?: boolean;
    /** The window's class name, whole. */
    className?: string;
    /** The id of the process that owns the window. */
    pid?: number;
    /** The executable's file name, `.exe` optional: `'notepad'` or `'notepad.exe'`. */
    processName?: string;
    /** Hidden windows too; by default only visible ones. Inside `parent` every window is listed. */
    all?: boolean;
    /**
     * List the windows inside this one instead of the top-level windows: all its
     * descendants in the platform's order, hidden ones and ones without text too.
     */
    parent?: WindowHandle;
    /**
     * With `parent`: the control of this name, in any case (`'edit2'`), or of this
     * control ID (`1001` or `'1001'`), as Quillmar.dll finds it.
     */
    control?: string | number;
}

/** A filter for the windows inside `parent`. */
export interface ControlFilter extends WindowFilter {
    parent: WindowHandle;
}

export interface ListOptions {
    /**
     * With `parent`: milliseconds for all the controls of one listing together to give
     * their texts, from 1 to 4294967295; left out, 1000. A control that has not given
     * its text by then is listed with the caption the system holds, `answered: false`.
     */
    timeout?: number;
}

export interface PointOptions {
    /** The innermost control at the point, rather than its top-level window. */
    inner?: boolean;
    /** Milliseconds for a control there to give its text, as `ListOptions.timeout`; left out, 1000. */
    timeout?: number;
}

export type QuillmarErrorCode =
    'TIMEOUT' | 'NO_WINDOW' | 'INVALID_ARGUMENT' | 'ACCESS_DENIED' | 'NO_CONTROL' | 'CANCELLED' | 'FAILED';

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
 * A top-level window of another process is read without waiting for it, even
 * when it is hung; a window of this process on another, busy thread, or a
 * control of another process, is asked and gives a `TIMEOUT` when it does not answer.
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

/**
 * With `filter.parent`, the windows inside it that pass `filter`, in the platform's
 * order, each asked for its text: all of them within `options.timeout` together, so a
 * busy window costs one timeout at most, however many controls it has.
 * @throws {TypeError} a wrong filter, or `control` without `parent`
 * @throws {RangeError} a pid, a control ID, a handle or a timeout out of range
 * @throws {QuillmarError} `NO_WINDOW` when `parent` names no window
 */
export function listWindows(filter: ControlFilter, options?: ListOptions): ControlInfo[];
/**
 * The top-level windows that have a title and pass `filter`, in the system's order
 * (front to back). Visible windows only, unless `filter.all`. No window is asked
 * anything: a busy one is listed at once, with the caption the system holds.
 * @throws {TypeError} a filter that is not an object, an unknown field or a field of the wrong type
 * @throws {RangeError} a pid out of range
 */
export function listWindows(filter?: WindowFilter, options?: ListOptions): WindowInfo[];

/** The first window `listWindows(filter, options)` would give, or `null`. */
export function findWindow(filter: ControlFilter, options?: ListOptions): ControlInfo | null;
export function findWindow(filter?: WindowFilter, options?: ListOptions): WindowInfo | null;

/**
 * The window at point (x, y) of the screen as the platform's hit test finds it: the
 * top-level window there, or with `inner` the innermost control there, given as a
 * listing gives it (a control asked for its text within `timeout`); `null` where
 * there is none.
 * @throws {TypeError} {RangeError} wrong arguments
 */
export function windowAt(x: number, y: number, options?: PointOptions): WindowInfo | ControlInfo | null;

/**
 * The foreground window as a listing gives it, or `null` when there is none. Its
 * title may be `''`.
 */
export function activeWindow(): WindowInfo | null;

/** The full path of the Quillmar.dll this process loaded. */
export const dllPath: string;
