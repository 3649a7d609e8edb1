'use strict';
// Finding windows: the top-level windows in the system's order, each with its
// title (through the DLL, with its timeout) and the facts the platform tells.

const native = require('./native');
const { checkFilter, titleMatches, classMatches, processMatches } = require('./filter');
const { QuillmarError } = require('./errors');
const { readTitle, readTitleOffThread } = require('./titles');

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

// A handle as the listing gives it: its 32 significant bits, unsigned.
function handleNumber(handle) {
    return typeof handle === 'number' ? handle >>> 0 : Number(BigInt.asUintN(32, handle));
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

// Walks the top-level windows for the checked filter `wanted`: yields each handle
// whose title it needs and takes back that title, or null for a window that has
// none to give; returns the facts of the first `limit` windows that match.
function* walk(wanted, limit) {
    const found = [];
    const names = new Map();
    for (const handle of topLevelWindows()) {
        const visible = native.IsWindowVisible(handle) !== 0;
        if (!visible && !wanted.all)
            continue;
        if (wanted.pid !== undefined && processIdOf(handle) !== wanted.pid)
            continue;
        if (wanted.className !== undefined && !classMatches(classNameOf(handle), wanted))
            continue;
        const title = yield handle;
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

// The title for a listing: a window that went away or did not answer is left out.
function listedTitle(error) {
    if (error instanceof QuillmarError)
        return null;
    throw error;
}

function listedTitleInPlace(handle) {
    try {
        return readTitle(handle, 0);
    } catch (error) {
        return listedTitle(error);
    }
}

function listMatching(filter, limit) {
    const walker = walk(checkFilter(filter), limit);
    let step = walker.next();
    while (!step.done)
        step = walker.next(listedTitleInPlace(step.value));
    return step.value;
}

async function listMatchingOffThread(filter, limit) {
    const walker = walk(checkFilter(filter), limit);
    let step = walker.next();
    while (!step.done)
        step = walker.next(await readTitleOffThread(step.value, 0).catch(listedTitle));
    return step.value;
}

module.exports = { listMatching, listMatchingOffThread, factsOf };
