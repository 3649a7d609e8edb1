'use strict';
// The filter of listWindows, findWindow and waitForWindow: checking it, and
// matching a window's facts against it. Every comparison ignores case for every
// letter that has one, a character at a time, so no letter turns into two.

const { describe, toHandle } = require('./arguments');

const fields = {
    title: 'string',
    exact: 'boolean',
    className: 'string',
    pid: 'number',
    processName: 'string',
    all: 'boolean',
    // Checked on their own, below.
    parent: null,
    control: null,
};

// A control's name or ID as the DLL takes it: a name as given, an ID in decimal.
// Which window it names is the DLL's to say.
function toControl(control) {
    if (typeof control === 'number') {
        if (!Number.isInteger(control) || control < 0 || control > 0xFFFFFFFF)
            throw new RangeError(`filter.control must be a control ID, a whole number from 0 to 4294967295, not ${control}`);
        return String(control);
    }
    if (typeof control !== 'string')
        throw new TypeError(`filter.control must be a control's name or ID, a string or a number, not ${describe(control)}`);
    if (control === '' || control.includes('\0'))
        throw new TypeError('filter.control must be a name or an ID, not empty and without NUL characters');
    return control;
}

// `filter` checked, or a TypeError; an unknown field is an error, not a filter that lets everything through.
function checkFilter(filter) {
    if (filter === undefined)
        return {};
    if (filter === null || typeof filter !== 'object')
        throw new TypeError(`filter must be an object, not ${describe(filter)}`);
    for (const [field, value] of Object.entries(filter)) {
        if (!Object.hasOwn(fields, field))
            throw new TypeError(`filter has no field '${field}'; it takes ${Object.keys(fields).join(', ')}`);
        if (value !== undefined && fields[field] && typeof value !== fields[field])
            throw new TypeError(`filter.${field} must be a ${fields[field]}, not ${describe(value)}`);
    }
    if (filter.pid !== undefined && !(Number.isInteger(filter.pid) && filter.pid >= 0 && filter.pid <= 0xFFFFFFFF))
        throw new RangeError(`filter.pid must be a process id, a whole number from 0 to 4294967295, not ${filter.pid}`);
    const wanted = { ...filter };
    for (const field of ['title', 'className', 'processName'])
        if (wanted[field] !== undefined)
            wanted[field] = fold(wanted[field]);
    if (filter.parent !== undefined)
        wanted.parent = toHandle(filter.parent, 'filter.parent');
    if (filter.control !== undefined) {
        if (filter.parent === undefined)
            throw new TypeError('filter.control names a control inside filter.parent, which is missing');
        wanted.control = toControl(filter.control);
    }
    return wanted;
}

function isOneCharacter(text) {
    return text.length > 0 && String.fromCodePoint(text.codePointAt(0)) === text;
}

// One case of each character, where it has one that is a single character
// ('ß' stays, since its upper case is 'SS'; 'ς' and 'Σ' become 'σ').
const folded = new Map();
function foldCharacter(character) {
    let one = folded.get(character);
    if (one === undefined) {
        const single = isOneCharacter;
        const upper = character.toUpperCase();
        const base = single(upper) ? upper : character;
        const lower = base.toLowerCase();
        one = single(lower) ? lower : base;
        folded.set(character, one);
    }
    return one;
}

function fold(text) {
    if (/^[\x00-\x7F]*$/.test(text))
        return text.toLowerCase();
    let result = '';
    for (const character of text)
        result += foldCharacter(character);
    return result;
}

function titleMatches(title, wanted) {
    if (wanted.title === undefined)
        return true;
    const have = fold(title);
    return wanted.exact ? have === wanted.title : have.includes(wanted.title);
}

function classMatches(className, wanted) {
    return wanted.className === undefined || fold(className) === wanted.className;
}

// "notepad" names notepad.exe as well as "notepad.exe" does.
function processMatches(processName, wanted) {
    if (wanted.processName === undefined)
        return true;
    const have = fold(processName);
    return have === wanted.processName || have === wanted.processName + '.exe';
}

module.exports = { checkFilter, titleMatches, classMatches, processMatches };
