#pragma once

#include <string>

#include "app/serve/site_server.h"
#include "app/system/interrupt.h"
#include "util/result.h"

// The part `serve` and `browse` share once their server listens: the browser opened when asked,
// then requests answered until Ctrl-C (held by `held`) or the server fails.
namespace zarnok::serving {

[[nodiscard]] util::Status ServeUntilStopped(SiteServer& server, const system::HeldInterrupts& held,
                                             const std::string& url, bool open);

}  // namespace zarnok::serving
