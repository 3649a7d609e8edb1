/// <reference types="node" />
import type {
    WindowHandle, TitleOptions, WindowFilter, WindowInfo, ControlFilter, ControlInfo, ListOptions, PointOptions,
} from './index';

export type {
    WindowHandle, TitleOptions, WindowFilter, WindowInfo, WindowRect, ControlFilter, ControlInfo, ListOptions,
    PointOptions, QuillmarErrorCode,
} from './index';
export { QuillmarError } from './index';

/**
 * As `getTitle` of `quillmar`. A read that has to wait for the window's thread
 * runs on a worker thread; any other in place, where it never waits. Calls on one
 * window end in the order they were made.
 */
export function getTitle(hwnd: WindowHandle, options?: TitleOptions): Promise<string | null>;

/**
 * As `setTitle` of `quillmar`: a hung window of another thread makes the promise
 * reject with `TIMEOUT` while the event loop runs on, and holds one worker thread
 * meanwhile; calls on other windows go on.
 */
export function setTitle(hwnd: WindowHandle, title: string, options?: TitleOptions): Promise<void>;

/**
 * As `listWindows` of `quillmar`, in place in slices of a few milliseconds, between
 * which the event loop runs. With `parent` it runs in the turn of that window, and
 * asks the controls for their texts on a worker thread.
 */
export function listWindows(filter: ControlFilter, options?: ListOptions): Promise<ControlInfo[]>;
export function listWindows(filter?: WindowFilter, options?: ListOptions): Promise<WindowInfo[]>;

/** As `findWindow` of `quillmar`. */
export function findWindow(filter: ControlFilter, options?: ListOptions): Promise<ControlInfo | null>;
export function findWindow(filter?: WindowFilter, options?: ListOptions): Promise<WindowInfo | null>;

/** As `windowAt` of `quillmar`; a control there is asked for its text on a worker thread. */
export function windowAt(x: number, y: number, options?: PointOptions): Promise<WindowInfo | ControlInfo | null>;

export interface PickOptions {
    /** The innermost control clicked, rather than its top-level window. */
    inner?: boolean;
    /** Milliseconds to wait for the click, from 1 to 4294967295; left out, no limit. */
    timeout?: number;
    /** Ends the wait with an `AbortError`. */
    signal?: AbortSignal;
}

/**
 * Waits for the next click of the left mouse button anywhere on the screen, and
 * resolves with the window clicked (as `windowAt` gives it), or `null` for a click
 * where there is no window. The click itself presses nothing. It waits on a worker
 * thread; picks made while one waits take their turn after it.
 * @throws {QuillmarError} `CANCELLED` when the user presses Esc, `TIMEOUT` when
 *   `timeout` ends first; an `AbortError` when `signal` aborts
 */
export function pickWindow(options?: PickOptions): Promise<WindowInfo | ControlInfo | null>;

/** As `activeWindow` of `quillmar`. */
export function activeWindow(): Promise<WindowInfo | null>;

export interface WaitOptions {
    /** Milliseconds to wait, from 1 to 4294967295; left out, no limit. */
    timeout?: number;
    /** Milliseconds between two looks at the windows, from 1 to 4294967295; left out, 100. */
    interval?: number;
    /** Wait until no window matches, instead of until one does. */
    gone?: boolean;
    /** Ends the wait with an `AbortError`. */
    signal?: AbortSignal;
}

/**
 * The first window that matches `filter` once there is one. Rejects with a
 * `QuillmarError` of code `TIMEOUT` when `timeout` ends first, and with an
 * `AbortError` when `signal` aborts.
 */
export function waitForWindow(filter: WindowFilter | undefined,
                              options: WaitOptions & { gone: true }): Promise<void>;
export function waitForWindow(filter: ControlFilter, options?: WaitOptions): Promise<ControlInfo>;
export function waitForWindow(filter?: WindowFilter, options?: WaitOptions): Promise<WindowInfo>;

export interface WatchOptions {
    /** Milliseconds between two looks at the title, from 1 to 4294967295; left out, 100. */
    interval?: number;
    /** Ends the watch: the pending `next()` rejects with an `AbortError`. */
    signal?: AbortSignal;
}

/**
 * The window's title now, then each new title, for `for await`. It ends when the
 * window goes away. A look that gets no answer is skipped.
 * @throws {TypeError} {RangeError} wrong arguments, at once
 */
export function watchTitle(hwnd: WindowHandle, options?: WatchOptions): AsyncGenerator<string, void, undefined>;
