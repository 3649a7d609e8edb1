'use strict';
// The checks that turn wrong arguments into a TypeError or a RangeError before
// anything is called, and that give the DLL its handle and timeout.

const native = require('./native');

function describe(value) {
    if (value === null)
        return 'null';
    if (Array.isArray(value))
        return 'an array';
    return typeof value === 'object' ? `an instance of ${value.constructor?.name ?? 'Object'}` : `type ${typeof value}`;
}

// A handle as the FFI passes it. Window handles have 32 significant bits on
// both machines: a number is read as its low 32 bits, signed, and so is
// sign-extended in a 64-bit process, as the platform does. A bigint or a
// Buffer (Electron's getNativeWindowHandle()) is the handle's full value.
function toHandle(hwnd, name = 'hwnd') {
    const bits = native.pointerBits;
    if (typeof hwnd === 'number') {
        if (!Number.isInteger(hwnd))
            throw new TypeError(`${name} must be an integer, not ${hwnd}`);
        if (hwnd < -0x80000000 || hwnd > 0xFFFFFFFF)
            throw new RangeError(`${name} ${hwnd} is out of range: window handles have 32 bits`);
        return hwnd | 0;
    }
    if (typeof hwnd === 'bigint') {
        if (hwnd < -(1n << BigInt(bits - 1)) || hwnd >= 1n << BigInt(bits))
            throw new RangeError(`${name} ${hwnd} does not fit a ${bits}-bit handle`);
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
    throw new TypeError(`${name} must be a number, a bigint or a Buffer, not ${describe(hwnd)}`);
}

// A handle as a listing gives it, and as the promise API tells windows apart: its
// 32 significant bits, unsigned.
function handleNumber(handle) {
    return typeof handle === 'number' ? handle >>> 0 : Number(BigInt.asUintN(32, handle));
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

// `options[field]`, true or false; false when left out.
function toFlag(options, field) {
    const value = options[field];
    if (value !== undefined && typeof value !== 'boolean')
        throw new TypeError(`options.${field} must be a boolean, not ${describe(value)}`);
    return value === true;
}

function toSignal(options) {
    const signal = options.signal;
    if (signal !== undefined && !(signal instanceof AbortSignal))
        throw new TypeError(`options.signal must be an AbortSignal, not ${describe(signal)}`);
    return signal;
}

module.exports = { describe, toHandle, handleNumber, checkOptions, toMilliseconds, toTimeout, toFlag, toSignal };
