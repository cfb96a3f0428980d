/*
 * Builds the browse server's contact sheet: the gallery's sheet of every card in the waiting
 * state, plus a script that turns it into a live view. The script polls api/cards every tenth of a
 * second and on scroll with the numbers of the cards in the page that are neither drawn nor
 * failed, those on screen before those just off it, and writes each answer's state, picture,
 * counts and mark onto the matching cards. It stops asking only after an empty list has been sent
 * once, so the server's queue is told once that nothing waits. A click on a card not drawn yet
 * asks api/cards?open=N, which answers once the card is drawn or failed or the server stops
 * waiting, and the viewer is opened afterwards. A download link follows whichever model the
 * viewer's fragment names, found by path in the sheet's card data.
 */
#include "app/browse/browse_page.h"

#include "app/gallery/contact_sheet.h"

namespace zarnok::browse {
namespace {

// Runs after the sheet's script, which keeps in <main> the cards in view (and two rows either
// side), each made once and kept. A card's model number is in its link, model/N.glb. Ten times a
// second, and as the page scrolls, while cards in view wait, the numbers of those in view (the
// visible ones first) go to the server, which draws those and no others; what it says is put on the
// cards.
constexpr const char* kBrowseScript = R"script(
(() => {
const main = document.querySelector('main');
const idOf = (card) => { const found = /^model\/(\d+)\.glb$/.exec(card.dataset.output || ''); return found ? Number(found[1]) : -1; };
const states = new Map();
const answers = new Map();
const pathIds = new Map();
for (const found of document.getElementById('cards').text.matchAll(/data-path="([^"]*)"[^>]*data-output="model\/(\d+)\.glb"/g)) {
  const area = document.createElement('textarea');
  area.innerHTML = found[1];
  pathIds.set(area.value, Number(found[2]));
}
function show(card, answer) {
  card.dataset.state = answer.state;
  if (answer.state === 'waiting') return;
  const picture = card.querySelector('.picture');
  if (answer.picture && !picture.querySelector('img')) {
    const img = document.createElement('img');
    img.width = 256; img.height = 256; img.alt = card.dataset.name; img.src = answer.picture;
    picture.replaceChildren(img);
  } else if (!answer.picture) {
    picture.replaceChildren(Object.assign(document.createElement('div'), { className: 'nopicture', textContent: 'no picture' }));
  }
  const text = card.querySelector('.text');
  text.querySelector('.counts')?.remove();
  text.querySelector('.mark')?.remove();
  if (answer.state === 'failed') {
    card.classList.add('failed');
    text.append(Object.assign(document.createElement('div'), { className: 'mark', textContent: 'failed: ' + (answer.mark || '').replace(/^failed: /, '') }));
    return;
  }
  text.append(Object.assign(document.createElement('div'), { className: 'counts', textContent: answer.objects + ' objects, ' + answer.polygons + ' polygons' }));
  if (answer.mark) {
    card.classList.add('missing');
    text.append(Object.assign(document.createElement('div'), { className: 'mark', textContent: answer.mark }));
  }
}
function take(list) {
  for (const answer of list) {
    states.set(answer.id, answer.state);
    answers.set(answer.id, answer);
    for (const card of main.children) if (idOf(card) === answer.id) show(card, answer);
  }
}
// Cards placed since they were answered (scrolled back into view) show what is known.
new MutationObserver(() => {
  for (const card of main.children) {
    const answer = answers.get(idOf(card));
    if (answer && card.dataset.state !== answer.state) show(card, answer);
  }
}).observe(main, { childList: true });
function waitingInView() {
  const seen = [], near = [];
  for (const card of main.children) {
    const id = idOf(card);
    const state = states.get(id);
    if (id < 0 || state === 'drawn' || state === 'failed') continue;
    const box = card.getBoundingClientRect();
    (box.bottom >= 0 && box.top <= innerHeight ? seen : near).push(id);
  }
  return seen.concat(near);
}
let asked = null, busy = false;
async function ask() {
  if (busy) return;
  const ids = waitingInView().join(',');
  // Nothing waits in view: the queue is emptied once, then nothing is asked.
  if (!ids && asked === '') return;
  busy = true;
  try {
    const answer = await fetch('api/cards?ids=' + ids);
    if (answer.ok) take((await answer.json()).cards);
    asked = ids;
  } catch (error) {
  } finally {
    busy = false;
  }
}
setInterval(ask, 100);
addEventListener('scroll', () => setTimeout(ask, 0), { passive: true });
ask();
// A card not drawn yet opens once it is: the viewer then knows whether it failed and why.
main.addEventListener('click', (event) => {
  const card = event.target.closest('.card');
  if (!card || event.ctrlKey || event.metaKey || event.shiftKey || event.button !== 0) return;
  const id = idOf(card);
  const state = states.get(id);
  if (state === 'drawn' || state === 'failed') return;
  event.preventDefault();
  event.stopPropagation();
  card.dataset.state = 'opening';
  fetch('api/cards?open=' + id).then((answer) => answer.json()).then((answer) => {
    take(answer.cards);
    location.hash = '#model=' + encodeURIComponent(card.dataset.path) + '&view=iso';
  }).catch(() => { card.dataset.state = 'waiting'; });
}, { capture: true });
// The opened model's .glb, to save.
const download = Object.assign(document.createElement('a'), { id: 'download', textContent: 'Download .glb', hidden: true });
download.style.cssText = 'position:fixed;right:16px;bottom:16px;z-index:1000;padding:8px 12px;background:#2e3138;border:1px solid #556;border-radius:6px;';
document.body.append(download);
function offer() {
  const found = /(?:^#|&)model=([^&]*)/.exec(location.hash);
  const id = found ? pathIds.get(decodeURIComponent(found[1])) : undefined;
  download.hidden = id === undefined;
  if (id !== undefined) download.href = 'download/' + id + '.glb';
}
// The viewer names its model in the fragment without a hashchange (replaceState): looked at
// as the cards are.
setInterval(offer, 250);
offer();
})();
)script";

}  // namespace

// The script takes each card's model number from a data-output of the form model/N.glb, and the
// routes index models by that same number, so the cards' outputs and the order of this vector have
// to agree.
std::string BrowsePage(const std::vector<Model>& models, const std::string& title) {
    // Every card starts as waiting; pictures and counts arrive only through the script's requests.
    const std::vector<gallery::Card> cards = WaitingCards(models);
    // The script is passed to run after the sheet's own, because it relies on <main> holding the
    // cards the sheet places and on the #cards element the sheet writes for the full list of
    // paths.
    return gallery::ContactSheetHtml(cards, title, kBrowseScript);
}

}  // namespace zarnok::browse
