// One page of each kind can be read and used by everyone: it says its
// language and has a title, one heading 1, landmarks, a text alternative on
// every picture and a caption on every table; the keyboard alone reaches
// every link, from a skip link that leads to the content, and shows where
// it is; at a phone's width nothing runs off the side of the page.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { browser, open, pagesofeachkind, seeded, visit } from './harness.mjs';

const seed = seeded();
let chromium;

before(async () => {
  chromium = await browser();
});
after(() => chromium.close());

for (const { name, target } of pagesofeachkind(seed)) {
  describe(`the ${name} page`, () => {
    test('has its language, a title, one heading 1, landmarks, alternatives and captions', async () => {
      const { page } = await open(chromium, { javascript: false });
      await visit(page, target);
      const found = await page.evaluate(() => {
        const ids = [...document.querySelectorAll('[id]')].map((e) => e.id);
        return {
          lang: document.documentElement.lang,
          title: document.title,
          h1: document.querySelectorAll('h1').length,
          main: document.querySelectorAll('main').length,
          nav: [...document.querySelectorAll('nav')].every((n) => n.getAttribute('aria-label')),
          duplicateids: ids.filter((id, i) => ids.indexOf(id) !== i),
          unlabelled: [...document.querySelectorAll('[aria-labelledby]')]
            .map((e) => e.getAttribute('aria-labelledby'))
            .filter((id) => !document.getElementById(id)),
          noalt: [...document.querySelectorAll('img')].filter((i) => !i.hasAttribute('alt')).length,
          nocaption: [...document.querySelectorAll('table')].filter((t) => !t.caption?.textContent.trim()).length,
          emptylinks: [...document.querySelectorAll('a')].filter(
            (a) => !a.textContent.trim() && ![...a.querySelectorAll('img')].some((i) => i.alt.trim()),
          ).length,
          unscoped: [...document.querySelectorAll('th')].filter((th) => !th.getAttribute('scope')).length,
        };
      });
      assert.deepEqual(found, {
        lang: 'en',
        title: found.title,
        h1: 1,
        main: 1,
        nav: true,
        duplicateids: [],
        unlabelled: [],
        noalt: 0,
        nocaption: 0,
        emptylinks: 0,
        unscoped: 0,
      });
      assert.match(found.title, /^.+ · EV & NEB board$/);
    });

    test('is used with the keyboard alone', async () => {
      const { page } = await open(chromium, { javascript: false });
      await visit(page, target);
      await page.keyboard.press('Tab');
      const skip = await page.evaluate(() => {
        const a = document.activeElement;
        const box = a.getBoundingClientRect();
        return { text: a.textContent, shown: box.top >= 0 && box.bottom <= innerHeight && box.width > 0 };
      });
      assert.deepEqual(skip, { text: 'Skip to the content', shown: true });
      await page.keyboard.press('Enter');
      assert.equal(await page.evaluate(() => document.activeElement.id), 'main');

      // Every link and every region that scrolls sideways is a stop of Tab, and
      // shows a focus outline there.
      const stops = new Set();
      let outlined = true;
      for (let i = 0; i < 400; ++i) {
        await page.keyboard.press('Tab');
        const at = await page.evaluate(() => {
          const a = document.activeElement;
          if (!a || a === document.body) return null;
          if (!a.dataset.stop) a.dataset.stop = String(document.querySelectorAll('[data-stop]').length);
          return { stop: a.dataset.stop, outline: getComputedStyle(a).outlineStyle };
        });
        if (!at || stops.has(at.stop)) break;
        stops.add(at.stop);
        outlined = outlined && at.outline !== 'none';
      }
      const reachable = await page.evaluate(
        () =>
          [...document.querySelectorAll('main a[href], main [tabindex="0"], footer a[href]')].filter(
            (e) => e.getClientRects().length,
          ).length,
      );
      const reached = await page.evaluate(
        () => [...document.querySelectorAll('main a[href], main [tabindex="0"], footer a[href]')].filter((e) => e.dataset.stop).length,
      );
      assert.equal(reached, reachable, 'Tab reaches every link of the content');
      assert.ok(outlined, 'every stop shows its focus');
    });

    test('fits a phone', async () => {
      const { page } = await open(chromium, { javascript: false, phone: true });
      await visit(page, target);
      const widths = await page.evaluate(() => ({
        page: document.documentElement.scrollWidth,
        widest: Math.max(...[...document.querySelectorAll('main img, main canvas')].map((e) => e.getBoundingClientRect().right), 0),
      }));
      assert.ok(widths.page <= 360, `the page is ${widths.page} px wide`);
      assert.ok(widths.widest <= 360, `a picture reaches ${widths.widest} px`);
    });
  });
}
