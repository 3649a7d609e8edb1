'use strict';
// Finding windows: the top-level windows in the system's order, each with the
// caption the system holds for it and the facts the platform tells, which never
// waits for a window; or the windows inside one (lib/controls.js), whose texts are
// asked within one timeout for the whole listing. Run in place, or in slices for
// the promise API.

const { setImmediate: nextTurn } = require('node:timers/promises');
const native = require('./native');
const { checkFilter, titleMatches, classMatches, processMatches } = require('./filter');
const { handleNumber, toTimeout } = require('./arguments');
const { readBefore, readBeforeInLane } = require('./titles');
const { processIdOf, classNameOf, windowFacts, topLevelFacts, listedTitle, controlName, controlNameInLane } =
    require('./facts');
const { walkInside } = require('./controls');
const { callOnWindow } = require('./calls');

const defaultTimeout = 1000;            // the DLL's, for the texts of the windows inside a window

function topLevelWindows() {
    const handles = [];
    native.EnumWindows((handle) => {
        handles.push(handle);
        return 1;
    }, 0);
    return handles;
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
        const facts = windowFacts(handle, title, names, visible);
        if (!processMatches(facts.processName, wanted))
            continue;
        found.push(facts);
        if (found.length === limit)
            break;
    }
    return found;
}

// What the walk `walker` returns, run in place; texts are read here, waiting if they must.
function runInPlace(walker) {
    let answer;
    for (;;) {
        const step = walker.next(answer);
        if (step.done)
            return step.value;
        const request = step.value;
        if (!request)
            answer = undefined;
        else if (request.name !== undefined)
            answer = controlName(request.name);
        else
            answer = waited(request.wait, (deadline) => readBefore(request.text, deadline));
    }
}

// What `read(deadline)` gives, with the time it took taken from `wait.left`.
function waited(wait, read) {
    const start = performance.now();
    const answer = read(start + wait.left);
    const took = () => {
        wait.left -= performance.now() - start;
    };
    if (!(answer instanceof Promise)) {
        took();
        return answer;
    }
    return answer.finally(took);
}

// The longest the promise listing holds the event loop at a time, in milliseconds.
const sliceMs = 4;

// What the walk `walker` returns, run in slices between which the event loop runs;
// names, and texts that may wait, are got on a worker thread through `lane`.
async function runInSlices(walker, lane) {
    let sliceEnd = performance.now() + sliceMs;
    let answer;
    for (;;) {
        const step = walker.next(answer);
        if (step.done)
            return step.value;
        const request = step.value;
        if (!request)
            answer = undefined;
        else if (request.name !== undefined)
            answer = controlNameInLane(lane, request.name);
        else
            answer = waited(request.wait, (deadline) => readBeforeInLane(lane, request.text, deadline));
        if (answer instanceof Promise) {
            // The event loop ran while the worker read.
            answer = await answer;
            sliceEnd = performance.now() + sliceMs;
        } else if (performance.now() >= sliceEnd) {
            await nextTurn();
            sliceEnd = performance.now() + sliceMs;
        }
    }
}

// The first `limit` windows that `filter` lets through: top-level windows, or with
// `parent` the windows inside it, whose texts are asked within `options.timeout`.
function listMatching(filter, limit, options) {
    const wanted = checkFilter(filter);
    const timeout = toTimeout(options) || defaultTimeout;
    return runInPlace(wanted.parent === undefined ? walk(wanted, limit) : walkInside(wanted, limit, timeout));
}

// A listing inside a window runs in that window's turn, since its texts may wait.
async function listMatchingInSlices(filter, limit, options) {
    const wanted = checkFilter(filter);
    const timeout = toTimeout(options) || defaultTimeout;
    if (wanted.parent === undefined)
        return runInSlices(walk(wanted, limit), null);
    return callOnWindow(handleNumber(wanted.parent), (lane) => runInSlices(walkInside(wanted, limit, timeout), lane));
}

// The foreground window with its facts as a listing gives them, or null.
function activeFacts() {
    const handle = native.GetForegroundWindow();
    return handle ? topLevelFacts(handle) : null;
}

module.exports = { listMatching, listMatchingInSlices, runInPlace, runInSlices, activeFacts, defaultTimeout };
