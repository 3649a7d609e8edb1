'use strict';
// Every status Quillmar.dll can return, as the package reports it. A copy of the
// installed package gets a stand-in DLL where it looks for its own; the stand-in
// returns the status in the environment variable QMTITLE_TEST_STATUS.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

function packageWithStandIn() {
    const installed = path.dirname(require.resolve('quillmar/package.json'));
    const copy = path.join(__dirname, 'stand_in', 'node_modules', 'quillmar');
    fs.rmSync(copy, { recursive: true, force: true });
    fs.cpSync(installed, copy, { recursive: true });
    fs.copyFileSync(path.join(__dirname, 'stand_in_quillmar.dll'),
                    path.join(copy, 'bin', `win32-${process.arch}`, 'Quillmar.dll'));
    return { quillmar: require(copy), promises: require(path.join(copy, 'promises.js')) };
}

test('each failure status becomes its error code, in both APIs', async () => {
    const { quillmar, promises } = packageWithStandIn();
    const rows = [
        // status, getTitle's error code (null: the result null), setTitle's error code
        [-1, null, 'NO_WINDOW'],
        [-2, 'TIMEOUT', 'TIMEOUT'],
        [-3, 'INVALID_ARGUMENT', 'INVALID_ARGUMENT'],
        [-4, 'ACCESS_DENIED', 'ACCESS_DENIED'],
        [-5, 'FAILED', 'FAILED'],
        [-6, 'FAILED', 'FAILED'],
        [-7, 'FAILED', 'FAILED'],
        [-2147483648, 'FAILED', 'FAILED'],
    ];
    const hwnd = 0x1234;
    try {
        for (const [status, readCode, setCode] of rows) {
            process.env.QMTITLE_TEST_STATUS = String(status);
            const refused = (code, name) => (error) => {
                assert.ok(error instanceof quillmar.QuillmarError, name);
                assert.deepEqual([error.code, error.status], [code, status], name);
                assert.match(error.message, /0x1234/, name);
                return true;
            };
            if (readCode === null) {
                assert.equal(quillmar.getTitle(hwnd), null, `getTitle ${status}`);
                assert.equal(await promises.getTitle(hwnd), null, `promise getTitle ${status}`);
            } else {
                assert.throws(() => quillmar.getTitle(hwnd), refused(readCode, `getTitle ${status}`));
                await assert.rejects(promises.getTitle(hwnd), refused(readCode, `promise getTitle ${status}`));
            }
            assert.throws(() => quillmar.setTitle(hwnd, 'x'), refused(setCode, `setTitle ${status}`));
            await assert.rejects(promises.setTitle(hwnd, 'x'), refused(setCode, `promise setTitle ${status}`));
        }
        process.env.QMTITLE_TEST_STATUS = '0';
        assert.equal(quillmar.getTitle(hwnd), '');
        assert.equal(quillmar.setTitle(hwnd, 'x'), undefined);
    } finally {
        delete process.env.QMTITLE_TEST_STATUS;
    }
});
