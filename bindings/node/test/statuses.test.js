'use strict';
// Every status Quillmar.dll can return, as the package reports it. A copy of the
// installed package gets a stand-in DLL where it looks for its own; the stand-in
// returns the status in the environment variable QMTITLE_TEST_STATUS, and fails
// the caption of the window in QMTITLE_TEST_FAILING_WINDOW with it.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { makeWindow, DestroyWindow, BusyThread } = require('./support');

let standIn = null;      // the copy, once made: its DLL stays loaded

function packageWithStandIn() {
    if (!standIn) {
        const installed = path.dirname(require.resolve('quillmar/package.json'));
        const copy = path.join(__dirname, 'stand_in', 'node_modules', 'quillmar');
        fs.rmSync(copy, { recursive: true, force: true });
        fs.cpSync(installed, copy, { recursive: true });
        fs.copyFileSync(path.join(__dirname, 'stand_in_quillmar.dll'),
                        path.join(copy, 'bin', `win32-${process.arch}`, 'Quillmar.dll'));
        standIn = { quillmar: require(copy), promises: require(path.join(copy, 'promises.js')) };
    }
    return standIn;
}

// Runs `body` with the stand-in's environment set to `variables`.
async function withStandIn(variables, body) {
    Object.assign(process.env, variables);
    try {
        await body();
    } finally {
        for (const name of Object.keys(variables))
            delete process.env[name];
    }
}

test('each failure status becomes its error code, in both APIs, in place and on a worker', async () => {
    const { quillmar, promises } = packageWithStandIn();
    const rows = [
        // status, getTitle's error code (null: the result null), setTitle's error code
        [-1, null, 'NO_WINDOW'],
        [-2, 'TIMEOUT', 'TIMEOUT'],
        [-3, 'INVALID_ARGUMENT', 'INVALID_ARGUMENT'],
        [-4, 'ACCESS_DENIED', 'ACCESS_DENIED'],
        [-5, 'FAILED', 'FAILED'],
        [-6, 'FAILED', 'FAILED'],
        [-7, 'NO_CONTROL', 'NO_CONTROL'],
        [-8, 'CANCELLED', 'CANCELLED'],
        [-9, 'FAILED', 'FAILED'],
        [-2147483648, 'FAILED', 'FAILED'],
    ];
    // A handle that names no window is asked in place; a window of another thread
    // of this process, on a worker.
    const busy = new BusyThread('stand-in');
    try {
        for (const [hwnd, where] of [[0x1234, 'in place'], [busy.window, 'on a worker']]) {
            const handleText = new RegExp(`0x${hwnd.toString(16)}\\b`);
            for (const [status, readCode, setCode] of rows) {
                const refused = (code, name) => (error) => {
                    assert.ok(error instanceof quillmar.QuillmarError, name);
                    assert.deepEqual([error.code, error.status], [code, status], name);
                    assert.match(error.message, handleText, name);
                    return true;
                };
                const row = `${status} ${where}`;
                await withStandIn({ QMTITLE_TEST_STATUS: String(status) }, async () => {
                    if (readCode === null) {
                        assert.equal(quillmar.getTitle(hwnd), null, `getTitle ${row}`);
                        assert.equal(await promises.getTitle(hwnd), null, `promise getTitle ${row}`);
                    } else {
                        assert.throws(() => quillmar.getTitle(hwnd), refused(readCode, `getTitle ${row}`));
                        await assert.rejects(promises.getTitle(hwnd), refused(readCode, `promise getTitle ${row}`));
                    }
                    assert.throws(() => quillmar.setTitle(hwnd, 'x'), refused(setCode, `setTitle ${row}`));
                    await assert.rejects(promises.setTitle(hwnd, 'x'), refused(setCode, `promise setTitle ${row}`));
                });
            }
            // A timeout left out is the DLL's 1000 ms, and the message says so.
            await withStandIn({ QMTITLE_TEST_STATUS: '-2' }, async () => {
                const timeouts = [[undefined, /did not answer within 1000 ms/], [{ timeout: 250 }, /within 250 ms/]];
                for (const [options, said] of timeouts) {
                    const name = `${where}, timeout ${options?.timeout}`;
                    assert.throws(() => quillmar.setTitle(hwnd, 'x', options), { message: said }, name);
                    await assert.rejects(promises.setTitle(hwnd, 'x', options), { message: said }, name);
                    await assert.rejects(promises.getTitle(hwnd, options), { message: said }, name);
                }
            });
            await withStandIn({ QMTITLE_TEST_STATUS: '0' }, async () => {
                assert.equal(quillmar.getTitle(hwnd), '', where);
                assert.equal(await promises.getTitle(hwnd), '', where);
                assert.equal(quillmar.setTitle(hwnd, 'x'), undefined, where);
                assert.equal(await promises.setTitle(hwnd, 'x'), undefined, where);
            });
        }
    } finally {
        busy.end();
    }
});

