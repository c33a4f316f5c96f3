// The core in WebAssembly (web/evneb.js over evneb-core.wasm) against the
// game itself, under Node: every state of the demo, of every golden run and
// of the example stages' routes played in the core is the state `evneb
// --verify --trace` writes for that frame, the outcome is the one the
// verifier's JSON gives, and every frame the core's draw list paints is the
// golden screen the game drew, pixel for pixel. A stage played in the core
// (play, enter, frame) records a run the game verifies.
//
// EVNEB_WEB: the build's web folder; EVNEB: the game; EVNEB_DATA: data/;
// EVNEB_TESTS: tests/.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import test from 'node:test';
import zlib from 'node:zlib';

const web = process.env.EVNEB_WEB, evneb = process.env.EVNEB;
const data = process.env.EVNEB_DATA, tests = process.env.EVNEB_TESTS;
const {loadcore, paint, picturesof, keys, width, height} = await import(path.join(web, 'evneb.js'));
const core = await loadcore({wasmBinary: fs.readFileSync(path.join(web, 'evneb-core.wasm'))});
for (const n of [1, 2, 3, 4]) core.setstage(n, fs.readFileSync(path.join(data, 'stages', `stage${n}.stage`), 'utf8'));
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'evneb-webcore-'));
test.after(() => fs.rmSync(scratch, {recursive: true, force: true}));

// What the game's verifier says of a recording: every frame's state, and its verdict in the board's words.
function verified(file, stagefile) {
    const trace = path.join(scratch, 'trace.jsonl');
    const args = ['--verify', file, '--json', '--trace', trace, '--force', ...(stagefile ? ['--stage', stagefile] : [])];
    const json = JSON.parse(execFileSync(evneb, args, {encoding: 'utf8', cwd: scratch}));
    assert.equal(json.verified, true, `${file}: ${json.reason}`);
    const states = fs.readFileSync(trace, 'utf8').trim().split('\n').map(l => JSON.parse(l));
    const verdict = json.score !== null ? `score ${json.score}` : `${json.outcome} ${json.frames}`;
    return {states, verdict};
}

// Every moment of the recording in the core, in order.
function* moments(game) {
    for (let a = 0; a < game.attempts.length; ++a)
        for (let f = 0; f <= game.attempts[a].keys.length; ++f) yield [a, f, core.seek(a, f, true)];
}

// ---- The pictures, read from the build's PNGs as a page reads them

function readpng(file) {
    const bytes = fs.readFileSync(file);
    let at = 8, w = 0, h = 0, type = 0;
    const compressed = [];
    while (at < bytes.length) {
        const length = bytes.readUInt32BE(at), kind = bytes.toString('latin1', at + 4, at + 8);
        const body = bytes.subarray(at + 8, at + 8 + length);
        if (kind === 'IHDR') {
            [w, h, type] = [body.readUInt32BE(0), body.readUInt32BE(4), body[9]];
            assert.equal(body[8], 8, `${file}: 8 bits a channel`);
            assert.equal(body[12], 0, `${file}: not interlaced`);
        }
        if (kind === 'IDAT') compressed.push(body);
        at += 12 + length;
    }
    const channels = type === 6 ? 4 : 3, stride = w * channels;
    const raw = zlib.inflateSync(Buffer.concat(compressed));
    const rows = new Uint8Array(h * stride);
    for (let y = 0; y < h; ++y) {
        const filter = raw[y * (stride + 1)];
        for (let x = 0; x < stride; ++x) {
            const v = raw[y * (stride + 1) + 1 + x];
            const a = x >= channels ? rows[y * stride + x - channels] : 0;
            const b = y > 0 ? rows[(y - 1) * stride + x] : 0;
            const c = x >= channels && y > 0 ? rows[(y - 1) * stride + x - channels] : 0;
            const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
            const predicted = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][filter];
            rows[y * stride + x] = (v + predicted) & 255;
        }
    }
    const rgba = new Uint8ClampedArray(w * h * 4);
    for (let i = 0; i < w * h; ++i) {
        rgba.set(rows.subarray(i * channels, i * channels + 3), i * 4);
        rgba[i * 4 + 3] = channels === 4 ? rows[i * 4 + 3] : 255;
    }
    return {width: w, height: h, data: rgba};
}
const pictures = new Map();
function picturesfor(stage) {
    for (const name of picturesof(stage))
        if (!pictures.has(name)) pictures.set(name, readpng(path.join(web, 'pictures', `${name}.png`)));
    return pictures;
}
const font = readpng(path.join(web, 'font.png'));

