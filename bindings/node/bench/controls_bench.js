'use strict';
// What a listing of the controls inside a form of another process costs:
// control_form.exe with 50 more edit boxes, 58 windows inside it.
// - Calm: listWindows({ parent }) and the promise listing, against a plain koffi
//   loop over the same controls: EnumChildWindows, then for each control
//   SendMessageTimeoutW WM_GETTEXT into one buffer (its text, no other fact); and
//   each piece of a listing alone. Cases run interleaved in rounds.
// - Busy: the form's thread stalled; listings with a timeout of 200 ms, synchronous
//   and as a promise, against the plain loop with one deadline shared the same way;
//   and once, the plain loop with a timeout of 50 ms for each control.
// For the promise listings, also the longest the event loop was held meanwhile: the
// longest gap between two ticks of a 1 ms timer.
//
//   node controls_bench.js [ROUNDS] [BUSY_ROUNDS]
const { spawn } = require('node:child_process');
const path = require('node:path');
const readline = require('node:readline');
const koffi = require('koffi');
const quillmar = require('quillmar');
const promises = require('quillmar/promises');
const { median } = require('./bench_windows');

const rounds = Number(process.argv[2] ?? 21);
const busyRounds = Number(process.argv[3] ?? 9);
const busyTimeout = 200;
const perControlTimeout = 50;
// Below the 5 s after which Wine counts a window as hung and stops waiting for it at all.
const stallMs = 3500;

const user32 = koffi.load('user32.dll');
const api = (dll, name, result, parameters) => dll.func('__stdcall', name, result, parameters);
const EnumProc = koffi.proto('__stdcall', 'BenchEnumChildProc', 'int', ['intptr_t', 'intptr_t']);
const EnumChildWindows = api(user32, 'EnumChildWindows', 'int', ['intptr_t', koffi.pointer(EnumProc), 'intptr_t']);
const SendMessageTimeoutW = api(user32, 'SendMessageTimeoutW', 'intptr_t',
                                ['intptr_t', 'uint32_t', 'uintptr_t', 'void *', 'uint32_t', 'uint32_t', 'void *']);
const dll = koffi.load(quillmar.dllPath);
const QM_GetControlNameW = api(dll, 'QM_GetControlNameW', 'int', ['intptr_t', 'void *', 'int']);

const getText = 0x000D;             // WM_GETTEXT
const abortIfHung = 0x0002;         // SMTO_ABORTIFHUNG
const textUnits = 1024;
const text = Buffer.alloc(2 * textUnits);
const copied = Buffer.alloc(8);
const name = Buffer.alloc(2 * 300);

function children(parent) {
    const handles = [];
    EnumChildWindows(parent, (handle) => {
        handles.push(handle);
        return 1;
    }, 0);
    return handles;
}

// The texts of the controls inside `parent`, as a user who knows the platform reads
// them: null for a control that did not answer. `timeoutOf()` gives each question's
// timeout; 0 asks nothing.
function plainTexts(parent, timeoutOf) {
    return children(parent).map((handle) => {
        const timeout = timeoutOf();
        if (timeout < 1 || !SendMessageTimeoutW(handle, getText, textUnits, text, abortIfHung, timeout, copied))
            return null;
        return text.toString('utf16le', 0, 2 * copied.readUInt32LE(0));
    });
}

function sharedDeadline(timeout) {
    const deadline = performance.now() + timeout;
    return () => Math.floor(deadline - performance.now());
}

// The second process: the form, which stalls on demand.
async function startForm() {
    const child = spawn(path.join(__dirname, 'control_form.exe'), ['--controls', '50'],
                        { stdio: ['pipe', 'pipe', 'inherit'] });
    const waiting = [];
    readline.createInterface({ input: child.stdout }).on('line', (line) => waiting.shift()?.(line));
    const next = () => new Promise((resolve) => waiting.push(resolve));
    const window = Number(await next());
    const say = (command) => {
        const line = next();
        child.stdin.write(command + '\n');
        return line;
    };
    return {
        window,
        stall: (ms) => say(`stall ${ms}`),
        // Answered once its thread serves again.
        awake: () => say('clicks'),
        end: () => child.stdin.end(),
        kill: () => child.kill(),
    };
}

let form = null;
let sink = 0;

async function timed(body) {
    const start = process.hrtime.bigint();
    await body();
    return Number(process.hrtime.bigint() - start);
}

// The nanoseconds `body` takes, with the longest gap between two ticks of a 1 ms
// timer meanwhile, in milliseconds, pushed onto `holds`.
async function timedHolding(holds, body) {
    let last = performance.now();
    let longest = 0;
    const ticker = setInterval(() => {
        const now = performance.now();
        longest = Math.max(longest, now - last);
        last = now;
    }, 1);
    const ns = await timed(body);
    holds.push(Math.max(longest, performance.now() - last));
    clearInterval(ticker);
    return ns;
}

