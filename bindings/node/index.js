'use strict';
// Quillmar for Node.js: reads and sets the title of any window through the
// UTF-16 functions of Quillmar.dll, loading the DLL built for this process.

const path = require('node:path');

const folders = { x64: 'win32-x64', ia32: 'win32-ia32' };

function unsupported(message) {
    const error = new Error(message);
    error.code = 'ERR_QUILLMAR_UNSUPPORTED';
    return error;
}

if (process.platform !== 'win32')
    throw unsupported(`quillmar works with Windows windows only, and this process runs on '${process.platform}'`);
if (!folders[process.arch])
    throw unsupported(`quillmar has Quillmar.dll for x64 and ia32 processes only, and this process is '${process.arch}'`);

const koffi = require('koffi');

const dllPath = path.join(__dirname, 'bin', folders[process.arch], 'Quillmar.dll');
const pointerBits = process.arch === 'x64' ? 64 : 32;

let library;
try {
    library = koffi.load(dllPath);
} catch (cause) {
    throw new Error(`quillmar could not load ${dllPath}: ${cause.message}`, { cause });
}
const GetWindowTextW = library.func('__stdcall', 'QM_GetWindowTextW', 'int',
                                    ['intptr_t', 'void *', 'int', 'uint32_t']);
const SetWindowTextW = library.func('__stdcall', 'QM_SetWindowTextW', 'int',
                                    ['intptr_t', 'str16', 'uint32_t']);

// The DLL's status codes, by number.
const codes = new Map([
    [-1, 'NO_WINDOW'],
    [-2, 'TIMEOUT'],
    [-3, 'INVALID_ARGUMENT'],
    [-4, 'ACCESS_DENIED'],
    [-6, 'FAILED'],
]);
const noWindow = -1;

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

// A handle as the FFI passes it. Window handles have 32 significant bits on
// both machines: a number is read as its low 32 bits, signed, and so is
// sign-extended in a 64-bit process, as the platform does. A bigint or a
// Buffer (Electron's getNativeWindowHandle()) is the handle's full value.
function toHandle(hwnd) {
    if (typeof hwnd === 'number') {
        if (!Number.isInteger(hwnd))
            throw new TypeError(`hwnd must be an integer, not ${hwnd}`);
        if (hwnd < -0x80000000 || hwnd > 0xFFFFFFFF)
            throw new RangeError(`hwnd ${hwnd} is out of range: window handles have 32 bits`);
        return hwnd | 0;
    }
    if (typeof hwnd === 'bigint') {
        if (hwnd < -(1n << BigInt(pointerBits - 1)) || hwnd >= 1n << BigInt(pointerBits))
            throw new RangeError(`hwnd ${hwnd} does not fit a ${pointerBits}-bit handle`);
        const handle = BigInt.asIntN(pointerBits, hwnd);
        return Number.isSafeInteger(Number(handle)) ? Number(handle) : handle;
    }
    if (hwnd instanceof Uint8Array) {
        if (hwnd.length !== pointerBits / 8)
            throw new TypeError(`a handle Buffer holds ${pointerBits / 8} bytes in a ${pointerBits}-bit process, not ${hwnd.length}`);
        const bytes = Buffer.from(hwnd.buffer, hwnd.byteOffset, hwnd.byteLength);
        if (pointerBits === 32)
            return bytes.readInt32LE(0);
        const handle = bytes.readBigInt64LE(0);
        return Number.isSafeInteger(Number(handle)) ? Number(handle) : handle;
    }
    throw new TypeError(`hwnd must be a number, a bigint or a Buffer, not ${describe(hwnd)}`);
}

// The DLL takes 0 as its default of 1000 ms; from JavaScript, leave the option out for that.
function toTimeout(options) {
    if (options === undefined)
        return 0;
    if (options === null || typeof options !== 'object')
        throw new TypeError(`options must be an object, not ${describe(options)}`);
    const timeout = options.timeout;
    if (timeout === undefined)
        return 0;
    if (typeof timeout !== 'number')
        throw new TypeError(`options.timeout must be a number of milliseconds, not ${describe(timeout)}`);
    if (!Number.isInteger(timeout) || timeout < 1 || timeout > 0xFFFFFFFF)
        throw new RangeError(`options.timeout must be a whole number of milliseconds from 1 to 4294967295, not ${timeout}`);
    return timeout;
}

function handleText(handle) {
    return '0x' + BigInt.asUintN(pointerBits, BigInt(handle)).toString(16);
}

function failure(status, action, handle, timeout) {
    const code = codes.get(status) ?? 'FAILED';
    const window = `window ${handleText(handle)}`;
    const messages = {
        NO_WINDOW: `${handleText(handle)} names no window`,
        TIMEOUT: `${window} did not answer within ${timeout || 1000} ms: its thread is hung or busy`,
        INVALID_ARGUMENT: `Quillmar.dll refused the arguments to ${action} the title of ${window}`,
        ACCESS_DENIED: `the system refused to ${action} the title of ${window} (a window of a more privileged process)`,
        FAILED: `could not ${action} the title of ${window} (status ${status})`,
    };
    return new QuillmarError(messages[code], code, status);
}

// Most titles fit here; a longer one is read again into a buffer of its size,
// which is kept for the next calls up to a limit, so that a host reading long
// titles over and over reads each once. Each thread of JavaScript loads its
// own copy of this module, so one buffer serves all calls.
let room = Buffer.alloc(2 * 256);
const mostRoomUnits = 32768;

function getTitle(hwnd, options) {
    const handle = toHandle(hwnd);
    const timeout = toTimeout(options);
    let buffer = room;
    let capacity = room.length / 2;
    for (;;) {
        const length = GetWindowTextW(handle, buffer, capacity, timeout);
        if (length < 0) {
            if (length === noWindow)
                return null;
            throw failure(length, 'read', handle, timeout);
        }
        if (length < capacity)
            return buffer.toString('utf16le', 0, 2 * length);
        // The title may grow between the two reads: leave it some room.
        capacity = length + 1 + (length >> 4);
        buffer = Buffer.allocUnsafe(2 * capacity);
        if (capacity <= mostRoomUnits)
            room = buffer;
    }
}

function setTitle(hwnd, title, options) {
    const handle = toHandle(hwnd);
    if (typeof title !== 'string')
        throw new TypeError(`title must be a string, not ${describe(title)}`);
    if (title.includes('\0'))
        throw new TypeError('title must not contain NUL characters: a window title ends at the first one');
    const timeout = toTimeout(options);
    const status = SetWindowTextW(handle, title, timeout);
    if (status !== 0)
        throw failure(status, 'set', handle, timeout);
}

module.exports = { getTitle, setTitle, QuillmarError, dllPath };
