'use strict';
// The functions the package calls: the UTF-16 exports of the Quillmar.dll built
// for this process, and the few platform functions that tell a window's facts.
// A handle the DLL answers through a pointer comes back in a Buffer of a pointer's size.

const path = require('node:path');

const folders = { x64: 'win32-x64', ia32: 'win32-ia32' };

function unsupported(message) {
    const error = new Error(message);
    error.code = 'ERR_QUILLMAR_UNSUPPORTED';
    return error;
}

if (process.platform !== 'win32')
    throw unsupported(`quillmar works with Windows windows only, and this process runs on '${process.platform}'`);
if (!folders[process.arch])
    throw unsupported(`quillmar has Quillmar.dll for x64 and ia32 processes only, and this process is '${process.arch}'`);

const koffi = require('koffi');

const dllPath = path.join(__dirname, '..', 'bin', folders[process.arch], 'Quillmar.dll');
const pointerBits = process.arch === 'x64' ? 64 : 32;

let library;
try {
    library = koffi.load(dllPath);
} catch (cause) {
    throw new Error(`quillmar could not load ${dllPath}: ${cause.message}`, { cause });
}
const user32 = koffi.load('user32.dll');
const kernel32 = koffi.load('kernel32.dll');

function stdcall(dll, name, result, parameters) {
    return dll.func('__stdcall', name, result, parameters);
}

// Anonymous, so that two copies of the package in one process do not clash over a name.
const EnumWindowsProc = koffi.proto('__stdcall', null, 'int', ['intptr_t', 'intptr_t']);

module.exports = {
    dllPath,
    pointerBits,
    QM_GetWindowTextW: stdcall(library, 'QM_GetWindowTextW', 'int', ['intptr_t', 'void *', 'int', 'uint32_t']),
    QM_SetWindowTextW: stdcall(library, 'QM_SetWindowTextW', 'int', ['intptr_t', 'str16', 'uint32_t']),
    QM_GetWindowCaptionW: stdcall(library, 'QM_GetWindowCaptionW', 'int', ['intptr_t', 'void *', 'int']),
    QM_GetControlNameW: stdcall(library, 'QM_GetControlNameW', 'int', ['intptr_t', 'void *', 'int']),
    QM_FindControlW: stdcall(library, 'QM_FindControlW', 'int', ['intptr_t', 'str16', 'void *']),
    QM_WindowFromPoint: stdcall(library, 'QM_WindowFromPoint', 'int', ['int', 'int', 'int', 'void *']),
    QM_PickWindow: stdcall(library, 'QM_PickWindow', 'int', ['int', 'uint32_t', 'intptr_t', 'void *']),
    EnumWindows: stdcall(user32, 'EnumWindows', 'int', [koffi.pointer(EnumWindowsProc), 'intptr_t']),
    EnumChildWindows: stdcall(user32, 'EnumChildWindows', 'int',
                              ['intptr_t', koffi.pointer(EnumWindowsProc), 'intptr_t']),
    GetAncestor: stdcall(user32, 'GetAncestor', 'intptr_t', ['intptr_t', 'uint32_t']),
    GetWindowRect: stdcall(user32, 'GetWindowRect', 'int', ['intptr_t', 'void *']),
    GetForegroundWindow: stdcall(user32, 'GetForegroundWindow', 'intptr_t', []),
    IsWindow: stdcall(user32, 'IsWindow', 'int', ['intptr_t']),
    IsWindowVisible: stdcall(user32, 'IsWindowVisible', 'int', ['intptr_t']),
    IsHungAppWindow: stdcall(user32, 'IsHungAppWindow', 'int', ['intptr_t']),
    GetWindowLongW: stdcall(user32, 'GetWindowLongW', 'int32_t', ['intptr_t', 'int']),
    GetClassNameW: stdcall(user32, 'GetClassNameW', 'int', ['intptr_t', 'void *', 'int']),
    GetWindowThreadProcessId: stdcall(user32, 'GetWindowThreadProcessId', 'uint32_t', ['intptr_t', 'void *']),
    GetCurrentThreadId: stdcall(kernel32, 'GetCurrentThreadId', 'uint32_t', []),
    OpenProcess: stdcall(kernel32, 'OpenProcess', 'intptr_t', ['uint32_t', 'int', 'uint32_t']),
    QueryFullProcessImageNameW: stdcall(kernel32, 'QueryFullProcessImageNameW', 'int',
                                        ['intptr_t', 'uint32_t', 'void *', 'void *']),
    CloseHandle: stdcall(kernel32, 'CloseHandle', 'int', ['intptr_t']),
    CreateEventW: stdcall(kernel32, 'CreateEventW', 'intptr_t', ['void *', 'int', 'int', 'void *']),
    SetEvent: stdcall(kernel32, 'SetEvent', 'int', ['intptr_t']),
};