async function main() {
    form = await startForm();
    const parent = { parent: form.window };
    const listed = quillmar.listWindows(parent);
    const texts = plainTexts(form.window, () => 1000);
    if (listed.length !== 58 || JSON.stringify(listed.map((control) => control.title)) !== JSON.stringify(texts) ||
        !listed.every((control) => control.answered))
        throw new Error('the listing and the plain loop do not give the same 58 texts');
    const handles = listed.map((control) => control.hwnd);

    const holds = { calm: [], busy: [] };
    const calm = {
        'listWindows({ parent })': () => { sink += quillmar.listWindows(parent).length; },
        'await promises.listWindows({ parent })': () => timedHolding(holds.calm, async () => {
            sink += (await promises.listWindows(parent)).length;
        }),
        'plain koffi loop, texts only': () => { sink += plainTexts(form.window, () => 1000).length; },
        'piece: the DLL\'s names of the 58 controls alone': () => {
            for (const handle of handles)
                sink += QM_GetControlNameW(handle, name, 300);
        },
        'piece: findWindow({ parent, control: \'Edit50\' })': () => {
            sink += quillmar.findWindow({ parent: form.window, control: 'Edit50' }).id;
        },
    };
    const calmTimes = Object.fromEntries(Object.keys(calm).map((n) => [n, []]));
    const names = Object.keys(calm);
    for (let round = 0; round < rounds + 1; round++) {
        for (let k = 0; k < names.length; k++) {
            const n = names[(k + round) % names.length];
            const ns = n.startsWith('await') ? await calm[n]() : await timed(calm[n]);
            if (round > 0)
                calmTimes[n].push(ns);
        }
        if (round === 0)
            holds.calm.length = 0;
    }

    const answered = new Set();
    const busy = {
        'listWindows({ parent }, { timeout: 200 })': () => timed(() => {
            const list = quillmar.listWindows(parent, { timeout: busyTimeout });
            answered.add(list.filter((control) => control.answered).length);
        }),
        'await promises.listWindows({ parent }, { timeout: 200 })': () => timedHolding(holds.busy, async () => {
            const list = await promises.listWindows(parent, { timeout: busyTimeout });
            answered.add(list.filter((control) => control.answered).length);
        }),
        'plain koffi loop, one deadline of 200 ms': () => timed(() => {
            sink += plainTexts(form.window, sharedDeadline(busyTimeout)).length;
        }),
    };
    const busyTimes = Object.fromEntries(Object.keys(busy).map((n) => [n, []]));
    const busyNames = Object.keys(busy);
    // Each stall serves one round of the three; the form is awake again before the next.
    for (let round = 0; round < busyRounds + 1; round++) {
        await form.stall(stallMs);
        for (let k = 0; k < busyNames.length; k++) {
            const n = busyNames[(k + round) % busyNames.length];
            const ns = await busy[n]();
            if (round > 0)
                busyTimes[n].push(ns);
        }
        if (round === 0)
            holds.busy.length = 0;
        await form.awake();
    }
    await form.stall(stallMs);
    const perControl = await timed(() => {
        sink += plainTexts(form.window, () => perControlTimeout).filter((t) => t === null).length;
    });
    await form.awake();
    form.end();

    const micro = (ns) => (ns / 1000).toFixed(0).padStart(8);
    const milli = (ns) => (ns / 1e6).toFixed(1).padStart(8);
    const ratio = (times, over, under) => median(times[over].map((ns, round) => ns / times[under][round]));
    const lines = [`Node ${process.version} ${process.arch}; 58 controls inside a form of another process`,
                   `Calm: ${rounds} rounds; median µs per listing`];
    for (const n of names)
        lines.push(`${micro(median(calmTimes[n]))}  ${n}`);
    lines.push('Median ratios within each round:');
    for (const n of ['listWindows({ parent })', 'await promises.listWindows({ parent })'])
        lines.push(`${ratio(calmTimes, n, 'plain koffi loop, texts only').toFixed(2).padStart(7)}x  ${n} / plain loop`);
    lines.push(`Busy (its thread stalled): ${busyRounds} rounds; median ms per listing; controls that answered: ` +
               `${[...answered].join(', ')}`);
    for (const n of busyNames)
        lines.push(`${milli(median(busyTimes[n]))}  ${n}`);
    for (const [when, list] of Object.entries(holds))
        lines.push(`${median(list).toFixed(1).padStart(8)}  the longest the promise listing held the event loop in a ` +
                   `round, ${when}: median (longest in any round: ${Math.max(...list).toFixed(1)})`);
    lines.push(`${milli(perControl)}  plain koffi loop, ${perControlTimeout} ms for each control (one run)`);
    console.log(lines.join('\n'));
    if (sink === 0.5)
        console.log(sink);
}

main().catch((error) => {
    console.error(error);
    form?.kill();
    process.exit(1);
});
