// Screenshots of one page of each kind, as a reader without JavaScript sees
// it, at a desktop's width (web-NAME.png, its first 1800 pixels) and the home
// and a stage page at a phone's (web-NAME-phone.png), into the shots' folder
// (build/test/web-shots; `cmake --build BUILD --target webshots` takes them
// into docs/). Each is checked to be a picture of the page it names.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { browser, open, pagesofeachkind, seeded, shots, visit } from './harness.mjs';

const seed = seeded();
let chromium;

before(async () => {
  chromium = await browser();
});
after(() => chromium.close());

// The PNG's width and height, from its header.
function size(file) {
  const bytes = readFileSync(file);
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

async function shoot(page, name, width) {
  const file = path.join(shots, `${name}.png`);
  const height = await page.evaluate(() => document.documentElement.scrollHeight);
  await page.screenshot({ path: file, fullPage: true, clip: { x: 0, y: 0, width, height: Math.min(height, 1800) } });
  assert.deepEqual(size(file), [width, Math.min(height, 1800)], file);
}

test('each page is shot', { skip: !shots }, async () => {
  const kinds = ['home', 'stages', 'stage', 'player', 'campaignrun', 'api'];
  for (const { name, target } of pagesofeachkind(seed).filter((p) => kinds.includes(p.name))) {
    const { page, context } = await open(chromium, { javascript: false });
    await visit(page, target);
    await shoot(page, `web-${name}`, 1100);
    await context.close();
  }
  for (const name of ['home', 'stage']) {
    const { page, context } = await open(chromium, { javascript: false, phone: true });
    await visit(page, pagesofeachkind(seed).find((p) => p.name === name).target);
    await shoot(page, `web-${name}-phone`, 360);
    await context.close();
  }
});
