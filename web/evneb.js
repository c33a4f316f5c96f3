// The game's rules in the page: the core (evneb-core.wasm, the game's own
// C++ compiled to WebAssembly) and the painter of what a frame shows.
//
//   const core = await loadcore();
//   core.setstage(1, text);                 // the campaign's stage files, 1 to 4 (0: a recording's own)
//   const game = core.loadrecording(text);  // {outcome, onestage, attempts: [{stage, speed, end, keys}]}
//   const moment = core.seek(a, frame);     // {state, draw, paused, stage?}
//   core.play(text, name, sha256); core.enter(ms); core.frame(keys.left | keys.up); core.recording();
//
// A moment's state is the line `evneb --verify --trace` writes for that
// frame; its draw list is what the game paints over the stage's background:
// paint() puts it into a 640x480 RGBA picture exactly as the game's 16-bit
// screen shows it. Runs in a page and under Node alike.
export const width = 640, height = 480;
// The keys of a frame, as evneb_frame takes them.
export const keys = {left: 1, right: 2, up: 4, esc: 8};

class core {
    constructor(module) { this.m = module; }

    // Calls an export with texts (written into the core's memory) and numbers;
    // answers its JSON answer, or throws with the core's reason.
    call(name, ...args) {
        const m = this.m, kept = [];
        const values = args.flatMap(a => {
            if (typeof a !== 'string') return [a];
            const bytes = new TextEncoder().encode(a);
            const at = m._evneb_alloc(bytes.length);
            m.HEAPU8.set(bytes, at);
            kept.push(at);
            return [at, bytes.length];
        });
        let status;
        try {
            status = m['_' + name](...values);
        } finally {
            for (const at of kept) m._evneb_free(at);
        }
        const at = m._evneb_answer(), size = m._evneb_answersize();
        const text = new TextDecoder().decode(m.HEAPU8.subarray(at, at + size));
        if (status) {
            const refusal = JSON.parse(text);
            throw Object.assign(new Error(refusal.error), {line: refusal.line});
        }
        return text;
    }
    json(name, ...args) { return JSON.parse(this.call(name, ...args)); }

    setstage(n, text) { this.call('evneb_setstage', n, text); }
    loadrecording(text) { return this.json('evneb_loadrecording', text); }
    seek(attempt, frame, withstage = false) { return this.json('evneb_seek', attempt, frame, withstage ? 1 : 0); }
    play(text, name, sha256) { return this.json('evneb_play', text, name, sha256); }
    enter(after) { return this.json('evneb_enter', after); }
    frame(held) { return this.json('evneb_frame', held); }
    answerpause(quit, after) { return this.json('evneb_answerpause', quit ? 1 : 0, after); }
    retry() { return this.json('evneb_retry'); }
    recording() { return this.call('evneb_recording'); }
}

// `settings` go to emscripten's loader: under Node, {wasmBinary} (the
// file's bytes), as the loader fetches the file only in a page.
// The core is fetched only then: a page reads without waiting for it.
export async function loadcore(settings = {}) {
    const {default: evnebcore} = await import('./evneb-core.mjs');
    return new core(await evnebcore(settings));
}

// ---- Painting

// The game's colours as its 16-bit screen holds them (5, 6 and 5 bits), widened as the pictures' PNGs are.
function colour(r, g, b) {
    const wide = (v, bits) => Math.floor((v >> (8 - bits)) * 255 / ((1 << bits) - 1));
    return [wide(r, 5), wide(g, 6), wide(b, 5), 255];
}
const white = colour(255, 255, 255), black = colour(0, 0, 0), blue = colour(0, 0, 255);
const gold = colour(255, 200, 60), outline = colour(60, 30, 0);

