// Play on a stage's page: the stage, as `evneb --stage` plays it, in the
// page's canvas with the keyboard (the arrows, Enter at the intro, Esc then Y
// or N, R to start again) at the game's pace (a frame every 60 ms), recorded
// in the game's recording format by the core; a win can be sent to the
// board, signed with this browser's key pair, which it keeps in its local
// storage (docs/board.md: the signed message).
//
// <div id="player" data-stage="URL" data-sha256="SHA" data-submit="/api/v1/runs"><canvas ...>
import {loadcore, paint, picturesof, keys, width, height} from './evneb.js';

const box = document.getElementById('player');
const canvas = box.querySelector('canvas');
const screen = canvas.getContext('2d');
const image = screen.createImageData(width, height);
const framems = 60;  // speed 4, the game's own

function element(kind, properties = {}, ...children) {
    const made = Object.assign(document.createElement(kind), properties);
    made.append(...children);
    return made;
}
const start = element('button', {type: 'button', textContent: 'Play'});
const status = element('p', {className: 'status', id: 'player-status'});
status.setAttribute('aria-live', 'polite');
const name = element('input', {type: 'text', maxLength: 12, pattern: '[A-Za-z0-9]([A-Za-z0-9 ]*[A-Za-z0-9])?',
                               value: localStorage.getItem('evneb-name') || ''});
const send = element('button', {type: 'button', textContent: 'Send the run to the board'});
const keyline = element('p', {className: 'key'});
const sending = element('form', {hidden: true}, element('label', {}, 'Your name (1 to 12 letters, digits, spaces) ', name),
                        ' ', send);
box.append(element('div', {className: 'controls'}, start), status, sending, keyline);
canvas.tabIndex = 0;
canvas.setAttribute('aria-label', 'The stage: the arrows move, Up jumps, Esc pauses, R starts again');

const hex = bytes => Array.from(new Uint8Array(bytes), b => b.toString(16).padStart(2, '0')).join('');

// ---- The browser's key pair, in its local storage
async function keypair() {
    let kept = JSON.parse(localStorage.getItem('evneb-key') || 'null');
    if (!kept) {
        const made = await crypto.subtle.generateKey({name: 'Ed25519'}, true, ['sign', 'verify']);
        kept = await crypto.subtle.exportKey('jwk', made.privateKey);
        localStorage.setItem('evneb-key', JSON.stringify(kept));
    }
    const secret = await crypto.subtle.importKey('jwk', kept, {name: 'Ed25519'}, false, ['sign']);
    const pub = Uint8Array.from(atob(kept.x.replace(/-/g, '+').replace(/_/g, '/')), c => c.charCodeAt(0));
    const fingerprint = hex(await crypto.subtle.digest('SHA-256', pub)).slice(0, 8);
    return {secret, key: hex(pub), fingerprint};
}

// POST with the two headers of a signed call.
async function signedpost(target, body) {
    const {secret, key} = await keypair();
    const bytes = new TextEncoder().encode(body);
    const message = `evneb-board-signature 1\nPOST\n${target}\n${hex(await crypto.subtle.digest('SHA-256', bytes))}\n`;
    const signature = hex(await crypto.subtle.sign('Ed25519', secret, new TextEncoder().encode(message)));
    return fetch(target, {method: 'POST', body: bytes, headers: {'Evneb-Key': key, 'Evneb-Signature': signature,
                                                                  'Content-Type': 'application/json'}});
}

// ---- The game
let core, stagetext, stage, moment = null, timer = null, last = 0;
let phase = 'none';  // intro, playing, paused, over
const pictures = new Map();
const down = new Set(), tapped = new Set();  // held now; pressed since the last frame

async function loadpicture(name, file) {
    if (pictures.has(name)) return;
    const picture = new Image();
    picture.src = file;
    await picture.decode();
    const drawn = element('canvas', {width: picture.width, height: picture.height});
    const c = drawn.getContext('2d', {willReadFrequently: true});
    c.drawImage(picture, 0, 0);
    pictures.set(name, c.getImageData(0, 0, picture.width, picture.height));
}

function show(m) {
    moment = m;
    if (m.stage) stage = m.stage;
    paint(image, m, stage, pictures, pictures.get('font'));
    screen.putImageData(image, 0, 0);
    box.dataset.frame = m.state.frame;
    box.dataset.end = m.state.end || '';
}
// Milliseconds since the recording's last decision.
function since() {
    const now = performance.now(), ms = Math.max(0, Math.round(now - last));
    last = now;
    return ms;
}

function newgame() {
    clearTimeout(timer);
    timer = null;
    sending.hidden = true;
    show(core.play(stagetext, `${box.dataset.sha256.slice(0, 12)}.stage`, box.dataset.sha256));
    phase = 'intro';
    since();
    status.textContent = 'Enter starts the stage.';
    canvas.focus();
}

