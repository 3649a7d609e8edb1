'use strict';
// A window of another process whose thread stops answering for a while.
// Wine counts a window as hung after 5 s without serving messages, and from
// then on gives up on it at once; the hang here stays below that, so every
// TIMEOUT below comes from the timeout given.
const test = require('node:test');
const assert = require('node:assert/strict');
const { getTitle, setTitle } = require('quillmar');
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

test('setting the title of a hung window throws TIMEOUT long before the thread wakes', async () => {
    const owner = await WindowOwner.start('깨어 있음 awake');
    const hangMs = 4000;
    try {
        await owner.hang(hangMs);
        const hungSince = performance.now();

        const short = timed(() => setTitle(owner.window, 'never', { timeout: 300 }));
        assert.equal(short.error?.code, 'TIMEOUT', String(short.error));
        assert.equal(short.error.status, -2);
        assert.equal(short.error.name, 'QuillmarError');
        assert.ok(short.ms >= 250 && short.ms < 900, `waited ${short.ms} ms for a 300 ms timeout`);

        // Reading another process's window never waits for it.
        const read = timed(() => assert.equal(getTitle(owner.window), '깨어 있음 awake'));
        assert.equal(read.error, null);
        assert.ok(read.ms < 250, `a read of the hung window took ${read.ms} ms`);

        const standard = timed(() => setTitle(owner.window, 'never either'));
        assert.equal(standard.error?.code, 'TIMEOUT', String(standard.error));
        assert.ok(standard.ms >= 850 && standard.ms < 2500, `waited ${standard.ms} ms with the default timeout`);
        assert.ok(performance.now() - hungSince < hangMs - 500, 'the hang ended before the checks did');

        assert.deepEqual(await owner.next(), { awake: true });
        setTitle(owner.window, '다시 again');
        assert.equal(getTitle(owner.window), '다시 again');
    } finally {
        assert.equal(await owner.finish(), '다시 again');
    }
});
