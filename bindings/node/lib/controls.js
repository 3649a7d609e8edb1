'use strict';
// The windows inside a window: every descendant in the platform's order, each
// with the text it gives when asked, its name and its ID. The texts are asked
// within one timeout for the whole listing: the time spent waiting for them adds
// up, so a window whose controls do not answer costs one timeout, however many
// controls it has. A control that gives no text in the time left (or is reached
// once none is left) is listed all the same, with the caption the system holds
// for it and `answered: false`.

const native = require('./native');
const { callFailed, handleText } = require('./errors');
const { titleMatches, classMatches, processMatches } = require('./filter');
const { processIdOf, classNameOf, controlFacts, listedTitle } = require('./facts');

const noWindow = -1;                    // QM_ERROR_NO_WINDOW
const noControl = -7;                   // QM_ERROR_NO_CONTROL
const pointerBytes = native.pointerBits / 8;

// A window handle that the DLL wrote into `buffer`.
function handleIn(buffer) {
    if (pointerBytes === 4)
        return buffer.readInt32LE(0);
    const handle = buffer.readBigInt64LE(0);
    return Number.isSafeInteger(Number(handle)) ? Number(handle) : handle;
}

function noSuchParent(parent) {
    return callFailed(noWindow, `${handleText(parent)} names no window to list the windows inside`);
}

function descendants(parent) {
    const handles = [];
    native.EnumChildWindows(parent, (handle) => {
        handles.push(handle);
        return 1;
    }, 0);
    return handles;
}

// The windows inside `wanted.parent` to look at: all of them, or the one that
// `wanted.control` names, which the DLL finds.
function candidates(wanted) {
    // EnumChildWindows of no window would go through the top-level windows.
    if (!native.IsWindow(wanted.parent))
        throw noSuchParent(wanted.parent);
    if (wanted.control === undefined)
        return descendants(wanted.parent);
    const found = Buffer.alloc(pointerBytes);
    const status = native.QM_FindControlW(wanted.parent, wanted.control, found);
    switch (status) {
    case 0:
        return [handleIn(found)];
    case noControl:
        return [];
    case noWindow:
        throw noSuchParent(wanted.parent);
    default:
        throw callFailed(status, `could not look for control ${JSON.stringify(wanted.control)} in window ` +
                                 `${handleText(wanted.parent)} (status ${status})`);
    }
}

// Walks the windows `handles()` gives for the checked filter `wanted` and returns
// the facts of the first `limit` that match. It yields undefined after each window,
// where a caller that must not hold the event loop for long may let it run, and a
// request for each answer that may take long, which the caller gets and passes back
// to next(): for { name: handle }, the control's name, or null where the DLL names
// none (see controlName); for { text: handle, wait }, the text, null for a window
// that went away, or undefined for no answer (see readBefore), asked for no longer
// than `wait.left` milliseconds, from which the caller takes the time it waited.
// The walk's own work does not count: a slow walk over a calm window still asks
// every control.
function* walkControls(handles, wanted, limit, timeout) {
    const wait = { left: timeout };
    const found = [];
    const names = new Map();
    for (const handle of handles()) {
        yield;
        if (wanted.pid !== undefined && processIdOf(handle) !== wanted.pid)
            continue;
        if (wanted.className !== undefined && !classMatches(classNameOf(handle), wanted))
            continue;
        let text = yield { text: handle, wait };
        const answered = typeof text === 'string';
        if (text === undefined)
            text = listedTitle(handle);
        if (text === null || !titleMatches(text, wanted))
            continue;
        // A name costs an enumeration of the whole form: only a control that passed is named.
        const name = yield { name: handle };
        if (name === null)
            continue;
        const facts = controlFacts(handle, name, text, answered, names);
        if (!processMatches(facts.processName, wanted))
            continue;
        found.push(facts);
        if (found.length === limit)
            break;
    }
    return found;
}

// The walk over the windows inside `wanted.parent`.
function walkInside(wanted, limit, timeout) {
    return walkControls(() => candidates(wanted), wanted, limit, timeout);
}

module.exports = { walkControls, walkInside, handleIn };
