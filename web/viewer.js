// The viewer of a run's page: plays the run's recording again in the core,
// frame by frame, on the page's canvas, with play and pause, a frame back
// and forward, the speed, a scrub bar, the frame and the keys held in it,
// and at its end the outcome the core found beside the board's verdict.
//
// <div id="viewer" data-recording="URL" data-stage="URL or empty for the
// campaign" data-verdict="score 1631"><canvas width="640" height="480">
import {loadcore, paint, picturesof, keysread, width, height} from './evneb.js';

const box = document.getElementById('viewer');
const canvas = box.querySelector('canvas');
const screen = canvas.getContext('2d');
const image = screen.createImageData(width, height);

async function fetched(url) {
    const answer = await fetch(url);
    if (!answer.ok) throw new Error(`${url} answered ${answer.status}`);
    return answer.text();
}

// A picture of the web folder as RGBA, its transparent pixels the game's mask colour.
const pictures = new Map();
async function loadpicture(name, file) {
    if (pictures.has(name)) return;
    const picture = new Image();
    picture.src = file;
    await picture.decode();
    const drawn = document.createElement('canvas');
    drawn.width = picture.width;
    drawn.height = picture.height;
    const c = drawn.getContext('2d', {willReadFrequently: true});
    c.drawImage(picture, 0, 0);
    pictures.set(name, c.getImageData(0, 0, picture.width, picture.height));
}

function element(kind, properties = {}, ...children) {
    const made = Object.assign(document.createElement(kind), properties);
    made.append(...children);
    return made;
}

// ---- The controls
const play = element('button', {type: 'button', textContent: 'Play'});
const back = element('button', {type: 'button', textContent: '◀ Frame', title: 'One frame back (Left)'});
const forward = element('button', {type: 'button', textContent: 'Frame ▶', title: 'One frame forward (Right)'});
const speed = element('select', {title: 'Speed'},
                      ...['0.25', '0.5', '1', '2', '4'].map(s => element('option', {value: s, textContent: `${s}×`})));
speed.value = '1';
const scrub = element('input', {type: 'range', min: 0, value: 0, step: 1});
scrub.setAttribute('aria-label', 'Moment of the run');
const where = element('output', {className: 'where'});
const held = element('output', {className: 'keys'});
const outcome = element('p', {className: 'outcome', id: 'viewer-outcome'});
outcome.setAttribute('aria-live', 'polite');
const status = element('p', {className: 'status', textContent: 'Loading the run…'});
box.append(element('div', {className: 'controls'}, play, back, forward, element('label', {}, 'Speed ', speed), scrub),
           element('p', {}, where, ' · keys: ', held), outcome, status);
canvas.tabIndex = 0;
canvas.setAttribute('aria-label', 'The run, played again: Space plays or pauses, Left and Right step a frame');

let core, game, moments = [], stages = [], at = 0, timer = null;
const viewed = {paints: 0, paintms: 0};

function show(i) {
    at = Math.max(0, Math.min(moments.length - 1, i));
    const [a, f] = moments[at];
    const moment = core.seek(a, f, !stages[a]);
    if (moment.stage) stages[a] = moment.stage;
    const started = performance.now();
    paint(image, moment, stages[a], pictures, pictures.get('font'));
    screen.putImageData(image, 0, 0);
    viewed.paintms += performance.now() - started;
    ++viewed.paints;
    const attempt = game.attempts[a];
    scrub.value = at;
    where.value = `attempt ${a + 1} of ${game.attempts.length} (stage ${attempt.stage}), frame ${f} of ${attempt.keys.length}`;
    held.value = f === 0 ? 'the intro' : keysread(attempt.keys[f - 1]);
    if (at === moments.length - 1) {
        const verdict = box.dataset.verdict || '';
        outcome.textContent = `Outcome: ${game.outcome}` +
            (game.outcome === verdict ? ', as the board verified.' : `; the board says ${verdict}.`);
        box.dataset.outcome = game.outcome;
        pause();
    } else {
        outcome.textContent = '';
    }
}

// The game's pace: a frame every 100 - 10 x speed ms, the intro half a second, times the speed chosen.
function wait() {
    const [a, f] = moments[at];
    const ms = f === 0 ? 500 : 100 - 10 * game.attempts[a].speed;
    return ms / Number(speed.value);
}
function tick() {
    show(at + 1);
    if (timer !== null) timer = setTimeout(tick, wait());
}
function start() {
    if (at === moments.length - 1) show(0);
    play.textContent = 'Pause';
    play.setAttribute('aria-pressed', 'true');
    timer = setTimeout(tick, wait());
}
function pause() {
    clearTimeout(timer);
    timer = null;
    play.textContent = 'Play';
    play.setAttribute('aria-pressed', 'false');
}

play.addEventListener('click', () => (timer === null ? start() : pause()));
back.addEventListener('click', () => { pause(); show(at - 1); });
forward.addEventListener('click', () => { pause(); show(at + 1); });
scrub.addEventListener('input', () => { pause(); show(Number(scrub.value)); });
canvas.addEventListener('keydown', e => {
    const actions = {' ': () => play.click(), ArrowLeft: () => back.click(), ArrowRight: () => forward.click(),
                     Home: () => { pause(); show(0); }, End: () => { pause(); show(moments.length - 1); }};
    if (!actions[e.key]) return;
    e.preventDefault();
    actions[e.key]();
});

async function begin() {
    core = await loadcore();
    const stagefiles = [1, 2, 3, 4].map(n => fetched(`/web/stages/stage${n}.stage`));
    const recording = fetched(box.dataset.recording);
    const own = box.dataset.stage ? fetched(box.dataset.stage) : Promise.resolve('');
    (await Promise.all(stagefiles)).forEach((text, i) => core.setstage(i + 1, text));
    core.setstage(0, await own);
    game = core.loadrecording(await recording);
    game.attempts.forEach((attempt, a) => {
        for (let f = 0; f <= attempt.keys.length; ++f) moments.push([a, f]);
    });
    scrub.max = moments.length - 1;
    const names = new Set();
    game.attempts.forEach((attempt, a) => {
        stages[a] = core.seek(a, 0, true).stage;
        for (const name of picturesof(stages[a])) names.add(name);
    });
    await Promise.all([loadpicture('font', '/web/font.png'),
                       ...[...names].map(name => loadpicture(name, `/web/pictures/${name}.png`))]);
    status.textContent = '';
    show(0);
}

// For the page's tests and measurements: the viewer as it stands.
window.evnebviewer = {
    get moments() { return moments.length; },
    get at() { return at; },
    show,
    viewed,
    ready: begin().catch(e => {
        status.textContent = `The run cannot be played here: ${e.message}`;
        throw e;
    }),
};
