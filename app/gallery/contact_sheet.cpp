#include "app/gallery/contact_sheet.h"

#include "app/export/output_names.h"

namespace zarnok::gallery {
namespace {

// Text for an element's content or a quoted attribute.
std::string Escaped(const std::string& text) {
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

std::string Folder(const std::string& relative) {
    const std::size_t slash = relative.rfind('/');
    return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

constexpr const char* kStyle = R"(
body { font: 14px system-ui, sans-serif; margin: 0; background: #23252b; color: #e8e8ea; }
header { position: sticky; top: 0; display: flex; gap: 12px; align-items: center; padding: 10px 16px;
  background: #2e3138; border-bottom: 1px solid #444; z-index: 1; }
header h1 { font-size: 16px; margin: 0 12px 0 0; }
header input { flex: 1; max-width: 420px; padding: 6px 8px; }
#count { color: #aab; }
main { display: grid; grid-template-columns: repeat(auto-fill, minmax(220px, 1fr)); gap: 12px;
  padding: 16px; }
.card { background: #30333a; border-radius: 6px; overflow: hidden; border: 2px solid transparent; }
.card.failed { border-color: #c0392b; }
.card.missing { border-color: #d4a017; }
.card .picture { display: block; aspect-ratio: 1; background: #50545c; }
.card img { width: 100%; height: 100%; object-fit: contain; display: block; }
.card .text { padding: 6px 8px; }
.card .name { font-weight: 600; word-break: break-all; }
.card .path { color: #aab; font-size: 12px; word-break: break-all; }
.card .mark { font-size: 12px; margin-top: 4px; }
.card.failed .mark { color: #ff7b6b; }
.card.missing .mark { color: #f5c542; }
.card .nopicture { display: flex; align-items: center; justify-content: center; height: 100%;
  color: #aab; }
a { color: #8cc4ff; }
)";

constexpr const char* kScript = R"(
const main = document.querySelector('main');
const cards = Array.from(main.children);
const search = document.getElementById('search');
const sort = document.getElementById('sort');
const count = document.getElementById('count');
function filter() {
  const words = search.value.toLowerCase().split(/\s+/).filter(w => w);
  let shown = 0;
  for (const card of cards) {
    const path = card.dataset.path.toLowerCase();
    const visible = words.every(w => path.includes(w));
    card.hidden = !visible;
    if (visible) shown++;
  }
  count.textContent = shown + ' of ' + cards.length;
}
function order() {
  const key = sort.value;
  const by = {
    name: (a, b) => a.dataset.name.localeCompare(b.dataset.name) ||
                    a.dataset.path.localeCompare(b.dataset.path),
    polygons: (a, b) => Number(b.dataset.polygons) - Number(a.dataset.polygons) ||
                        a.dataset.path.localeCompare(b.dataset.path),
    folder: (a, b) => a.dataset.folder.localeCompare(b.dataset.folder) ||
                      a.dataset.name.localeCompare(b.dataset.name),
  }[key];
  const sorted = cards.slice().sort(by);
  const fragment = document.createDocumentFragment();
  for (const card of sorted) fragment.appendChild(card);
  main.appendChild(fragment);
}
search.addEventListener('input', filter);
sort.addEventListener('change', order);
order();
filter();
)";

void AppendCard(std::string& html, const Card& card) {
    std::string classes = "card";
    std::string mark;
    if (card.failed) {
        classes += " failed";
        mark = "failed: " + card.cause;
    } else if (card.texturesMissing > 0) {
        classes += " missing";
        mark = std::to_string(card.texturesMissing) +
               (card.texturesMissing == 1 ? " texture missing" : " textures missing");
    }
    html += "<div class=\"" + classes + "\" data-name=\"" + Escaped(card.name) + "\" data-path=\"" +
            Escaped(card.relative) + "\" data-folder=\"" + Escaped(Folder(card.relative)) +
            "\" data-polygons=\"" + std::to_string(card.polygons) + "\">";
    const std::string href = card.output.empty() ? "" : exporting::FileUri(card.output);
    html += href.empty() ? "<div class=\"picture\">"
                         : "<a class=\"picture\" href=\"" + Escaped(href) + "\">";
    if (card.picture.empty())
        html += "<div class=\"nopicture\">no picture</div>";
    else
        html += "<img loading=\"lazy\" width=\"256\" height=\"256\" alt=\"" + Escaped(card.name) +
                "\" src=\"" + Escaped(exporting::FileUri(card.picture)) + "\">";
    html += href.empty() ? "</div>" : "</a>";
    html += "<div class=\"text\"><div class=\"name\">" + Escaped(card.name) + "</div>";
    html += "<div class=\"path\">" + Escaped(card.relative) + "</div>";
    if (!card.failed)
        html += "<div class=\"counts\">" + std::to_string(card.objects) + " objects, " +
                std::to_string(card.polygons) + " polygons</div>";
    if (!mark.empty())
        html += "<div class=\"mark\">" + Escaped(mark) + "</div>";
    html += "</div></div>\n";
}

}  // namespace

std::string ContactSheetHtml(std::span<const Card> cards, const std::string& title) {
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
        Escaped(title) + "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n<header><h1>" +
        Escaped(title) +
        "</h1><input id=\"search\" type=\"search\" placeholder=\"Filter by path\" "
        "autofocus><label>Sort by <select id=\"sort\"><option value=\"name\">name</option>"
        "<option value=\"polygons\">polygons</option><option value=\"folder\">folder</option>"
        "</select></label><span id=\"count\"></span></header>\n<main>\n";
    for (const Card& card : cards)
        AppendCard(html, card);
    html += "</main>\n<script>" + std::string(kScript) + "</script>\n</body>\n</html>\n";
    return html;
}

}  // namespace zarnok::gallery
