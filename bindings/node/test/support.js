'use strict';
// Real windows for the tests: ones of this thread, made and read through the
// platform directly, ones of another thread of this process that stops answering
// on demand (busy_thread.dll), one of a second process (window_owner.js), and a
// form of controls in a second process (control_form.exe); the X pointer and
// keyboard, driven by xdotool.
const { spawn } = require('node:child_process');
const path = require('node:path');
const readline = require('node:readline');
const assert = require('node:assert/strict');
const koffi = require('koffi');

const user32 = koffi.load('user32.dll');
const CreateWindowExW = user32.func('__stdcall', 'CreateWindowExW', 'intptr_t',
    ['uint32_t', 'str16', 'str16', 'uint32_t', 'int', 'int', 'int', 'int',
     'intptr_t', 'intptr_t', 'intptr_t', 'intptr_t']);
const DestroyWindow = user32.func('__stdcall', 'DestroyWindow', 'int', ['intptr_t']);
const SetForegroundWindow = user32.func('__stdcall', 'SetForegroundWindow', 'int', ['intptr_t']);
const GetWindowTextW = user32.func('__stdcall', 'GetWindowTextW', 'int', ['intptr_t', 'void *', 'int']);
const GetWindowTextLengthW = user32.func('__stdcall', 'GetWindowTextLengthW', 'int', ['intptr_t']);
const SetWindowTextW = user32.func('__stdcall', 'SetWindowTextW', 'int', ['intptr_t', 'str16']);
const GetWindowRect = user32.func('__stdcall', 'GetWindowRect', 'int', ['intptr_t', 'void *']);
const GetDlgItem = user32.func('__stdcall', 'GetDlgItem', 'intptr_t', ['intptr_t', 'int']);
const EnumProc = koffi.proto('__stdcall', 'SupportEnumChildProc', 'int', ['intptr_t', 'intptr_t']);
const EnumChildWindows = user32.func('__stdcall', 'EnumChildWindows', 'int',
    ['intptr_t', koffi.pointer(EnumProc), 'intptr_t']);
const SendMessageTimeoutW = user32.func('__stdcall', 'SendMessageTimeoutW', 'intptr_t',
    ['intptr_t', 'uint32_t', 'uintptr_t', 'void *', 'uint32_t', 'uint32_t', 'void *']);
const kernel32 = koffi.load('kernel32.dll');
const CreateProcessW = kernel32.func('__stdcall', 'CreateProcessW', 'int',
    ['str16', 'void *', 'void *', 'void *', 'int', 'uint32_t', 'void *', 'str16', 'void *', 'void *']);
const CloseHandle = kernel32.func('__stdcall', 'CloseHandle', 'int', ['intptr_t']);
const GetLastError = kernel32.func('__stdcall', 'GetLastError', 'uint32_t', []);

const overlapped = 0x00CF0000;          // WS_OVERLAPPEDWINDOW
const visible = 0x10000000;             // WS_VISIBLE

const child = 0x40000000;               // WS_CHILD

// A window of the calling thread; its procedure answers without a message loop.
function makeWindow(title, { shown = false } = {}) {
    const window = CreateWindowExW(0, 'STATIC', title, overlapped | (shown ? visible : 0), 10, 10, 300, 120,
                                   0, 0, 0, 0);
    if (!window)
        throw new Error('CreateWindowExW failed');
    return window;
}

// A control of the calling thread inside `parent`, of class `className`, with the control ID `id`.
function makeControl(parent, className, text, id) {
    const control = CreateWindowExW(0, className, text, child | visible, 5, 5, 100, 20, parent, id, 0, 0);
    if (!control)
        throw new Error('CreateWindowExW failed');
    return control;
}

// The control `id` inside `parent`, found without the package; 0 for none.
function platformControl(parent, id) {
    return GetDlgItem(parent, id);
}

// The title as the platform holds it, read without the package.
function platformTitle(window) {
    const capacity = GetWindowTextLengthW(window) + 1;
    const buffer = Buffer.alloc(2 * capacity);
    const length = GetWindowTextW(window, buffer, capacity);
    return buffer.toString('utf16le', 0, 2 * length);
}

