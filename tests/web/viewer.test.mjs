// The viewer of a run's page (web/viewer.js over the core in WebAssembly):
// it plays the demo's campaign run to its end and shows the board's verdict,
// and its frames are the game's own screens, pixel for pixel.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { browser, open, screenshot, seeded, sourcefile, visit } from './harness.mjs';

const seed = seeded();
let b;
before(async () => {
  b = await browser();
});
after(async () => {
  await b.close();
});

// The golden runs' hash of a screen (tests/webcore/core.test.mjs), of the canvas in the page.
async function canvashash(page) {
  return page.evaluate(() => {
    const data = document.querySelector('#viewer canvas').getContext('2d').getImageData(0, 0, 640, 480).data;
    let hi = 0xcbf29ce4, lo = 0x84222325;
    const step = (byte) => {
      lo = (lo ^ byte) >>> 0;
      const low = (lo & 0xffff) * 435, high = (lo >>> 16) * 435;
      const sum = low + (high & 0xffff) * 65536;
      hi = (Math.imul(hi, 435) + (lo << 8) + (high >>> 16) + (sum >= 4294967296 ? 1 : 0)) >>> 0;
      lo = sum >>> 0;
    };
    for (let i = 0; i < data.length; i += 4) {
      const pixel = ((data[i + 2] >> 3) << 11) | ((data[i + 1] >> 2) << 5) | (data[i] >> 3);
      step(pixel & 255);
      step(pixel >> 8);
    }
    return hi.toString(16).padStart(8, '0') + lo.toString(16).padStart(8, '0');
  });
}

test('the viewer plays the demo to its end and shows the outcome the board verified', async () => {
  const { context, page, problems } = await open(b);
  await visit(page, `/runs/${seed.runs.demo}`);
  assert.equal(await page.getAttribute('#viewer', 'data-verdict'), 'score 1631');
  await page.evaluate(() => window.evnebviewer.ready);
  // A few moments of each stage, as the game drew them on its route.
  for (const [attempt, frame] of [[0, 0], [0, 20], [1, 30], [2, 76], [3, 150]]) {
    const golden = sourcefile(`tests/golden/route${attempt + 1}.frames`).trim().split('\n')[frame];
    await page.evaluate(([a, f]) => {
      let i = 0;
      for (let before = 0; before < a; ++before) i += [48, 50, 77, 202][before];
      window.evnebviewer.show(i + f);
    }, [attempt, frame]);
    assert.equal(`${frame} ${await canvashash(page)}`, golden, `attempt ${attempt + 1}, frame ${frame}`);
  }
  await page.evaluate(() => window.evnebviewer.show(0));
  await page.selectOption('#viewer select', '4');
  await page.focus('#viewer canvas');
  await page.keyboard.press(' ');
  await page.waitForFunction(() => document.getElementById('viewer').dataset.outcome, null, { timeout: 60000 });
  assert.equal(await page.textContent('#viewer-outcome'), 'Outcome: score 1631, as the board verified.');
  await screenshot(page, 'web-viewer');
  // Back a frame with the keyboard: the outcome goes until the end again.
  await page.keyboard.press('ArrowLeft');
  assert.equal(await page.textContent('#viewer-outcome'), '');
  assert.match(await page.textContent('#viewer .where'), /attempt 4 of 4 \(stage 4\), frame 200 of 201/);
  assert.deepEqual(problems, []);
  await context.close();
});
