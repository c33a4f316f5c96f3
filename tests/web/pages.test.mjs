// The pages show what the API holds, and read without JavaScript: every
// check here but the last runs in a browser with JavaScript off.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { api, board, browser, open, seeded, sha256hex, visit } from './harness.mjs';

const seed = seeded();
let chromium;
let page;

before(async () => {
  chromium = await browser();
  ({ page } = await open(chromium, { javascript: false }));
});
after(() => chromium.close());

// The rows of the table in the section headed `id`, each a list of its cells' texts.
function rows(id) {
  return page.$$eval(`section[aria-labelledby="${id}"] tbody tr`, (trs) =>
    trs.map((tr) => [...tr.cells].map((td) => td.textContent.trim())),
  );
}

function hrefs(selector) {
  return page.$$eval(selector, (links) => links.map((a) => a.getAttribute('href')));
}

const scripts = () => page.$$eval('script', (all) => all.map((s) => s.getAttribute('src')));

// A player as the pages show one: the name, then the fingerprint.
const shown = (p) => `${p.name} ${p.fingerprint}`;

describe('the home page', () => {
  test('lists the newest stages, the most played, the latest records and the campaign board', async () => {
    await visit(page, '/');
    const fresh = (await api('/api/v1/stages?order=new&limit=6')).items;
    assert.ok(fresh.length >= 6);
    assert.deepEqual(
      await page.$$eval('section[aria-labelledby="new"] .cards li .title', (t) => t.map((e) => e.textContent)),
      fresh.map((s) => s.title),
    );
    assert.deepEqual(await hrefs('section[aria-labelledby="new"] .cards li > a'), fresh.map((s) => `/stages/${s.sha256}`));

    const played = (await api('/api/v1/stages?order=played&limit=10')).items;
    assert.deepEqual(
      (await rows('played')).map((r) => r.slice(0, 5)),
      played.map((s) => [
        s.title,
        s.author ? shown(s.author) : 'the game',
        s.proven ? `${s.par} frames` : 'not proven',
        String(s.plays),
        String(s.clears),
      ]),
    );

    const records = (await api('/api/v1/records?limit=10')).items;
    assert.equal(records.length, 3);
    assert.deepEqual(
      (await rows('records')).map((r) => r.slice(0, 3)),
      records.map((r) => [r.title ?? 'The campaign', shown(r.player), r.score ? `score ${r.score}` : `${r.frames} frames`]),
    );
    assert.deepEqual(await hrefs('section[aria-labelledby="records"] td:last-child a'), records.map((r) => `/runs/${r.run}`));

    const campaign = (await api('/api/v1/campaign')).items;
    assert.deepEqual(
      (await rows('campaign')).map((r) => r.slice(0, 5)),
      campaign.map((e) => [String(e.rank), shown(e.player), String(e.score), String(e.frames), String(e.deaths)]),
    );
  });

  test('/stages lists the stages in the order chosen', async () => {
    await visit(page, '/stages?order=title');
    const all = (await api('/api/v1/stages?order=title&limit=25')).items;
    const titles = await page.$$eval('tbody tr td:first-child a', (a) => a.map((e) => e.textContent));
    assert.deepEqual(titles, all.map((s) => s.title));
    assert.equal(await page.$eval('[aria-current="page"]', (a) => a.textContent), 'By title');
  });
});

