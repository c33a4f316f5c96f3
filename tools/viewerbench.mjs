// node tools/viewerbench.mjs RUNURL [TIMES]
// Opens a run's page of a running board (http://HOST:PORT/runs/ID) TIMES
// times (5 unless told) in Debian's headless Chromium, each in a fresh
// context, and prints the median, lowest and highest of: the viewer ready
// (the page loaded, the core and the recording read, the run played through
// once and its pictures decoded, from the navigation's start), the whole run
// shown again frame by frame as fast as the page can (each frame sought in
// the core, painted and put on the canvas), and one frame's cost within it.
// Needs the browser tests' npm packages (tests/web/, installed by ./test.sh).
import { browser } from '../tests/web/harness.mjs';

const [url, times = '5'] = process.argv.slice(2);
if (!url) {
  console.error('usage: node tools/viewerbench.mjs RUNURL [TIMES]');
  process.exit(2);
}
const chromium = await browser();
const figures = { ready: [], replay: [], frame: [] };
let frames = 0;
for (let i = 0; i < Number(times); ++i) {
  const context = await chromium.newContext();
  const page = await context.newPage();
  await page.goto(url, { waitUntil: 'load' });
  const t = await page.evaluate(async () => {
    await window.evnebviewer.ready;
    const ready = performance.now();
    const v = window.evnebviewer;
    const started = performance.now();
    for (let m = 0; m < v.moments; ++m) v.show(m);
    return { ready, replay: performance.now() - started, moments: v.moments };
  });
  frames = t.moments;
  figures.ready.push(t.ready);
  figures.replay.push(t.replay);
  figures.frame.push(t.replay / t.moments);
  await context.close();
}
await chromium.close();
const ms = (v) => `${v.toFixed(2)} ms`;
console.log(`${frames} frames`);
for (const [name, values] of Object.entries(figures)) {
  values.sort((a, b) => a - b);
  console.log(`${name.padEnd(7)} median ${ms(values[values.length >> 1])}, lowest ${ms(values[0])}, highest ${ms(values.at(-1))}`);
}
