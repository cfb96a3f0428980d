/*
 * Keeps a size-bounded, least-recently-used set of conversion records and their output files in
 * one cache folder, with a journal file from which the next run reloads them. Open reads the
 * journal through Keep, trims, then rewrites the journal with only what is kept; after that,
 * Record appends to the journal and Trim rewrites it when it evicts. order_ holds the records with
 * the least recently used first, byOutput_ maps each record's first output to its list node, and
 * bytes_ sums their output sizes; Keep and Forget change all three together. Public methods take
 * mutex_, while the private helpers take no lock and are called either under it or from Open.
 */
#include "app/browse/browse_cache.h"

#include <cstdio>

#include "app/convert/convert_journal.h"
#include "app/convert/report_place.h"
#include "app/convert/up_to_date.h"
#include "app/system/console_output.h"
#include "app/system/system.h"
#include "util/utf8_path.h"

namespace zarnok::browse {
namespace {

namespace fs = std::filesystem;

// Lives in the cache folder itself, beside the outputs it describes.
constexpr const char* kJournalName = "records.jsonl";

// Whether `path` is `folder` or lies inside it (both real paths).
bool IsWithin(const fs::path& folder, const fs::path& path) {
    // lexically_relative gives an empty path when the two cannot be related and a path starting
    // with ".." when path lies outside folder; equal paths give ".", which counts as within.
    const fs::path relative = path.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != "..";
}

std::uint64_t SizeOf(const convert::FileResult& result) {
    std::uint64_t bytes = 0;
    // Sums the size of every output, not only the first, because Trim removes them all.
    for (const std::string& output : result.outputs)
        bytes += convert::FileStamp::Of(output).size;
    return bytes;
}

}  // namespace

util::Result<fs::path> TreeCacheFolder(const std::string& chosen, const fs::path& contentReal) {
    fs::path root;
    if (!chosen.empty()) {
        // --cache is used as given, relative or not, and made absolute below.
        root = util::PathFromUtf8(chosen);
    } else {
        const std::string cache = system::CacheDirectory();
        if (cache.empty())
            return util::Error{util::ErrorKind::Invalid,
                               "no folder to keep pictures in: neither XDG_CACHE_HOME nor HOME is "
                               "set; name one with --cache DIR"};
        root = util::PathFromUtf8(cache) / "browse";
    }
    std::error_code error;
    // weakly_canonical resolves links in the part that exists, so a cache folder not made yet
    // still gets a real path to compare with the tree.
    const fs::path real = fs::weakly_canonical(fs::absolute(root, error), error);
    if (error)
        return util::Error{util::ErrorKind::Invalid, root.string() + ": " + error.message()};
    // Refuses the tree itself as well as any folder below it.
    if (IsWithin(contentReal, real))
        return util::Error{
            util::ErrorKind::Invalid,
            "the cache folder " + root.string() + " lies inside the folder browsed (" +
                real.string() +
                "); name another with --cache DIR: the folder browsed is never written to"};
    // One subfolder per tree, named by FolderKey of the tree's real path, so trees browsed with
    // the same --cache keep separate records.
    return real / convert::FolderKey(contentReal);
}

util::Result<std::unique_ptr<BrowseCache>> BrowseCache::Open(const fs::path& folder,
                                                             const convert::ReportOptions& options,
                                                             std::uint64_t limitBytes) {
    std::error_code error;
    // create_directories reports no error for a folder that already exists, so earlier runs' files
    // stay.
    fs::create_directories(folder, error);
    if (error)
        return util::Error{util::ErrorKind::WriteFailed,
                           folder.string() + ": cannot make the cache folder: " + error.message()};
    util::Result<output::OutputRoot> root = output::OutputRoot::Open(folder);
    if (!root)
        return root.GetError();
    // Plain new because the constructor is private, which make_unique could not call.
    std::unique_ptr<BrowseCache> cache(
        new BrowseCache(std::move(root).Value(), options, limitBytes));
    const std::string journal = (folder / kJournalName).string();
    // Records are kept in journal order, so the last one written ends up most recently used; a
    // later record for the same output replaces an earlier one through Keep.
    for (convert::FileResult& result :
         convert::ReadJournal(journal, folder, options, convert::kReportSizeLimit))
        cache->Keep(std::move(result));
    cache->Trim();
    // Called here as well because Trim rewrites the journal only when over the bound; this also
    // starts the writer Record appends to.
    cache->RestartJournal();
    return cache;
}

void BrowseCache::Keep(convert::FileResult result) {
    // A failure or a result without outputs has no key, so it is not kept and will be converted
    // again.
    if (result.status == convert::kFailed || result.outputs.empty())
        return;
    const std::string output = result.outputs.front();
    // Drops any earlier record for the same output first, so bytes_ does not count it twice.
    Forget(output);
    const std::uint64_t bytes = SizeOf(result);
    order_.push_back({std::move(result), bytes});
    // A std::list iterator stays valid while other nodes are spliced or erased, so the map can
    // hold it.
    byOutput_[output] = std::prev(order_.end());
    bytes_ += bytes;
}

void BrowseCache::Forget(const std::string& output) {
    const auto found = byOutput_.find(output);
    if (found == byOutput_.end())
        return;
    bytes_ -= found->second->bytes;
    order_.erase(found->second);
    byOutput_.erase(found);
}

// Down to nine tenths of the bound, so that the journal is not written again for each record.
void BrowseCache::Trim() {
    if (bytes_ <= limitBytes_)
        return;
    // For the default 2048 MB bound (2147483648 bytes) eviction goes on while above 214748364 × 9
    // = 1932735276 bytes; dividing first keeps the product from overflowing.
    while (!order_.empty() && bytes_ > limitBytes_ / 10 * 9) {
        const convert::FileResult& oldest = order_.front().result;
        for (const std::string& output : oldest.outputs)
            root_.RemoveFile(output);
        // Forget erases the node oldest refers to, so each pass reads order_.front() afresh.
        Forget(oldest.outputs.front());
    }
    // Rewrites the journal so that evicted records are not reloaded next run.
    RestartJournal();
}

void BrowseCache::RestartJournal() {
    std::vector<convert::FileResult> kept;
    kept.reserve(order_.size());
    for (const Kept& entry : order_)
        kept.push_back(entry.result);
    // The old writer is destroyed before Start writes the same file.
    journal_.reset();
    util::Result<convert::JournalWriter> started = convert::JournalWriter::Start(
        root_, (root_.Named() / kJournalName).string(), options_, kept);
    if (started)
        journal_.emplace(std::move(started).Value());
    else
        system::PrintProblem(started.GetError().message +
                             " (pictures are not kept for the next browse)");
}

std::optional<convert::FileResult> BrowseCache::Trusted(const std::string& output) {
    std::lock_guard lock(mutex_);
    const auto found = byOutput_.find(output);
    if (found == byOutput_.end())
        return std::nullopt;
    // A record whose sources changed is forgotten; its files are not removed here.
    if (!convert::IsUpToDate(found->second->result, output, true)) {
        Forget(output);
        return std::nullopt;
    }
    // Used now: the last to go.
    order_.splice(order_.end(), order_, found->second);
    // Returns a copy, so the caller holds nothing that a later eviction could erase.
    return found->second->result;
}

void BrowseCache::Record(const convert::FileResult& result) {
    std::lock_guard lock(mutex_);
    if (result.status == convert::kFailed || result.outputs.empty())
        return;
    Keep(result);
    // Appends only this record; the whole journal is rewritten only when Trim evicts.
    if (journal_)
        journal_->Add(result);
    // The record just added can itself be evicted when it alone exceeds nine tenths of the bound.
    Trim();
}

void BrowseCache::FlushIfDue() {
    std::lock_guard lock(mutex_);
    if (journal_)
        journal_->FlushIfDue();
}

void BrowseCache::Flush() {
    std::lock_guard lock(mutex_);
    if (journal_)
        journal_->Flush();
}

std::uint64_t BrowseCache::Bytes() const {
    std::lock_guard lock(mutex_);
    return bytes_;
}

std::size_t BrowseCache::Records() const {
    std::lock_guard lock(mutex_);
    return byOutput_.size();
}

}  // namespace zarnok::browse
