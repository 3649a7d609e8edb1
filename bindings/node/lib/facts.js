'use strict';
// What a listing tells of a window: the facts the platform gives without asking
// the window anything, and for a control its name (the DLL's to give) and ID.

const native = require('./native');
const { QuillmarError } = require('./errors');
const { handleNumber } = require('./arguments');
const { readCaption } = require('./titles');

const queryLimitedInformation = 0x1000;     // PROCESS_QUERY_LIMITED_INFORMATION
const classUnits = 256;                     // the longest class name, with its NUL
const nameUnits = classUnits + 16;          // a class name and a rank
const pathUnits = 32768;                    // the longest path, with its NUL
const idIndex = -12;                        // GWL_ID
const parentOf = 1;                         // GA_PARENT

// Scratch space for the platform's answers; each call fills and reads it at once.
const scratch = {
    number: Buffer.alloc(4),
    rect: Buffer.alloc(16),
    className: Buffer.alloc(2 * classUnits),
    name: Buffer.alloc(2 * nameUnits),
    path: Buffer.alloc(2 * pathUnits),
};

function processIdOf(handle) {
    scratch.number.writeUInt32LE(0);
    native.GetWindowThreadProcessId(handle, scratch.number);
    return scratch.number.readUInt32LE(0);
}

function classNameOf(handle) {
    const length = native.GetClassNameW(handle, scratch.className, classUnits);
    return length > 0 ? scratch.className.toString('utf16le', 0, 2 * length) : '';
}

// The window's rectangle on the screen; all 0 for a window that went away.
function rectOf(handle) {
    scratch.rect.fill(0);
    native.GetWindowRect(handle, scratch.rect);
    const side = (k) => scratch.rect.readInt32LE(4 * k);
    return { left: side(0), top: side(1), right: side(2), bottom: side(3) };
}

// The file name of the executable that process `pid` runs, or '' when the system does not say.
function processNameOf(pid) {
    const process = native.OpenProcess(queryLimitedInformation, 0, pid);
    if (!process)
        return '';
    scratch.number.writeUInt32LE(pathUnits);
    const known = native.QueryFullProcessImageNameW(process, 0, scratch.path, scratch.number);
    native.CloseHandle(process);
    if (!known)
        return '';
    const path = scratch.path.toString('utf16le', 0, 2 * scratch.number.readUInt32LE(0));
    return path.slice(Math.max(path.lastIndexOf('\\'), path.lastIndexOf('/')) + 1);
}

// The facts of a top-level window. `names` keeps the process names of one
// listing, by process id.
function windowFacts(handle, title, names = new Map(), visible = native.IsWindowVisible(handle) !== 0) {
    const pid = processIdOf(handle);
    if (!names.has(pid))
        names.set(pid, processNameOf(pid));
    return {
        hwnd: handleNumber(handle),
        title,
        className: classNameOf(handle),
        pid,
        processName: names.get(pid),
        visible,
        rect: rectOf(handle),
    };
}

// What a name read that returned `length` into `capacity` units of `buffer` gives:
// the name, null for none, or undefined when it did not fit.
function nameFrom(length, buffer, capacity) {
    if (length < 0)
        return null;
    return length < capacity ? buffer.toString('utf16le', 0, 2 * length) : undefined;
}

// The control's name as the DLL gives it ("Edit2"), or null where it names none:
// a top-level window, or a window that went away or left its top-level window
// while it was named.
function controlName(handle) {
    let buffer = scratch.name;
    for (;;) {
        const capacity = buffer.length / 2;
        const name = nameFrom(native.QM_GetControlNameW(handle, buffer, capacity), buffer, capacity);
        if (name !== undefined)
            return name;
        buffer = Buffer.alloc(buffer.length * 2);
    }
}

// As controlName, on a worker thread through `lane`. Naming asks no window
// anything, but it goes through every window of the form, which under Wine costs
// milliseconds for each control of a large one: the promise API keeps that off
// the event loop.
async function controlNameInLane(lane, handle) {
    for (let capacity = nameUnits; ; capacity *= 2) {
        const buffer = Buffer.allocUnsafe(2 * capacity);
        const name = nameFrom(await lane.call(native.QM_GetControlNameW, handle, buffer, capacity), buffer, capacity);
        if (name !== undefined)
            return name;
    }
}

// The facts of the control `handle` named `name`, whose text is `text`;
// `answered` says whether the control gave it.
function controlFacts(handle, name, text, answered, names) {
    return {
        ...windowFacts(handle, text, names),
        parent: handleNumber(native.GetAncestor(handle, parentOf)),
        control: name,
        id: native.GetWindowLongW(handle, idIndex) >>> 0,
        answered,
    };
}

// The caption the system holds, as a listing gives it: null for a window that
// went away or could not be read.
function listedTitle(handle) {
    try {
        return readCaption(handle);
    } catch (error) {
        if (error instanceof QuillmarError)
            return null;
        throw error;
    }
}

// The facts of the top-level window `handle` as a listing gives them, or null
// when it went away.
function topLevelFacts(handle) {
    const title = listedTitle(handle);
    return title === null ? null : windowFacts(handle, title);
}

module.exports = {
    processIdOf, classNameOf, windowFacts, topLevelFacts, controlName, controlNameInLane, controlFacts, listedTitle,
};
