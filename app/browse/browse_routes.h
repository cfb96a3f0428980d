#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "app/browse/browse_cache.h"
#include "app/browse/job_queue.h"
#include "app/browse/model_list.h"
#include "app/serve/site_server.h"

// What a browse server answers. Every request but the token's exchange needs the token's cookie
// (403 without it). A model is named by its place in the list, never by a path:
//   /?token=T            sets the cookie and sends the browser to /
//   /                    the contact sheet; loading it again looks at every model again
//   /viewer/...          the 3D viewer's files
//   /api/cards?ids=A,B   the state of the cards in view (which are then drawn first, and no
//                        others): {"cards": [{"id", "state", "picture", "objects", "polygons",
//                        "mark"}]}, state "waiting", "drawn" or "failed"
//   /api/cards?open=N    the same for one card opened in the viewer, answered once it is drawn
//   /picture/N.png       a card's picture, once drawn
//   /model/N.glb         the model as .glb, converted first if it is not (the request waits)
//   /download/N.glb      the same, to be saved under the model's name
namespace zarnok::browse {

struct SiteParts {
    std::string token;
    std::string page;                           // the contact sheet
    std::map<std::string, std::string> viewer;  // by path below /viewer/
    // How long a request for a model not drawn yet waits for it.
    std::chrono::milliseconds modelWait{std::chrono::seconds(330)};
};

class BrowseSite {
public:
    BrowseSite(const std::vector<Model>& models, SiteParts parts, BrowseCache& cache,
               JobQueue& queue)
        : models_(models), parts_(std::move(parts)), cache_(cache), queue_(queue) {}

    serving::RoutedAnswer Answer(const serving::RoutedRequest& request);

private:
    // The card's status, looked for in the cache when it is not known yet.
    CardStatus Look(std::size_t id);
    // The card drawn or failed, waiting for it (the page's viewer asked for it).
    CardStatus Drawn(std::size_t id);
    serving::RoutedAnswer Cards(const serving::RoutedRequest& request);
    serving::RoutedAnswer ModelFile(std::size_t id, bool download);

    const std::vector<Model>& models_;
    const SiteParts parts_;
    BrowseCache& cache_;
    JobQueue& queue_;
};

// The model id a route's file part names ("12.glb" with ".glb"): digits only, no sign, no
// leading zero, below `count`.
std::optional<std::size_t> RouteId(std::string_view text, std::string_view extension,
                                   std::size_t count);

}  // namespace zarnok::browse
