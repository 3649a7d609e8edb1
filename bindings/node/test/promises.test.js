'use strict';
// quillmar/promises on real windows: in place on the windows of this thread, on a
// worker for others; waiting for windows, watching titles, and abort.
const test = require('node:test');
const assert = require('node:assert/strict');
const { once } = require('node:events');
const path = require('node:path');
const { Worker } = require('node:worker_threads');
const promises = require('quillmar/promises');
const { QuillmarError } = require('quillmar');
const { makeWindow, DestroyWindow, platformTitle, platformSetTitle, WindowOwner } = require('./support');

// A wait or a watch that never ends fails here instead of holding up the run.
const bounded = { timeout: 30000 };

function isAbort(error) {
    return error.name === 'AbortError' && error.code === 'ABORT_ERR';
}

test('a window of this thread is read and set in place', async () => {
    // From a worker, the window would never answer: this thread serves no messages.
    const window = makeWindow('제자리 in place 📌');
    try {
        assert.equal(await promises.getTitle(window, { timeout: 300 }), '제자리 in place 📌');
        await promises.setTitle(window, '바뀜 changed', { timeout: 300 });
        assert.equal(platformTitle(window), '바뀜 changed');
        const found = await promises.listWindows({ title: '바뀜 CHANGED', all: true });
        assert.deepEqual(found.map((w) => w.hwnd), [window]);
    } finally {
        DestroyWindow(window);
    }
    assert.equal(await promises.getTitle(window), null);
    await assert.rejects(promises.setTitle(window, 'x'), { name: 'QuillmarError', code: 'NO_WINDOW' });
});

test('a window of another process is read, set, listed and found through a worker', async () => {
    const owner = await WindowOwner.start('다른 프로세스 other');
    const long = 'ㄱ😀'.repeat(50000);
    let last;
    try {
        assert.equal(await promises.getTitle(owner.window), '다른 프로세스 other');
        // Around the end of the first buffer, and far beyond it.
        for (const title of ['a'.repeat(255), 'b'.repeat(256), 'c'.repeat(257), long]) {
            await promises.setTitle(owner.window, title, { timeout: 5000 });
            assert.equal(await promises.getTitle(owner.window), title, `${title.length} units`);
        }
        await promises.setTitle(owner.window, 'Promised 약속');
        const found = await promises.findWindow({ title: 'promised 약속', exact: true });
        assert.deepEqual(found, { hwnd: owner.window, title: 'Promised 약속', className: 'Static',
                                  pid: owner.pid, processName: 'node.exe', visible: true });
        assert.deepEqual(await promises.listWindows({ pid: owner.pid }), [found]);
    } finally {
        last = await owner.finish();
    }
    assert.equal(last, 'Promised 약속');
});

test('a listing waits for a busy window of another thread of this process off the event loop', bounded, async () => {
    // The worker's thread runs JavaScript and serves no messages: its window never answers.
    const worker = new Worker(`
        const { parentPort } = require('node:worker_threads');
        const { makeWindow } = require(${JSON.stringify(path.join(__dirname, 'support.js'))});
        parentPort.postMessage(makeWindow('바쁜 일꾼 busy worker', { shown: true }));
        Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 20000);`, { eval: true });
    try {
        const [window] = await once(worker, 'message');
        let ticks = 0;
        const ticker = setInterval(() => ticks++, 50);
        const start = performance.now();
        // Left out, as a window that did not answer within 1000 ms.
        assert.deepEqual(await promises.listWindows({ title: 'busy worker' }), []);
        const waited = performance.now() - start;
        clearInterval(ticker);
        assert.ok(waited >= 850, `the listing took ${waited} ms`);
        assert.ok(ticks >= 10, `the timer fired ${ticks} times in ${waited} ms`);
        await assert.rejects(promises.getTitle(window, { timeout: 200 }), { code: 'TIMEOUT' });
    } finally {
        await worker.terminate();
    }
});

