'use strict';
// Reading and setting titles of real windows, of this thread and of another process.
const test = require('node:test');
const assert = require('node:assert/strict');
const { getTitle, setTitle, QuillmarError } = require('quillmar');
const { makeWindow, DestroyWindow, platformTitle, platformSetTitle, WindowOwner } = require('./support');

const hangul = Array.from({ length: 5000 }, (_, i) => String.fromCharCode(0xAC00 + (i * 37) % 11172)).join('');

const titles = [
    ['Korean', '한국어 창 제목'],
    ['an emoji, a surrogate pair', 'mail 📬 inbox'],
    ['U+200B, invisible', 'Inbox\u200B - Browser'],
    ['Latin-1 and Chinese', 'Café 标题'],
    // Around the end of the first buffer of 256 units, before a long title makes it grow.
    ['255 units', 'a'.repeat(255)],
    ['256 units', 'b'.repeat(256)],
    ['257 units', 'c'.repeat(257)],
    ['a surrogate pair at units 255 and 256', 'd'.repeat(254) + '😀' + 'e'],
    ['empty', ''],
    ['5,000 characters', hangul],
    ['spaces at both ends, kept', '  padded  '],
];

test('titles of a window of this thread come back exactly, both ways', () => {
    const window = makeWindow('start');
    try {
        for (const [name, title] of titles) {
            platformSetTitle(window, title);
            assert.equal(getTitle(window), title, `read: ${name}`);
            platformSetTitle(window, 'other');
            setTitle(window, title);
            assert.equal(platformTitle(window), title, `set: ${name}`);
        }
    } finally {
        DestroyWindow(window);
    }
});

test('every timeout from 1 to 4294967295 ms is taken', () => {
    const window = makeWindow('timeouts');
    try {
        for (const timeout of [1, 2 ** 31 - 1, 2 ** 31, 2 ** 32 - 1]) {
            setTitle(window, `timeout ${timeout}`, { timeout });
            assert.equal(platformTitle(window), `timeout ${timeout}`);
            assert.equal(getTitle(window, { timeout }), `timeout ${timeout}`);
        }
    } finally {
        DestroyWindow(window);
    }
});

test('a window of another process is read and set, and keeps what was set', async () => {
    const owner = await WindowOwner.start('처음 📬\u200B');
    try {
        assert.equal(getTitle(owner.window), '처음 📬\u200B');
        for (const [name, title] of titles) {
            setTitle(owner.window, title, { timeout: 5000 });
            assert.equal(getTitle(owner.window), title, name);
        }
        setTitle(owner.window, '마지막 🏁');
    } finally {
        assert.equal(await owner.finish(), '마지막 🏁');
    }
});

test('a handle as a number, a bigint or an Electron-style Buffer names the same window', () => {
    const window = makeWindow('손잡이 handle');
    try {
        const bytes = process.arch === 'x64' ? 8 : 4;
        const electron = Buffer.alloc(bytes);
        electron.writeUIntLE(window, 0, Math.min(bytes, 6));
        const inside = new Uint8Array(new ArrayBuffer(bytes + 5), 3, bytes);
        inside.set(electron);
        const forms = [
            ['number', window],
            ['bigint', BigInt(window)],
            ['Buffer', electron],
            ['Uint8Array inside a larger ArrayBuffer', inside],
        ];
        for (const [name, hwnd] of forms) {
            setTitle(hwnd, `set through a ${name}`);
            assert.equal(platformTitle(window), `set through a ${name}`, name);
            assert.equal(getTitle(hwnd), `set through a ${name}`, name);
        }
    } finally {
        DestroyWindow(window);
    }
});

test('handles that name no window read as null, and setting them throws NO_WINDOW', async () => {
    const destroyed = makeWindow('gone');
    DestroyWindow(destroyed);
    const owner = await WindowOwner.start('ended');
    await owner.finish();
    const handles = [
        ['a destroyed window', destroyed],
        ['the window of a process that ended', owner.window],
        ['0', 0],
        ['-1, the top of the negative range', -1],
        ['0xFFFFFFFE, its unsigned form', 0xFFFFFFFE],
    ];
    for (const [name, hwnd] of handles) {
        assert.equal(getTitle(hwnd), null, name);
        assert.throws(() => setTitle(hwnd, 'x'), (error) => {
            assert.ok(error instanceof QuillmarError && error instanceof Error, name);
            assert.equal(error.name, 'QuillmarError', name);
            assert.equal(error.code, 'NO_WINDOW', name);
            assert.equal(error.status, -1, name);
            return true;
        }, name);
    }
});

test('wrong arguments throw before any call and leave the title alone', () => {
    const window = makeWindow('unchanged');
    try {
        const calls = [
            ['hwnd as a string', () => getTitle(String(window)), TypeError],
            ['hwnd undefined', () => getTitle(), TypeError],
            ['hwnd null', () => setTitle(null, 'x'), TypeError],
            ['hwnd a fraction', () => setTitle(window + 0.5, 'x'), TypeError],
            ['hwnd an object', () => setTitle({ hwnd: window }, 'x'), TypeError],
            ['a Buffer of the wrong size', () => setTitle(Buffer.alloc(process.arch === 'x64' ? 4 : 8), 'x'), TypeError],
            ['hwnd above 32 bits', () => setTitle(window + 2 ** 32, 'x'), RangeError],
            ['hwnd below -2^31', () => setTitle(-(2 ** 31) - 1, 'x'), RangeError],
            ['a bigint beyond a pointer', () => setTitle(1n << 64n, 'x'), RangeError],
            ['title a number', () => setTitle(window, 42), TypeError],
            ['title null', () => setTitle(window, null), TypeError],
            ['title missing', () => setTitle(window), TypeError],
            ['title with a NUL inside', () => setTitle(window, 'new\0title'), TypeError],
            ['options a number', () => setTitle(window, 'x', 1000), TypeError],
            ['options null', () => getTitle(window, null), TypeError],
            ['timeout a string', () => setTitle(window, 'x', { timeout: '100' }), TypeError],
            ['timeout 0', () => setTitle(window, 'x', { timeout: 0 }), RangeError],
            ['timeout a fraction', () => setTitle(window, 'x', { timeout: 1.5 }), RangeError],
            ['timeout above 32 bits', () => getTitle(window, { timeout: 2 ** 32 }), RangeError],
        ];
        for (const [name, call, kind] of calls) {
            assert.throws(call, (error) => error.constructor === kind, name);
            assert.equal(platformTitle(window), 'unchanged', name);
        }
    } finally {
        DestroyWindow(window);
    }
});