// A picture: {width, height, data} (RGBA, alpha 0 where the game's mask colour is).
function put(onto, x, y, c) {
    if (x < 0 || y < 0 || x >= onto.width || y >= onto.height) return;
    const at = (y * onto.width + x) * 4;
    onto.data[at] = c[0];
    onto.data[at + 1] = c[1];
    onto.data[at + 2] = c[2];
    onto.data[at + 3] = 255;
}
function hline(onto, x1, y, x2, c) {
    for (let x = Math.min(x1, x2); x <= Math.max(x1, x2); ++x) put(onto, x, y, c);
}

// A picture drawn whole at (x, y) with its transparent pixels left out, each
// of its pixels `scale` times across and down.
function masked(onto, picture, x, y, scale = 1) {
    if (scale === 1) {
        const from = picture.data, to = onto.data;
        for (let py = Math.max(0, -y); py < picture.height && y + py < onto.height; ++py) {
            for (let px = Math.max(0, -x); px < picture.width && x + px < onto.width; ++px) {
                const f = (py * picture.width + px) * 4;
                if (from[f + 3] === 0) continue;
                const t = ((y + py) * onto.width + x + px) * 4;
                to[t] = from[f];
                to[t + 1] = from[f + 1];
                to[t + 2] = from[f + 2];
                to[t + 3] = 255;
            }
        }
        return;
    }
    for (let py = 0; py < picture.height * scale; ++py) {
        const ty = y + py;
        if (ty < 0 || ty >= onto.height) continue;
        for (let px = 0; px < picture.width * scale; ++px) {
            const tx = x + px;
            if (tx < 0 || tx >= onto.width) continue;
            const from = (Math.floor(py / scale) * picture.width + Math.floor(px / scale)) * 4;
            if (picture.data[from + 3] === 0) continue;
            const to = (ty * onto.width + tx) * 4;
            onto.data[to] = picture.data[from];
            onto.data[to + 1] = picture.data[from + 1];
            onto.data[to + 2] = picture.data[from + 2];
            onto.data[to + 3] = 255;
        }
    }
}

// The library's line: from the first end to the second, along the longer axis, both ends included.
function line(onto, x1, y1, x2, y2, c) {
    const dx = x2 - x1, dy = y2 - y1;
    const steep = Math.abs(dy) > Math.abs(dx);
    const [p1, p2, s1, d, sd] = steep ? [y1, y2, x1, dy, dx] : [x1, x2, y1, dx, dy];
    const pstep = d >= 0 ? 1 : -1, sstep = sd >= 0 ? 1 : -1;
    if (d === 0) {
        put(onto, x1, y1, c);
        return;
    }
    const i1 = 2 * Math.abs(sd), span = Math.abs(d);
    let dd = i1 - span;
    const i2 = dd - span;
    let s = s1;
    for (let p = p1; pstep > 0 ? p <= p2 : p >= p2; p += pstep) {
        if (steep) put(onto, s, p, c);
        else put(onto, p, s, c);
        if (dd >= 0) {
            s += sstep;
            dd += i2;
        } else {
            dd += i1;
        }
    }
}

// The library's circles, by the midpoint rule.
function ring(onto, x, y, radius, c) {
    let cx = 0, cy = radius, df = 1 - radius, de = 3, dse = -2 * radius + 5;
    do {
        // Points met twice (on an axis or a diagonal) are the same colour again.
        for (const [px, py] of [[cx, cy], [-cx, cy], [cx, -cy], [-cx, -cy], [cy, cx], [cy, -cx], [-cy, cx], [-cy, -cx]])
            put(onto, x + px, y + py, c);
        if (df < 0) {
            df += de;
            de += 2;
            dse += 2;
        } else {
            df += dse;
            de += 2;
            dse += 4;
            --cy;
        }
        ++cx;
    } while (cx <= cy);
}
function disc(onto, x, y, radius, c) {
    let cx = 0, cy = radius, df = 1 - radius, de = 3, dse = -2 * radius + 5;
    do {
        hline(onto, x - cy, y - cx, x + cy, c);
        if (cx) hline(onto, x - cy, y + cx, x + cy, c);
        if (df < 0) {
            df += de;
            de += 2;
            dse += 2;
        } else {
            if (cx !== cy) {
                hline(onto, x - cx, y - cy, x + cx, c);
                if (cy) hline(onto, x - cx, y + cy, x + cx, c);
            }
            df += dse;
            de += 2;
            dse += 4;
            --cy;
        }
        ++cx;
    } while (cx <= cy);
}

