// A stand-in for the browser core's play.js, for the pages' own tests until
// the core is built beside them (run.sh serves it only when the build has no
// play.js): it only says what the page gave it.
const player = document.getElementById('player');
const said = document.createElement('p');
said.className = 'standin';
said.style.overflowWrap = 'anywhere';
said.textContent = `stand-in player: ${player.dataset.stage} ${player.dataset.sha256} ${player.dataset.submit}`;
player.append(said);