// The hash the golden runs keep of the game's 16-bit screen (FNV-1a over
// each pixel's two bytes, blue in its top five bits as the headless screen
// holds it), in two 32-bit halves.
function screenhash(rgba) {
    let hi = 0xcbf29ce4, lo = 0x84222325;
    const step = byte => {
        lo = (lo ^ byte) >>> 0;
        // times 2^40 + 435, in 16-bit pieces so that nothing is rounded
        const low = (lo & 0xffff) * 435, high = (lo >>> 16) * 435;
        const sum = low + (high & 0xffff) * 65536;
        const carry = (high >>> 16) + (sum >= 4294967296 ? 1 : 0);
        hi = (Math.imul(hi, 435) + (lo << 8) + carry) >>> 0;
        lo = sum >>> 0;
    };
    for (let i = 0; i < rgba.length; i += 4) {
        const pixel = ((rgba[i + 2] >> 3) << 11) | ((rgba[i + 1] >> 2) << 5) | (rgba[i] >> 3);
        step(pixel & 255);
        step(pixel >> 8);
    }
    return hi.toString(16).padStart(8, '0') + lo.toString(16).padStart(8, '0');
}

// ---- The recordings

const campaign = [
    {name: 'the demo', file: path.join(data, 'demo.rec')},
    {name: 'the golden whole game', file: path.join(tests, 'golden', 'screens.rec')},
    ...[1, 2, 3, 4].map(n => ({name: `golden stage ${n}`, file: path.join(tests, 'golden', `stage${n}.rec`),
                               frames: path.join(tests, 'golden', `stage${n}.frames`)})),
    ...[1, 2, 3, 4].map(n => ({name: `route ${n}`, file: path.join(tests, 'routes', `stage${n}.rec`),
                               frames: path.join(tests, 'golden', `route${n}.frames`)})),
];

for (const run of campaign) {
    test(`${run.name}: every state and the outcome are the verifier's`, () => {
        const {states, verdict} = verified(run.file);
        const game = core.loadrecording(fs.readFileSync(run.file, 'utf8'));
        const mine = [...moments(game)].map(([, , m]) => m.state);
        assert.equal(mine.length, states.length);
        mine.forEach((state, i) => assert.deepEqual(state, states[i], `line ${i + 1} of the trace`));
        assert.equal(game.outcome, verdict);
    });
    if (run.frames) {
        test(`${run.name}: every frame painted is the game's own screen`, () => {
            const golden = fs.readFileSync(run.frames, 'utf8').trim().split('\n');
            const game = core.loadrecording(fs.readFileSync(run.file, 'utf8'));
            const screen = {width, height, data: new Uint8ClampedArray(width * height * 4)};
            let i = 0;
            for (const [a, f, m] of moments(game)) {
                paint(screen, m, m.stage, picturesfor(m.stage), font);
                assert.equal(`${f} ${screenhash(screen.data)}`, golden[i], `attempt ${a + 1}, frame ${f}`);
                ++i;
            }
            assert.equal(i, golden.length);
        });
    }
}

// The golden run of a stage file of the tests' own, named by its hash on its recording's stage line.
test("the tests' own stage file: every state, the outcome and every frame are the game's", async () => {
    const stagefile = path.join(tests, 'stagefiles', 'custom.stage');
    const stage = fs.readFileSync(stagefile, 'utf8');
    const sha = (await import('node:crypto')).createHash('sha256').update(stage).digest('hex');
    const header = fs.readFileSync(path.join(data, 'demo.rec'), 'utf8').split('\n')[0];
    const text = `${header}\nstage custom.stage ${sha}\n` + fs.readFileSync(path.join(tests, 'stagefiles', 'custom.rec'), 'utf8');
    const recording = path.join(scratch, 'custom.rec');
    fs.writeFileSync(recording, text);
    const {states, verdict} = verified(recording, stagefile);
    core.setstage(0, stage);
    const game = core.loadrecording(text);
    assert.equal(game.outcome, verdict);
    const golden = fs.readFileSync(path.join(tests, 'golden', 'custom.frames'), 'utf8').trim().split('\n');
    const screen = {width, height, data: new Uint8ClampedArray(width * height * 4)};
    let i = 0;
    for (const [a, f, m] of moments(game)) {
        assert.deepEqual(m.state, states[i], `line ${i + 1} of the trace`);
        paint(screen, m, m.stage, picturesfor(m.stage), font);
        assert.equal(`${f} ${screenhash(screen.data)}`, golden[i], `attempt ${a + 1}, frame ${f}`);
        ++i;
    }
    assert.equal(i, states.length);
    assert.equal(i, golden.length);
});

