#include "app/gallery/contact_sheet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zarnok::gallery {
namespace {

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Names come from the user's files: none of them may open an element or leave an attribute.
TEST(ContactSheet, NamesAndPathsCannotBreakThePage) {
    Card card;
    card.name = "<script>alert(1)</script>\"'&.model";
    card.relative = "a \"b\"/<img src=x onerror=alert(1)>.model";
    card.output = "a \"b\"/x #1?.glb";
    card.picture = "thumbnails/a \"b\"/x #1?.png";
    const std::string html = ContactSheetHtml(std::vector<Card>{card}, "<title>");

    EXPECT_EQ(Count(html, "<script>"), 1u);  // the page's own
    // The cards wait as text in a script block: the name's "</script>" must not end it.
    // The import map's, the cards' and the page's own script's ends.
    EXPECT_EQ(Count(html, "</script>"), 3u);
    EXPECT_EQ(html.find("<img src=x"), std::string::npos);
    EXPECT_NE(html.find("&lt;script&gt;alert(1)&lt;/script&gt;&quot;&#39;&amp;.model"),
              std::string::npos);
    // Links are URIs: the space, '#' and '?' would otherwise cut or change them.
    EXPECT_NE(html.find("href=\"a%20%22b%22/x%20%231%3F.glb\""), std::string::npos);
    EXPECT_NE(html.find("src=\"thumbnails/a%20%22b%22/x%20%231%3F.png\""), std::string::npos);
    EXPECT_NE(html.find("<title>&lt;title&gt;</title>"), std::string::npos);
}

TEST(ContactSheet, CardsSayWhatBecameOfTheirFiles) {
    Card converted{"crate.model",
                   "props/crate.model",
                   "props/crate.glb",
                   "thumbnails/props/crate.png",
                   3,
                   1200,
                   0,
                   false,
                   "",
                   "",
                   0};
    Card missing{
        "barrel.model", "props/barrel.model", "props/barrel.glb", "", 1, 64, 2, false, "", "", 0};
    Card failed{"bad.model", "bad.model", "", "", 0, 0, 0, true, "not a model file", "", 0};
    const std::string html = ContactSheetHtml(std::vector<Card>{converted, missing, failed}, "t");

    EXPECT_EQ(Count(html, "<div class=\"card"), 3u);
    EXPECT_NE(html.find("data-polygons=\"1200\""), std::string::npos);
    EXPECT_NE(html.find("data-folder=\"props\""), std::string::npos);
    EXPECT_NE(html.find("3 objects, 1200 polygons"), std::string::npos);
    EXPECT_NE(html.find("<img loading=\"lazy\""), std::string::npos);
    EXPECT_EQ(Count(html, "<img "), 1u);
    EXPECT_NE(html.find("class=\"card missing\""), std::string::npos);
    EXPECT_NE(html.find("2 textures missing"), std::string::npos);
    EXPECT_NE(html.find("class=\"card failed\""), std::string::npos);
    EXPECT_NE(html.find("failed: not a model file"), std::string::npos);
    // A failed file has nothing to link to.
    EXPECT_EQ(Count(html, "<a class=\"picture\""), 2u);
}

// The page's script finds each card by its opening tag, attributes in this order, in the block
// of text it turns into elements as they come into view.
TEST(ContactSheet, CardsWaitAsTextForThePagesScript) {
    Card crate{
        "crate.model", "props/crate.model", "props/crate.glb", "", 3, 1200, 0, false, "", "", 0};
    Card failed{"bad.model", "bad.model", "", "", 0, 0, 0, true, "not a model file", "", 0};
    const std::string html = ContactSheetHtml(std::vector<Card>{crate, failed}, "t");

    const std::size_t block = html.find("<script type=\"text/html\" id=\"cards\">");
    const std::size_t first = html.find(
        "<div class=\"card\" data-name=\"crate.model\" data-path=\"props/crate.model\" "
        "data-folder=\"props\" data-polygons=\"1200\" data-output=\"props/crate.glb\">");
    const std::size_t second = html.find(
        "<div class=\"card failed\" data-name=\"bad.model\" data-path=\"bad.model\" "
        "data-folder=\"\" data-polygons=\"0\" data-output=\"\">");
    ASSERT_NE(block, std::string::npos);
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(second, std::string::npos);
    EXPECT_LT(block, first);
    EXPECT_LT(first, second);
    EXPECT_LT(second, html.find("</script>", block));
    EXPECT_EQ(html.find("<main></main>"), html.find("<main>"));  // filled by the script
}

// Served, the sheet loads its 3D viewer and three.js from OUTDIR/viewer by relative addresses
// (nothing from elsewhere); from disk it says how to get 3D.
TEST(ContactSheet, FindsItsViewerBesideIt) {
    Card crate{
        "crate.model", "props/crate.model", "props/crate.glb", "", 3, 1200, 0, false, "", "", 0};
    const std::string html = ContactSheetHtml(std::vector<Card>{crate}, "t");
    const std::size_t map = html.find(
        "<script type=\"importmap\">{\"imports\": {\"three\": "
        "\"./viewer/three/three.module.js\", \"three/addons/\": "
        "\"./viewer/three/addons/\"}}</script>");
    ASSERT_NE(map, std::string::npos);
    EXPECT_LT(map, html.find("<script>"));  // an import map comes before any module is loaded
    EXPECT_NE(html.find("import('./viewer/viewer.js')"), std::string::npos);
    EXPECT_NE(html.find("<code>zarnok serve OUTDIR</code>"), std::string::npos);
    EXPECT_EQ(html.find("http://"), std::string::npos);
    EXPECT_EQ(html.find("https://"), std::string::npos);
}

}  // namespace
}  // namespace zarnok::gallery
