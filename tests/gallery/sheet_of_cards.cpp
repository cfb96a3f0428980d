// Writes the contact sheet of a large generated tree, for the browser test: OUTDIR/index.html
// with COUNT cards, the thumbnails they show (a few dozen pictures shared among them, so that
// the folder stays small), and OUTDIR/cards.json, the cards as the test expects to find them.
//   contact_sheet_of_cards OUTDIR COUNT
// The names mix letter cases, repeat words across folders, tie on polygons, and every few
// hundred carry markup, quotes and ampersands, so that filtering and sorting are put to work.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/gallery/contact_sheet.h"
#include "app/texture/png_writer.h"
#include "util/json_writer.h"

namespace fs = std::filesystem;
using zarnok::gallery::Card;

namespace {

constexpr int kPictures = 48;

bool WriteFile(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

// A 32 x 32 picture of one colour, a different one for each index.
bool WritePicture(const fs::path& path, int index) {
    zarnok::texture::Image image;
    image.width = image.height = 32;
    image.rgba.resize(std::size_t{32} * 32 * 4);
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
        image.rgba[i] = static_cast<std::uint8_t>(40 + index * 4);
        image.rgba[i + 1] = static_cast<std::uint8_t>(200 - index * 3);
        image.rgba[i + 2] = static_cast<std::uint8_t>((index * 37) % 256);
        image.rgba[i + 3] = 255;
    }
    const auto png = zarnok::texture::EncodePng(image);
    return png.Ok() && WriteFile(path, std::string_view(reinterpret_cast<const char*>(png->data()),
                                                        png->size()));
}

std::string Number(int value, int digits) {
    std::string text = std::to_string(value);
    return std::string(text.size() < static_cast<std::size_t>(digits) ? digits - text.size() : 0,
                       '0') +
           text;
}

std::vector<Card> Cards(int count) {
    static constexpr std::string_view kTops[] = {"meshes", "Props", "characters", "BUILDINGS",
                                                 "vehicles"};
    static constexpr std::string_view kWords[] = {"crate", "Barrel", "wall", "TOWER", "lamp",
                                                  "fence", "Rock",   "tree", "cart",  "banner"};
    std::vector<Card> cards;
    cards.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        Card card;
        const std::string folder = std::string(kTops[i % 5]) + "/set_" + Number(i / 5 % 40, 2);
        card.name = std::string(kWords[i / 3 % 10]) + "_" + Number(i, 5) + ".model";
        if (i % 337 == 5)
            card.name = "<img src=x onerror=alert(" + std::to_string(i) + ")> \"" +
                        std::to_string(i) + "\" & 'q' </template>.model";
        card.relative = folder + "/" + card.name;
        card.failed = i % 97 == 3;
        if (card.failed) {
            card.cause = "not a model file (<b>" + std::to_string(i) + "</b>)";
        } else {
            const std::string stem = card.relative.substr(0, card.relative.size() - 6);
            card.output = stem + ".glb";
            card.picture = "thumbnails/t" + std::to_string(i % kPictures) + ".png";
            card.objects = 1 + i % 7;
            // Ties in every hundred, sorted then by path.
            card.polygons = (static_cast<std::int64_t>(i) * 7919) % 300000 / 100 * 100;
            card.texturesMissing = i % 13 == 0 ? 1 + i % 3 : 0;
        }
        cards.push_back(std::move(card));
    }
    return cards;
}

std::string CardsJson(const std::vector<Card>& cards) {
    zarnok::util::JsonWriter json;
    json.BeginArray();
    for (const Card& card : cards) {
        json.BeginObject();
        json.Key("path").String(card.relative);
        json.Key("name").String(card.name);
        json.Key("polygons").Int(card.polygons);
        json.Key("failed").Bool(card.failed);
        json.EndObject();
    }
    json.EndArray();
    return json.Take();
}

}  // namespace

int main(int argc, char** argv) {
    int count = 0;
    const std::string_view countText = argc == 3 ? argv[2] : "";
    if (argc != 3 ||
        std::from_chars(countText.data(), countText.data() + countText.size(), count).ec !=
            std::errc() ||
        count < 1 || count > 1000000) {
        std::fprintf(stderr, "usage: contact_sheet_of_cards OUTDIR COUNT (1 to 1000000)\n");
        return 2;
    }
    const fs::path out = argv[1];
    std::error_code error;
    fs::create_directories(out / "thumbnails", error);
    if (error) {
        std::fprintf(stderr, "cannot create %s: %s\n", out.c_str(), error.message().c_str());
        return 1;
    }
    for (int i = 0; i < kPictures; ++i)
        if (!WritePicture(out / "thumbnails" / ("t" + std::to_string(i) + ".png"), i)) {
            std::fprintf(stderr, "cannot write the thumbnails in %s\n", out.c_str());
            return 1;
        }
    const std::vector<Card> cards = Cards(count);
    const std::string title = std::to_string(count) + " cards";
    if (!WriteFile(out / "index.html", zarnok::gallery::ContactSheetHtml(cards, title)) ||
        !WriteFile(out / "cards.json", CardsJson(cards))) {
        std::fprintf(stderr, "cannot write the sheet in %s\n", out.c_str());
        return 1;
    }
    return 0;
}
