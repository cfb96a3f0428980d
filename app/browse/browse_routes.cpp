/*
 * Answers every request of a browse server: it checks the token cookie, or trades the printed
 * token for it, then serves the contact sheet, the viewer's files, card states as JSON, pictures
 * and .glb files, naming models only by their index. A card's state comes from JobQueue first and,
 * when the queue knows nothing of it, from BrowseCache, whose trusted record is handed to the
 * queue as finished so later lookups stay in the queue. api/cards?ids tells the queue which cards
 * are in view, while opening a card or fetching its model asks the queue for it and waits up to
 * modelWait. RouteId parses every model number, from paths and query values alike.
 */
#include "app/browse/browse_routes.h"

#include <cctype>
#include <charconv>

#include "app/browse/access_token.h"
#include "app/convert/contact_cards.h"
#include "app/serve/site_files.h"
#include "app/system/console_output.h"
#include "util/json_writer.h"
#include "util/utf8_path.h"

namespace zarnok::browse {
namespace {

namespace fs = std::filesystem;
using serving::RoutedAnswer;
using serving::RoutedRequest;

// The most cards one request asks about: more than a screen holds.
constexpr std::size_t kMostCardsAsked = 400;

RoutedAnswer Text(unsigned status, std::string text) {
    return {status, "text/plain; charset=utf-8", std::move(text) + "\n", {}, {}};
}

// Pages of the program change with it and with the tree: asked for again every time.
RoutedAnswer Fresh(RoutedAnswer answer) {
    answer.headers.emplace_back("Cache-Control", "no-store");
    return answer;
}

// A name for Content-Disposition: the model's stem with .glb, in ASCII for old readers and in
// UTF-8 (RFC 5987) for the others.
std::string Disposition(const std::string& utf8Name) {
    std::string ascii, encoded;
    constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : utf8Name) {
        const auto byte = static_cast<unsigned char>(c);
        // Each byte that is not a letter, digit, dot, dash or underscore becomes _ in the ASCII
        // name and %XX in the encoded one: "a b.glb" gives filename="a_b.glb" and
        // filename*=UTF-8''a%20b.glb.
        const bool plain = std::isalnum(byte) || c == '.' || c == '-' || c == '_';
        ascii += plain ? c : '_';
        if (plain) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 15];
        }
    }
    return "attachment; filename=\"" + ascii + "\"; filename*=UTF-8''" + encoded;
}

std::string StateName(CardState state) {
    switch (state) {
        case CardState::Drawn:
            return "drawn";
        case CardState::Failed:
            return "failed";
        // Unknown, Queued and any other state all reach the page as waiting.
        default:
            return "waiting";
    }
}

}  // namespace

std::optional<std::size_t> RouteId(std::string_view text, std::string_view extension,
                                   std::size_t count) {
    // An empty extension, as Cards passes for query values, always matches, so the whole text must
    // be the number.
    if (!text.ends_with(extension))
        return std::nullopt;
    text.remove_suffix(extension.size());
    // At most 12 digits keeps the value well inside size_t, and refusing a leading zero gives each
    // model one spelling: "12.glb" is 12, "012.glb" is nothing.
    if (text.empty() || text.size() > 12 || (text.size() > 1 && text.front() == '0'))
        return std::nullopt;
    std::size_t id = 0;
    const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), id);
    // end must reach the end of the text, so "12x" is refused although 12 parses; with count 12,
    // "12" is refused as too high.
    if (failed != std::errc() || end != text.data() + text.size() || id >= count)
        return std::nullopt;
    return id;
}

CardStatus BrowseSite::Look(std::size_t id) {
    CardStatus status = queue_.Status(id);
    if (status.state != CardState::Unknown)
        return status;
    // Only a card the queue has never seen is looked up in the cache; a trusted record is finished
    // in the queue, so the cache is not asked for it again.
    if (std::optional<convert::FileResult> kept = cache_.Trusted(models_[id].output)) {
        // The relative path is set from this run's model list, which the labels and error texts
        // use.
        kept->relative = models_[id].relative;
        queue_.Finish(id, std::move(*kept));
        return queue_.Status(id);
    }
    return status;
}