// The example stages, played in the core on the routes their par files keep.
const examples = path.join(data, 'stages', 'extra');
const letters = {L: keys.left, R: keys.right, U: keys.up, '-': 0};
for (const stagefile of fs.readdirSync(examples).filter(f => f.endsWith('.stage'))) {
    test(`the example stage ${stagefile}, played on its route, is the run the game verifies`, async () => {
        const text = fs.readFileSync(path.join(examples, stagefile), 'utf8');
        const par = fs.readFileSync(path.join(examples, stagefile.replace(/\.stage$/, '.par')), 'utf8');
        const route = par.split('\n').filter(l => l.startsWith('route ')).flatMap(l => l.trim().split(/\s+/).slice(1));
        const sha = (await import('node:crypto')).createHash('sha256').update(text).digest('hex');
        const played = [core.play(text, stagefile, sha).state, core.enter(1000).state];
        for (const step of route) {
            const moment = core.frame(Array.from(step).reduce((held, l) => held | letters[l], 0));
            played.push(moment.state);
        }
        assert.equal(played.at(-1).end, 'completion');
        const recording = path.join(scratch, 'played.rec');
        fs.writeFileSync(recording, core.recording());
        const {states, verdict} = verified(recording, path.join(examples, stagefile));
        // The intro's state before Enter is the core's own; the trace begins after it.
        assert.deepEqual(played.slice(1), states);
        assert.equal(verdict, `completion ${route.length}`);
        core.setstage(0, text);
        assert.equal(core.loadrecording(core.recording()).outcome, verdict);
    });
}

// Stage 1's golden run (a pause answered N, a death, a retry, a quit) played
// in the core as the page plays a stage file, key by key: the recording it
// writes is one the game verifies, through the same states.
test('a stage played in the core with a pause, a death, a retry and a quit records a run the game verifies', async () => {
    const stagefile = path.join(data, 'stages', 'stage1.stage');
    const text = fs.readFileSync(stagefile, 'utf8');
    const sha = (await import('node:crypto')).createHash('sha256').update(text).digest('hex');
    const played = [];
    let moment = core.play(text, 'stage1.stage', sha);
    for (const line of fs.readFileSync(path.join(tests, 'golden', 'stage1.rec'), 'utf8').split('\n')) {
        const [kind, what] = line.split(' ');
        if (kind === 'enter') {
            if (moment.state.end === 'death') moment = core.retry();
            moment = core.enter(100);
            played.push(moment.state);
        } else if (kind === 'frame') {
            const held = Array.from(what.replace('-', ''), l => ({L: keys.left, R: keys.right, U: keys.up, E: keys.esc})[l]);
            moment = core.frame(held.reduce((all, k) => all | k, 0));
            if (!moment.paused) played.push(moment.state);
        } else if (kind === 'pause') {
            moment = core.answerpause(what === 'Y', 100);
            played.push(moment.state);
        }
    }
    assert.equal(moment.state.end, 'quit');
    const recording = path.join(scratch, 'stage1.rec');
    fs.writeFileSync(recording, core.recording());
    const {states, verdict} = verified(recording, stagefile);
    assert.deepEqual(played, states);
    assert.equal(verdict, 'quit 32');
});

// What the page may ask of the core out of turn, or with a file that is not one.
test('the core refuses what does not fit, and goes on', () => {
    const stage = fs.readFileSync(path.join(data, 'stages', 'extra', 'beams.stage'), 'utf8');
    const cases = [
        ['a stage file that is not one', () => core.play('evneb-stage 1\nnonsense here\n', 'x.stage', ''), /stage/],
        ['a frame before Enter', () => (core.play(stage, 'b.stage', ''), core.frame(0)), /no frame is due/],
        ['Enter twice', () => (core.play(stage, 'b.stage', ''), core.enter(0), core.enter(0)), /no intro waits/],
        ['an answer with no pause', () => (core.play(stage, 'b.stage', ''), core.enter(0), core.answerpause(true, 0)),
         /no pause waits/],
        ['a retry with no death', () => (core.play(stage, 'b.stage', ''), core.retry()), /no retry/],
        ['an attempt that is not there', () => (core.loadrecording(fs.readFileSync(path.join(tests, 'routes', 'stage1.rec'),
                                                                                   'utf8')), core.seek(5, 0)), /no such attempt/],
        ['an empty recording', () => core.loadrecording(''), /empty/],
    ];
    for (const [name, call, why] of cases) assert.throws(call, why, name);
    core.play(stage, 'b.stage', '');
    assert.equal(core.enter(0).state.frame, 0);
    assert.equal(core.frame(keys.right).state.frame, 1);
});

test('a recording that does not fit the game is refused with its line', () => {
    const route = fs.readFileSync(path.join(tests, 'routes', 'stage1.rec'), 'utf8');
    assert.throws(() => core.loadrecording(route.replace('end 1 completion 47', 'end 1 death 47')),
                  e => /does not fit|death/.test(e.message) && e.line > 0);
    assert.throws(() => core.loadrecording('not a recording'), /recording|line/);
    // The core goes on after a refusal.
    assert.equal(core.loadrecording(route).outcome, 'completion 47');
});
