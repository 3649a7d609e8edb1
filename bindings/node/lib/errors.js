'use strict';
// QuillmarError, for every refusal of a call with good arguments, and its messages.

const native = require('./native');

// The DLL's status codes, by number.
const codes = new Map([
    [-1, 'NO_WINDOW'],
    [-2, 'TIMEOUT'],
    [-3, 'INVALID_ARGUMENT'],
    [-4, 'ACCESS_DENIED'],
    [-6, 'FAILED'],
    [-7, 'NO_CONTROL'],
    [-8, 'CANCELLED'],
]);

class QuillmarError extends Error {
    constructor(message, code, status) {
        super(message);
        this.name = 'QuillmarError';
        this.code = code;
        this.status = status;
    }
}

function handleText(handle) {
    return '0x' + BigInt.asUintN(native.pointerBits, BigInt(handle)).toString(16);
}

// The error for the DLL's status `status` from an attempt to `action` ('read' or 'set')
// the title of `handle` with `timeout` (0 for the default).
function failure(status, action, handle, timeout) {
    const code = codes.get(status) ?? 'FAILED';
    const window = `window ${handleText(handle)}`;
    let message;
    switch (code) {
    case 'NO_WINDOW':
        message = `${handleText(handle)} names no window`;
        break;
    case 'TIMEOUT':
        // A thread the system already counts as hung is given up on at once.
        message = native.IsHungAppWindow(handle)
            ? `${window} is not responding: Windows counts its thread as hung`
            : `${window} did not answer within ${timeout || 1000} ms: its thread is hung or busy`;
        break;
    case 'INVALID_ARGUMENT':
        message = `Quillmar.dll refused the arguments to ${action} the title of ${window}`;
        break;
    case 'ACCESS_DENIED':
        message = `the system refused to ${action} the title of ${window} (a window of a more privileged process)`;
        break;
    default:
        message = `could not ${action} the title of ${window} (status ${status})`;
    }
    return new QuillmarError(message, code, status);
}

// The error for the DLL's status `status` from any other call; `message` says what failed.
function callFailed(status, message) {
    return new QuillmarError(message, codes.get(status) ?? 'FAILED', status);
}

// A wait of the package itself that ran out of time: the code and status of the DLL's timeout.
function waitTimedOut(what, timeout) {
    return new QuillmarError(`${what} within ${timeout} ms`, 'TIMEOUT', -2);
}

// What Node's own functions reject with when their signal aborts.
class AbortError extends Error {
    constructor(cause) {
        super('The operation was aborted', { cause });
        this.name = 'AbortError';
        this.code = 'ABORT_ERR';
    }
}

function throwIfAborted(signal) {
    if (signal?.aborted)
        throw new AbortError(signal.reason);
}

module.exports = { QuillmarError, AbortError, failure, callFailed, handleText, waitTimedOut, throwIfAborted };
