// Every link of the board's pages resolves: from the home page and one page
// of each kind, every page linked is walked (with JavaScript off, as a
// reader without it sees them) and answers 200 with HTML; every file
// linked (a picture, a script, a style sheet, a recording, a stage file)
// answers 200; every link to a place in a page finds its id there.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { board, browser, open, pagesofeachkind, seeded } from './harness.mjs';

const seed = seeded();
let chromium;

before(async () => {
  chromium = await browser();
});
after(() => chromium.close());

// A page of the board, as against a file it serves or an answer of its API.
const ispage = (url) => !url.pathname.startsWith('/api/') && !url.pathname.startsWith('/web/');

test('every link of every page reached resolves', async () => {
  const { page } = await open(chromium, { javascript: false });
  const queue = pagesofeachkind(seed).map((p) => p.target);
  const pages = new Map(); // path and query -> the ids on the page
  const files = new Map(); // path -> status
  const places = []; // [page, id, where it is linked from]
  const most = 150;
  while (queue.length && pages.size < most) {
    const target = queue.shift();
    if (pages.has(target)) continue;
    const answer = await page.goto(board + target);
    assert.equal(answer.status(), 200, `${target} answers 200`);
    assert.match(answer.headers()['content-type'], /^text\/html/, `${target} is a page`);
    const found = await page.evaluate(() => ({
      ids: [...document.querySelectorAll('[id]')].map((e) => e.id),
      links: [
        ...[...document.querySelectorAll('a[href], link[href]')].map((e) => e.getAttribute('href')),
        ...[...document.querySelectorAll('img[src], script[src]')].map((e) => e.getAttribute('src')),
      ],
    }));
    pages.set(target, new Set(found.ids));
    for (const link of found.links) {
      const url = new URL(link, board + target);
      assert.equal(url.origin, new URL(board).origin, `${target} links only to its own board (${link})`);
      const where = url.pathname + url.search;
      if (url.hash) places.push([ispage(url) ? where : null, decodeURIComponent(url.hash.slice(1)), target]);
      if (ispage(url)) {
        if (!pages.has(where)) queue.push(where);
      } else if (!files.has(where)) {
        files.set(where, (await fetch(board + where)).status);
      }
    }
  }
  assert.ok(pages.size >= 15, `${pages.size} pages walked`);
  for (const [file, status] of files) assert.equal(status, 200, `${file} answers 200`);
  for (const [at, id, from] of places) {
    if (!at || !pages.has(at)) continue; // a page past the walk's limit
    assert.ok(pages.get(at).has(id), `${from} links to #${id} of ${at}, which is there`);
  }
  assert.ok(places.length > 5);
});
