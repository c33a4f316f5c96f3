// node tools/pageload.mjs URL [TIMES]
// Loads a page of a running board TIMES times (20 unless told) in Debian's
// headless Chromium, each time in a fresh context (nothing cached), and
// prints the median, lowest and highest of what the browser's own
// navigation timing measured: the page's answer (request to its last byte),
// the page read (DOMContentLoaded) and the page loaded with its files
// (load: the style sheet, the pictures, the scripts). Needs the browser
// tests' npm packages (tests/web/, installed by ./test.sh).
import { browser } from '../tests/web/harness.mjs';

const [url, times = '20'] = process.argv.slice(2);
if (!url) {
  console.error('usage: node tools/pageload.mjs URL [TIMES]');
  process.exit(2);
}
const chromium = await browser();
const figures = { answer: [], read: [], loaded: [] };
for (let i = 0; i < Number(times); ++i) {
  const context = await chromium.newContext();
  const page = await context.newPage();
  await page.goto(url, { waitUntil: 'load' });
  const t = await page.evaluate(() => performance.getEntriesByType('navigation')[0].toJSON());
  figures.answer.push(t.responseEnd - t.requestStart);
  figures.read.push(t.domContentLoadedEventEnd - t.startTime);
  figures.loaded.push(t.loadEventEnd - t.startTime);
  await context.close();
}
await chromium.close();
const ms = (v) => `${v.toFixed(1)} ms`;
for (const [name, values] of Object.entries(figures)) {
  values.sort((a, b) => a - b);
  console.log(`${name.padEnd(7)} median ${ms(values[values.length >> 1])}, lowest ${ms(values[0])}, highest ${ms(values.at(-1))}`);
}
