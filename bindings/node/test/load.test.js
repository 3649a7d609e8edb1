'use strict';
// quillmar/promises under load and around windows that stop answering: any number
// of calls at once, the order of the calls on one window, a busy window that
// delays only its own calls, and worker threads left for the rest of the process.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const quillmar = require('quillmar');
const promises = require('quillmar/promises');
const { makeWindow, DestroyWindow, BusyThread, WindowOwner } = require('./support');

// A wait that never ends fails here instead of holding up the run.
const bounded = { timeout: 120000 };

// What each promise came to, in order: the value, or the error's name and code.
// Every error must be a QuillmarError: never the FFI library's own. Each promise
// is handled at once, so that one that fails early is reported here.
async function outcomes(calls) {
    return (await Promise.allSettled(calls)).map((outcome, k) => {
        if (outcome.status === 'fulfilled')
            return outcome.value;
        assert.ok(outcome.reason instanceof quillmar.QuillmarError, `call ${k}: ${outcome.reason?.stack}`);
        return `${outcome.reason.name} ${outcome.reason.code}`;
    });
}

// `promise`, which pushes `name` onto `order` when it ends, either way.
function noting(order, name, promise) {
    return promise.finally(() => order.push(name));
}

test('600 calls at once over 300 windows, and over one, each give what it would alone and in turn', bounded, async () => {
    const many = new BusyThread('여럿 many', { count: 300 });
    const one = new BusyThread('하나 one');
    try {
        // A set and a read of each of 300 windows of another thread.
        const calls = many.windows.flatMap((window, i) =>
            [promises.setTitle(window, `여럿 ${i} 📋`), promises.getTitle(window)]);
        const expected = many.windows.flatMap((_, i) => [undefined, `여럿 ${i} 📋`]);
        assert.deepEqual(await outcomes(calls), expected);

        // Sets and reads on one window: each read gives the title set just before it.
        const onOne = Array.from({ length: 600 }, (_, k) =>
            (k % 2 ? promises.getTitle(one.window) : promises.setTitle(one.window, `하나 ${k}`)));
        const expectedOnOne = Array.from({ length: 600 }, (_, k) => (k % 2 ? `하나 ${k - 1}` : undefined));
        assert.deepEqual(await outcomes(onOne), expectedOnOne);

        // 600 listings and finds at once.
        const finds = Array.from({ length: 600 }, (_, k) => (k % 2
            ? promises.findWindow({ title: '하나 598', all: true }).then((found) => found?.hwnd)
            : promises.listWindows({ pid: process.pid, title: '여럿 299', all: true }).then((list) => list.length)));
        assert.deepEqual(await outcomes(finds), Array.from({ length: 600 }, (_, k) => (k % 2 ? one.window : 1)));

        // A window that does not answer: every call fails, each as a QuillmarError.
        one.hold();
        const refused = Array.from({ length: 600 }, (_, k) =>
            (k % 2 ? promises.getTitle(one.window, { timeout: 1 }) : promises.setTitle(one.window, 'x', { timeout: 1 })));
        assert.deepEqual(await outcomes(refused), Array(600).fill('QuillmarError TIMEOUT'));
        one.release();
    } finally {
        many.end();
        one.end();
    }
});

test('while 8 calls wait on a busy window, calls on other windows end, and the 8 then end in order', bounded, async () => {
    const busy = new BusyThread('바쁨 busy');
    const calm = new BusyThread('고요 calm');
    const mine = makeWindow('이 스레드 this thread');
    const owner = await WindowOwner.start('다른 프로세스 other');
    const ended = [];
    try {
        busy.hold();
        // Long enough that none of the 8 can end before the thread is let go.
        const waiting = outcomes(Array.from({ length: 8 }, (_, i) =>
            noting(ended, i, promises.setTitle(busy.window, `바쁨 ${i}`, { timeout: 4000 }))));

        // Windows of another thread of this process, of this thread and of another process.
        await noting(ended, 'calm set', promises.setTitle(calm.window, '고요 set'));
        assert.equal(await noting(ended, 'calm read', promises.getTitle(calm.window)), '고요 set');
        assert.equal(await noting(ended, 'this thread', promises.getTitle(mine)), '이 스레드 this thread');
        assert.equal(await noting(ended, 'other read', promises.getTitle(owner.window)), '다른 프로세스 other');
        await noting(ended, 'other set', promises.setTitle(owner.window, '다른 set'));
        assert.deepEqual(ended, ['calm set', 'calm read', 'this thread', 'other read', 'other set']);

        busy.release();
        assert.deepEqual(await waiting, Array(8).fill(undefined));
        assert.deepEqual(ended.slice(5), [0, 1, 2, 3, 4, 5, 6, 7]);
        assert.equal(await promises.getTitle(busy.window), '바쁨 7');
    } finally {
        busy.end();
        calm.end();
        DestroyWindow(mine);
        await owner.finish();
    }
});

test('windows that do not answer never hold every worker thread, nor hold up calls that cannot wait', bounded, async () => {
    // libuv's pool, where fs works too, has its 4 threads: one busy window more than
    // would leave one of them free.
    assert.equal(process.env.UV_THREADPOOL_SIZE, undefined);
    const threads = Array.from({ length: 4 }, (_, i) => new BusyThread(`붙잡힘 held ${i}`));
    const mine = makeWindow('이 스레드 this thread');
    const owner = await WindowOwner.start('다른 프로세스 other');
    const ended = [];
    try {
        for (const thread of threads)
            thread.hold();
        const waiting = outcomes(threads.flatMap((thread, i) => [0, 1].map((k) =>
            noting(ended, 'busy', promises.setTitle(thread.window, `붙잡힘 ${i} ${k}`, { timeout: 4000 })))));
        await noting(ended, 'file', fs.promises.readFile(__filename, 'utf8'));
        // A read of another process's window, and calls on a window of this thread.
        assert.equal(await noting(ended, 'other read', promises.getTitle(owner.window)), '다른 프로세스 other');
        await noting(ended, 'this set', promises.setTitle(mine, '이 스레드 set'));
        assert.equal(await noting(ended, 'this read', promises.getTitle(mine)), '이 스레드 set');
        assert.equal((await noting(ended, 'find', promises.findWindow({ pid: owner.pid }))).hwnd, owner.window);
        assert.deepEqual(ended, ['file', 'other read', 'this set', 'this read', 'find']);

        for (const thread of threads)
            thread.release();
        assert.deepEqual(await waiting, Array(8).fill(undefined));
        for (const [i, thread] of threads.entries())
            assert.equal(await promises.getTitle(thread.window), `붙잡힘 ${i} 1`);
    } finally {
        for (const thread of threads)
            thread.end();
        DestroyWindow(mine);
        await owner.finish();
    }
});

test('a call that could run at once still waits for the calls made before it on its window', bounded, async () => {
    const owner = await WindowOwner.start('차례 turn');
    try {
        // The set waits for the owner's thread; a read of another process's window
        // alone would not wait for anything.
        await owner.hang(1500);
        const ended = [];
        const set = noting(ended, 'set', promises.setTitle(owner.window, '첫째 first', { timeout: 60000 }));
        const read = noting(ended, 'read', promises.getTitle(owner.window));
        const listed = promises.findWindow({ pid: owner.pid });
        // A listing is no call on the window: it shows the caption at once.
        assert.equal((await listed).title, '차례 turn');
        assert.equal(await read, '첫째 first');
        await set;
        assert.deepEqual(ended, ['set', 'read']);
        assert.deepEqual(await owner.next(), { awake: true });
    } finally {
        await owner.finish();
    }
});
