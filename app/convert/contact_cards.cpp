#include "app/convert/contact_cards.h"

#include <cstdlib>

#include "util/text_encoding.h"
#include "util/utf8_path.h"

namespace zarnok::convert {
namespace {

namespace fs = std::filesystem;

// `path` relative to OUTDIR as the contact sheet links it: '/' separated, with the raw bytes of
// its names (the sheet's URIs escape those that are not UTF-8, so that the link reaches them).
std::string SheetPath(const fs::path& outDir, const std::string& path) {
    if (path.empty())
        return "";
    return util::PathFromUtf8(path).lexically_relative(outDir).generic_string();
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    if (from.empty())
        return;
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// A cause as the published sheet shows it: the folders of the machine it names (the model's
// INPUT folder, OUTDIR, the home folder) left out, so that paths read from INPUT or OUTDIR.
std::string Published(std::string text, const FileResult& file, const fs::path& outDir) {
    const std::string& input = file.input;
    const std::string relative = util::PathFromUtf8(file.relative).string();
    if (!relative.empty() && input.size() > relative.size() && input.ends_with(relative))
        ReplaceAll(text, input.substr(0, input.size() - relative.size()), "");
    ReplaceAll(text, (outDir / "").string(), "");
    if (const char* home = std::getenv("HOME"); home != nullptr && std::string(home).size() > 1)
        ReplaceAll(text, home, "~");
    return text;
}

}  // namespace

std::vector<gallery::Card> ContactCards(const fs::path& outDir,
                                        const std::vector<FileResult>& files) {
    std::vector<gallery::Card> cards;
    for (const FileResult& file : files) {
        gallery::Card card;
        card.relative = util::PathToUtf8(file.relative);
        card.name = util::PathToUtf8(util::PathFromUtf8(file.relative).filename().string());
        card.failed = file.status == kFailed;
        card.cause = Published(file.cause, file, outDir);
        card.partly = Published(file.partly, file, outDir);
        card.meshFilesMissing = file.meshFilesMissing.size();
        if (!card.failed && !file.outputs.empty())
            card.output = SheetPath(outDir, file.outputs.front());
        card.picture = SheetPath(outDir, file.thumbnail);
        card.objects = file.objects;
        card.polygons = file.polygons;
        for (const TextureUse& texture : file.textures)
            card.texturesMissing += texture.decoded ? 0 : 1;
        cards.push_back(std::move(card));
    }
    return cards;
}

}  // namespace zarnok::convert
