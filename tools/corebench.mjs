// node tools/corebench.mjs WEBFOLDER RECORDING [TIMES]
// The core in WebAssembly under Node (WEBFOLDER: the build's web/, e.g.
// build/release/web): loads it, then TIMES times (20 unless told) plays the
// recording through (the campaign's stage files from data/stages/) and seeks
// every frame of it in order, as the viewer does; prints the median, lowest
// and highest of the core's start, the recording read and played through,
// and one frame's step (evneb_seek to the next frame, its state and draw list
// read as JSON).
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const [web, recording, times = '20'] = process.argv.slice(2);
if (!web || !recording) {
  console.error('usage: node tools/corebench.mjs WEBFOLDER RECORDING [TIMES]');
  process.exit(2);
}
const data = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../data');
const startedat = performance.now();
const { loadcore } = await import(path.resolve(web, 'evneb.js'));
const core = await loadcore({ wasmBinary: fs.readFileSync(path.join(web, 'evneb-core.wasm')) });
const start = performance.now() - startedat;
for (const n of [1, 2, 3, 4]) core.setstage(n, fs.readFileSync(path.join(data, 'stages', `stage${n}.stage`), 'utf8'));
const text = fs.readFileSync(recording, 'utf8');
const figures = { read: [], frame: [] };
let moments = 0;
for (let i = 0; i < Number(times); ++i) {
  let t = performance.now();
  const game = core.loadrecording(text);
  figures.read.push(performance.now() - t);
  t = performance.now();
  moments = 0;
  game.attempts.forEach((attempt, a) => {
    for (let f = 0; f <= attempt.keys.length; ++f, ++moments) core.seek(a, f);
  });
  figures.frame.push((performance.now() - t) / moments);
}
const ms = (v) => `${v.toFixed(3)} ms`;
console.log(`${moments} frames; the core started in ${ms(start)}`);
for (const [name, values] of Object.entries(figures)) {
  values.sort((a, b) => a - b);
  console.log(`${name.padEnd(5)} median ${ms(values[values.length >> 1])}, lowest ${ms(values[0])}, highest ${ms(values.at(-1))}`);
}