describe('a stage page', () => {
  test('shows its picture, title, author, fingerprint, par, first clear, first at par and board', async () => {
    const sha = seed.stages.short;
    const stage = await api(`/api/v1/stages/${sha}`);
    await visit(page, `/stages/${sha}`);
    assert.equal(await page.$eval('h1', (h) => h.textContent), 'short');

    const picture = await page.$eval('figure img', (img) => ({
      src: img.getAttribute('src'),
      alt: img.alt,
      width: img.naturalWidth,
      height: img.naturalHeight,
    }));
    assert.deepEqual(picture, {
      src: `/api/v1/stages/${sha}/picture`,
      alt: "The stage's first frame, as the game draws it: the hero, a floor, the key and the exit on the warehouse background.",
      width: 640,
      height: 480,
    });

    const facts = Object.fromEntries(
      await page.$$eval('dl.facts dt', (dts) => dts.map((dt) => [dt.textContent, dt.nextElementSibling.textContent])),
    );
    assert.equal(facts.Author, shown(stage.author));
    assert.equal(facts.Par, '13 frames, proven by the route finder');
    assert.equal(facts.Proof, stage.proof);
    assert.equal(facts.Fingerprint, `${sha} (the SHA-256 of its file)`);
    assert.match(facts['First clear'], new RegExp(`^${shown(stage.firstclear.player)}, 13 frames, `));
    assert.match(facts['First at par'], new RegExp(`^${shown(stage.firstpar.player)}, 13 frames, `));
    assert.equal(facts.Played, '2 verified runs, 2 wins');

    const ranked = (await api(`/api/v1/stages/${sha}/board`)).items;
    assert.equal(ranked.length, 2);
    assert.deepEqual(
      (await rows('board')).map((r) => r.slice(0, 4)),
      ranked.map((e) => [String(e.rank), shown(e.player), e.atpar ? `${e.frames} at par` : String(e.frames), String(e.deaths)]),
    );
    assert.deepEqual(await hrefs('section[aria-labelledby="board"] tbody a[href^="/runs/"]'), ranked.map((e) => `/runs/${e.run}`));
    assert.deepEqual(await hrefs('section[aria-labelledby="board"] tbody a[download]'), ranked.map((e) => e.recording));

    // The stage file it offers is the stage's own bytes.
    const file = await hrefs('dl.facts a[download]');
    assert.deepEqual(file, [`/api/v1/stages/${sha}/file`]);
    assert.equal(sha256hex(await (await fetch(board + file[0])).text()), sha);

    // Play: the markup the browser core's play.js reads, and how to report.
    assert.deepEqual(
      await page.$eval('#player', (d) => ({ ...d.dataset, canvas: [d.firstElementChild.width, d.firstElementChild.height] })),
      { stage: `/api/v1/stages/${sha}/file`, sha256: sha, submit: '/api/v1/runs', canvas: [640, 480] },
    );
    assert.deepEqual(await scripts(), ['/web/play.js']);
    assert.match(await page.textContent('section[aria-labelledby="play"]'), /local storage/);
    assert.match(await page.textContent('section[aria-labelledby="report"]'), new RegExp(`id: "${sha}"`));
  });

  test('shows a title of markup as its text, and runs none of it', async () => {
    const sha = seed.stages.markup;
    const answer = await visit(page, `/stages/${sha}`);
    assert.equal(await page.$eval('h1', (h) => h.textContent), seed.markuptitle);
    assert.equal(await page.title(), `${seed.markuptitle} · EV & NEB board`);
    assert.deepEqual(await scripts(), ['/web/play.js']);
    const html = await answer.text();
    assert.ok(html.includes('&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; &quot;q&quot;'));
    assert.ok(!html.includes("<script>alert('x')"));
    assert.match(answer.headers()['content-security-policy'], /script-src 'self'/);
    // On the lists too.
    await visit(page, `/players/${seed.players.ann}`);
    assert.ok((await page.$$eval('tbody a', (a) => a.map((e) => e.textContent))).includes(seed.markuptitle));
  });

  test('of the campaign names the game as its author', async () => {
    await visit(page, `/stages/${seed.stages.campaign1}`);
    assert.equal(await page.$eval('h1', (h) => h.textContent), 'warehouse');
    assert.equal(await page.$eval('dl.facts dd', (d) => d.textContent), 'the game');
    assert.equal((await rows('board')).length, 1);
  });
});

