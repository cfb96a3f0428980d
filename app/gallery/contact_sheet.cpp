/*
 * Builds the contact sheet: one HTML page whose style and script are constants and whose cards are
 * written one per converted file. ContactSheetHtml writes the head and header, then every card
 * through AppendCard into a text/html script block, and then the script that indexes and shows
 * those cards. LabelOf decides each card's classes and its last line. Every text that comes from a
 * card passes through Escaped or Breakable, and the page's script depends on this: its opening-tag
 * pattern and its entity table match exactly what AppendCard writes and which characters Escaped
 * replaces.
 */
#include "app/gallery/contact_sheet.h"

#include <cstdio>
#include <iterator>

#include "app/document/missing_mesh_files.h"
#include "app/export/output_names.h"

namespace zarnok::gallery {
namespace {

// Text for an element's content or a quoted attribute.
std::string Escaped(const std::string& text) {
    // reserve covers the usual case of nothing to escape; each escaped character grows the text.
    // These five entities are exactly the ones the script's text() turns back, so escaping any
    // other character here would show up as a raw entity in the names and paths the script reads.
    // Escaping '<' also keeps a name from ending the cards' script block.
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Escaped, with a chance to break the line after each '/', '_', '.' and '-', so that a long
// path wraps between its words rather than inside one.
std::string Breakable(const std::string& text) {
    // Each character is escaped on its own, so "<wbr>" always follows the raw separator and never
    // lands inside an entity. For example, "a/b_c" becomes "a/<wbr>b_<wbr>c".
    std::string out;
    for (const char c : text) {
        out += Escaped(std::string(1, c));
        if (c == '/' || c == '_' || c == '.' || c == '-')
            out += "<wbr>";
    }
    return out;
}

// A file's size as people read it: "812 bytes", "14.2 KB", "3.1 MB".
std::string SizeText(std::uint64_t bytes) {
    // Below 1024 the exact count is given. From there the value is divided by 1024 once per unit.
    // For example, 14540 bytes gives 14540/1024 = 14.2, printed as "14.2 KB"; 3250586 bytes gives
    // 3174.4 KB, then 3.1 MB.
    if (bytes < 1024)
        return std::to_string(bytes) + " bytes";
    const char* units[] = {"KB", "MB", "GB"};
    double value = static_cast<double>(bytes) / 1024;
    std::size_t unit = 0;
    // The test unit + 1 < size keeps unit a valid index. Past GB the number grows instead of the
    // unit: 2^41 bytes comes out as "2048.0 GB".
    for (; value >= 1024 && unit + 1 < std::size(units); ++unit)
        value /= 1024;
    // The largest 64-bit count is about 17179869184.0 GB, which fits well inside 32 bytes.
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
    return text;
}

// Gives the folder part of a '/'-separated relative path, used for data-folder and the folder
// sort. "a/b/c.mesh" gives "a/b"; a name with no slash gives an empty string, so top-level files
// sort together.
std::string Folder(const std::string& relative) {
    const std::size_t slash = relative.rfind('/');
    return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

// Every card has the same height (its texts are cut to a fixed number of lines, the whole
// text in a tooltip), so that the script can lay out only the rows in view.
constexpr const char* kStyle = R"(
body { font: 14px system-ui, sans-serif; margin: 0; background: #23252b; color: #e8e8ea; }
header { position: sticky; top: 0; display: flex; gap: 12px; align-items: center; padding: 10px 16px;
  background: #2e3138; border-bottom: 1px solid #444; z-index: 1; }
header h1 { font-size: 16px; margin: 0 12px 0 0; }
header input { flex: 1; max-width: 420px; padding: 6px 8px; }
#count { color: #aab; }
#how3d { color: #aab; font-size: 12px; margin-left: auto; }
#nomatches { margin: 0; padding: 0 16px; color: #aab; }
main { display: grid; grid-template-columns: repeat(auto-fill, minmax(220px, 1fr)); gap: 12px;
  padding: 16px; }
.card { background: #30333a; border-radius: 6px; overflow: hidden; border: 2px solid transparent; }
.card.failed { border-color: #c0392b; }
.card.missing, .card.partly { border-color: #d4a017; }
.card .picture { display: block; aspect-ratio: 1; background: #50545c; }
.card img { width: 100%; height: 100%; object-fit: contain; display: block; }
.card .text { padding: 6px 8px; height: 88px; overflow: hidden; line-height: 17px; }
.card .text > div { overflow: hidden; }
.card .name { font-weight: 600; white-space: nowrap; text-overflow: ellipsis; }
.card .path { color: #aab; font-size: 12px; line-height: 15px; max-height: 30px;
  overflow-wrap: anywhere; display: -webkit-box; -webkit-box-orient: vertical;
  -webkit-line-clamp: 2; }
main.opens .card { cursor: pointer; }
.card .counts { white-space: nowrap; text-overflow: ellipsis; }
.card .mark { font-size: 12px; margin-top: 4px; white-space: nowrap; text-overflow: ellipsis; }
.card.failed .mark { color: #ff7b6b; }
.card.missing .mark, .card.partly .mark { color: #f5c542; }
.card .nopicture { display: flex; align-items: center; justify-content: center; height: 100%;
  color: #aab; }
a { color: #8cc4ff; }
)";

// The cards' markup waits in a script block of type text/html, which the browser keeps as
// text without parsing it (no '<' of a name can close it: every one is escaped). The script
// reads the cards' data attributes from that text once, into a lower-cased search index and
// sort orders, and turns into elements only the cards in view (and two rows either side),
// kept in <main>, whose padding stands for the rest. A keystroke filters the index and swaps
// the few cards in view.
constexpr const char* kScript = R"script(
(() => {
const main = document.querySelector('main');
const search = document.getElementById('search');
const sort = document.getElementById('sort');
const count = document.getElementById('count');
const noMatches = document.getElementById('nomatches');
const markup = document.getElementById('cards').text;
// The opening tag of each card, as the program writes it.
const opening = /<div class="(card[^"]*)" data-name="([^"]*)" data-path="([^"]*)" data-folder="([^"]*)" data-polygons="(-?\d+)" data-output="([^"]*)">/g;
const entities = { '&amp;': '&', '&lt;': '<', '&gt;': '>', '&quot;': '"', '&#39;': "'" };
const text = (value) => value.includes('&') ? value.replace(/&(amp|lt|gt|quot|#39);/g, (e) => entities[e]) : value;
const starts = [], paths = [], lower = [], names = [], folders = [], numbers = [], outputs = [], failed = [];
for (let found; (found = opening.exec(markup));) {
  starts.push(found.index);
  failed.push(/ failed/.test(found[1]));
  names.push(text(found[2]));
  paths.push(text(found[3]));
  folders.push(text(found[4]));
  numbers.push(Number(found[5]));
  outputs.push(text(found[6]));
}
const total = starts.length;
starts.push(markup.length);
for (let i = 0; i < total; i++) lower.push(paths[i].toLowerCase());
const polygons = Float64Array.from(numbers);
// Each card's element, made the first time it comes into view and kept; those of a window
// are parsed together.
const cards = new Array(total);
const parser = document.createElement('template');
function elements(indices) {
  const missing = indices.filter(i => !cards[i]);
  if (missing.length) {
    parser.innerHTML = missing.map(i => markup.slice(starts[i], starts[i + 1])).join('');
    const made = Array.from(parser.content.children);
    missing.forEach((i, k) => { cards[i] = made[k]; });
    parser.content.replaceChildren();
  }
  return indices.map(i => cards[i]);
}
// The same order as localeCompare, at a fraction of its cost; numbers in names in their
// order (lod2 before lod10). A name goes by its stem first, then its extension, so that
// figure.mesh comes before figure_lod1.mesh.
const compare = new Intl.Collator(undefined, { numeric: true }).compare;
const stems = names.map((name) => { const dot = name.lastIndexOf('.'); return dot > 0 ? name.slice(0, dot) : name; });
const byName = (a, b) => compare(stems[a], stems[b]) || compare(names[a], names[b]);
const by = {
  name: (a, b) => byName(a, b) || compare(paths[a], paths[b]),
  polygons: (a, b) => polygons[b] - polygons[a] || compare(paths[a], paths[b]),
  folder: (a, b) => compare(folders[a], folders[b]) || byName(a, b),
};
const orders = {};
function ordered(key) {
  if (!orders[key]) orders[key] = Array.from({ length: total }, (_, i) => i).sort(by[key]);
  return orders[key];
}
let order = ordered(sort.value);
let shown = order;
// The grid as laid out: columns, the height of a row and the gap below it, <main>'s padding.
let columns = 1, rowHeight = 0, gap = 0, padding = 0;
function measure() {
  const style = getComputedStyle(main);
  columns = Math.max(1, style.gridTemplateColumns.split(' ').length);
  gap = parseFloat(style.rowGap) || 0;
  padding = parseFloat(style.paddingLeft) || 0;
  const card = main.firstElementChild;
  if (card) rowHeight = card.getBoundingClientRect().height;
}
function place(wanted) {
  const keep = new Set(wanted);
  for (let child = main.firstElementChild; child;) {
    const next = child.nextElementSibling;
    if (!keep.has(child)) child.remove();
    child = next;
  }
  let at = main.firstElementChild;
  for (const card of wanted) {
    if (card === at) at = at.nextElementSibling;
    else main.insertBefore(card, at);
  }
}
function render() {
  if (!rowHeight) {
    // Not measured yet: a first screenful, to measure by.
    place(elements(shown.slice(0, 60)));
    measure();
    if (!rowHeight) return;
  }
  const rows = Math.ceil(shown.length / columns);
  const stride = rowHeight + gap;
  const top = main.getBoundingClientRect().top + scrollY + padding;
  const view = Math.min(scrollY, Math.max(0, top + rows * stride + padding - innerHeight));
  const first = Math.max(0, Math.floor((view - top) / stride) - 2);
  const last = Math.max(first, Math.min(rows, Math.ceil((view + innerHeight - top) / stride) + 2));
  main.style.paddingTop = padding + first * stride + 'px';
  main.style.paddingBottom = padding + (rows - last) * stride + 'px';
  place(elements(shown.slice(first * columns, last * columns)));
}
function filter() {
  const words = search.value.toLowerCase().split(/\s+/).filter(w => w);
  shown = words.length ? order.filter(i => words.every(w => lower[i].includes(w))) : order;
  count.textContent = shown.length + ' of ' + total;
  // An empty page says why: the words typed are in no card's path.
  noMatches.hidden = !(words.length && !shown.length);
  render();
}
let frame = 0;
function later() {
  if (!frame) frame = requestAnimationFrame(() => { frame = 0; render(); });
}
search.addEventListener('input', filter);
sort.addEventListener('change', () => { order = ordered(sort.value); filter(); });
addEventListener('scroll', later, { passive: true });
addEventListener('resize', () => { measure(); render(); });
// Titles show the whole text of lines cut short.
main.addEventListener('mouseover', (event) => {
  const text = event.target.closest('.text > div');
  if (text && !text.title) text.title = text.textContent;
});
filter();
// Served over HTTP, a card opens its model in the 3D viewer (viewer/viewer.js, with three.js
// beside it); opened from disk, where a page may not fetch files, it links to the file and the
// header says how to get 3D.
const served = location.protocol === 'http:' || location.protocol === 'https:';
document.getElementById('how3d').hidden = served;
if (served) {
  // What the card says the file lacks or why it failed, for the viewer to say it too.
  // A card drawn since the page was made (a browse's) says so on its element.
  const markOf = (i) => {
    const live = cards[i] && cards[i].querySelector('.mark');
    if (cards[i]) return live ? live.textContent : '';
    const found = /<div class="mark">([^<]*)<\/div>/.exec(markup.slice(starts[i], starts[i + 1]));
    return found ? text(found[1]) : '';
  };
  const item = (i) => ({ name: names[i], path: paths[i], output: outputs[i], failed: cards[i] ? cards[i].classList.contains('failed') : failed[i], mark: markOf(i) });
  const sheet = {
    items: () => shown.map(item),
    all: () => order.map(item),
  };
  let loading = null;
  function viewer(path, view) {
    if (!loading) {
      const style = document.createElement('link');
      style.rel = 'stylesheet';
      style.href = 'viewer/viewer.css';
      document.head.append(style);
      loading = import('./viewer/viewer.js');
    }
    loading.then((m) => m.openViewer(sheet, path, view), (e) => {
      loading = null;
      alert('The 3D viewer cannot be loaded (' + e.message + '): convert the folder again with this zarnok.');
    });
  }
  // The whole card opens its model: the picture, and its name, path and counts.
  main.classList.add('opens');
  main.addEventListener('click', (event) => {
    const card = event.target.closest('.card');
    if (!card || event.ctrlKey || event.metaKey || event.shiftKey || event.button !== 0) return;
    event.preventDefault();
    viewer(card.dataset.path);
  });
  // A link to a model opens it, on arrival and when the address's fragment changes. A
  // fragment longer than any link the viewer makes is not read at all (the viewer caps it
  // the same way), so that a huge one costs nothing.
  const kMaxFragment = 4096;
  const linked = () => {
    if (location.hash.length <= kMaxFragment && /(^#|&)model=/.test(location.hash)) viewer();
  };
  addEventListener('hashchange', linked);
  linked();
}
})();
)script";

}  // namespace

// A failed card shows only its cause. Otherwise every lack is joined into one mark. The classes
// name only one state, and "partly" wins over "missing": a card that was partly converted and also
// lacks textures gets "card partly", with both lacks in its mark. A card that lacks nothing keeps
// the bare "card" class and an empty mark.
CardLabel LabelOf(const Card& card) {
    // The classes always begin with "card", and " failed" is added with its leading space. The
    // script's opening-tag pattern expects class="card…", and it detects failure by searching for
    // " failed".
    std::string classes = "card";
    std::string mark;
    if (card.failed) {
        classes += " failed";
        mark = "failed: " + card.cause;
    } else {
        // Each thing the file lacks, the meshes first: missing meshes change its shape.
        std::vector<std::string> lacks;
        if (!card.partly.empty())
            lacks.push_back("converted, partly: " + card.partly);
        if (card.meshFilesMissing > 0)
            lacks.push_back(document::MeshFilesMissingCount(card.meshFilesMissing));
        if (card.texturesMissing > 0)
            lacks.push_back(std::to_string(card.texturesMissing) +
                            (card.texturesMissing == 1 ? " texture missing" : " textures missing"));
        if (!card.partly.empty())
            classes += " partly";
        else if (!lacks.empty())
            classes += " missing";
        // Lacks are joined with "; ", for example "converted, partly: CAUSE; 2 textures missing".
        for (const std::string& lack : lacks)
            mark += (mark.empty() ? "" : "; ") + lack;
    }
    return {classes, mark};
}

namespace {

// Writes one card in the exact form the script's opening-tag pattern reads. The attributes come in
// the order class, name, path, folder, polygons, output, each in double quotes and separated by
// single spaces. A card whose tag does not match that pattern is not indexed, and its markup ends
// up in the previous card's slice.
void AppendCard(std::string& html, const Card& card) {
    // A failed card has no output, so its href is empty: its picture becomes a plain div rather
    // than a link, and data-output is empty.
    const std::string href = card.output.empty() ? "" : exporting::FileUri(card.output);
    const auto [classes, mark] = LabelOf(card);
    html += "<div class=\"" + classes + "\" data-name=\"" + Escaped(card.name) + "\" data-path=\"" +
            Escaped(card.relative) + "\" data-folder=\"" + Escaped(Folder(card.relative)) +
            "\" data-polygons=\"" + std::to_string(card.polygons) + "\" data-output=\"" +
            Escaped(href) + "\">";
    html += href.empty() ? "<div class=\"picture\">"
                         : "<a class=\"picture\" href=\"" + Escaped(href) + "\">";
    // waiting is tested before picture, so a card that is not converted yet shows its placeholder
    // even if a picture path is set.
    if (card.waiting)
        html += "<div class=\"nopicture\">not drawn yet</div>";
    else if (card.picture.empty())
        html += "<div class=\"nopicture\">no picture</div>";
    else
        html += "<img loading=\"lazy\" width=\"256\" height=\"256\" alt=\"" + Escaped(card.name) +
                "\" src=\"" + Escaped(exporting::FileUri(card.picture)) + "\">";
    html += href.empty() ? "</div>" : "</a>";
    html += "<div class=\"text\"><div class=\"name\">" + Escaped(card.name) + "</div>";
    html += "<div class=\"path\">" + Breakable(card.relative) + "</div>";
    // A failed card has no counts line. A waiting card has no counts yet, so it shows its file's
    // size instead.
    if (card.waiting)
        html += "<div class=\"counts\">" + SizeText(card.fileBytes) + "</div>";
    else if (!card.failed)
        html += "<div class=\"counts\">" + std::to_string(card.objects) + " objects, " +
                std::to_string(card.polygons) + " polygons</div>";
    // The mark is a div holding only escaped text, with no '<' inside. That is the form the script
    // searches a card's markup for when it passes the mark on to the viewer.
    if (!mark.empty())
        html += "<div class=\"mark\">" + Escaped(mark) + "</div>";
    html += "</div></div>\n";
}

}  // namespace

// The cards sit inside a script block of type text/html, so their markup must never contain
// "</script". Every card text goes through Escaped, and all other card markup is fixed. The import
// map resolves the viewer's bare "three" imports to files below ./viewer.
std::string ContactSheetHtml(std::span<const Card> cards, const std::string& title,
                             std::string_view moreScript) {
    // The element ids written here (search, sort, count, how3d, nomatches, cards) are the ones the
    // script looks up. The option values name the keys of the script's sort table, so renaming
    // either side breaks sorting.
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<link rel=\"icon\" href=\"data:,\">\n<title>" +
        Escaped(title) + "</title>\n<style>" + kStyle +
        "</style>\n<script type=\"importmap\">{\"imports\": {\"three\": "
        "\"./viewer/three/three.module.js\", \"three/addons/\": \"./viewer/three/addons/\"}}"
        "</script>\n</head>\n<body>\n<header><h1>" +
        Escaped(title) +
        "</h1><input id=\"search\" type=\"search\" placeholder=\"Filter by path\" "
        "autofocus><label>Sort by <select id=\"sort\"><option value=\"name\">name</option>"
        "<option value=\"polygons\">polygons</option><option value=\"folder\">folder</option>"
        "</select></label><span id=\"count\"></span><span id=\"how3d\">3D view: run "
        "<code>zarnok serve OUTDIR</code> and open the address it prints</span></header>\n"
        "<main></main>\n"
        "<p id=\"nomatches\" hidden>no matches</p>\n"
        "<noscript>The cards are shown by the page's script.</noscript>\n"
        "<script type=\"text/html\" id=\"cards\">\n";
    for (const Card& card : cards)
        AppendCard(html, card);
    // The script comes after the cards' block because, as soon as it runs, it reads that block's
    // text and indexes the cards.
    html += "</script>\n<script>" + std::string(kScript) + "</script>\n";
    // moreScript is inserted raw into its own script element, so it must not contain "</script"
    // itself.
    if (!moreScript.empty())
        html += "<script>" + std::string(moreScript) + "</script>\n";
    html += "</body>\n</html>\n";
    return html;
}

}  // namespace zarnok::gallery
