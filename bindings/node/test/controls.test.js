'use strict';
// The windows inside a window: the controls of a form in another process
// (control_form.exe) listed and found by name and ID, their texts read and set,
// and a form whose thread stalls listed within one deadline.
const test = require('node:test');
const assert = require('node:assert/strict');
const quillmar = require('quillmar');
const promises = require('quillmar/promises');
const { makeWindow, makeControl, DestroyWindow, platformRect, platformControl, platformTexts, ControlForm } =
    require('./support');

// A wait that never ends fails here instead of holding up the run.
const bounded = { timeout: 60000 };

// The form's controls in the platform's order, as its top comment lists them:
// name, control ID, text, the ID of the control they are inside, class, width, height.
const formControls = [
    ['Edit1', 101, 'first edit', null, 'Edit', 150, 24],
    ['Button1', 102, 'OK', null, 'Button', 80, 24],
    ['Static1', 103, 'Name:', null, 'Static', 60, 24],
    ['QuillmarPanel1', 104, '', null, 'QuillmarPanel', 300, 60],
    ['Button2', 201, 'Inner', 104, 'Button', 80, 24],
    ['Edit2', 202, 'inner edit', 104, 'Edit', 150, 24],
    ['Edit3', 105, 'typed fifteen', null, 'Edit', 150, 24],
    ['Button3', 106, 'Count', null, 'Button', 80, 24],
];

// The facts a listing must give of each control of `form`, found without the package.
function expectedControls(form) {
    const panel = platformControl(form.window, 104);
    return formControls.map(([control, id, title, inside, className]) => {
        const parent = inside === null ? form.window : panel;
        const hwnd = platformControl(parent, id);
        assert.ok(hwnd, `the form has no control ${id}`);
        return { hwnd, title, className, pid: form.pid, processName: 'control_form.exe', visible: true,
                 rect: platformRect(hwnd), parent, control, id, answered: true };
    });
}

function byName(list, name) {
    return list.find((window) => window.control === name);
}

function size(rect) {
    return [rect.right - rect.left, rect.bottom - rect.top];
}

test('the windows inside a form of another process, in order, with names, IDs, texts and rectangles', bounded,
     async () => {
    const form = await ControlForm.start();
    try {
        const expected = expectedControls(form);
        const listed = quillmar.listWindows({ parent: form.window });
        assert.deepEqual(listed, expected);
        assert.deepEqual(await promises.listWindows({ parent: form.window }), expected);
        for (const [k, [name, , , , , width, height]] of formControls.entries())
            assert.deepEqual(size(listed[k].rect), [width, height], name);

        // Inside the panel: its two controls, named as in the whole form.
        const panel = byName(listed, 'QuillmarPanel1').hwnd;
        assert.deepEqual(quillmar.listWindows({ parent: panel }), expected.slice(4, 6));

        // The form among the top-level windows: a rectangle of its size, and no control's facts.
        const top = quillmar.findWindow({ pid: form.pid });
        assert.deepEqual(top, { hwnd: form.window, title: 'Quillmar Form', className: 'QuillmarForm', pid: form.pid,
                                processName: 'control_form.exe', visible: true, rect: platformRect(form.window) });
        assert.deepEqual(size(top.rect), [440, 320]);
        assert.deepEqual(await promises.findWindow({ pid: form.pid }), top);
    } finally {
        await form.finish();
    }
});

test('the filter finds a control by name in any case, by ID as a number or in decimal, and with the others',
     bounded, async () => {
    const form = await ControlForm.start();
    try {
        const all = expectedControls(form);
        const [edit1, button1, static1, panel, button2, edit2, edit3, button3] = all;
        const inPanel = { parent: panel.hwnd };
        const cases = [
            ['a name', { control: 'Edit3' }, [edit3]],
            ['a name in another case', { control: 'eDIT2' }, [edit2]],
            ['a name of a class with a capital inside', { control: 'quillmarpanel1' }, [panel]],
            ['an ID as a number', { control: 105 }, [edit3]],
            ['an ID in decimal', { control: '202' }, [edit2]],
            ['a rank beyond the last', { control: 'Button4' }, []],
            ['an ID no control has', { control: 999 }, []],
            ['a name inside the panel, ranked over the whole form', { ...inPanel, control: 'Edit2' }, [edit2]],
            ['a name that is outside the panel', { ...inPanel, control: 'Edit1' }, []],
            ['an ID inside the panel', { ...inPanel, control: 201 }, [button2]],
            ['a name and a text that match', { control: 'button1', title: 'ok' }, [button1]],
            ['a name and a text that do not', { control: 'button1', title: 'count' }, []],
            ['a part of the texts in any case', { title: 'EDIT' }, [edit1, edit2]],
            ['the whole text', { title: 'name:', exact: true }, [static1]],
            ['the class in any case', { className: 'BUTTON' }, [button1, button2, button3]],
            ['the process', { processName: 'control_form', pid: form.pid, className: 'static' }, [static1]],
            ['another process', { pid: process.pid }, []],
        ];
        for (const [name, filter, expected] of cases) {
            const wanted = { parent: form.window, ...filter };
            assert.deepEqual(quillmar.listWindows(wanted), expected, name);
            assert.deepEqual(await promises.listWindows(wanted), expected, `promise: ${name}`);
            assert.deepEqual(quillmar.findWindow(wanted), expected[0] ?? null, `find: ${name}`);
            assert.deepEqual(await promises.findWindow(wanted), expected[0] ?? null, `promise find: ${name}`);
        }
        assert.deepEqual(await promises.waitForWindow({ parent: form.window, control: 'static1' }, { timeout: 5000 }),
                         static1);
    } finally {
        await form.finish();
    }
});

