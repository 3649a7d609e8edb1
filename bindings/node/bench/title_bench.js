'use strict';
// What getTitle costs over calling QM_GetWindowTextW straight through koffi, on a
// window of the calling thread, and where the time goes. Cases run interleaved in
// rounds; each round times a batch of calls per case, and the ratios are taken
// within a round, so that a slow moment of the machine touches both sides alike.
//
//   node title_bench.js [ROUNDS] [CALLS_PER_BATCH]
const koffi = require('koffi');
const quillmar = require('quillmar');

const rounds = Number(process.argv[2] ?? 41);
const calls = Number(process.argv[3] ?? 4000);

const user32 = koffi.load('user32.dll');
const kernel32 = koffi.load('kernel32.dll');
const CreateWindowExW = user32.func('__stdcall', 'CreateWindowExW', 'intptr_t',
    ['uint32_t', 'str16', 'str16', 'uint32_t', 'int', 'int', 'int', 'int',
     'intptr_t', 'intptr_t', 'intptr_t', 'intptr_t']);
const GetCurrentThreadId = kernel32.func('__stdcall', 'GetCurrentThreadId', 'uint32_t', []);
const dll = koffi.load(quillmar.dllPath);
const GetWindowTextW = dll.func('__stdcall', 'QM_GetWindowTextW', 'int', ['intptr_t', 'void *', 'int', 'uint32_t']);

const short = 'Quillmar 벤치 📊 bench';
const long = 'ㄱ'.repeat(1000);
const shortWindow = CreateWindowExW(0, 'STATIC', short, 0x00CF0000, 0, 0, 200, 100, 0, 0, 0, 0);
const longWindow = CreateWindowExW(0, 'STATIC', long, 0x00CF0000, 0, 0, 200, 100, 0, 0, 0, 0);
const buffer = Buffer.alloc(2 * 2048);

let sink = 0;
function direct(window) {
    const length = GetWindowTextW(window, buffer, 2048, 0);
    return buffer.toString('utf16le', 0, 2 * length);
}
const cases = {
    'FFI crossing alone (GetCurrentThreadId)': () => { sink += GetCurrentThreadId(); },
    'QM_GetWindowTextW through koffi, no decoding': () => { sink += GetWindowTextW(shortWindow, buffer, 2048, 0); },
    'decoding the UTF-16 into a string alone': () => { sink += buffer.toString('utf16le', 0, 2 * short.length).length; },
    'short title: QM_GetWindowTextW through koffi and decoding': () => { sink += direct(shortWindow).length; },
    'short title: getTitle': () => { sink += quillmar.getTitle(shortWindow).length; },
    '1,000 characters: QM_GetWindowTextW through koffi and decoding': () => { sink += direct(longWindow).length; },
    '1,000 characters: getTitle': () => { sink += quillmar.getTitle(longWindow).length; },
};
if (quillmar.getTitle(shortWindow) !== short || direct(shortWindow) !== short || quillmar.getTitle(longWindow) !== long)
    throw new Error('the bench windows do not read back their titles');

const names = Object.keys(cases);
const times = Object.fromEntries(names.map((name) => [name, []]));
for (let round = 0; round < rounds + 1; round++) {
    // The first round warms up and is not kept; the order turns each round.
    for (let k = 0; k < names.length; k++) {
        const name = names[(k + round) % names.length];
        const body = cases[name];
        const start = process.hrtime.bigint();
        for (let i = 0; i < calls; i++)
            body();
        const ns = Number(process.hrtime.bigint() - start) / calls;
        if (round > 0)
            times[name].push(ns);
    }
}

function median(values) {
    const sorted = [...values].sort((a, b) => a - b);
    return sorted[sorted.length >> 1];
}
function ratios(over, under) {
    return median(times[over].map((ns, round) => ns / times[under][round]));
}

const lines = [];
lines.push(`Node ${process.version} ${process.arch}, ${rounds} rounds of ${calls} calls; median ns per call`);
for (const name of names)
    lines.push(`  ${median(times[name]).toFixed(0).padStart(7)}  ${name}`);
lines.push('Median ratio getTitle / (QM_GetWindowTextW through koffi and decoding), within each round:');
lines.push(`  short title       ${ratios('short title: getTitle', 'short title: QM_GetWindowTextW through koffi and decoding').toFixed(2)}x`);
lines.push(`  1,000 characters  ${ratios('1,000 characters: getTitle', '1,000 characters: QM_GetWindowTextW through koffi and decoding').toFixed(2)}x`);
console.log(lines.join('\n'));
if (sink === 0.5)
    console.log(sink);