CardStatus BrowseSite::Drawn(std::size_t id) {
    CardStatus status = Look(id);
    if (status.state == CardState::Drawn || status.state == CardState::Failed)
        return status;
    // Open asks the queue for this card and WaitFor blocks this request until the card is done or
    // modelWait passes, after which the status can still be waiting.
    queue_.Open(id);
    queue_.WaitFor(id, parts_.modelWait);
    return queue_.Status(id);
}

RoutedAnswer BrowseSite::Cards(const RoutedRequest& request) {
    std::vector<std::size_t> ids;
    std::vector<CardStatus> statuses;
    // open takes one model and waits for it; ids only reports states and tells the queue what is
    // in view, never waiting.
    if (const std::optional<std::string> open = request.query("open")) {
        const std::optional<std::size_t> id = RouteId(*open, "", models_.size());
        if (!id)
            return Text(404, "zarnok: no such model");
        ids.push_back(*id);
        statuses.push_back(Drawn(*id));
    } else {
        const std::string list = request.query("ids").value_or("");
        std::vector<std::size_t> waiting;
        // "3,7" gives ids 3 and 7; an empty piece as in "3,,7" is a 400, a trailing comma is
        // ignored, and ids past kMostCardsAsked are ignored.
        for (std::size_t at = 0; at < list.size() && ids.size() < kMostCardsAsked;) {
            std::size_t comma = list.find(',', at);
            if (comma == std::string::npos)
                comma = list.size();
            const std::optional<std::size_t> id =
                RouteId(std::string_view(list).substr(at, comma - at), "", models_.size());
            if (!id)
                return Text(400, "zarnok: ids takes model numbers separated by commas");
            ids.push_back(*id);
            at = comma + 1;
        }
        // ShowOnly gets the unknown or queued cards in the page's order, visible ones first; an
        // empty ids still calls it, with an empty list.
        for (const std::size_t id : ids) {
            statuses.push_back(Look(id));
            if (statuses.back().state == CardState::Unknown ||
                statuses.back().state == CardState::Queued)
                waiting.push_back(id);
        }
        queue_.ShowOnly(waiting);
    }
    util::JsonWriter json;
    json.BeginObject().Key("cards").BeginArray();
    for (std::size_t k = 0; k < ids.size(); ++k) {
        const CardStatus& status = statuses[k];
        json.BeginObject().Key("id").UInt(ids[k]).Key("state").String(StateName(status.state));
        if (status.state == CardState::Drawn || status.state == CardState::Failed) {
            const fs::path folder = cache_.Folder();
            // Builds the gallery card for this one result to reuse the sheet's label, so the mark
            // reads as it does in convert --gallery.
            const gallery::Card made = convert::ContactCards(folder, {status.result}).front();
            const gallery::CardLabel label = gallery::LabelOf(made);
            std::string mark = label.mark;
            // The textures that are missing, by name, after the count.
            std::string which;
            for (const convert::TextureUse& texture : status.result.textures) {
                if (!texture.decoded)
                    which += (which.empty() ? "" : "; ") +
                             util::PathFromUtf8(texture.file).filename().string() + " (" +
                             texture.reason + ")";
            }
            if (!which.empty())
                mark += ": " + which;
            if (!status.result.thumbnailProblem.empty())
                mark += (mark.empty() ? "" : "; ") + status.result.thumbnailProblem;
            json.Key("mark").String(mark);
            json.Key("objects").Int(status.result.objects);
            json.Key("polygons").Int(status.result.polygons);
            if (!status.result.thumbnail.empty()) {
                const convert::FileStamp stamp = convert::FileStamp::Of(status.result.thumbnail);
                // The picture's modification time goes in the query so that a redrawn picture gets
                // a new address; the picture route reads only the path.
                json.Key("picture").String(PictureRoute(ids[k]) +
                                           "?v=" + std::to_string(stamp.modified));
            }
        }
        json.EndObject();
    }
    json.EndArray().EndObject();
    RoutedAnswer answer{200, "application/json", json.Take(), {}, {}};
    return Fresh(std::move(answer));
}

