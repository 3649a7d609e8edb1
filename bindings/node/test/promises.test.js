'use strict';
// quillmar/promises on real windows: in place on the windows of this thread, on a
// worker for others; waiting for windows, watching titles, and abort.
const test = require('node:test');
const assert = require('node:assert/strict');
const quillmar = require('quillmar');
const promises = require('quillmar/promises');
const { QuillmarError } = quillmar;
const { makeWindow, DestroyWindow, platformTitle, platformSetTitle, platformRect, BusyThread, WindowOwner } =
    require('./support');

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

test('a window of another process is read, set, listed and found as promises', async () => {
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
                                  pid: owner.pid, processName: 'node.exe', visible: true,
                                  rect: platformRect(owner.window) });
        assert.deepEqual(await promises.listWindows({ pid: owner.pid }), [found]);
    } finally {
        last = await owner.finish();
    }
    assert.equal(last, 'Promised 약속');
});

test('a busy window of this process is listed with the caption the system holds, and is not gone', bounded, async () => {
    const busy = new BusyThread('바쁜 창 busy listed', { shown: true });
    try {
        busy.hold();
        const facts = { hwnd: busy.window, title: '바쁜 창 busy listed', className: 'Static', pid: process.pid,
                        processName: 'node.exe', visible: true, rect: platformRect(busy.window) };
        assert.deepEqual(quillmar.listWindows({ title: 'busy listed' }), [facts]);
        assert.deepEqual(quillmar.findWindow({ title: 'BUSY LISTED' }), facts);
        assert.deepEqual(await promises.listWindows({ title: 'busy listed' }), [facts]);
        assert.deepEqual(await promises.findWindow({ title: 'BUSY LISTED' }), facts);
        assert.deepEqual(await promises.waitForWindow({ title: 'busy listed' }, { timeout: 5000 }), facts);
        await assert.rejects(promises.waitForWindow({ title: 'busy listed' }, { gone: true, timeout: 300 }),
                             { name: 'QuillmarError', code: 'TIMEOUT' });
        // A read of the window itself still asks it.
        await assert.rejects(promises.getTitle(busy.window, { timeout: 200 }), { name: 'QuillmarError', code: 'TIMEOUT' });
        assert.throws(() => quillmar.getTitle(busy.window, { timeout: 200 }), { name: 'QuillmarError', code: 'TIMEOUT' });

        busy.release();
        const gone = promises.waitForWindow({ title: 'busy listed' }, { gone: true, interval: 20, timeout: 20000 });
        busy.end();
        assert.equal(await gone, undefined);
        assert.deepEqual(quillmar.listWindows({ title: 'busy listed', all: true }), []);
    } finally {
        busy.end();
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

test('a watch with an interval beyond what a timer takes looks again only after the interval', bounded, async () => {
    const window = makeWindow('멀리 far');
    const warnings = [];
    const warned = (warning) => warnings.push(warning.name);
    process.on('warning', warned);
    const watching = new AbortController();
    try {
        const titles = promises.watchTitle(window, { interval: 4294967295, signal: watching.signal });
        assert.equal((await titles.next()).value, '멀리 far');
        platformSetTitle(window, 'changed');
        // Node fires a timer beyond 2^31-1 ms at once: the change would be seen at once.
        const next = titles.next();
        const later = new Promise((resolve) => setTimeout(resolve, 500, 'no look yet'));
        assert.equal(await Promise.race([next.then(() => 'a look'), later]), 'no look yet');
        watching.abort();
        await assert.rejects(next, isAbort);
        assert.deepEqual(warnings, []);
    } finally {
        process.off('warning', warned);
        watching.abort();
        DestroyWindow(window);
    }
});

test('a watch goes on through a look that got no answer', bounded, async () => {
    const busy = new BusyThread('깨어남 before');
    try {
        const titles = promises.watchTitle(busy.window, { interval: 1 });
        assert.deepEqual(await titles.next(), { value: '깨어남 before', done: false });
        const next = titles.next();
        busy.hold();
        // Calls on one window end in turn: once the second of these reads has ended,
        // a look of the watch, made while the first waited, has ended without an answer.
        for (let i = 0; i < 2; i++)
            await assert.rejects(promises.getTitle(busy.window, { timeout: 100 }), { code: 'TIMEOUT' });
        busy.release();
        await promises.setTitle(busy.window, '깨어남 after');
        assert.deepEqual(await next, { value: '깨어남 after', done: false });
        await titles.return();
    } finally {
        busy.end();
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
