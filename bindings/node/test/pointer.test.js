'use strict';
// The window at a point, and picking a window by click: a form of controls in
// another process (control_form.exe) under the X pointer, which xdotool moves and
// clicks on the test run's display.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const { once } = require('node:events');
const { setTimeout: sleep } = require('node:timers/promises');
const quillmar = require('quillmar');
const promises = require('quillmar/promises');
const { ControlForm, xdotool } = require('./support');

const bounded = { timeout: 90000 };

// Long enough for a pick's hooks to be in place before the click comes, and longer
// than the DLL's default timeout, which a pick without one must not have.
const hooksSettle = 1500;

function centre(rect) {
    return { x: Math.trunc((rect.left + rect.right) / 2), y: Math.trunc((rect.top + rect.bottom) / 2) };
}

// A click at `point`; the pointer comes from elsewhere, so that it moves.
function clickAt({ x, y }) {
    xdotool('mousemove', x + 40, y + 40, 'mousemove', x, y, 'sleep', '0.2', 'click', '1');
}

// What `promise` came to within `ms`: its value, its error, or 'pending'.
async function within(ms, promise) {
    return Promise.race([promise.then((value) => ({ value }), (error) => ({ error })), sleep(ms, 'pending')]);
}

// The facts of the form and of its controls, as listings give them.
function formFacts(form) {
    const controls = Object.fromEntries(quillmar.listWindows({ parent: form.window }).map((c) => [c.control, c]));
    return { top: quillmar.findWindow({ pid: form.pid }), ...controls };
}

test('windowAt gives the top-level window at a point, or with inner the control there', bounded, async () => {
    const form = await ControlForm.start('--at', '600', '400');
    try {
        const facts = formFacts(form);
        const { top, Button3: count, QuillmarPanel1: panel, Edit2: inner } = facts;
        const cases = [
            ['a button', centre(count.rect), count],
            ['an edit inside the panel', centre(inner.rect), inner],
            ['the panel beside its controls', { x: panel.rect.left + 5, y: panel.rect.bottom - 5 }, panel],
            ['the form beside its controls', { x: top.rect.right - 10, y: top.rect.bottom - 10 }, top],
        ];
        for (const [name, { x, y }, expected] of cases) {
            assert.deepEqual(quillmar.windowAt(x, y, { inner: true }), expected, name);
            assert.deepEqual(await promises.windowAt(x, y, { inner: true }), expected, `promise: ${name}`);
            assert.deepEqual(quillmar.windowAt(x, y), top, `without inner: ${name}`);
            assert.deepEqual(await promises.windowAt(x, y, { inner: false }), top, `promise without inner: ${name}`);
        }
        assert.equal(quillmar.windowAt(-100000, -100000), null);
        assert.equal(await promises.windowAt(-100000, -100000, { inner: true }), null);

        const wrong = [
            ['x a string', () => quillmar.windowAt('1', 2), TypeError],
            ['y missing', () => quillmar.windowAt(1), TypeError],
            ['x a fraction', () => quillmar.windowAt(1.5, 2), RangeError],
            ['y beyond 32 bits', () => quillmar.windowAt(1, 2 ** 31), RangeError],
            ['inner a number', () => quillmar.windowAt(1, 2, { inner: 1 }), TypeError],
            ['options null', () => quillmar.windowAt(1, 2, null), TypeError],
        ];
        for (const [name, call, kind] of wrong)
            assert.throws(call, (error) => error.constructor === kind, name);
        await assert.rejects(promises.windowAt(1, '2'), TypeError);
    } finally {
        await form.finish();
    }
});