// A line of the 8x8 font: its glyph pixels in `c`, the rest of each cell in `back` (none: left as it is).
function text(onto, font, words, x, y, c, back) {
    const codes = Array.from(words, ch => ch.codePointAt(0));
    codes.forEach((code, i) => {
        for (let gy = 0; gy < 8; ++gy)
            for (let gx = 0; gx < 8; ++gx) {
                const at = ((Math.floor(code / 16) * 8 + gy) * font.width + (code % 16) * 8 + gx) * 4;
                const on = code < 256 && font.data[at + 3] !== 0;
                if (on) put(onto, x + i * 8 + gx, y + gy, c);
                else if (back) put(onto, x + i * 8 + gx, y + gy, back);
            }
    });
}

// A stage's own title in place of its cards: twice the font's size (once
// when too long for that), gold with a dark outline, centred across.
function title(onto, font, words, y) {
    const w = words.length * 8;
    if (w === 0) return;
    const scale = 2 * w + 4 <= width - 40 ? 2 : 1;
    const drawn = {width: w + 2, height: 10, data: new Uint8ClampedArray((w + 2) * 10 * 4)};
    for (let dx = 0; dx <= 2; ++dx)
        for (let dy = 0; dy <= 2; ++dy) text(drawn, font, words, dx, dy, outline, null);
    text(drawn, font, words, 1, 1, gold, null);
    masked(onto, drawn, Math.floor((width - drawn.width * scale) / 2),
           y - Math.floor(drawn.height * scale / 2), scale);
}

// The background is copied whole, its mask colour (magenta) and all.
function opaque(picture) {
    if (!picture.opaque) {
        picture.opaque = Uint8ClampedArray.from(picture.data);
        for (let at = 0; at < picture.opaque.length; at += 4)
            if (picture.opaque[at + 3] === 0) picture.opaque.set([255, 0, 255, 255], at);
    }
    return picture.opaque;
}

// Paints a moment into `onto` ({width, height, data}: 640x480 RGBA): the
// stage's background, then every item of its draw list. `stage` is the
// moment's stage (as seek and play give it), `pictures` a Map from a
// picture's name to its picture, `font` the font's picture.
export function paint(onto, moment, stage, pictures, font) {
    const picture = name => {
        const p = pictures.get(name);
        if (!p) throw new Error(`no picture ${name}`);
        return p;
    };
    onto.data.set(opaque(picture(stage.background)));
    for (const item of moment.draw) {
        const [kind, ...v] = item;
        if (kind === 'p') masked(onto, picture(stage.pictures[v[0]]), v[1], v[2]);
        else if (kind === 'b') line(onto, v[0], v[1], v[2], v[3], blue);
        else if (kind === 'd') disc(onto, v[0], v[1], v[2], black);
        else if (kind === 'r') ring(onto, v[0], v[1], v[2], blue);
        else if (kind === 't') text(onto, font, v[2], v[0], v[1], white, black);
        else if (kind === 'c') masked(onto, picture(stage.cards[v[0]]), v[1], v[2]);
        else if (kind === 'T') title(onto, font, v[0], v[1]);
    }
}

// Every picture a stage is drawn with, by name: its background, its objects' and its cards'.
export function picturesof(stage) {
    return [...new Set([stage.background, ...stage.pictures, ...Object.values(stage.cards).filter(Boolean)])];
}

// The letters of a frame's keys as a person reads them ("LU", "-").
export function keysread(letters) {
    const names = {L: 'Left', R: 'Right', U: 'Up', E: 'Esc', Y: 'Y', N: 'N'};
    const held = Array.from(letters.replace(/[ -]/g, ''), l => names[l] || l);
    return held.length ? held.join(' ') : 'none';
}
