'use strict';
// What listWindows() costs over a plain koffi loop that gathers the same facts
// (EnumWindows, IsWindowVisible, GetWindowTextW, GetClassNameW, the process id and
// the executable's name). The windows: some of this process, some of a second one.
// Cases run interleaved in rounds, and ratios are taken within a round.
//
//   node list_bench.js [ROUNDS] [WINDOWS_PER_PROCESS]
const koffi = require('koffi');
const quillmar = require('quillmar');
const { makeWindows, startOwner, median } = require('./bench_windows');

const user32 = koffi.load('user32.dll');
const kernel32 = koffi.load('kernel32.dll');
const api = (dll, name, result, parameters) => dll.func('__stdcall', name, result, parameters);

const rounds = Number(process.argv[2] ?? 21);
const perProcess = Number(process.argv[3] ?? 20);

// The plain loop, as a user who knows the platform writes it.
const EnumWindowsProc = koffi.proto('__stdcall', 'BenchEnumWindowsProc', 'int', ['intptr_t', 'intptr_t']);
const EnumWindows = api(user32, 'EnumWindows', 'int', [koffi.pointer(EnumWindowsProc), 'intptr_t']);
const IsWindowVisible = api(user32, 'IsWindowVisible', 'int', ['intptr_t']);
const GetWindowTextW = api(user32, 'GetWindowTextW', 'int', ['intptr_t', 'void *', 'int']);
const GetClassNameW = api(user32, 'GetClassNameW', 'int', ['intptr_t', 'void *', 'int']);
const GetWindowThreadProcessId = api(user32, 'GetWindowThreadProcessId', 'uint32_t', ['intptr_t', 'void *']);
const OpenProcess = api(kernel32, 'OpenProcess', 'intptr_t', ['uint32_t', 'int', 'uint32_t']);
const QueryFullProcessImageNameW = api(kernel32, 'QueryFullProcessImageNameW', 'int',
                                       ['intptr_t', 'uint32_t', 'void *', 'void *']);
const CloseHandle = api(kernel32, 'CloseHandle', 'int', ['intptr_t']);

const text = Buffer.alloc(2 * 1024);
const name = Buffer.alloc(2 * 256);
const path = Buffer.alloc(2 * 1024);
const number = Buffer.alloc(4);

function plainList() {
    const handles = [];
    EnumWindows((hwnd) => { handles.push(hwnd); return 1; }, 0);
    const names = new Map();
    const list = [];
    for (const hwnd of handles) {
        if (!IsWindowVisible(hwnd))
            continue;
        const length = GetWindowTextW(hwnd, text, 1024);
        if (length <= 0)
            continue;
        GetWindowThreadProcessId(hwnd, number);
        const pid = number.readUInt32LE(0);
        if (!names.has(pid)) {
            const process = OpenProcess(0x1000, 0, pid);
            number.writeUInt32LE(1024);
            const known = process && QueryFullProcessImageNameW(process, 0, path, number);
            if (process)
                CloseHandle(process);
            const full = known ? path.toString('utf16le', 0, 2 * number.readUInt32LE(0)) : '';
            names.set(pid, full.slice(full.lastIndexOf('\\') + 1));
        }
        const classLength = GetClassNameW(hwnd, name, 256);
        list.push({ hwnd, title: text.toString('utf16le', 0, 2 * length),
                    className: name.toString('utf16le', 0, 2 * classLength), pid,
                    processName: names.get(pid), visible: true });
    }
    return list;
}

let owner = null;     // the second process, while it runs

async function main() {
    makeWindows(perProcess, 'mine');
    owner = await startOwner(perProcess);

    // The same windows with the same facts; their order may change while the second
    // process activates its windows.
    const sorted = (list) => JSON.stringify([...list].sort((a, b) => a.hwnd - b.hwnd));
    const listed = quillmar.listWindows();
    if (sorted(listed) !== sorted(plainList()) || listed.length < 2 * perProcess)
        throw new Error('listWindows and the plain loop do not give the same windows');
    let sink = 0;
    const cases = {
        'listWindows()': () => { sink += quillmar.listWindows().length; },
        'plain koffi loop, same facts': () => { sink += plainList().length; },
    };
    const names = Object.keys(cases);
    const times = Object.fromEntries(names.map((n) => [n, []]));
    for (let round = 0; round < rounds + 1; round++) {
        for (let k = 0; k < names.length; k++) {
            const n = names[(k + round) % names.length];
            const start = process.hrtime.bigint();
            cases[n]();
            const ns = Number(process.hrtime.bigint() - start);
            if (round > 0)
                times[n].push(ns);
        }
    }
    owner.end();

    const ratio = (over, under) => median(times[over].map((ns, round) => ns / times[under][round]));
    const micro = (ns) => (ns / 1000).toFixed(1).padStart(8);
    const lines = [`Node ${process.version} ${process.arch}, ${rounds} rounds; ${listed.length} windows listed ` +
                   `(${perProcess} of this process, ${perProcess} of another); median µs per call`];
    for (const n of names)
        lines.push(`  ${micro(median(times[n]))}  ${n}`);
    lines.push('Median ratios within each round:');
    lines.push(`  listWindows() / plain koffi loop  ${ratio('listWindows()', 'plain koffi loop, same facts').toFixed(2)}x`);
    console.log(lines.join('\n'));
    if (sink === 0.5)
        console.log(sink);
}

main().catch((error) => {
    console.error(error);
    owner?.kill();
    process.exit(1);
});