test('pickWindow answers the window clicked, and the click presses nothing', bounded, async () => {
    const form = await ControlForm.start('--at', '600', '400');
    try {
        const { top, Button3: count } = formFacts(form);
        const point = centre(count.rect);
        for (const [options, expected] of [[{ inner: true }, count], [{ timeout: 20000 }, top]]) {
            const picked = promises.pickWindow(options);
            // Without a timeout it waits past the DLL's default second.
            await sleep(hooksSettle);
            clickAt(point);
            assert.deepEqual(await within(20000, picked), { value: expected }, JSON.stringify(options));
        }
        await sleep(500);     // a click that got through has reached the button by now
        assert.equal(await form.clicks(), 0, 'the click pressed the button under it');
        // Without a pick the same click does press it: the test's click is real.
        clickAt(point);
        let clicks = 0;
        for (let i = 0; i < 50 && clicks === 0; ++i) {
            await sleep(100);
            clicks = await form.clicks();
        }
        assert.equal(clicks, 1);
    } finally {
        await form.finish();
    }
});

test('Esc, the timeout and an AbortSignal end a pick', bounded, async () => {
    const form = await ControlForm.start('--at', '600', '400');
    try {
        const { Static1: label, Button3: count } = formFacts(form);

        const escaped = promises.pickWindow({ timeout: 20000 });
        await sleep(hooksSettle);
        const { x, y } = centre(label.rect);
        xdotool('mousemove', x, y, 'sleep', '0.2', 'key', 'Escape');
        const { error: esc } = await within(20000, escaped);
        assert.ok(esc instanceof quillmar.QuillmarError, String(esc));
        assert.deepEqual([esc.code, esc.status], ['CANCELLED', -8]);

        const start = performance.now();
        await assert.rejects(promises.pickWindow({ timeout: 300 }), { name: 'QuillmarError', code: 'TIMEOUT', status: -2 });
        assert.ok(performance.now() - start >= 250, 'the pick ended before its timeout');

        // Aborted while it waits for a click: it ends at once, and lets go of the mouse.
        const controller = new AbortController();
        const aborted = promises.pickWindow({ signal: controller.signal });
        await sleep(hooksSettle);
        controller.abort();
        const { error: abort } = await within(5000, aborted);
        assert.deepEqual([abort?.name, abort?.code], ['AbortError', 'ABORT_ERR'], String(abort));
        clickAt(centre(count.rect));
        let clicks = 0;
        for (let i = 0; i < 50 && clicks === 0; ++i) {
            await sleep(100);
            clicks = await form.clicks();
        }
        assert.equal(clicks, 1, 'the aborted pick still swallowed a click');

        // Picks take turns: one aborted while it waits for its turn ends at once, the one before it goes on.
        const first = promises.pickWindow({ timeout: 1500 });
        const second = new AbortController();
        const queued = promises.pickWindow({ signal: second.signal });
        second.abort();
        assert.equal((await within(500, queued)).error?.name, 'AbortError');
        assert.equal((await within(500, first)), 'pending');
        assert.equal((await within(5000, first)).error?.code, 'TIMEOUT');

        await assert.rejects(promises.pickWindow({ signal: AbortSignal.abort() }), { name: 'AbortError' });
        const wrong = [
            ['options a string', 'inner', TypeError],
            ['inner a string', { inner: 'yes' }, TypeError],
            ['a timeout of 0', { timeout: 0 }, RangeError],
            ['a timeout beyond 32 bits', { timeout: 2 ** 32 }, RangeError],
            ['a signal that is not one', { signal: {} }, TypeError],
        ];
        for (const [name, options, kind] of wrong)
            await assert.rejects(promises.pickWindow(options), (error) => error.constructor === kind, name);
    } finally {
        await form.finish();
    }
});

test('a process that exits while a pick waits for a click ends at once', bounded, async () => {
    // Node.js waits for libuv's threads at the exit, and a pick holds one of them.
    const script = `require('quillmar/promises').pickWindow().catch(() => {});
                    setTimeout(() => process.exit(3), 1000);`;
    const child = spawn(process.execPath, ['-e', script], { cwd: __dirname, stdio: 'ignore' });
    const exited = once(child, 'exit');
    try {
        const ended = await within(15000, exited);
        assert.deepEqual(ended.value?.[0], 3, 'the process did not end');
    } finally {
        child.kill();
    }
});