RoutedAnswer BrowseSite::ModelFile(std::size_t id, bool download) {
    const CardStatus status = Drawn(id);
    // 422 with the conversion's cause when it failed, 503 when it is still not drawn after
    // modelWait.
    if (status.state == CardState::Failed)
        return Text(422, "zarnok: " + models_[id].relative + ": " + status.result.cause);
    if (status.state != CardState::Drawn)
        return Text(503, "zarnok: " + models_[id].relative + " is still being converted");
    // Empty body, with the .glb's path in the next field, so the file is sent from the cache
    // folder.
    RoutedAnswer answer{200, "model/gltf-binary", {}, status.result.outputs.front(), {}};
    if (download) {
        const fs::path name = util::PathFromUtf8(models_[id].relative).filename();
        // Named from the model's own file name: chair.obj is saved as chair.glb.
        answer.headers.emplace_back("Content-Disposition",
                                    Disposition(name.stem().string() + ".glb"));
    }
    return Fresh(std::move(answer));
}

RoutedAnswer BrowseSite::Answer(const RoutedRequest& request) {
    const std::string_view path = request.path;
    // The one request answered without the cookie: the printed address, which hands it over.
    if (path == "/" && request.query("token")) {
        if (!TokenMatches(*request.query("token"), parts_.token))
            return Text(403, "zarnok: this address's token is not the one zarnok browse printed");
        RoutedAnswer answer = Text(303, "see /");
        answer.headers = {{"Location", "/"}, {"Set-Cookie", TokenCookie(parts_.token)}};
        return answer;
    }
    // A missing cookie compares as empty, which TokenMatches never accepts.
    if (!TokenMatches(request.cookie(kTokenCookie).value_or(""), parts_.token))
        return Text(403,
                    "zarnok: open the address zarnok browse printed, with its token, to see this "
                    "page");
    if (path == "/" || path == "/index.html") {
        // Loading the sheet again forgets finished cards, so each model is looked at again against
        // the cache.
        queue_.ForgetFinished();
        return Fresh({200, "text/html; charset=utf-8", parts_.page, {}, {}});
    }
    if (path.starts_with("/viewer/")) {
        // Looked up by exact name in the map built at start; any other name is a 404.
        const auto found = parts_.viewer.find(std::string(path.substr(8)));
        if (found == parts_.viewer.end())
            return Text(404, "not found");
        RoutedAnswer answer{
            200, std::string(serving::ContentTypeOf(found->first)), found->second, {}, {}};
        // no-cache lets the browser keep these files but makes it check with the server on each
        // use.
        answer.headers.emplace_back("Cache-Control", "no-cache");
        return answer;
    }
    if (path == "/api/cards")
        return Cards(request);
    // A path with the prefix but a bad number gives nothing and falls through to the final 404.
    const auto idAfter = [&](std::string_view prefix, std::string_view extension) {
        return path.starts_with(prefix)
                   ? RouteId(path.substr(prefix.size()), extension, models_.size())
                   : std::nullopt;
    };
    if (const std::optional<std::size_t> id = idAfter("/picture/", ".png")) {
        const CardStatus status = Look(*id);
        // Look starts no conversion, so asking for an undrawn card's picture is a 404 rather than
        // a wait.
        if (status.state != CardState::Drawn || status.result.thumbnail.empty())
            return Text(404, "zarnok: not drawn yet");
        return Fresh({200, "image/png", {}, status.result.thumbnail, {}});
    }
    if (const std::optional<std::size_t> id = idAfter("/model/", ".glb"))
        return ModelFile(*id, false);
    if (const std::optional<std::size_t> id = idAfter("/download/", ".glb"))
        return ModelFile(*id, true);
    return Text(404, "not found");
}

}  // namespace zarnok::browse
