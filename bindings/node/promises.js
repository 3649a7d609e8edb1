'use strict';
// quillmar/promises: the functions of 'quillmar' as promises, waiting for windows
// and titles, and picking a window by click. A call that may wait for a window's
// thread runs on a worker thread, so a window that does not answer costs the event
// loop nothing; the calls on one window run in the order they were made
// (lib/calls.js). Listings run in place, in slices; one inside a window asks its
// controls for their texts in that window's turn, on a worker thread.

const { setTimeout: sleep } = require('node:timers/promises');
const { QuillmarError, waitTimedOut, throwIfAborted } = require('./lib/errors');
const { toHandle, toTimeout, checkOptions, toMilliseconds, toFlag, toSignal } = require('./lib/arguments');
const { readTitleInTurn, writeTitleInTurn, checkTitle } = require('./lib/titles');
const { listMatchingInSlices, activeFacts, defaultTimeout } = require('./lib/windows');
const { windowAtInTurn, pickWindow } = require('./lib/pointer');
const { checkFilter } = require('./lib/filter');

const defaultInterval = 100;
const longestTimer = 0x7FFFFFFF;    // a longer delay makes Node's timers fire at once

async function getTitle(hwnd, options) {
    const handle = toHandle(hwnd);
    return readTitleInTurn(handle, toTimeout(options));
}

async function setTitle(hwnd, title, options) {
    const handle = toHandle(hwnd);
    checkTitle(title);
    await writeTitleInTurn(handle, title, toTimeout(options));
}

async function listWindows(filter, options) {
    return listMatchingInSlices(filter, Infinity, options);
}

async function findWindow(filter, options) {
    return (await listMatchingInSlices(filter, 1, options))[0] ?? null;
}

async function activeWindow() {
    return activeFacts();
}

async function windowAt(x, y, options) {
    return windowAtInTurn(x, y, options);
}

// What one look of waitForWindow finds: the first window that matches, or null.
// Inside a window, the controls are asked for their texts for no longer than the
// wait has left; once the window itself is gone, none matches.
async function lookFor(filter, left, gone) {
    const options = filter?.parent === undefined ? undefined
        : { timeout: Math.max(1, Math.min(defaultTimeout, Math.ceil(left))) };
    try {
        const [found = null] = await listMatchingInSlices(filter, 1, options);
        return found;
    } catch (error) {
        if (gone && error instanceof QuillmarError && error.code === 'NO_WINDOW')
            return null;
        throw error;
    }
}

// A handle in the filter may be a bigint, which JSON does not take.
function describeFilter(filter) {
    return JSON.stringify(filter ?? {}, (key, value) => (typeof value === 'bigint' ? String(value) : value));
}

async function waitForWindow(filter, options) {
    checkFilter(filter);
    options = checkOptions(options);
    const timeout = toMilliseconds(options, 'timeout', undefined);
    const interval = toMilliseconds(options, 'interval', defaultInterval);
    const gone = toFlag(options, 'gone');
    const signal = toSignal(options);
    const start = performance.now();
    for (;;) {
        throwIfAborted(signal);
        const found = await lookFor(filter, timeout === undefined ? Infinity : timeout - (performance.now() - start),
                                    gone);
        throwIfAborted(signal);
        if (gone ? found === null : found !== null)
            return gone ? undefined : found;
        let pause = Math.min(interval, longestTimer);
        if (timeout !== undefined) {
            const left = timeout - (performance.now() - start);
            if (left <= 0) {
                const what = gone ? 'a window still matched' : 'no window matched';
                throw waitTimedOut(`${what} ${describeFilter(filter)}`, timeout);
            }
            pause = Math.min(pause, Math.ceil(left));
        }
        await sleep(pause, undefined, { signal });
    }
}

async function* watching(handle, interval, signal) {
    throwIfAborted(signal);
    let title = await readTitleInTurn(handle, 0);
    throwIfAborted(signal);
    if (title === null)
        return;
    yield title;
    for (;;) {
        await sleep(interval, undefined, { signal });
        let now;
        try {
            now = await readTitleInTurn(handle, 0);
        } catch (error) {
            // A look that got no answer changes nothing.
            if (error instanceof QuillmarError)
                continue;
            throw error;
        }
        throwIfAborted(signal);
        if (now === null)
            return;
        if (now !== title) {
            title = now;
            yield title;
        }
    }
}

// Checks its arguments at once; the looking starts with the first next().
function watchTitle(hwnd, options) {
    const handle = toHandle(hwnd);
    options = checkOptions(options);
    const interval = Math.min(toMilliseconds(options, 'interval', defaultInterval), longestTimer);
    return watching(handle, interval, toSignal(options));
}

module.exports = {
    getTitle, setTitle, listWindows, findWindow, activeWindow, windowAt, pickWindow, waitForWindow, watchTitle,
    QuillmarError,
};