test('waitForWindow resolves with a window that comes late, and with gone once it has left', bounded, async () => {
    const title = `늦은 창 late ${process.pid}`;
    const waiting = promises.waitForWindow({ title: title.toUpperCase() }, { interval: 50, timeout: 60000 });
    await new Promise((resolve) => setTimeout(resolve, 300));
    const owner = await WindowOwner.start(title);
    let found;
    try {
        found = await waiting;
        assert.equal(found.hwnd, owner.window);
        assert.equal(found.pid, owner.pid);
        assert.equal(found.title, title);
    } finally {
        await owner.finish();
    }
    assert.equal(await promises.waitForWindow({ pid: owner.pid }, { gone: true, timeout: 5000 }), undefined);
});

test('a wait that finds nothing rejects with TIMEOUT at its timeout, even between two looks', bounded, async () => {
    const cases = [
        ['an interval shorter than the timeout', { timeout: 400, interval: 50 }],
        ['an interval longer than the timeout', { timeout: 400, interval: 4294967295 }],
    ];
    for (const [name, options] of cases) {
        const start = performance.now();
        await assert.rejects(promises.waitForWindow({ title: 'no window has this title 9c1e' }, options), (error) => {
            assert.ok(error instanceof QuillmarError, name);
            assert.equal(error.code, 'TIMEOUT', name);
            return true;
        }, name);
        const ms = performance.now() - start;
        assert.ok(ms >= 390 && ms < 2000, `${name}: rejected after ${ms} ms`);
    }
    // A window that stays is never gone.
    const window = makeWindow('stays', { shown: true });
    try {
        await assert.rejects(promises.waitForWindow({ title: 'stays', exact: true }, { gone: true, timeout: 200 }),
                             { code: 'TIMEOUT' });
    } finally {
        DestroyWindow(window);
    }
});

test('watchTitle yields the title, then each new one, and ends when the window goes away', bounded, async () => {
    const owner = await WindowOwner.start('첫째 first');
    const titles = promises.watchTitle(owner.window, { interval: 30 });
    try {
        assert.deepEqual(await titles.next(), { value: '첫째 first', done: false });
        await promises.setTitle(owner.window, '둘째 second');
        assert.deepEqual(await titles.next(), { value: '둘째 second', done: false });
        // Unchanged for several looks, then set twice: seen once.
        const third = titles.next();
        await new Promise((resolve) => setTimeout(resolve, 200));
        await promises.setTitle(owner.window, '셋째 third');
        await promises.setTitle(owner.window, '셋째 third');
        assert.deepEqual(await third, { value: '셋째 third', done: false });
    } finally {
        await owner.finish();
    }
    assert.deepEqual(await titles.next(), { value: undefined, done: true });
});

test('a signal ends a wait and a watch with an AbortError', bounded, async () => {
    const window = makeWindow('watched 👀');
    const warnings = [];
    const warned = (warning) => warnings.push(warning.name);
    process.on('warning', warned);
    try {
        const aborted = AbortSignal.abort();
        await assert.rejects(promises.waitForWindow({ title: 'watched' }, { signal: aborted }), isAbort);

        const waiting = new AbortController();
        const wait = promises.waitForWindow({ title: 'no window has this title 2b7d' },
                                            { interval: 4294967295, signal: waiting.signal });
        setTimeout(() => waiting.abort(), 300);
        const start = performance.now();
        await assert.rejects(wait, isAbort);
        assert.ok(performance.now() - start < 2000);

        const watching = new AbortController();
        const titles = promises.watchTitle(window, { interval: 20, signal: watching.signal });
        assert.equal((await titles.next()).value, 'watched 👀');
        platformSetTitle(window, 'changed');
        assert.equal((await titles.next()).value, 'changed');
        watching.abort();
        await assert.rejects(titles.next(), isAbort);
        assert.deepEqual(warnings, []);
    } finally {
        process.off('warning', warned);
        DestroyWindow(window);
    }
});

test('wrong arguments reject, and watchTitle throws them at once', async () => {
    await assert.rejects(promises.getTitle('1'), TypeError);
    await assert.rejects(promises.setTitle(1, 'a\0b'), TypeError);
    await assert.rejects(promises.waitForWindow({ titel: 'x' }), TypeError);
    await assert.rejects(promises.waitForWindow({}, { timeout: 0 }), RangeError);
    await assert.rejects(promises.waitForWindow({}, { signal: {} }), TypeError);
    assert.throws(() => promises.watchTitle(1, { interval: 2 ** 32 }), RangeError);
});