// The texts of the windows inside `parent`, each asked with WM_GETTEXT, without the package.
function platformTexts(parent) {
    const handles = [];
    EnumChildWindows(parent, (handle) => {
        handles.push(handle);
        return 1;
    }, 0);
    const text = Buffer.alloc(2 * 1024);
    const copied = Buffer.alloc(8);
    return handles.map((handle) => {
        if (!SendMessageTimeoutW(handle, 0x000D, 1024, text, 0x0002, 5000, copied))   // WM_GETTEXT, SMTO_ABORTIFHUNG
            throw new Error(`control ${handle} did not answer`);
        return text.toString('utf16le', 0, 2 * copied.readUInt32LE(0));
    });
}

// The window's rectangle on the screen, read without the package.
function platformRect(window) {
    const rect = Buffer.alloc(16);
    if (!GetWindowRect(window, rect))
        throw new Error('GetWindowRect failed');
    return { left: rect.readInt32LE(0), top: rect.readInt32LE(4), right: rect.readInt32LE(8),
             bottom: rect.readInt32LE(12) };
}

function platformSetTitle(window, title) {
    if (!SetWindowTextW(window, title))
        throw new Error('SetWindowTextW failed');
}

// A thread of this process with windows of its own, which stops serving their
// messages on demand, as a thread busy with other work does. Wine counts such a
// window as hung after 5 s, and from then on every call gives up on it at once.
class BusyThread {
    static #exports = null;

    static #functions() {
        if (!BusyThread.#exports) {
            const dll = koffi.load(path.join(__dirname, 'busy_thread.dll'));
            const stdcall = (name, result, parameters) => dll.func('__stdcall', name, result, parameters);
            BusyThread.#exports = {
                start: stdcall('BusyThreadStart', 'void *', ['str16', 'int', 'int', 'void *']),
                hold: stdcall('BusyThreadHold', 'int', ['void *']),
                release: stdcall('BusyThreadRelease', 'int', ['void *']),
                end: stdcall('BusyThreadEnd', 'int', ['void *']),
            };
        }
        return BusyThread.#exports;
    }

    // A thread with `count` windows titled `title`; `windows` holds their handles.
    constructor(title, { count = 1, shown = false } = {}) {
        const size = process.arch === 'x64' ? 8 : 4;
        const handles = Buffer.alloc(count * size);
        this.functions = BusyThread.#functions();
        this.thread = this.functions.start(title, count, shown ? 1 : 0, handles);
        if (!this.thread)
            throw new Error('BusyThreadStart failed');
        this.windows = Array.from({ length: count }, (_, i) =>
            (size === 8 ? Number(handles.readBigInt64LE(i * size)) : handles.readInt32LE(i * size)));
        this.window = this.windows[0];
    }

    // Returns once the thread has stopped serving messages.
    hold() {
        if (!this.functions.hold(this.thread))
            throw new Error('BusyThreadHold failed');
    }

    release() {
        this.functions.release(this.thread);
    }

    // Destroys the windows and ends the thread, held or not.
    end() {
        if (this.thread && !this.functions.end(this.thread))
            throw new Error('BusyThreadEnd failed');
        this.thread = null;
    }
}

// The second process. Each of its lines on stdout is one JSON object.
class WindowOwner {
    static async start(title) {
        const owner = new WindowOwner(title);
        owner.window = (await owner.next()).hwnd;
        owner.pid = owner.child.pid;
        return owner;
    }

    constructor(title) {
        this.child = spawn(process.execPath, [path.join(__dirname, 'window_owner.js'), title],
                           { stdio: ['pipe', 'pipe', 'pipe'] });
        this.errors = '';
        this.child.stderr.setEncoding('utf8').on('data', (text) => { this.errors += text; });
        this.said = [];
        this.waiting = [];
        readline.createInterface({ input: this.child.stdout }).on('line', (line) => {
            const waiter = this.waiting.shift();
            if (waiter)
                waiter.resolve(JSON.parse(line));
            else
                this.said.push(JSON.parse(line));
        });
        // Its last lines may arrive after it ended; a line still awaited a while later never will.
        this.exited = new Promise((resolve) => this.child.on('exit', (code) => {
            setTimeout(() => {
                const ended = new Error(`window_owner.js ended with ${code}: ${this.errors}`);
                for (const waiter of this.waiting.splice(0))
                    waiter.reject(ended);
            }, 2000).unref();
            resolve(code);
        }));
    }

    // The next line the owner says.
    next() {
        if (this.said.length)
            return Promise.resolve(this.said.shift());
        return new Promise((resolve, reject) => this.waiting.push({ resolve, reject }));
    }

