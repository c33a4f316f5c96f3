// What the browser tests share: the board under test (run.sh starts it and
// names it in EVNEB_BOARD_URL), signed uploads to its API as docs/board.md
// says, Debian's Chromium driven by playwright-core, and the pages' own
// checks. Every test file imports it.
import { createHash, generateKeyPairSync, sign } from 'node:crypto';
import { accessSync, constants, readFileSync } from 'node:fs';
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

export const board = process.env.EVNEB_BOARD_URL || 'http://127.0.0.1:18120';
export const source = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const shots = process.env.EVNEB_WEB_SHOTS || '';

export function sourcefile(relative) {
  return readFileSync(path.join(source, relative), 'utf8');
}

// What tests/web/seed.mjs put on the board (its players' keys, its stages and runs).
export function seeded() {
  return JSON.parse(readFileSync(process.env.EVNEB_WEB_SEED, 'utf8'));
}

// ------------------------------------------------------------ the API

export function sha256hex(text) {
  return createHash('sha256').update(text).digest('hex');
}

// A player: an Ed25519 key pair, the public key as 64 hex digits.
export function keypair() {
  const { publicKey, privateKey } = generateKeyPairSync('ed25519');
  const raw = publicKey.export({ format: 'der', type: 'spki' }).subarray(-32);
  return { key: raw.toString('hex'), privateKey };
}

// The two headers that sign a request, over the message of docs/board.md.
export function signature(player, method, target, body) {
  const message = `evneb-board-signature 1\n${method}\n${target}\n${sha256hex(body)}\n`;
  return {
    'Evneb-Key': player.key,
    'Evneb-Signature': sign(null, Buffer.from(message), player.privateKey).toString('hex'),
  };
}

export async function api(target) {
  const answer = await fetch(board + target);
  if (!answer.ok) throw new Error(`${target}: ${answer.status} ${await answer.text()}`);
  return answer.json();
}

export async function post(player, target, fields) {
  const body = JSON.stringify(fields);
  const answer = await fetch(board + target, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', ...signature(player, 'POST', target, body) },
    body,
  });
  const json = await answer.json();
  if (answer.status !== 200 && answer.status !== 201 && answer.status !== 202)
    throw new Error(`${target}: ${answer.status} ${JSON.stringify(json)}`);
  return json;
}

const working = new Set(['queued', 'waiting', 'proving', 'verifying']);

// The stage or run at `url` once the board's workers are done with it.
export async function settled(url, seconds = 60) {
  for (const end = Date.now() + seconds * 1000; Date.now() < end; ) {
    const now = await api(url);
    if (!working.has(now.state)) return now;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error(`${url} did not settle in ${seconds} s`);
}

// ------------------------------------------------------------ the browser

// Debian's Chromium: EVNEB_CHROMIUM, else chromium on the PATH (no browser
// is downloaded).
export function chromiumpath() {
  if (process.env.EVNEB_CHROMIUM) return process.env.EVNEB_CHROMIUM;
  for (const folder of (process.env.PATH || '').split(':')) {
    const candidate = path.join(folder || '.', 'chromium');
    try {
      accessSync(candidate, constants.X_OK);
      return candidate;
    } catch {
      // not in this folder
    }
  }
  throw new Error('no chromium on the PATH (Debian\'s package chromium), and EVNEB_CHROMIUM names none');
}

// Playwright gives the browser a fresh profile (--user-data-dir) and
// --no-sandbox itself.
export async function browser() {
  return chromium.launch({
    executablePath: chromiumpath(),
    headless: true,
    args: [
      '--headless',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
}

// A page of its own context: JavaScript on or off, at a desktop's width or a phone's.
export async function open(b, { javascript = true, phone = false } = {}) {
  const context = await b.newContext({
    javaScriptEnabled: javascript,
    viewport: phone ? { width: 360, height: 740 } : { width: 1100, height: 900 },
    deviceScaleFactor: 1,
  });
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(String(error)));
  page.on('console', (m) => {
    if (m.type() === 'error') problems.push(m.text());
  });
  return { context, page, problems };
}

// Goes to a page of the board and checks it answered 200 with HTML.
export async function visit(page, target) {
  const answer = await page.goto(board + target, { waitUntil: 'load' });
  if (!answer || answer.status() !== 200) throw new Error(`${target}: ${answer && answer.status()}`);
  if (!answer.headers()['content-type'].startsWith('text/html')) throw new Error(`${target} is not HTML`);
  return answer;
}

// The screenshot of the whole page as NAME.png in the shots' folder.
export async function screenshot(page, name) {
  if (!shots) return;
  await mkdir(shots, { recursive: true });
  await page.screenshot({ path: path.join(shots, `${name}.png`), fullPage: true });
}

// The pages every check walks: one of each kind, from what the seed made.
export function pagesofeachkind(seed) {
  return [
    { name: 'home', target: '/' },
    { name: 'stages', target: '/stages' },
    { name: 'stage', target: `/stages/${seed.stages.short}` },
    { name: 'campaignstage', target: `/stages/${seed.stages.campaign1}` },
    { name: 'player', target: `/players/${seed.players.ann}` },
    { name: 'run', target: `/runs/${seed.runs.short}` },
    { name: 'campaignrun', target: `/runs/${seed.runs.demo}` },
    { name: 'refusedrun', target: `/runs/${seed.runs.refused}` },
    { name: 'api', target: '/docs/board' },
    { name: 'stagefiles', target: '/docs/stages' },
  ];
}
