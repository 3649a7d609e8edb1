'use strict';
// The window at a point of the screen, and the window a person picks with a
// click: the DLL finds both, and the package gives the facts a listing gives.

const native = require('./native');
const { QuillmarError, AbortError, callFailed, throwIfAborted } = require('./errors');
const { describe, handleNumber, checkOptions, toMilliseconds, toTimeout, toFlag, toSignal } = require('./arguments');
const { controlName, topLevelFacts } = require('./facts');
const { walkControls, handleIn } = require('./controls');
const { runInPlace, runInSlices, defaultTimeout } = require('./windows');
const { callOnWindow } = require('./calls');

const innerFlag = 1;                    // QM_INNER
const noWindow = -1;                    // QM_ERROR_NO_WINDOW
const timedOut = -2;                    // QM_ERROR_TIMEOUT
const cancelled = -8;                   // QM_ERROR_CANCELLED
const noLimit = 0xFFFFFFFF;             // the longest wait the DLL takes: about 49 days
const pointerBytes = native.pointerBits / 8;

function toCoordinate(value, name) {
    if (typeof value !== 'number')
        throw new TypeError(`${name} must be a number of pixels, not ${describe(value)}`);
    if (!Number.isInteger(value) || value < -0x80000000 || value > 0x7FFFFFFF)
        throw new RangeError(`${name} must be a whole number of pixels from -2147483648 to 2147483647, not ${value}`);
    return value;
}

function toFlags(options) {
    return toFlag(options, 'inner') ? innerFlag : 0;
}

// The window at (x, y) as the platform's hit test finds it, or null where there is none.
function handleAt(x, y, flags) {
    const found = Buffer.alloc(pointerBytes);
    const status = native.QM_WindowFromPoint(x, y, flags, found);
    if (status === noWindow)
        return null;
    if (status !== 0)
        throw callFailed(status, `could not find the window at ${x}, ${y} (status ${status})`);
    return handleIn(found);
}

// A control is given as a listing of the windows inside its parent gives it, its
// text asked within `timeout`; a top-level window with the caption the system holds.
function factsOf(handle, timeout) {
    if (controlName(handle) === null)
        return topLevelFacts(handle);
    return runInPlace(walkControls(() => [handle], {}, 1, timeout))[0] ?? null;
}

// As factsOf, a control's text read in the control's turn, on a worker thread where it may wait.
async function factsInTurn(handle, timeout) {
    if (controlName(handle) === null)
        return topLevelFacts(handle);
    const [facts = null] = await callOnWindow(handleNumber(handle),
        (lane) => runInSlices(walkControls(() => [handle], {}, 1, timeout), lane));
    return facts;
}

function checkPoint(x, y, options) {
    options = checkOptions(options);
    return { x: toCoordinate(x, 'x'), y: toCoordinate(y, 'y'), flags: toFlags(options),
             timeout: toTimeout(options) || defaultTimeout };
}

function windowAt(x, y, options) {
    const point = checkPoint(x, y, options);
    const handle = handleAt(point.x, point.y, point.flags);
    return handle === null ? null : factsOf(handle, point.timeout);
}

async function windowAtInTurn(x, y, options) {
    const point = checkPoint(x, y, options);
    const handle = handleAt(point.x, point.y, point.flags);
    return handle === null ? null : factsInTurn(handle, point.timeout);
}

// The cancel events of the picks that wait now. A pick holds one of libuv's
// threads, which Node.js waits for when the process exits: an exit ends them first.
const waiting = new Set();

function endWaitingPicks() {
    for (const cancel of waiting)
        native.SetEvent(cancel);
}

// The picked window's handle, or null for a click where there is no window. The
// DLL waits on a worker thread; `signal` sets the event that cancels its wait.
async function pickInLane(lane, flags, timeout, signal) {
    throwIfAborted(signal);
    const cancel = native.CreateEventW(null, 1, 0, null);     // manual reset, not set
    if (!cancel)
        throw new QuillmarError('could not create the event that cancels a pick', 'FAILED', -6);
    const abort = () => native.SetEvent(cancel);
    signal?.addEventListener('abort', abort);
    if (waiting.size === 0)
        process.on('exit', endWaitingPicks);
    waiting.add(cancel);
    try {
        const picked = Buffer.alloc(pointerBytes);
        const status = await lane.call(native.QM_PickWindow, flags, timeout, cancel, picked);
        throwIfAborted(signal);
        switch (status) {
        case 0:
            return handleIn(picked);
        case noWindow:
            return null;
        case cancelled:
            throw new QuillmarError('the pick was cancelled: Esc was pressed', 'CANCELLED', status);
        case timedOut:
            throw new QuillmarError(`no window was picked within ${timeout} ms`, 'TIMEOUT', status);
        default:
            throw callFailed(status, `could not pick a window (status ${status})`);
        }
    } finally {
        // The DLL has let go of the event: the call has returned.
        signal?.removeEventListener('abort', abort);
        waiting.delete(cancel);
        if (waiting.size === 0)
            process.off('exit', endWaitingPicks);
        native.CloseHandle(cancel);
    }
}

// Picks take turns as the calls on one window do, under a key no window has: a
// click answers one pick only, the first one made.
const picks = 'pick';

async function pickWindow(options) {
    options = checkOptions(options);
    const flags = toFlags(options);
    const timeout = toMilliseconds(options, 'timeout', noLimit);
    const signal = toSignal(options);
    throwIfAborted(signal);
    let started = false;
    const turn = callOnWindow(picks, (lane) => {
        started = true;
        return pickInLane(lane, flags, timeout, signal);
    });
    // A pick that waits for its turn ends at once when aborted; one that runs ends
    // with the DLL's call, which the event ends.
    const handle = await new Promise((resolve, reject) => {
        const abort = () => {
            if (!started)
                reject(new AbortError(signal.reason));
        };
        signal?.addEventListener('abort', abort, { once: true });
        turn.then(resolve, reject).finally(() => signal?.removeEventListener('abort', abort));
    });
    return handle === null ? null : factsInTurn(handle, defaultTimeout);
}

module.exports = { windowAt, windowAtInTurn, pickWindow };
