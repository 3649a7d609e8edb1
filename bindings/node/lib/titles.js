'use strict';
// Reading and setting one window's title, in place or, for the promise API, on a
// worker thread of koffi's, so that a window that does not answer never holds up
// the event loop.

const native = require('./native');
const { failure } = require('./errors');
const { describe, toHandle, toTimeout } = require('./arguments');

const noWindow = -1;

// Most titles fit here; a longer one is read again into a buffer of its size,
// which is kept for the next calls up to a limit, so that a host reading long
// titles over and over reads each once. Each thread of JavaScript loads its
// own copy of this module, so one buffer serves all calls made in place.
let room = Buffer.alloc(2 * 256);
const mostRoomUnits = 32768;
const firstUnits = 256;

// The DLL answers with the whole length whether or not the title fitted; a
// title may grow between two reads, so the next one leaves it some room.
function nextCapacity(length) {
    return length + 1 + (length >> 4);
}

// What a read that returned `length` into `capacity` units of `buffer` gives: the
// title, null for no window, or undefined when the title did not fit.
function titleFrom(length, buffer, capacity, handle, timeout) {
    if (length < 0) {
        if (length === noWindow)
            return null;
        throw failure(length, 'read', handle, timeout);
    }
    return length < capacity ? buffer.toString('utf16le', 0, 2 * length) : undefined;
}

function readTitle(handle, timeout) {
    let buffer = room;
    let capacity = room.length / 2;
    for (;;) {
        const length = native.QM_GetWindowTextW(handle, buffer, capacity, timeout);
        const title = titleFrom(length, buffer, capacity, handle, timeout);
        if (title !== undefined)
            return title;
        capacity = nextCapacity(length);
        buffer = Buffer.allocUnsafe(2 * capacity);
        if (capacity <= mostRoomUnits)
            room = buffer;
    }
}

function checkTitle(title) {
    if (typeof title !== 'string')
        throw new TypeError(`title must be a string, not ${describe(title)}`);
    if (title.includes('\0'))
        throw new TypeError('title must not contain NUL characters: a window title ends at the first one');
}

function writeTitle(handle, title, timeout) {
    const status = native.QM_SetWindowTextW(handle, title, timeout);
    if (status !== 0)
        throw failure(status, 'set', handle, timeout);
}

function getTitle(hwnd, options) {
    const handle = toHandle(hwnd);
    return readTitle(handle, toTimeout(options));
}

function setTitle(hwnd, title, options) {
    const handle = toHandle(hwnd);
    checkTitle(title);
    writeTitle(handle, title, toTimeout(options));
}

// Whether `handle` names a window of the calling thread. The platform calls the
// procedure of such a window directly, so a call on it never waits; from a worker
// it would be a message to a thread that, running JavaScript, serves none.
function onCallingThread(handle) {
    return native.GetWindowThreadProcessId(handle, null) === native.GetCurrentThreadId();
}

function callOnWorker(fn, ...args) {
    return new Promise((resolve, reject) => {
        fn.async(...args, (error, result) => (error ? reject(error) : resolve(result)));
    });
}

async function readTitleOffThread(handle, timeout) {
    if (onCallingThread(handle))
        return readTitle(handle, timeout);
    // Each call has buffers of its own: calls may run side by side.
    let capacity = firstUnits;
    for (;;) {
        const buffer = Buffer.allocUnsafe(2 * capacity);
        const length = await callOnWorker(native.QM_GetWindowTextW, handle, buffer, capacity, timeout);
        const title = titleFrom(length, buffer, capacity, handle, timeout);
        if (title !== undefined)
            return title;
        capacity = nextCapacity(length);
    }
}

async function writeTitleOffThread(handle, title, timeout) {
    if (onCallingThread(handle))
        return writeTitle(handle, title, timeout);
    const status = await callOnWorker(native.QM_SetWindowTextW, handle, title, timeout);
    if (status !== 0)
        throw failure(status, 'set', handle, timeout);
}

module.exports = { getTitle, setTitle, readTitle, readTitleOffThread, writeTitleOffThread, checkTitle };
