#pragma once

#include <cstdint>
#include <filesystem>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/convert/convert_report.h"
#include "app/convert/journal_writer.h"
#include "app/output/output_root.h"
#include "util/result.h"

// What a browse drew and converted, kept between runs: each model's .glb and picture, with the
// conversion's record (convert's report entry), in a folder of the user's cache for each tree.
// A record is trusted by convert's own rules: the model, every file it read and the textures as
// they were, and the same program, plug-ins and settings. The folder is bounded in size: past
// the bound, what was least recently drawn or shown goes first.
namespace zarnok::browse {

// The cache's bound when --cache-size is not given, in MB.
inline constexpr std::uint64_t kDefaultCacheMb = 2048;

// The folder of the tree whose real path is `contentReal`: inside `chosen` (--cache), or the
// user's cache folder's browse/ when it is empty, a folder named for the tree's real path. A
// usage error (Invalid) when that place, links resolved, is the tree or inside it, or when the
// environment names no cache folder.
util::Result<std::filesystem::path> TreeCacheFolder(const std::string& chosen,
                                                    const std::filesystem::path& contentReal);

class BrowseCache {
public:
    // Opens (makes) `folder`, reading what earlier runs of the same options recorded there.
    static util::Result<std::unique_ptr<BrowseCache>> Open(const std::filesystem::path& folder,
                                                           const convert::ReportOptions& options,
                                                           std::uint64_t limitBytes);

    // The record of the conversion that made `output` and its picture, when it still holds;
    // nothing when there is none or the files it was made from have changed.
    std::optional<convert::FileResult> Trusted(const std::string& output);
    // Keeps a conversion's record (a failure is not kept: it is tried again next time), then
    // drops the least recently used records past the bound, with their files.
    void Record(const convert::FileResult& result);
    void FlushIfDue();
    void Flush();

    std::uint64_t Bytes() const;
    std::size_t Records() const;
    const std::filesystem::path& Folder() const { return root_.Named(); }

private:
    struct Kept {
        convert::FileResult result;
        std::uint64_t bytes = 0;
    };
    using Order = std::list<Kept>;

    BrowseCache(output::OutputRoot root, convert::ReportOptions options, std::uint64_t limitBytes)
        : root_(std::move(root)), options_(std::move(options)), limitBytes_(limitBytes) {}
    void Keep(convert::FileResult result);
    void Forget(const std::string& output);
    void Trim();
    void RestartJournal();

    output::OutputRoot root_;
    const convert::ReportOptions options_;
    const std::uint64_t limitBytes_;
    mutable std::mutex mutex_;
    Order order_;  // least recently used first
    std::map<std::string, Order::iterator> byOutput_;
    std::uint64_t bytes_ = 0;
    std::optional<convert::JournalWriter> journal_;
};

}  // namespace zarnok::browse
