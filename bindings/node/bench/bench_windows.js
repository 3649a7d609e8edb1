'use strict';
// Windows for the benchmarks: ones of the calling thread; ones of a second process,
// this file run as a program, which serves them until its stdin ends; and ones of
// threads of this process that stop answering on demand (busy_thread.dll, copied
// beside the benchmarks).
//
//   node bench_windows.js COUNT      makes COUNT windows, writes their handles as
//                                    one JSON line and serves them
const { spawn } = require('node:child_process');
const path = require('node:path');
const readline = require('node:readline');
const koffi = require('koffi');

const user32 = koffi.load('user32.dll');
const api = (dll, name, result, parameters) => dll.func('__stdcall', name, result, parameters);
const CreateWindowExW = api(user32, 'CreateWindowExW', 'intptr_t',
    ['uint32_t', 'str16', 'str16', 'uint32_t', 'int', 'int', 'int', 'int', 'intptr_t', 'intptr_t', 'intptr_t', 'intptr_t']);
const PeekMessageW = api(user32, 'PeekMessageW', 'int', ['void *', 'intptr_t', 'uint32_t', 'uint32_t', 'uint32_t']);
const DispatchMessageW = api(user32, 'DispatchMessageW', 'intptr_t', ['void *']);
const visibleOverlapped = 0x10CF0000;

function makeWindows(count, label) {
    return Array.from({ length: count }, (_, i) =>
        CreateWindowExW(0, 'STATIC', `벤치 bench ${label} ${i} 📋`, visibleOverlapped, 10, 10, 200, 100, 0, 0, 0, 0));
}

// The second process; `windows` are its windows' handles.
async function startOwner(count) {
    const child = spawn(process.execPath, [__filename, String(count)], { stdio: ['pipe', 'pipe', 'inherit'] });
    const line = await new Promise((resolve) => readline.createInterface({ input: child.stdout }).once('line', resolve));
    return { windows: JSON.parse(line), end: () => child.stdin.end(), kill: () => child.kill() };
}

let busyThread = null;      // busy_thread.dll's functions, once loaded

// A thread of this process with `count` visible windows; hold() makes it stop serving them.
function startBusyThread(title, count) {
    if (!busyThread) {
        const dll = koffi.load(path.join(__dirname, 'busy_thread.dll'));
        busyThread = {
            start: api(dll, 'BusyThreadStart', 'void *', ['str16', 'int', 'int', 'void *']),
            hold: api(dll, 'BusyThreadHold', 'int', ['void *']),
            release: api(dll, 'BusyThreadRelease', 'int', ['void *']),
            end: api(dll, 'BusyThreadEnd', 'int', ['void *']),
        };
    }
    const size = process.arch === 'x64' ? 8 : 4;
    const handles = Buffer.alloc(count * size);
    const thread = busyThread.start(title, count, 1, handles);
    if (!thread)
        throw new Error('BusyThreadStart failed');
    return {
        windows: Array.from({ length: count }, (_, i) =>
            (size === 8 ? Number(handles.readBigInt64LE(i * size)) : handles.readInt32LE(i * size))),
        hold: () => busyThread.hold(thread),
        release: () => busyThread.release(thread),
        end: () => busyThread.end(thread),
    };
}

function median(values) {
    const sorted = [...values].sort((a, b) => a - b);
    return sorted[sorted.length >> 1];
}

if (require.main === module) {
    const windows = makeWindows(Number(process.argv[2]), 'owner');
    const message = Buffer.alloc(64);
    const server = setInterval(() => {
        while (PeekMessageW(message, 0, 0, 0, 1))
            DispatchMessageW(message);
    }, 1);
    process.stdout.write(JSON.stringify(windows) + '\n');
    process.stdin.on('end', () => {
        clearInterval(server);
        process.exit(0);
    }).resume();
}

module.exports = { makeWindows, startOwner, startBusyThread, median };
