'use strict';
// Finding windows: listWindows, findWindow and activeWindow on real windows of
// this process and of another one.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const { once } = require('node:events');
const path = require('node:path');
const readline = require('node:readline');
const { listWindows, findWindow, activeWindow } = require('quillmar');
const { makeWindow, DestroyWindow, SetForegroundWindow, platformRect, WindowOwner } = require('./support');

const mineTitle = 'Finder Ärger λόγος 𐐨 mine';
const hiddenTitle = 'Finder hidden window';
const ownerTitle = 'Finder ÉCOLE ß owner';

const nativeTitle = 'Finder native 창';
const greekTitle = 'Finder ΟΔΥΣΣΕΑΣ ΛΟΓΟΣ';

// A window of a program that is not Node.js: the suite's window_owner.exe, copied beside
// the tests. It says its handle, then serves its window until its stdin ends.
async function startNativeOwner(title) {
    const child = spawn(path.join(__dirname, 'window_owner.exe'), ['--utf8', title, '60000'],
                        { stdio: ['pipe', 'pipe', 'inherit'] });
    const lines = readline.createInterface({ input: child.stdout });
    const [line] = await once(lines, 'line');
    return {
        window: Number(line),
        pid: child.pid,
        async finish() {
            const exited = once(child, 'exit');
            child.stdin.end();
            await exited;
            // Under Wine the pipes of a process that has ended do not always report their end.
            lines.close();
            child.stdout.destroy();
        },
    };
}

function byHandle(a, b) {
    return a.hwnd - b.hwnd;
}

test('windows of this process and of another are found by title, pid, class and process name', async () => {
    const mine = makeWindow(mineTitle, { shown: true });
    const hidden = makeWindow(hiddenTitle);
    const greek = makeWindow(greekTitle, { shown: true });
    const owner = await WindowOwner.start(ownerTitle);
    const native = await startNativeOwner(nativeTitle);
    try {
        const facts = (hwnd, title, pid, visible) =>
            ({ hwnd, title, className: 'Static', pid, processName: 'node.exe', visible, rect: platformRect(hwnd) });
        const mineFacts = facts(mine, mineTitle, process.pid, true);
        const hiddenFacts = facts(hidden, hiddenTitle, process.pid, false);
        const greekFacts = facts(greek, greekTitle, process.pid, true);
        const ownerFacts = facts(owner.window, ownerTitle, owner.pid, true);
        const nativeFacts = { hwnd: native.window, title: nativeTitle, className: 'QuillmarWindowOwner',
                              pid: native.pid, processName: 'window_owner.exe', visible: true,
                              rect: platformRect(native.window) };
        const cases = [
            ['a part of the title in other cases, a final sigma too', { title: 'äRGER ΛΌΓΟΣ 𐐀' }, [mineFacts]],
            // Each letter on its own: a sigma at the end of the filter is not a final one
            // in the title, and a final one in the title is one in the filter.
            ['a sigma that ends the filter but not the word', { title: 'ΟΔΥΣ' }, [greekFacts]],
            ['a final sigma of the title as σ in the filter', { title: 'λογοσ' }, [greekFacts]],
            ['a part of the owner\'s title in other cases', { title: 'école ẞ OWNER' }, [ownerFacts]],
            ['the whole title', { title: 'FINDER école ß owner', exact: true }, [ownerFacts]],
            ['a part of the title is not the whole', { title: 'école', exact: true }, []],
            ['ß is not ss', { title: 'école SS' }, []],
            ['the process id', { pid: owner.pid }, [ownerFacts]],
            ['process id 0, which no window has', { pid: 0, all: true }, []],
            ['the process id of the other program', { pid: native.pid }, [nativeFacts]],
            ['the process name without .exe', { processName: 'WINDOW_OWNER' }, [nativeFacts]],
            ['the process name without .exe, this process', { processName: 'NODE', pid: process.pid },
             [mineFacts, greekFacts]],
            ['the process name and a title four windows share', { processName: 'Node.EXE', title: 'finder' },
             [mineFacts, greekFacts, ownerFacts]],
            ['a part of a process name', { processName: 'nod', title: 'finder' }, []],
            ['the class name in another case', { className: 'STATIC', title: 'Finder' },
             [mineFacts, greekFacts, ownerFacts]],
            ['the other program\'s class', { className: 'quillmarwindowowner' }, [nativeFacts]],
            ['another class', { className: 'Button', title: 'Finder' }, []],
            ['a hidden window, left out by default', { title: hiddenTitle }, []],
            ['a hidden window, with all', { title: hiddenTitle, all: true }, [hiddenFacts]],
        ];
        for (const [name, filter, expected] of cases)
            assert.deepEqual(listWindows(filter).sort(byHandle), [...expected].sort(byHandle), name);

        assert.deepEqual(findWindow({ title: 'écolE' }), ownerFacts);
        assert.deepEqual(findWindow({ title: 'finder' }), listWindows({ title: 'finder' })[0]);
        assert.equal(findWindow({ title: 'no window has this title 7f3a' }), null);
        // Every window listed has a title and the facts of its kind.
        for (const window of listWindows({ all: true })) {
            assert.ok(window.title.length > 0 && Number.isInteger(window.hwnd) && window.hwnd > 0, window.title);
            assert.equal(typeof window.visible, 'boolean');
        }
    } finally {
        DestroyWindow(mine);
        DestroyWindow(hidden);
        DestroyWindow(greek);
        await owner.finish();
        await native.finish();
    }
});

test('activeWindow gives the foreground window with its facts', () => {
    const window = makeWindow('앞 front', { shown: true });
    try {
        assert.ok(SetForegroundWindow(window), 'SetForegroundWindow failed');
        assert.deepEqual(activeWindow(), { hwnd: window, title: '앞 front', className: 'Static', pid: process.pid,
                                           processName: 'node.exe', visible: true, rect: platformRect(window) });
    } finally {
        DestroyWindow(window);
    }
});

test('a filter that is not one throws before any window is looked at', () => {
    const filters = [
        ['a string', 'notepad', TypeError],
        ['null', null, TypeError],
        ['an unknown field', { name: 'notepad' }, TypeError],
        ['a title of the wrong type', { title: 42 }, TypeError],
        ['exact as a string', { exact: 'yes' }, TypeError],
        ['a pid that is a string', { pid: '42' }, TypeError],
        ['a negative pid', { pid: -1 }, RangeError],
        ['a fractional pid', { pid: 1.5 }, RangeError],
    ];
    for (const [name, filter, kind] of filters) {
        assert.throws(() => listWindows(filter), (error) => error.constructor === kind, name);
        assert.throws(() => findWindow(filter), (error) => error.constructor === kind, name);
    }
});
