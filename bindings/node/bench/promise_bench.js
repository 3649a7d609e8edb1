'use strict';
// What the promise API costs and where its waiting goes:
// - a promise call awaited one at a time and eight at a time (on eight windows),
//   per call, against the synchronous call on the same windows: reads of a window of
//   another process, reads and sets of windows of another thread of this process
//   (a thread that serves its messages at once), reads of a window of this thread;
//   for the calls that go to a worker thread, also against the DLL's function
//   called straight through koffi's .async, one at a time;
// - while windows of this process do not answer: a listing of 300 windows of this
//   process, 3 of them busy, synchronous and as a promise (with the longest time the
//   event loop was held meanwhile); a call on a calm window while 8 calls wait on a
//   busy one; a file read while 3 busy windows have 2 calls each waiting.
//   The event loop's longest hold is the longest gap between two ticks of a 1 ms timer.
// Cases run interleaved in rounds; the busy windows are let go between rounds.
//
//   node promise_bench.js [ROUNDS] [BUSY_ROUNDS]
const fs = require('node:fs');
const koffi = require('koffi');
const quillmar = require('quillmar');
const promises = require('quillmar/promises');
const { makeWindows, startOwner, startBusyThread, median } = require('./bench_windows');

const rounds = Number(process.argv[2] ?? 21);
const busyRounds = Number(process.argv[3] ?? 7);
const batch = 200;
const busyTimeout = 2000;     // below the 5 s after which Wine counts a window as hung

let owner = null;       // the second process, while it runs
let sink = 0;

const dll = koffi.load(quillmar.dllPath);
const QM_GetWindowTextW = dll.func('__stdcall', 'QM_GetWindowTextW', 'int', ['intptr_t', 'void *', 'int', 'uint32_t']);
const QM_SetWindowTextW = dll.func('__stdcall', 'QM_SetWindowTextW', 'int', ['intptr_t', 'str16', 'uint32_t']);

function straight(fn, ...args) {
    return new Promise((resolve, reject) => fn.async(...args, (error, result) => (error ? reject(error) : resolve(result))));
}

// `call(i, api)` `batch` times: synchronously, awaited one at a time, and eight at
// a time; and `direct(i)`, when given, awaited one at a time.
function callCases(name, call, direct) {
    const cases = {
        [`${name}: synchronous`]: () => {
            for (let i = 0; i < batch; i++)
                sink += call(i, quillmar)?.length ?? 1;
        },
        [`${name}: awaited one at a time`]: async () => {
            for (let i = 0; i < batch; i++)
                sink += (await call(i, promises))?.length ?? 1;
        },
        [`${name}: eight at a time`]: async () => {
            for (let i = 0; i < batch; i += 8)
                sink += (await Promise.all(Array.from({ length: 8 }, (_, k) => call(i + k, promises)))).length;
        },
    };
    if (direct) {
        cases[`${name}: koffi .async straight, one at a time`] = async () => {
            for (let i = 0; i < batch; i++)
                sink += await direct(i);
        };
    }
    return cases;
}

async function timeCases(cases, count, perCall) {
    const names = Object.keys(cases);
    const times = Object.fromEntries(names.map((name) => [name, []]));
    for (let round = 0; round < count + 1; round++) {
        for (let k = 0; k < names.length; k++) {
            const name = names[(k + round) % names.length];
            const start = process.hrtime.bigint();
            await cases[name]();
            if (round > 0)
                times[name].push(Number(process.hrtime.bigint() - start) / perCall);
        }
    }
    return times;
}

// What `body` returns, run while the `busy` threads serve no messages.
async function whileBusy(busy, body) {
    for (const thread of busy)
        thread.hold();
    try {
        return await body();
    } finally {
        for (const thread of busy)
            thread.release();
        // Serving again, so that Wine never counts them as hung.
        await new Promise((resolve) => setTimeout(resolve, 100));
    }
}

