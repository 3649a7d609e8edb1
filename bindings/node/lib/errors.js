'use strict';
// The package's errors: QuillmarError for every refusal of a call with good
// arguments, and the checks that turn wrong arguments into TypeError and RangeError.

const native = require('./native');

// The DLL's status codes, by number.
const codes = new Map([
    [-1, 'NO_WINDOW'],
    [-2, 'TIMEOUT'],
    [-3, 'INVALID_ARGUMENT'],
    [-4, 'ACCESS_DENIED'],
    [-6, 'FAILED'],
]);
const statusOf = { NO_WINDOW: -1, TIMEOUT: -2 };

class QuillmarError extends Error {
    constructor(message, code, status) {
        super(message);
        this.name = 'QuillmarError';
        this.code = code;
        this.status = status;
    }
}

function describe(value) {
    if (value === null)
        return 'null';
    if (Array.isArray(value))
        return 'an array';
    return typeof value === 'object' ? `an instance of ${value.constructor?.name ?? 'Object'}` : `type ${typeof value}`;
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

// A wait of the package itself that ran out of time.
function waitTimedOut(what, timeout) {
    return new QuillmarError(`${what} within ${timeout} ms`, 'TIMEOUT', statusOf.TIMEOUT);
}

// A handle as the FFI passes it. Window handles have 32 significant bits on
// both machines: a number is read as its low 32 bits, signed, and so is
// sign-extended in a 64-bit process, as the platform does. A bigint or a
// Buffer (Electron's getNativeWindowHandle()) is the handle's full value.
function toHandle(hwnd) {
    const bits = native.pointerBits;
    if (typeof hwnd === 'number') {
        if (!Number.isInteger(hwnd))
            throw new TypeError(`hwnd must be an integer, not ${hwnd}`);
        if (hwnd < -0x80000000 || hwnd > 0xFFFFFFFF)
            throw new RangeError(`hwnd ${hwnd} is out of range: window handles have 32 bits`);
        return hwnd | 0;
    }
    if (typeof hwnd === 'bigint') {
        if (hwnd < -(1n << BigInt(bits - 1)) || hwnd >= 1n << BigInt(bits))
            throw new RangeError(`hwnd ${hwnd} does not fit a ${bits}-bit handle`);
        const handle = BigInt.asIntN(bits, hwnd);
        return Number.isSafeInteger(Number(handle)) ? Number(handle) : handle;
    }
    if (hwnd instanceof Uint8Array) {
        if (hwnd.length !== bits / 8)
            throw new TypeError(`a handle Buffer holds ${bits / 8} bytes in a ${bits}-bit process, not ${hwnd.length}`);
        const bytes = Buffer.from(hwnd.buffer, hwnd.byteOffset, hwnd.byteLength);
        if (bits === 32)
            return bytes.readInt32LE(0);
        const handle = bytes.readBigInt64LE(0);
        return Number.isSafeInteger(Number(handle)) ? Number(handle) : handle;
    }
    throw new TypeError(`hwnd must be a number, a bigint or a Buffer, not ${describe(hwnd)}`);
}

// `options` itself: undefined or an object.
function checkOptions(options, name = 'options') {
    if (options !== undefined && (options === null || typeof options !== 'object'))
        throw new TypeError(`${name} must be an object, not ${describe(options)}`);
    return options ?? {};
}

// A whole number of milliseconds from 1 to 4294967295 in `options[field]`, or `otherwise`.
function toMilliseconds(options, field, otherwise) {
    const value = options[field];
    if (value === undefined)
        return otherwise;
    if (typeof value !== 'number')
        throw new TypeError(`options.${field} must be a number of milliseconds, not ${describe(value)}`);
    if (!Number.isInteger(value) || value < 1 || value > 0xFFFFFFFF)
        throw new RangeError(`options.${field} must be a whole number of milliseconds from 1 to 4294967295, not ${value}`);
    return value;
}

// The DLL takes 0 as its default of 1000 ms; from JavaScript, leave the option out for that.
function toTimeout(options) {
    return toMilliseconds(checkOptions(options), 'timeout', 0);
}

module.exports = { QuillmarError, failure, waitTimedOut, describe, toHandle, checkOptions, toMilliseconds, toTimeout };