describe('a player page', () => {
  test('lists their bests and their stages', async () => {
    const key = seed.players.ann;
    await visit(page, `/players/${key}`);
    const who = await api(`/api/v1/players/${key}`);
    assert.equal(await page.$eval('h1', (h) => h.textContent), 'ANN');
    const bests = (await api(`/api/v1/players/${key}/bests`)).items;
    assert.deepEqual(
      (await rows('bests')).map((r) => r.slice(0, 4)),
      bests.map((b) => [b.title, b.atpar ? `${b.frames} at par` : String(b.frames), String(b.deaths), String(b.par)]),
    );
    const stages = (await api(`/api/v1/players/${key}/stages`)).items;
    assert.deepEqual((await rows('stages')).map((r) => r[0]), stages.map((s) => s.title));
    assert.match(await page.textContent('dl.facts'), new RegExp(`Key${key}`));
    assert.match(await page.textContent('dl.facts'), new RegExp(`${who.stages} stages, ${who.runs} runs`));
  });
});

describe('a run page', () => {
  // What the viewer's markup says for each run.
  const viewer = () => page.$eval('#viewer', (d) => ({ ...d.dataset }));

  test('gives the viewer the recording, the stage and the board verdict', async () => {
    await visit(page, `/runs/${seed.runs.short}`);
    assert.deepEqual(await viewer(), {
      recording: `/api/v1/runs/${seed.runs.short}/recording`,
      stage: `/api/v1/stages/${seed.stages.short}/file`,
      verdict: 'completion 13',
    });
    assert.deepEqual(await scripts(), ['/web/viewer.js']);

    await visit(page, `/runs/${seed.runs.demo}`);
    assert.deepEqual(await viewer(), { recording: `/api/v1/runs/${seed.runs.demo}/recording`, stage: '', verdict: 'score 1631' });
    assert.equal(await page.$eval('h1', (h) => h.textContent), `Run ${seed.runs.demo}, the campaign`);

    // A route of campaign stage 1 is a stage recording the verifier named.
    const route = await api(`/api/v1/runs/${seed.runs.stage1}`);
    await visit(page, `/runs/${seed.runs.stage1}`);
    assert.deepEqual(await viewer(), {
      recording: `/api/v1/runs/${seed.runs.stage1}/recording`,
      stage: `/api/v1/stages/${seed.stages.campaign1}/file`,
      verdict: `completion ${route.frames}`,
    });
  });

  test('of a refused run says why, with no viewer', async () => {
    await visit(page, `/runs/${seed.runs.refused}`);
    assert.equal(await page.$('#viewer'), null);
    assert.match(await page.textContent('dl.facts'), /Verdictrefused at line 2: /);
  });
});

describe('with JavaScript', () => {
  test('the pages load their scripts, which the policy allows, with no error', async () => {
    const { page: live, problems } = await open(chromium);
    await visit(live, `/stages/${seed.stages.short}`);
    await live.waitForSelector('#player canvas');
    await visit(live, `/runs/${seed.runs.demo}`);
    await live.waitForSelector('#viewer canvas');
    assert.deepEqual(problems, []);
  });
});

describe('pages that are not there', () => {
  test('answer as pages, with the status that says why', async () => {
    const cases = [
      ['/stages/' + '0'.repeat(64), 404, /no such stage/],
      ['/stages/nothex', 404, /SHA-256/],
      ['/runs/99999', 404, /no such run/],
      ['/players/' + 'a'.repeat(64), 404, /no such player/],
      ['/stages?order=sideways', 400, /order/],
      ['/web/..%2fboard.cfg', 404, /no such file/],
      ['/web/docs/..%2f..%2fboard.cfg', 404, /no such file/],
      ['/web/.board.png', 404, /no such file/],
      ['/web/docs', 404, /no such file/],
      ['/web/missing.png', 404, /no such file/],
      ['/nowhere', 404, /no such page/],
    ];
    for (const [target, status, says] of cases) {
      const answer = await fetch(board + target);
      assert.equal(answer.status, status, target);
      assert.match(answer.headers.get('content-type'), /^text\/html/, target);
      assert.match(await answer.text(), says, target);
    }
  });
});
