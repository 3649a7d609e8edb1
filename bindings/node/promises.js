'use strict';
// quillmar/promises: the functions of 'quillmar' as promises, and waiting for
// windows and titles. A call that may wait for a window's thread runs on a worker
// thread, so a window that does not answer costs the event loop nothing; the calls
// on one window run in the order they were made (lib/calls.js). Listings never
// wait for a window and run in place, in slices.

const { setTimeout: sleep } = require('node:timers/promises');
const { QuillmarError, waitTimedOut } = require('./lib/errors');
const { describe, toHandle, toTimeout, checkOptions, toMilliseconds } = require('./lib/arguments');
const { readTitleInTurn, writeTitleInTurn, checkTitle } = require('./lib/titles');
const { listMatchingInSlices, activeFacts } = require('./lib/windows');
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

async function listWindows(filter) {
    return listMatchingInSlices(filter, Infinity);
}

async function findWindow(filter) {
    return (await listMatchingInSlices(filter, 1))[0] ?? null;
}

async function activeWindow() {
    return activeFacts();
}

// What Node's own functions reject with when their signal aborts.
class AbortError extends Error {
    constructor(cause) {
        super('The operation was aborted', { cause });
        this.name = 'AbortError';
        this.code = 'ABORT_ERR';
    }
}

function toSignal(options) {
    const signal = options.signal;
    if (signal !== undefined && !(signal instanceof AbortSignal))
        throw new TypeError(`options.signal must be an AbortSignal, not ${describe(signal)}`);
    return signal;
}

function throwIfAborted(signal) {
    if (signal?.aborted)
        throw new AbortError(signal.reason);
}

function toFlag(options, field) {
    const value = options[field];
    if (value !== undefined && typeof value !== 'boolean')
        throw new TypeError(`options.${field} must be a boolean, not ${describe(value)}`);
    return value === true;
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
        const [found = null] = await listMatchingInSlices(filter, 1);
        throwIfAborted(signal);
        if (gone ? found === null : found !== null)
            return gone ? undefined : found;
        let pause = Math.min(interval, longestTimer);
        if (timeout !== undefined) {
            const left = timeout - (performance.now() - start);
            if (left <= 0) {
                const what = gone ? 'a window still matched' : 'no window matched';
                throw waitTimedOut(`${what} ${JSON.stringify(filter ?? {})}`, timeout);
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
    getTitle, setTitle, listWindows, findWindow, activeWindow, waitForWindow, watchTitle, QuillmarError,
};
