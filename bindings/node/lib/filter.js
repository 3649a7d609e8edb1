'use strict';
// The filter of listWindows, findWindow and waitForWindow: checking it, and
// matching a window's facts against it. Every comparison ignores case for every
// letter that has one, a character at a time, so no letter turns into two.

const { describe } = require('./arguments');

const fields = {
    title: 'string',
    exact: 'boolean',
    className: 'string',
    pid: 'number',
    processName: 'string',
    all: 'boolean',
};

// `filter` checked, or a TypeError; an unknown field is an error, not a filter that lets everything through.
function checkFilter(filter) {
    if (filter === undefined)
        return {};
    if (filter === null || typeof filter !== 'object')
        throw new TypeError(`filter must be an object, not ${describe(filter)}`);
    for (const [field, value] of Object.entries(filter)) {
        if (!Object.hasOwn(fields, field))
            throw new TypeError(`filter has no field '${field}'; it takes ${Object.keys(fields).join(', ')}`);
        if (value !== undefined && typeof value !== fields[field])
            throw new TypeError(`filter.${field} must be a ${fields[field]}, not ${describe(value)}`);
    }
    if (filter.pid !== undefined && !(Number.isInteger(filter.pid) && filter.pid >= 0 && filter.pid <= 0xFFFFFFFF))
        throw new RangeError(`filter.pid must be a process id, a whole number from 0 to 4294967295, not ${filter.pid}`);
    const wanted = { ...filter };
    for (const field of ['title', 'className', 'processName'])
        if (wanted[field] !== undefined)
            wanted[field] = fold(wanted[field]);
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
