'use strict';
// A second process that owns one top-level window, for the tests that work across processes.
//
//   node window_owner.js TITLE
//
// Creates a visible window titled TITLE and writes {"hwnd": N} as one line to
// stdout. It then serves its messages (a title set from another process arrives
// as WM_SETTEXT) and reads lines from stdin:
//   hang MS   writes {"hanging": MS}, blocks its thread for MS milliseconds without
//             serving messages, serves those that came meanwhile, so that the system
//             no longer counts it as hung, then writes {"awake": true}
// At the end of stdin it writes {"title": "..."}, the window's title at that
// moment, and exits with 0.
const fs = require('node:fs');
const koffi = require('koffi');
const readline = require('node:readline');

const user32 = koffi.load('user32.dll');
const CreateWindowExW = user32.func('__stdcall', 'CreateWindowExW', 'intptr_t',
    ['uint32_t', 'str16', 'str16', 'uint32_t', 'int', 'int', 'int', 'int',
     'intptr_t', 'intptr_t', 'intptr_t', 'intptr_t']);
const PeekMessageW = user32.func('__stdcall', 'PeekMessageW', 'int',
    ['void *', 'intptr_t', 'uint32_t', 'uint32_t', 'uint32_t']);
const TranslateMessage = user32.func('__stdcall', 'TranslateMessage', 'int', ['void *']);
const DispatchMessageW = user32.func('__stdcall', 'DispatchMessageW', 'intptr_t', ['void *']);
const GetWindowTextW = user32.func('__stdcall', 'GetWindowTextW', 'int', ['intptr_t', 'void *', 'int']);
const GetWindowTextLengthW = user32.func('__stdcall', 'GetWindowTextLengthW', 'int', ['intptr_t']);

const visibleOverlapped = 0x10CF0000;   // WS_VISIBLE | WS_OVERLAPPEDWINDOW
const removeMessage = 1;                // PM_REMOVE

const window = CreateWindowExW(0, 'STATIC', process.argv[2] ?? '', visibleOverlapped,
                               10, 10, 300, 120, 0, 0, 0, 0);
if (!window) {
    console.error('window_owner: CreateWindowExW failed');
    process.exit(3);
}
const message = Buffer.alloc(64);       // MSG, with room to spare on either machine

function serve() {
    while (PeekMessageW(message, 0, 0, 0, removeMessage)) {
        TranslateMessage(message);
        DispatchMessageW(message);
    }
}
const server = setInterval(serve, 1);

// Written at once, so that a line said before a hang arrives during it.
function say(object) {
    fs.writeSync(1, JSON.stringify(object) + '\n');
}

function title() {
    const capacity = GetWindowTextLengthW(window) + 1;
    const buffer = Buffer.alloc(2 * capacity);
    const length = GetWindowTextW(window, buffer, capacity);
    return buffer.toString('utf16le', 0, 2 * length);
}

say({ hwnd: window });
const lines = readline.createInterface({ input: process.stdin });
lines.on('line', (line) => {
    const hang = /^hang (\d+)$/.exec(line);
    if (hang) {
        say({ hanging: Number(hang[1]) });
        Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, Number(hang[1]));
        serve();
        say({ awake: true });
    }
});
lines.on('close', () => {
    clearInterval(server);
    say({ title: title() });
    process.exit(0);
});
