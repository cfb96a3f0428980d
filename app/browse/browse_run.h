#pragma once

#include <string>
#include <vector>

#include "app/core/import_settings.h"

// `zarnok browse`: serves the contact sheet of every model of a content tree at once and draws
// each card's picture when the page shows it.
namespace zarnok::browse {

struct BrowseOptions {
    std::string content;
    int port = 0;
    std::string bind = "127.0.0.1";
    bool open = false;
    std::string cache;          // empty: the user's cache folder
    std::uint64_t cacheMb = 0;  // 0: kDefaultCacheMb
    std::size_t jobs = 0;       // 0: one per core
    bool meshes = false;
    std::vector<std::string> include;
    std::vector<std::string> exclude;
    core::ImportSettings settings;
};

// The exit status: 0 once stopped, 1 a failure, 2 a usage error (each said in a line).
int RunBrowse(const BrowseOptions& options);

}  // namespace zarnok::browse