test('a control of another process is read and set as the control holds its text', bounded, async () => {
    const form = await ControlForm.start();
    try {
        // Its text was set after it was made: the caption the system holds is not it.
        const typed = platformControl(form.window, 105);
        assert.equal(quillmar.getTitle(typed), 'typed fifteen');
        assert.equal(await promises.getTitle(typed), 'typed fifteen');
        quillmar.setTitle(typed, '적은 글 typed 📝');
        assert.equal(await form.text(105), '적은 글 typed 📝');
        assert.equal(quillmar.getTitle(typed), '적은 글 typed 📝');
        await promises.setTitle(typed, 'promised 약속');
        assert.equal(await form.text(105), 'promised 약속');
        assert.equal(await promises.getTitle(typed), 'promised 약속');
        assert.equal(quillmar.findWindow({ parent: form.window, control: 'edit3' }).title, 'promised 약속');
    } finally {
        await form.finish();
    }
});

test('the controls of a window of this thread are read in place, in both APIs', async () => {
    const mine = makeWindow('이 스레드 parent');
    const label = makeControl(mine, 'STATIC', '라벨 label', 7);
    const field = makeControl(mine, 'EDIT', '칸 field', 8);
    try {
        const names = (list) => list.map((window) => [window.control, window.id, window.title, window.answered]);
        const expected = [['Static1', 7, '라벨 label', true], ['Edit1', 8, '칸 field', true]];
        assert.deepEqual(names(quillmar.listWindows({ parent: mine })), expected);
        // From a worker the controls would not answer: this thread serves no messages meanwhile.
        assert.deepEqual(names(await promises.listWindows({ parent: mine }, { timeout: 300 })), expected);
        assert.equal((await promises.findWindow({ parent: mine, control: 8 })).hwnd, field);
        assert.equal(quillmar.findWindow({ parent: mine, control: 'STATIC1' }).hwnd, label);
    } finally {
        DestroyWindow(mine);
    }
});

test('a large calm form has every control asked, however long the listing\'s own work takes', bounded, async () => {
    // Naming a control goes through the form's windows: under Wine naming 108 controls
    // takes some 30 times what reading their texts does. The timeout is a multiple of
    // the time the texts take here, read without the package, so that the machine's
    // speed at the moment counts alike for both.
    const form = await ControlForm.start('--controls', '100');
    try {
        const texts = platformTexts(form.window);
        const readTimes = [0, 1, 2].map(() => {
            const start = performance.now();
            platformTexts(form.window);
            return performance.now() - start;
        });
        const readMs = readTimes.sort((a, b) => a - b)[1];
        const unanswered = (list) => list.filter((control) => !control.answered).map((control) => control.control);

        const timeout = Math.ceil(Math.max(100, 10 * readMs));
        const listed = quillmar.listWindows({ parent: form.window }, { timeout });
        assert.deepEqual(listed.map((control) => control.title), texts);
        assert.deepEqual(unanswered(listed), [], `with a timeout of ${timeout} ms`);
        assert.deepEqual(listed.slice(-2).map((control) => [control.control, control.title]),
                         [['Edit102', 'field 98'], ['Edit103', 'field 99']]);
        // The promise listing waits for a hop to a worker thread and back with each text.
        const promised = await promises.listWindows({ parent: form.window }, { timeout: 2 * timeout });
        assert.deepEqual(unanswered(promised), [], `with a timeout of ${2 * timeout} ms`);
    } finally {
        await form.finish();
    }
});

