// A stand-in for the browser core's viewer.js, for the pages' own tests
// until the core is built beside them (run.sh serves it only when the build
// has no viewer.js): it only says what the page gave it.
const viewer = document.getElementById('viewer');
const said = document.createElement('p');
said.className = 'standin';
said.style.overflowWrap = 'anywhere';
said.textContent = `stand-in viewer: ${viewer.dataset.recording} ${viewer.dataset.stage || 'campaign'} ${viewer.dataset.verdict}`;
viewer.append(said);
