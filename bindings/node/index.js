'use strict';
// Quillmar for Node.js: finds windows and the controls inside them, and reads and
// sets their titles and texts through the UTF-16 functions of the Quillmar.dll
// built for this process.

const native = require('./lib/native');
const { QuillmarError } = require('./lib/errors');
const { getTitle, setTitle } = require('./lib/titles');
const { listMatching, activeFacts } = require('./lib/windows');
const { windowAt } = require('./lib/pointer');

function listWindows(filter, options) {
    return listMatching(filter, Infinity, options);
}

function findWindow(filter, options) {
    return listMatching(filter, 1, options)[0] ?? null;
}

function activeWindow() {
    return activeFacts();
}

module.exports = {
    getTitle, setTitle, listWindows, findWindow, activeWindow, windowAt, QuillmarError, dllPath: native.dllPath,
};