test('a form whose thread has stalled is listed within one deadline, each control with the caption', bounded,
     async () => {
    const form = await ControlForm.start();
    try {
        const names = formControls.map(([name]) => name);
        await form.stall(4000);
        const stalledAt = performance.now();
        const timeout = 500;

        let start = performance.now();
        const listed = quillmar.listWindows({ parent: form.window }, { timeout });
        const syncMs = performance.now() - start;
        assert.deepEqual(listed.map((window) => window.control), names);
        assert.deepEqual(listed.map((window) => window.answered), Array(names.length).fill(false));
        assert.ok(syncMs < 2 * timeout, `the listing took ${syncMs} ms for one timeout of ${timeout} ms`);
        assert.equal(byName(listed, 'Static1').title, 'Name:');

        // The promise waits on a worker: a 20 ms timer keeps firing all along.
        let ticks = 0;
        const ticker = setInterval(() => ticks++, 20);
        start = performance.now();
        const promised = await promises.listWindows({ parent: form.window }, { timeout });
        const promiseMs = performance.now() - start;
        clearInterval(ticker);
        assert.deepEqual(promised.map((window) => window.control), names);
        assert.deepEqual(promised.map((window) => window.answered), Array(names.length).fill(false));
        assert.ok(promiseMs < 2 * timeout, `the promise took ${promiseMs} ms for one timeout of ${timeout} ms`);
        assert.ok(ticks >= 10, `the timer fired ${ticks} times in ${promiseMs} ms`);

        const found = quillmar.findWindow({ parent: form.window, control: 'Button3' }, { timeout: 200 });
        assert.deepEqual([found.title, found.answered], ['Count', false]);
        // A wait asks the controls for no longer than it has left.
        start = performance.now();
        await assert.rejects(promises.waitForWindow({ parent: form.window, title: 'no control has this' },
                                                    { timeout: 300 }), { name: 'QuillmarError', code: 'TIMEOUT' });
        const waitMs = performance.now() - start;
        assert.ok(waitMs < 600, `a wait of 300 ms took ${waitMs} ms`);
        assert.ok(performance.now() - stalledAt < 4000 - 200, 'the stall ended before the checks did');

        // Awake again, every control answers.
        await form.clicks();
        const awake = quillmar.listWindows({ parent: form.window }, { timeout });
        assert.deepEqual(awake, expectedControls(form));
    } finally {
        await form.finish();
    }
});

test('a filter or options that are wrong throw before any window is asked', async () => {
    const form = await ControlForm.start();
    const gone = makeWindow('사라짐 gone');
    DestroyWindow(gone);
    try {
        const wrong = [
            ['a control without a parent', { control: 'Edit1' }, undefined, TypeError],
            ['an empty control', { parent: form.window, control: '' }, undefined, TypeError],
            ['a control with a NUL', { parent: form.window, control: 'Edit1\0' }, undefined, TypeError],
            ['a control of the wrong type', { parent: form.window, control: true }, undefined, TypeError],
            ['a negative control ID', { parent: form.window, control: -1 }, undefined, RangeError],
            ['a fractional control ID', { parent: form.window, control: 1.5 }, undefined, RangeError],
            ['a control ID beyond 32 bits', { parent: form.window, control: 2 ** 32 }, undefined, RangeError],
            ['a parent that is a string', { parent: String(form.window) }, undefined, TypeError],
            ['a parent beyond 32 bits', { parent: 2 ** 32 }, undefined, RangeError],
            ['options that are a number', { parent: form.window }, 500, TypeError],
            ['a timeout of 0', { parent: form.window }, { timeout: 0 }, RangeError],
        ];
        for (const [name, filter, options, kind] of wrong) {
            assert.throws(() => quillmar.listWindows(filter, options), (error) => error.constructor === kind, name);
            assert.throws(() => quillmar.findWindow(filter, options), (error) => error.constructor === kind, name);
            await assert.rejects(promises.listWindows(filter, options), (error) => error.constructor === kind, name);
        }
        // A parent that names no window is no window without controls.
        const noParent = { name: 'QuillmarError', code: 'NO_WINDOW', status: -1 };
        for (const filter of [{ parent: gone }, { parent: 0 }, { parent: gone, control: 'Edit1' }]) {
            assert.throws(() => quillmar.listWindows(filter), noParent);
            await assert.rejects(promises.findWindow(filter), noParent);
        }
        assert.equal(await promises.waitForWindow({ parent: gone }, { gone: true, timeout: 5000 }), undefined);
    } finally {
        await form.finish();
    }
});
