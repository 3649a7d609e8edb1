'use strict';
// Finding windows: the top-level windows in the system's order, each with the
// caption the system holds for it and the facts the platform tells. Nothing here
// asks a window anything, so a listing never waits for one.

const { setImmediate: nextTurn } = require('node:timers/promises');
const native = require('./native');
const { checkFilter, titleMatches, classMatches, processMatches } = require('./filter');
const { QuillmarError } = require('./errors');
const { handleNumber } = require('./arguments');
const { readCaption } = require('./titles');

const queryLimitedInformation = 0x1000;     // PROCESS_QUERY_LIMITED_INFORMATION
const classUnits = 256;                     // the longest class name, with its NUL
const pathUnits = 32768;                    // the longest path, with its NUL

// Scratch space for the platform's answers; each call fills and reads it at once.
const scratch = {
    number: Buffer.alloc(4),
    className: Buffer.alloc(2 * classUnits),
    path: Buffer.alloc(2 * pathUnits),
};

function topLevelWindows() {
    const handles = [];
    native.EnumWindows((handle) => {
        handles.push(handle);
        return 1;
    }, 0);
    return handles;
}

function processIdOf(handle) {
    scratch.number.writeUInt32LE(0);
    native.GetWindowThreadProcessId(handle, scratch.number);
    return scratch.number.readUInt32LE(0);
}

function classNameOf(handle) {
    const length = native.GetClassNameW(handle, scratch.className, classUnits);
    return length > 0 ? scratch.className.toString('utf16le', 0, 2 * length) : '';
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

// `names` keeps the process names of one listing, by process id.
function factsOf(handle, title, names = new Map(), visible = native.IsWindowVisible(handle) !== 0) {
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
    };
}

// The title a listing gives: the caption the system holds, which a window that is
// busy still has; null for a window that went away or could not be read.
function listedTitle(handle) {
    try {
        return readCaption(handle);
    } catch (error) {
        if (error instanceof QuillmarError)
            return null;
        throw error;
    }
}

// Walks the top-level windows for the checked filter `wanted` and returns the facts
// of the first `limit` that match. It yields after each window: a caller that
// must not hold the event loop for long may let it run there.
function* walk(wanted, limit) {
    const found = [];
    const names = new Map();
    for (const handle of topLevelWindows()) {
        yield;
        const visible = native.IsWindowVisible(handle) !== 0;
        if (!visible && !wanted.all)
            continue;
        if (wanted.pid !== undefined && processIdOf(handle) !== wanted.pid)
            continue;
        if (wanted.className !== undefined && !classMatches(classNameOf(handle), wanted))
            continue;
        // A window without a title is left out, as one that could not be read.
        const title = listedTitle(handle);
        if (!title || !titleMatches(title, wanted))
            continue;
        const facts = factsOf(handle, title, names, visible);
        if (!processMatches(facts.processName, wanted))
            continue;
        found.push(facts);
        if (found.length === limit)
            break;
    }
    return found;
}

function listMatching(filter, limit) {
    const walker = walk(checkFilter(filter), limit);
    for (;;) {
        const step = walker.next();
        if (step.done)
            return step.value;
    }
}

// The longest the promise listing holds the event loop at a time, in milliseconds.
const sliceMs = 4;

async function listMatchingInSlices(filter, limit) {
    const walker = walk(checkFilter(filter), limit);
    let sliceEnd = performance.now() + sliceMs;
    for (;;) {
        const step = walker.next();
        if (step.done)
            return step.value;
        if (performance.now() >= sliceEnd) {
            await nextTurn();
            sliceEnd = performance.now() + sliceMs;
        }
    }
}

// The foreground window with its facts as a listing gives them, or null.
function activeFacts() {
    const handle = native.GetForegroundWindow();
    const title = handle ? listedTitle(handle) : null;
    return title === null ? null : factsOf(handle, title);
}

module.exports = { listMatching, listMatchingInSlices, activeFacts };
