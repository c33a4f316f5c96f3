// The game's rules in the page (web/viewer.js, web/play.js over the core in
// WebAssembly): the viewer plays the demo's campaign run to its end and
// shows the board's verdict, its frames are the game's own screens pixel for
// pixel, and a stage played with the keyboard is sent signed, verified and
// ranked by the board.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { api, browser, open, seeded, settled, sourcefile, visit } from './harness.mjs';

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
      const low = lo * 435;
      hi = (hi * 435 + Math.floor(low / 4294967296) + ((lo << 8) >>> 0)) % 4294967296;
      lo = low % 4294967296;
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
  // Back a frame with the keyboard: the outcome goes until the end again.
  await page.keyboard.press('ArrowLeft');
  assert.equal(await page.textContent('#viewer-outcome'), '');
  assert.match(await page.textContent('#viewer .where'), /attempt 4 of 4 \(stage 4\), frame 200 of 201/);
  assert.deepEqual(problems, []);
  await context.close();
});

test('a stage played with the keyboard is sent, verified and ranked by the board', async () => {
  const { context, page, problems } = await open(b);
  await visit(page, `/stages/${seed.stages.beams}`);
  await page.click('#player button');
  await page.waitForFunction(() => document.getElementById('player').dataset.frame === '0');
  // From Enter on, the page's clock moves only when the test says, a frame (60 ms) at a time.
  await page.clock.install();
  await page.keyboard.press('Enter');
  const par = sourcefile('data/stages/extra/beams.par');
  const route = par.split('\n').filter((l) => l.startsWith('route ')).flatMap((l) => l.trim().split(/\s+/).slice(1));
  const names = { L: 'ArrowLeft', R: 'ArrowRight', U: 'ArrowUp' };
  const held = new Set();
  for (const step of route) {
    const want = new Set(Array.from(step.replace('-', ''), (l) => names[l]));
    for (const key of held) if (!want.has(key)) await page.keyboard.up(key);
    for (const key of want) if (!held.has(key)) await page.keyboard.down(key);
    held.clear();
    for (const key of want) held.add(key);
    await page.clock.runFor(60);
  }
  for (const key of held) await page.keyboard.up(key);
  assert.equal(await page.getAttribute('#player', 'data-end'), 'completion');
  assert.equal(await page.getAttribute('#player', 'data-frame'), String(route.length));
  assert.match(await page.textContent('#player-status'), new RegExp(`Cleared in ${route.length} frames`));
  assert.match(await page.textContent('#player .key'), /you are [0-9a-f]{8} on this board/);

  await page.fill('#player input', 'DANA');
  await page.clock.resume();
  await page.click('#player form button');
  await page.waitForFunction(() => /Verified/.test(document.getElementById('player-status').textContent), null, {
    timeout: 60000,
  });
  const ranks = await api(`/api/v1/stages/${seed.stages.beams}/board`);
  const mine = ranks.items.find((e) => e.player.name === 'DANA');
  assert.ok(mine, JSON.stringify(ranks.items));
  assert.equal(mine.frames, route.length);
  const run = await settled(`/api/v1/runs/${mine.run}`);
  assert.equal(run.state, 'verified');
  assert.equal(run.outcome, 'completion');
  // The key the page signed with is the one it shows.
  const fingerprint = (await page.textContent('#player .key')).match(/you are ([0-9a-f]{8})/)[1];
  assert.equal(mine.player.fingerprint, fingerprint);
  assert.deepEqual(problems, []);
  await context.close();
});