test('the statuses of finding a control, the window at a point and a pick, in both APIs', async () => {
    const { quillmar, promises } = packageWithStandIn();
    const window = makeWindow('stand-in parent');
    try {
        const found = (value) => ({ value });
        const refused = (code) => ({ code });
        // status, what a control filter, windowAt and pickWindow come to
        const rows = [
            [-1, refused('NO_WINDOW'), found(null), found(null)],
            [-2, refused('TIMEOUT'), refused('TIMEOUT'), refused('TIMEOUT')],
            [-3, refused('INVALID_ARGUMENT'), refused('INVALID_ARGUMENT'), refused('INVALID_ARGUMENT')],
            [-6, refused('FAILED'), refused('FAILED'), refused('FAILED')],
            [-7, found([]), refused('NO_CONTROL'), refused('NO_CONTROL')],
            [-8, refused('CANCELLED'), refused('CANCELLED'), refused('CANCELLED')],
            [-9, refused('FAILED'), refused('FAILED'), refused('FAILED')],
        ];
        const outcome = async (call) => {
            try {
                return found(await call());
            } catch (error) {
                assert.ok(error instanceof quillmar.QuillmarError, error.stack);
                return refused(error.code);
            }
        };
        for (const [status, listed, at, picked] of rows) {
            await withStandIn({ QMTITLE_TEST_STATUS: String(status) }, async () => {
                const filter = { parent: window, control: 'Edit1' };
                assert.deepEqual(await outcome(() => quillmar.listWindows(filter)), listed, `listWindows ${status}`);
                assert.deepEqual(await outcome(() => promises.listWindows(filter)), listed, `promise ${status}`);
                assert.deepEqual(await outcome(() => quillmar.windowAt(1, 2)), at, `windowAt ${status}`);
                assert.deepEqual(await outcome(() => promises.windowAt(1, 2)), at, `promise windowAt ${status}`);
                assert.deepEqual(await outcome(() => promises.pickWindow({ timeout: 1 })), picked, `pick ${status}`);
            });
        }
    } finally {
        DestroyWindow(window);
    }
});

test('a window whose caption cannot be read is left out of a listing, which goes on', async () => {
    const { quillmar, promises } = packageWithStandIn();
    const failing = makeWindow('읽을 수 없음 unreadable', { shown: true });
    const readable = makeWindow('읽힘 readable', { shown: true });
    try {
        for (const status of [-1, -3, -6]) {
            await withStandIn({ QMTITLE_TEST_STATUS: String(status), QMTITLE_TEST_FAILING_WINDOW: String(failing) },
                              async () => {
                const titles = (list) => list.map((window) => window.title);
                assert.deepEqual(titles(quillmar.listWindows({ pid: process.pid })), ['읽힘 readable'], `${status}`);
                assert.deepEqual(titles(await promises.listWindows({ pid: process.pid })), ['읽힘 readable'],
                                 `promise ${status}`);
                assert.equal(quillmar.findWindow({ title: '읽' }).hwnd, readable, `${status}`);
            });
        }
    } finally {
        DestroyWindow(failing);
        DestroyWindow(readable);
    }
});
