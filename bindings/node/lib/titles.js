'use strict';
// Reading and setting one window's title: in place, and for the promise API in
// the window's turn, on a worker thread when the window's thread may have to
// answer, so that a window that does not answer never holds up the event loop.

const native = require('./native');
const { QuillmarError, failure } = require('./errors');
const { describe, toHandle, toTimeout, handleNumber } = require('./arguments');
const { callOnWindow } = require('./calls');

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

// What `read(handle, buffer, capacity, timeout)` gives, read into the module's
// room, and again into a larger buffer while the title does not fit.
function readWhole(read, handle, timeout) {
    let buffer = room;
    let capacity = room.length / 2;
    for (;;) {
        const length = read(handle, buffer, capacity, timeout);
        const title = titleFrom(length, buffer, capacity, handle, timeout);
        if (title !== undefined)
            return title;
        capacity = nextCapacity(length);
        buffer = Buffer.allocUnsafe(2 * capacity);
        if (capacity <= mostRoomUnits)
            room = buffer;
    }
}

// The title as the window gives it, asked with `timeout` where its thread has to answer.
function readTitle(handle, timeout) {
    return readWhole(native.QM_GetWindowTextW, handle, timeout);
}

function captionInto(handle, buffer, capacity) {
    return native.QM_GetWindowCaptionW(handle, buffer, capacity);
}

// The caption the system holds for the window: never asks the window, never waits.
function readCaption(handle) {
    return readWhole(captionInto, handle, 0);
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

const childStyle = 0x40000000;          // WS_CHILD
const styleIndex = -16;                 // GWL_STYLE
const number = Buffer.alloc(4);

// Whose `handle` is, which decides whether a call on it may wait: 'none' for no
// window, 'thread' for one of the calling thread (the platform calls its procedure
// directly, so nothing waits), 'process' for one of another thread of this process,
// 'other' for one of another process.
function ownerOf(handle) {
    number.writeUInt32LE(0);
    const thread = native.GetWindowThreadProcessId(handle, number);
    if (!thread)
        return 'none';
    if (thread === native.GetCurrentThreadId())
        return 'thread';
    return number.readUInt32LE(0) === process.pid ? 'process' : 'other';
}

// Whether a read of `handle` may wait for the window's thread: a window of another
// thread of this process, or a control of another process, which keeps its text
// itself and is asked. A top-level window of another process gives the caption the
// system holds, and one of the calling thread answers at once.
function readMayWait(handle) {
    switch (ownerOf(handle)) {
    case 'process':
        return true;
    case 'other':
        return (native.GetWindowLongW(handle, styleIndex) & childStyle) !== 0;
    default:
        return false;
    }
}

function readInTurn(lane, handle, timeout) {
    if (!readMayWait(handle))
        return readTitle(handle, timeout);
    return readOnWorker(lane, handle, () => timeout);
}

// The title read on a worker thread through `lane`, each attempt with the timeout
// `timeoutNow()` gives at that moment: -2 (QM_ERROR_TIMEOUT) when nothing is left.
async function readOnWorker(lane, handle, timeoutNow) {
    // Each call has buffers of its own: calls may run side by side.
    let capacity = firstUnits;
    for (;;) {
        const buffer = Buffer.allocUnsafe(2 * capacity);
        const timeout = timeoutNow();
        const length = timeout < 0 ? timeout
            : await lane.call(native.QM_GetWindowTextW, handle, buffer, capacity, timeout);
        const title = titleFrom(length, buffer, capacity, handle, timeout);
        if (title !== undefined)
            return title;
        capacity = nextCapacity(length);
    }
}

const timedOut = -2;                    // QM_ERROR_TIMEOUT

// The milliseconds left before `deadline` (a time of performance.now()), or
// timedOut once it has passed: the DLL takes 0 for its default of a second, so
// nothing left means no question.
function timeLeft(deadline) {
    const left = Math.floor(deadline - performance.now());
    return left >= 1 ? Math.min(left, 0xFFFFFFFF) : timedOut;
}

// What a read that shares a deadline gives for a failure: no answer.
function noAnswer(error) {
    if (error instanceof QuillmarError)
        return undefined;
    throw error;
}

// A read that shares `deadline` with other reads: the text, null for no window, or
// undefined when the window gave none in time (or refused), in place.
function readBefore(handle, deadline) {
    try {
        return readWhole((window, buffer, capacity) => {
            const timeout = timeLeft(deadline);
            return timeout < 0 ? timeout : native.QM_GetWindowTextW(window, buffer, capacity, timeout);
        }, handle, 0);
    } catch (error) {
        return noAnswer(error);
    }
}

// As readBefore, or a promise of it where the read may wait: that one runs on a
// worker thread through `lane`.
function readBeforeInLane(lane, handle, deadline) {
    if (!readMayWait(handle))
        return readBefore(handle, deadline);
    return readOnWorker(lane, handle, () => timeLeft(deadline)).catch(noAnswer);
}

async function writeInTurn(lane, handle, title, timeout) {
    const owner = ownerOf(handle);
    if (owner === 'none' || owner === 'thread')
        return writeTitle(handle, title, timeout);
    const status = await lane.call(native.QM_SetWindowTextW, handle, title, timeout);
    if (status !== 0)
        throw failure(status, 'set', handle, timeout);
}

// The title of `handle`, or null, read in the window's turn among the promise API's calls.
function readTitleInTurn(handle, timeout) {
    return callOnWindow(handleNumber(handle), (lane) => readInTurn(lane, handle, timeout));
}

function writeTitleInTurn(handle, title, timeout) {
    return callOnWindow(handleNumber(handle), (lane) => writeInTurn(lane, handle, title, timeout));
}

module.exports = {
    getTitle, setTitle, readTitle, readCaption, readBefore, readBeforeInLane, readTitleInTurn, writeTitleInTurn,
    checkTitle,
};
