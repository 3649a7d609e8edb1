'use strict';
// Which Quillmar.dll the package loads, and what it says where it cannot load one.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

// The machine a PE file is built for, from its COFF header.
function peMachine(file) {
    const image = fs.readFileSync(file);
    const header = image.readUInt32LE(0x3C);
    assert.equal(image.toString('latin1', header, header + 4), 'PE\0\0');
    return image.readUInt16LE(header + 4);
}

test('the package loads the DLL built for this process', () => {
    const { dllPath } = require('quillmar');
    const machines = { x64: 0x8664, ia32: 0x14C };
    assert.equal(path.basename(path.dirname(dllPath)), `win32-${process.arch}`);
    assert.equal(peMachine(dllPath), machines[process.arch]);
    const installed = path.dirname(require.resolve('quillmar/package.json'));
    assert.equal(path.relative(installed, dllPath), path.join('bin', `win32-${process.arch}`, 'Quillmar.dll'));
});

test('on another system or machine, require says why', () => {
    const cases = [
        ['platform', 'linux', /Windows .*'linux'/],
        ['platform', 'darwin', /Windows .*'darwin'/],
        ['arch', 'arm64', /x64 and ia32 .*'arm64'/],
    ];
    for (const [property, value, message] of cases) {
        const script = `Object.defineProperty(process, ${JSON.stringify(property)}, { value: ${JSON.stringify(value)} });
            try { require('quillmar'); console.log('loaded'); }
            catch (error) { console.log(JSON.stringify({ code: error.code, message: error.message })); }`;
        const run = spawnSync(process.execPath, ['-e', script], { encoding: 'utf8', cwd: __dirname });
        const said = JSON.parse(run.stdout.trim());
        assert.equal(said.code, 'ERR_QUILLMAR_UNSUPPORTED', `${property} ${value}`);
        assert.match(said.message, message, `${property} ${value}`);
    }
});

test('import and require give the same functions, for the package and for its promises', async () => {
    const entries = [
        ['quillmar', ['getTitle', 'setTitle', 'listWindows', 'findWindow', 'activeWindow', 'windowAt',
                      'QuillmarError', 'dllPath']],
        ['quillmar/promises', ['getTitle', 'setTitle', 'listWindows', 'findWindow', 'activeWindow', 'windowAt',
                               'pickWindow', 'waitForWindow', 'watchTitle', 'QuillmarError']],
    ];
    for (const [entry, names] of entries) {
        const required = require(entry);
        const imported = await import(entry);
        assert.deepEqual(Object.keys(required).sort(), [...names].sort(), entry);
        for (const name of names)
            assert.equal(imported[name], required[name], `${entry}: ${name}`);
        assert.equal(imported.default, required, entry);
    }
    assert.equal(require('quillmar/promises').QuillmarError, require('quillmar').QuillmarError);
});
