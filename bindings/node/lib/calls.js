'use strict';
// How the promise API runs its calls on windows. The calls on one window run one
// after another, in the order they were made. A call that cannot wait for a
// window's thread runs in place as soon as that window's earlier calls have ended;
// one that may wait takes a lane: one of libuv's worker threads, through koffi's
// asynchronous calls, for as long as the call lasts. A window holds at most one
// lane, so a window that does not answer delays only its own calls. There are
// fewer lanes than libuv has threads, so that such windows never hold all of them
// (fs, dns.lookup, crypto and zlib work there too), and far fewer than the calls
// koffi can have queued: nothing is ever handed to koffi that it would refuse or
// hold behind a call that waits.

const koffi = require('koffi');

// libuv's pool: UV_THREADPOOL_SIZE threads when set (1 to 1024), else 4.
function poolThreads(setting = process.env.UV_THREADPOOL_SIZE) {
    const threads = Number.parseInt(setting ?? '4', 10);
    return Math.min(Math.max(Number.isNaN(threads) ? 1 : threads, 1), 1024);
}

const lanes = {
    // Lanes not in use: every thread of the pool but one, and at most half of what koffi takes.
    free: Math.max(1, Math.min(poolThreads() - 1, koffi.config().max_async_calls >> 1)),
    // Calls waiting for a lane, first come first served: at most one per window.
    waiting: [],
};

// Per window (its 32 significant bits, unsigned), a promise that settles when the
// last call made on it so far has ended; gone once that call has. Calls that take
// turns among themselves without a window (picks) have a string for a key.
const lastCalls = new Map();

function takeLane() {
    if (lanes.free > 0) {
        lanes.free--;
        return undefined;
    }
    return new Promise((resolve) => lanes.waiting.push(resolve));
}

function giveLane() {
    const next = lanes.waiting.shift();
    if (next)
        next();
    else
        lanes.free++;
}

// One call's use of the worker threads: its first asynchronous call takes a lane,
// which it keeps, one koffi call at a time, until the call ends.
class Lane {
    #held = false;

    // What the koffi function `fn` returns for `args`, called on a worker thread.
    async call(fn, ...args) {
        if (!this.#held) {
            await takeLane();
            this.#held = true;
        }
        return new Promise((resolve, reject) => {
            fn.async(...args, (error, result) => (error ? reject(error) : resolve(result)));
        });
    }

    release() {
        if (this.#held) {
            this.#held = false;
            giveLane();
        }
    }
}

function nothing() {}

// What `call(lane)` gives, once the calls made before it on the window `key` have
// ended. `call` runs in place unless it calls through `lane`.
function callOnWindow(key, call) {
    const lane = new Lane();
    const result = (lastCalls.get(key) ?? Promise.resolve()).then(() => call(lane))
        .finally(() => lane.release());
    const last = result.then(nothing, nothing);
    lastCalls.set(key, last);
    last.then(() => {
        if (lastCalls.get(key) === last)
            lastCalls.delete(key);
    });
    return result;
}

module.exports = { callOnWindow };
