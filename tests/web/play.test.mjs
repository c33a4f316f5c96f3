// Play on a stage's page (web/play.js over the core in WebAssembly): a stage
// played with the keyboard is sent signed, verified and ranked by the board.
// It adds a run and a record to the board the other tests read, so run.sh
// runs it after them.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { api, browser, open, screenshot, seeded, settled, sourcefile, visit } from './harness.mjs';

const seed = seeded();
let b;
before(async () => {
  b = await browser();
});
after(async () => {
  await b.close();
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
  await screenshot(page, 'web-play');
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
