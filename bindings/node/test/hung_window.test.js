'use strict';
// A window of another process whose thread stops answering for a while. Wine
// counts a window as hung after 5 s without serving messages, and from then on
// gives up on it at once: the checks of the first 5 s see every TIMEOUT come from
// the timeout given, the ones after it see the system's verdict.
const test = require('node:test');
const assert = require('node:assert/strict');
const { getTitle, setTitle } = require('quillmar');
const promises = require('quillmar/promises');
const { WindowOwner } = require('./support');

function timed(call) {
    const start = performance.now();
    let error = null;
    try {
        call();
    } catch (caught) {
        error = caught;
    }
    return { error, ms: performance.now() - start };
}

const hungAfterMs = 5000;

test('a hung window: TIMEOUT at the timeout, the event loop free meanwhile, then "not responding" at once', async () => {
    const owner = await WindowOwner.start('깨어 있음 awake');
    const hangMs = 7500;
    let last;
    try {
        await owner.hang(hangMs);
        const hungSince = performance.now();

        const short = timed(() => setTitle(owner.window, 'never', { timeout: 300 }));
        assert.equal(short.error?.code, 'TIMEOUT', String(short.error));
        assert.equal(short.error.status, -2);
        assert.equal(short.error.name, 'QuillmarError');
        assert.match(short.error.message, /did not answer within 300 ms/);
        assert.ok(short.ms >= 250 && short.ms < 900, `waited ${short.ms} ms for a 300 ms timeout`);

        // Reading another process's window never waits for it.
        const read = timed(() => assert.equal(getTitle(owner.window), '깨어 있음 awake'));
        assert.equal(read.error, null);
        assert.ok(read.ms < 250, `a read of the hung window took ${read.ms} ms`);

        const standard = timed(() => setTitle(owner.window, 'never either'));
        assert.equal(standard.error?.code, 'TIMEOUT', String(standard.error));
        assert.ok(standard.ms >= 850 && standard.ms < 2500, `waited ${standard.ms} ms with the default timeout`);

        // The promise waits on a worker: a 50 ms timer keeps firing all along.
        let ticks = 0;
        const ticker = setInterval(() => ticks++, 50);
        const start = performance.now();
        await assert.rejects(promises.setTitle(owner.window, 'never by promise', { timeout: 1000 }),
                             { name: 'QuillmarError', code: 'TIMEOUT', status: -2 });
        const waited = performance.now() - start;
        clearInterval(ticker);
        assert.ok(waited >= 850 && waited < 2500, `the promise took ${waited} ms for a 1000 ms timeout`);
        assert.ok(ticks >= 10, `the timer fired ${ticks} times in ${waited} ms`);
        assert.ok(performance.now() - hungSince < hungAfterMs - 300, 'the checks above ran into the system\'s verdict');

        await new Promise((resolve) => setTimeout(resolve, hungSince + hungAfterMs + 500 - performance.now()));
        const verdict = timed(() => setTitle(owner.window, 'never at all', { timeout: 1500 }));
        assert.equal(verdict.error?.code, 'TIMEOUT', String(verdict.error));
        assert.match(verdict.error.message, /is not responding/);
        assert.ok(verdict.ms < 500, `a window counted as hung took ${verdict.ms} ms`);
        assert.ok(performance.now() - hungSince < hangMs - 300, 'the hang ended before the checks did');

        // Awake means it has served its messages again: the system no longer counts it
        // as hung, and the set waits for its answer as long as it takes.
        assert.deepEqual(await owner.next(), { awake: true });
        setTitle(owner.window, '다시 again', { timeout: 60000 });
        assert.equal(getTitle(owner.window), '다시 again');
    } finally {
        last = await owner.finish();
    }
    assert.equal(last, '다시 again');
});