    // Blocks the owner's thread for `ms`; resolves once the owner says it is hanging.
    async hang(ms) {
        this.child.stdin.write(`hang ${ms}\n`);
        return (await this.next()).hanging;
    }

    // Ends the owner; resolves to its window's title at the end.
    async finish() {
        this.child.stdin.end();
        const { title } = await this.next();
        await this.exited;
        // Under Wine the pipes of a process that has ended do not always report
        // their end, and would keep this process alive: close our ends.
        for (const stream of [this.child.stdin, this.child.stdout, this.child.stderr])
            stream.destroy();
        return title;
    }
}

// Lines that a child process writes, one promise each, in order.
class Lines {
    constructor(child, name) {
        this.said = [];
        this.waiting = [];
        this.errors = '';
        child.stderr?.setEncoding('utf8').on('data', (text) => { this.errors += text; });
        readline.createInterface({ input: child.stdout }).on('line', (line) => {
            const waiter = this.waiting.shift();
            if (waiter)
                waiter.resolve(line);
            else
                this.said.push(line);
        });
        // Its last lines may arrive after it ended; a line still awaited a while later never will.
        this.exited = new Promise((resolve) => child.on('exit', (code) => {
            setTimeout(() => {
                const ended = new Error(`${name} ended with ${code}: ${this.errors}`);
                for (const waiter of this.waiting.splice(0))
                    waiter.reject(ended);
            }, 2000).unref();
            resolve(code);
        }));
    }

    next() {
        if (this.said.length)
            return Promise.resolve(this.said.shift());
        return new Promise((resolve, reject) => this.waiting.push({ resolve, reject }));
    }
}

// The suite's control_form.exe, copied beside the tests: a form of controls in a second
// process (its top comment lists them), which stalls and tells what it saw on demand.
class ControlForm {
    static async start(...args) {
        const form = new ControlForm(args);
        form.window = Number(await form.lines.next());
        form.pid = form.child.pid;
        return form;
    }

    constructor(args) {
        this.child = spawn(path.join(__dirname, 'control_form.exe'), args, { stdio: ['pipe', 'pipe', 'pipe'] });
        this.lines = new Lines(this.child, 'control_form.exe');
    }

    // Its thread serves nothing for `ms`, from the moment this resolves.
    async stall(ms) {
        this.child.stdin.write(`stall ${ms}\n`);
        assert.equal(await this.lines.next(), 'stalled');
    }

    // How many times a button of the form was clicked; answered once its thread serves again.
    async clicks() {
        this.child.stdin.write('clicks\n');
        const [, count] = /^clicks (\d+)$/.exec(await this.lines.next());
        return Number(count);
    }

    // The text of the control `id`, as the form reads it itself.
    async text(id) {
        this.child.stdin.write(`text ${id}\n`);
        return this.lines.next();
    }

    async finish() {
        this.child.stdin.end();
        assert.equal(await this.lines.next(), 'done');
        await this.lines.exited;
        // Under Wine the pipes of a process that has ended do not always report their end.
        for (const stream of [this.child.stdin, this.child.stdout, this.child.stderr])
            stream.destroy();
    }
}

// Starts xdotool on the display of this Wine, whose CreateProcessW starts Unix
// programs given their path. Its end is not seen from here: wait for its effect.
function xdotool(...words) {
    const line = Buffer.from(['/usr/bin/xdotool', ...words].join(' ') + '\0', 'utf16le');
    const startup = Buffer.alloc(process.arch === 'x64' ? 104 : 68);   // STARTUPINFOW
    startup.writeUInt32LE(startup.length, 0);
    const info = Buffer.alloc(process.arch === 'x64' ? 24 : 16);      // PROCESS_INFORMATION
    if (!CreateProcessW(null, line, null, null, 0, 0, null, null, startup, info))
        throw new Error(`xdotool did not start: error ${GetLastError()}`);
    const handle = (k) => (process.arch === 'x64' ? Number(info.readBigInt64LE(8 * k)) : info.readInt32LE(4 * k));
    CloseHandle(handle(0));
    CloseHandle(handle(1));
}

module.exports = {
    makeWindow, makeControl, DestroyWindow, SetForegroundWindow, platformTitle, platformSetTitle, platformRect,
    platformControl, platformTexts, BusyThread, WindowOwner, ControlForm, xdotool,
};
