'use strict';
// Quillmar for Node.js: finds windows, and reads and sets their titles through
// the UTF-16 functions of the Quillmar.dll built for this process.

const native = require('./lib/native');
const { QuillmarError } = require('./lib/errors');
const { getTitle, setTitle } = require('./lib/titles');
const { listMatching, activeFacts } = require('./lib/windows');

function listWindows(filter) {
    return listMatching(filter, Infinity);
}

function findWindow(filter) {
    return listMatching(filter, 1)[0] ?? null;
}

function activeWindow() {
    return activeFacts();
}

module.exports = { getTitle, setTitle, listWindows, findWindow, activeWindow, QuillmarError, dllPath: native.dllPath };