function frame() {
    const held = name => down.has(name) || tapped.has(name);
    const bits = (held('ArrowLeft') ? keys.left : 0) | (held('ArrowRight') ? keys.right : 0) |
                 (held('ArrowUp') ? keys.up : 0) | (held('Escape') ? keys.esc : 0);
    tapped.clear();
    show(core.frame(bits));
    if (moment.paused) {
        timer = null;
        phase = 'paused';
        since();
        status.textContent = 'Paused: Y quits, N plays on.';
        return;
    }
    if (moment.state.end) return ended();
    timer = setTimeout(frame, framems);
}

function ended() {
    timer = null;
    phase = 'over';
    const end = moment.state.end;
    if (end === 'completion') {
        status.textContent = `Cleared in ${moment.state.frame} frames. Send the run to the board, or R to play again.`;
        sending.hidden = false;
        name.focus();
    } else if (end === 'death' && moment.life > 0) {
        status.textContent = `A death: ${moment.life} lives left. Enter plays the stage again.`;
    } else {
        status.textContent = end === 'quit' ? 'You quit. R plays again.' : 'No lives left. R plays again.';
    }
}

canvas.addEventListener('keydown', e => {
    if (!core || !moment) return;
    if (['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', ' ', 'Escape'].includes(e.key)) e.preventDefault();
    if (e.repeat) return;
    down.add(e.key);
    tapped.add(e.key);
    const key = e.key.length === 1 ? e.key.toLowerCase() : e.key;
    if (key === 'r') return newgame();
    if (key === 'Enter' && phase === 'over' && moment.state.end === 'death' && moment.life > 0) {
        show(core.retry());
        phase = 'intro';
        status.textContent = 'Enter starts the stage.';
    } else if (key === 'Enter' && phase === 'intro') {
        show(core.enter(since()));
        phase = 'playing';
        status.textContent = '';
        tapped.clear();
        timer = setTimeout(frame, framems);
    } else if ((key === 'y' || key === 'n') && phase === 'paused') {
        show(core.answerpause(key === 'y', since()));
        status.textContent = '';
        if (moment.state.end) return ended();
        phase = 'playing';
        tapped.clear();
        timer = setTimeout(frame, framems);
    }
});
canvas.addEventListener('keyup', e => down.delete(e.key));
canvas.addEventListener('blur', () => down.clear());

send.addEventListener('click', async e => {
    e.preventDefault();
    if (!name.checkValidity() || !name.value) {
        status.textContent = 'A name is 1 to 12 letters, digits and spaces.';
        return;
    }
    localStorage.setItem('evneb-name', name.value);
    send.disabled = true;
    try {
        const body = JSON.stringify({name: name.value, recording: core.recording()});
        const answer = await signedpost(box.dataset.submit, body);
        const sent = await answer.json();
        if (!answer.ok) throw new Error(sent.error || answer.status);
        status.textContent = 'Sent: the board is verifying it…';
        for (let tries = 0; tries < 600; ++tries) {
            const run = await (await fetch(sent.url)).json();
            if (run.state === 'verified') {
                status.replaceChildren('Verified', run.rank ? `: rank ${run.rank} on the board. ` : '. ',
                                       element('a', {href: `/runs/${sent.run}`, textContent: 'See the run'}));
                sending.hidden = true;
                return;
            }
            if (run.state === 'refused' || run.state === 'fault') {
                status.textContent = `The board did not verify it: ${run.reason || run.state}`;
                return;
            }
            await new Promise(r => setTimeout(r, 250));
        }
        status.textContent = 'The board has not verified it yet; its page will say.';
    } catch (failed) {
        status.textContent = `The run could not be sent: ${failed.message}`;
    } finally {
        send.disabled = false;
    }
});

start.addEventListener('click', async () => {
    try {
        if (!core) {
            status.textContent = 'Loading…';
            core = await loadcore();
            stagetext = await (await fetch(box.dataset.stage)).text();
            const first = core.play(stagetext, 'stage', box.dataset.sha256);
            await Promise.all([loadpicture('font', '/web/font.png'),
                               ...picturesof(first.stage).map(n => loadpicture(n, `/web/pictures/${n}.png`))]);
        }
        newgame();
    } catch (failed) {
        status.textContent = `The stage cannot be played here: ${failed.message}`;
    }
});

keypair().then(k => {
    keyline.textContent = `Runs are signed with this browser's own key pair, kept in its local storage: you are ` +
        `${k.fingerprint} on this board (clearing the browser's storage loses it).`;
}, () => {
    keyline.textContent = 'This browser cannot sign runs (it has no Ed25519 in its Web Crypto, or the page is not ' +
        'served securely), so a run played here cannot be sent.';
});
