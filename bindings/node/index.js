'use strict';
// Quillmar for Node.js: finds windows, and reads and sets their titles through
// the UTF-16 functions of the Quillmar.dll built for this process.

const native = require('./lib/native');
const { QuillmarError } = require('./lib/errors');
const { getTitle, setTitle, readTitle } = require('./lib/titles');
const { listMatching, factsOf } = require('./lib/windows');

function listWindows(filter) {
    return listMatching(filter, Infinity);
}

function findWindow(filter) {
    return listMatching(filter, 1)[0] ?? null;
}

function activeWindow() {
    const handle = native.GetForegroundWindow();
    const title = handle ? readTitle(handle, 0) : null;
    return title === null ? null : factsOf(handle, title);
}

module.exports = { getTitle, setTitle, listWindows, findWindow, activeWindow, QuillmarError, dllPath: native.dllPath };