async function main() {
    const mine = makeWindows(1, 'mine')[0];
    owner = await startOwner(8);
    const calm = startBusyThread('벤치 calm', 296);
    const busy = [0, 1, 2].map((i) => startBusyThread(`벤치 busy ${i}`, 1));
    const ownWindows = 1 + 296 + busy.length;

    const titles = ['벤치 하나 one 📋', '벤치 둘 two 📋'];
    const buffer = Buffer.alloc(2 * 256);
    const readStraight = async (window) => {
        const length = await straight(QM_GetWindowTextW, window, buffer, 256, 0);
        return buffer.toString('utf16le', 0, 2 * length).length;
    };
    const calls = {
        ...callCases('getTitle, another process', (i, api) => api.getTitle(owner.windows[i % 8])),
        ...callCases('getTitle, another thread of this process', (i, api) => api.getTitle(calm.windows[i % 8]),
                     (i) => readStraight(calm.windows[i % 8])),
        ...callCases('setTitle, another thread of this process',
                     (i, api) => api.setTitle(calm.windows[i % 8], titles[(i >> 3) & 1]),
                     (i) => straight(QM_SetWindowTextW, calm.windows[i % 8], titles[(i >> 3) & 1], 0)),
        ...callCases('getTitle, this thread', (i, api) => api.getTitle(mine)),
    };
    const callTimes = await timeCases(calls, rounds, batch);

    const filter = { pid: process.pid };
    const listings = { lengths: new Set(), stalls: [] };
    // The longest gap between two ticks of a 1 ms timer while `body` runs, and what it gives.
    const heldLongest = async (body) => {
        let last = performance.now();
        let longest = 0;
        const ticker = setInterval(() => {
            const now = performance.now();
            longest = Math.max(longest, now - last);
            last = now;
        }, 1);
        const value = await body();
        longest = Math.max(longest, performance.now() - last);
        clearInterval(ticker);
        return { value, longest };
    };
    // Each case gives the nanoseconds of the part it times, without holding and
    // letting go of the busy windows, and without the waits that end after it.
    const timed = async (body) => {
        const start = process.hrtime.bigint();
        await body();
        return Number(process.hrtime.bigint() - start);
    };
    const waits = {
        'listWindows({ pid }), 300 windows, none busy': () => timed(() => {
            listings.lengths.add(quillmar.listWindows(filter).length);
        }),
        'listWindows({ pid }), 300 windows, 3 busy': () => whileBusy(busy, () => timed(() => {
            listings.lengths.add(quillmar.listWindows(filter).length);
        })),
        'await promises.listWindows({ pid }), 300 windows, 3 busy': () => whileBusy(busy, async () => {
            const { value: ns, longest } = await heldLongest(() => timed(async () => {
                listings.lengths.add((await promises.listWindows(filter)).length);
            }));
            listings.stalls.push(longest);
            return ns;
        }),
        'await a calm window\'s set while 8 calls wait on a busy window': () => whileBusy(busy.slice(0, 1), async () => {
            const waiting = Array.from({ length: 8 }, () =>
                promises.setTitle(busy[0].windows[0], 'x', { timeout: busyTimeout }).catch(() => {}));
            const ns = await timed(() => promises.setTitle(calm.windows[0], titles[0]));
            busy[0].release();
            await Promise.all(waiting);
            return ns;
        }),
        'await a file read while 3 busy windows have 2 calls each waiting': () => whileBusy(busy, async () => {
            const waiting = busy.flatMap((thread) => [0, 1].map(() =>
                promises.setTitle(thread.windows[0], 'x', { timeout: busyTimeout }).catch(() => {})));
            const ns = await timed(() => fs.promises.readFile(__filename));
            for (const thread of busy)
                thread.release();
            await Promise.all(waiting);
            return ns;
        }),
    };
    const waitTimes = Object.fromEntries(Object.keys(waits).map((name) => [name, []]));
    for (let round = 0; round < busyRounds + 1; round++) {
        for (const name of Object.keys(waits)) {
            const ns = await waits[name]();
            if (round > 0)
                waitTimes[name].push(ns);
        }
    }
    owner.end();
    calm.end();
    for (const thread of busy)
        thread.end();

    const micro = (ns) => (ns / 1000).toFixed(1).padStart(10);
    const milli = (ns) => (ns / 1e6).toFixed(1).padStart(10);
    const lines = [`Node ${process.version} ${process.arch}, UV_THREADPOOL_SIZE ${process.env.UV_THREADPOOL_SIZE ?? 'unset'}`,
                   `${rounds} rounds of ${batch} calls; median µs per call`];
    for (const name of Object.keys(calls))
        lines.push(`${micro(median(callTimes[name]))}  ${name}`);
    const ratio = (over, under) => median(callTimes[over].map((ns, round) => ns / callTimes[under][round]));
    lines.push('Median ratios within each round:');
    for (const name of ['getTitle, another process', 'getTitle, another thread of this process',
                        'setTitle, another thread of this process', 'getTitle, this thread']) {
        for (const way of ['awaited one at a time', 'eight at a time'])
            lines.push(`${ratio(`${name}: ${way}`, `${name}: synchronous`).toFixed(2).padStart(9)}x  ${name}: ${way} / synchronous`);
        const straightName = `${name}: koffi .async straight, one at a time`;
        if (callTimes[straightName])
            lines.push(`${ratio(`${name}: awaited one at a time`, straightName).toFixed(2).padStart(9)}x  ${name}: awaited / koffi .async straight`);
    }
    lines.push(`${busyRounds} rounds; median ms; windows of this process listed: ${[...listings.lengths].join(', ')} ` +
               `of ${ownWindows}`);
    for (const name of Object.keys(waits))
        lines.push(`${milli(median(waitTimes[name]))}  ${name}`);
    lines.push(`${median(listings.stalls).toFixed(1).padStart(10)}  the longest the promise listing held the ` +
               `event loop in a round, median (longest in any round: ${Math.max(...listings.stalls).toFixed(1)})`);
    console.log(lines.join('\n'));
    if (sink === 0.5)
        console.log(sink);
}

main().catch((error) => {
    console.error(error);
    owner?.kill();
    process.exit(1);
});
