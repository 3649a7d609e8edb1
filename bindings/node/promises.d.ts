/// <reference types="node" />
import type { WindowHandle, TitleOptions, WindowFilter, WindowInfo } from './index';

export type { WindowHandle, TitleOptions, WindowFilter, WindowInfo, QuillmarErrorCode } from './index';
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
 * As `listWindows` of `quillmar`: it never waits for a window, and runs in place in
 * slices of a few milliseconds, between which the event loop runs.
 */
export function listWindows(filter?: WindowFilter): Promise<WindowInfo[]>;

/** As `findWindow` of `quillmar`. */
export function findWindow(filter?: WindowFilter): Promise<WindowInfo | null>;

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
