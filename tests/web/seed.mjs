// Fills the board under test through its API, as players would, and writes
// what it made (keys, stages, runs) as JSON to EVNEB_WEB_SEED for the tests:
//   ANN shares short.stage and a copy of it whose title is markup, wins
//       short.stage, and sends a recording the verifier refuses;
//   BOB wins the campaign (data/demo.rec, score 1631), stage 1 on its route,
//       and short.stage more slowly than ANN;
//   CLEO shares the example stages (beams, sparks, swarm).
// Every stage is proven and every run verified by the board's real workers.
import { writeFileSync } from 'node:fs';
import { api, keypair, post, settled, sha256hex, sourcefile } from './harness.mjs';

const ann = keypair();
const bob = keypair();
const cleo = keypair();
const short = sourcefile('tests/board/stages/short.stage');
// A stage whose title is markup and quotes: the pages must show it as text.
const markup = short.replace('title        short', `title        <script>alert('x')</script> & "q"`);

async function stage(player, name, text) {
  await post(player, '/api/v1/stages', { name, stage: text });
  const s = await settled(`/api/v1/stages/${sha256hex(text)}`);
  if (s.state !== 'listed') throw new Error(`stage ${s.title} is ${s.state}: ${s.reason}`);
  return s.sha256;
}

async function run(player, name, recording, state = 'verified') {
  const { run: id } = await post(player, '/api/v1/runs', { name, recording });
  const r = await settled(`/api/v1/runs/${id}`);
  if (r.state !== state) throw new Error(`run ${id} is ${r.state}: ${r.reason}`);
  return id;
}

const stages = {
  markup: await stage(ann, 'ANN', markup),
  short: await stage(ann, 'ANN', short),
};
for (const name of ['beams', 'sparks', 'swarm'])
  stages[name] = await stage(cleo, 'CLEO', sourcefile(`data/stages/extra/${name}.stage`));
const campaign = (await api('/api/v1/stages?order=title&limit=100')).items.filter((s) => s.campaign === 1);
stages.campaign1 = campaign[0].sha256;

const runs = {
  short: await run(ann, 'ANN', sourcefile('tests/board/stages/short.rec')),
  slow: await run(bob, 'BOB', sourcefile('tests/board/stages/shortslow.rec')),
  demo: await run(bob, 'BOB', sourcefile('data/demo.rec')),
  stage1: await run(bob, 'BOB', sourcefile('tests/routes/stage1.rec')),
  refused: await run(ann, 'ANN', 'evneb-recording 2 rules 1 game 1.1 speed 4\nthis is no recording\n', 'refused'),
};

// The pictures are drawn by the workers after the proofs: wait for each.
for (const sha of Object.values(stages)) {
  for (let tries = 0; ; ++tries) {
    const s = await api(`/api/v1/stages/${sha}`);
    if (s.picture) break;
    if (tries > 600) throw new Error(`no picture of ${s.title}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

writeFileSync(
  process.env.EVNEB_WEB_SEED,
  JSON.stringify({ players: { ann: ann.key, bob: bob.key, cleo: cleo.key }, stages, runs, markuptitle: `<script>alert('x')</script> & "q"` }, null, 2),
);
console.log(`seeded: ${Object.keys(stages).length} stages, ${Object.keys(runs).length} runs`);
