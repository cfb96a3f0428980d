/*
 * Runs the program's side of texture sharing. Each texture file gets one Entry. The first Ask
 * makes the asking worker its owner and names its PNG. Later Asks queue until Done or GiveUp
 * settles the outcome, and WorkerLost hands an unfinished file to a waiting worker or fails it
 * after repeated losses. takenPngs_ holds every PNG name, kept or generated, in lower case, so no
 * two files share one even on a case-insensitive file system.
 */
#include "app/convert/texture_coordinator.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "app/export/output_names.h"
#include "util/text_encoding.h"
#include "util/utf8_path.h"

namespace zarnok::convert {
namespace {

namespace fs = std::filesystem;

// The names of `file` below its last "textures" directory, or its name alone.
std::vector<std::string> NamesBelowTextures(const std::string& file) {
    const fs::path path = util::PathFromUtf8(file);
    std::vector<std::string> names;
    // The list restarts at each "textures" element in any case, so a/Textures/b/textures/c/x.dds
    // yields c and x.dds. The root "/" and empty elements are skipped.
    for (const fs::path& part : path) {
        if (util::AsciiLower(part.string()) == "textures")
            names.clear();
        else if (!part.empty() && part != "/")
            names.push_back(part.string());
    }
    // With no "textures" element at all, only the last name is kept: a/b/x.dds yields x.dds.
    if (names.size() > 1 && std::none_of(path.begin(), path.end(), [](const fs::path& part) {
            return util::AsciiLower(part.string()) == "textures";
        }))
        names.erase(names.begin(), names.end() - 1);
    return names;
}

}  // namespace

TextureCoordinator::TextureCoordinator(std::string storeDirectory)
    : store_(std::move(storeDirectory)) {}

std::string TextureCoordinator::PngPathFor(const std::string& file) {
    std::vector<std::string> names = NamesBelowTextures(file);
    // A path with no usable names, such as "/", still gets a file name.
    if (names.empty())
        names.push_back("texture");
    std::string& last = names.back();
    // ".dds" is removed in any case, so Wall.DDS becomes Wall. Other extensions stay as part of
    // the stem.
    if (util::AsciiLower(util::PathFromUtf8(last).extension().string()) == ".dds")
        last.resize(last.size() - 4);
    fs::path relative;
    for (std::size_t i = 0; i + 1 < names.size(); ++i)
        relative /= util::PathFromUtf8(exporting::SideFileName(util::PathToUtf8(names[i])));
    const std::string stem = exporting::SideFileName(util::PathToUtf8(last));
    std::string candidate = (relative / util::PathFromUtf8(stem + ".png")).string();
    // Insertion fails while the lower-cased name is taken, so Wall~2.png, Wall~3.png and so on are
    // tried in turn. The first free name is reserved before returning.
    for (int n = 2; !takenPngs_.insert(util::AsciiLower(candidate)).second; ++n)
        candidate =
            (relative / util::PathFromUtf8(stem + "~" + std::to_string(n) + ".png")).string();
    return (util::PathFromUtf8(store_) / util::PathFromUtf8(candidate)).string();
}

void TextureCoordinator::Keep(const std::string& file, const std::string& png) {
    // The path comes from a report anyone can edit, and the PNG is written again there: only
    // an absolute path strictly below the store, once lexically normal, is taken (a NUL would
    // cut it short after the check).
    const fs::path given = util::PathFromUtf8(png);
    // A file that already has an entry keeps its first PNG.
    if (png.find('\0') != std::string::npos || !given.is_absolute() || entries_.count(file) != 0)
        return;
    const fs::path normal = given.lexically_normal();
    const fs::path relative =
        normal.lexically_relative(util::PathFromUtf8(store_).lexically_normal());
    // The store itself and anything outside it are refused: /store/../x normalizes to /x, whose
    // relative path begins with "..".
    if (relative.empty() || relative == "." || *relative.begin() == "..")
        return;
    // A name another file already took is not kept, and the file then gets a fresh name on its
    // first Ask.
    if (takenPngs_.insert(util::AsciiLower(relative.string())).second)
        entries_[file].png = normal.string();
}

std::optional<TextureAnswer> TextureCoordinator::Ask(int worker, const std::string& file) {
    auto [it, added] = entries_.try_emplace(file);
    Entry& entry = it->second;
    if (added) {
        entry.png = PngPathFor(file);
        entry.owner = worker;
        return TextureAnswer{file, entry.png, true, {}};
    }
    if (entry.done)
        return TextureAnswer{file, entry.png, false, entry.outcome};
    // A file registered by Keep also lands here, with an entry but no owner, so its first asker
    // decodes into the kept PNG.
    if (entry.owner < 0) {  // its decoder was lost while nobody waited
        entry.owner = worker;
        return TextureAnswer{file, entry.png, true, {}};
    }
    // The answer comes later from Done, GiveUp or WorkerLost.
    entry.waiting.push_back(worker);
    return std::nullopt;
}

std::vector<std::pair<int, TextureAnswer>> TextureCoordinator::Done(int worker,
                                                                    const std::string& file,
                                                                    const TextureOutcome& outcome) {
    std::vector<std::pair<int, TextureAnswer>> answers;
    const auto it = entries_.find(file);
    // Only the current owner can settle a file, so a done message from any other worker is
    // ignored.
    if (it == entries_.end() || it->second.owner != worker)
        return answers;
    Entry& entry = it->second;
    entry.done = true;
    // done with owner -1 marks the file settled, and every later Ask gets this outcome without
    // decoding.
    entry.owner = -1;
    entry.outcome = outcome;
    for (const int waiter : entry.waiting)
        answers.push_back({waiter, TextureAnswer{file, entry.png, false, outcome}});
    entry.waiting.clear();
    return answers;
}

std::vector<std::string> TextureCoordinator::PngsBeingWritten(int worker) const {
    std::vector<std::string> pngs;
    for (const auto& [file, entry] : entries_) {
        if (entry.owner == worker)
            pngs.push_back(entry.png);
    }
    return pngs;
}

std::vector<std::pair<int, TextureAnswer>> TextureCoordinator::GiveUp(int worker,
                                                                      const std::string& reason) {
    std::vector<std::pair<int, TextureAnswer>> answers;
    for (auto& [file, entry] : entries_) {
        if (entry.owner != worker)
            continue;
        // Done is called with this worker as owner, so it settles each file and collects its
        // waiters. Only entry values change, so iterating the map stays valid.
        for (auto& answer : Done(worker, file, {false, reason, 0, 0, false}))
            answers.push_back(std::move(answer));
    }
    return answers;
}

std::vector<std::pair<int, TextureAnswer>> TextureCoordinator::WorkerLost(int worker) {
    std::vector<std::pair<int, TextureAnswer>> answers;
    for (auto& [file, entry] : entries_) {
        // The lost worker is dropped from every queue first, so it can never be chosen as the next
        // owner.
        std::erase(entry.waiting, worker);
        if (entry.owner != worker)
            continue;
        entry.owner = -1;
        // A file that ended two decoders is not tried again: it would end every worker.
        if (++entry.losses >= kMaxLosses) {
            entry.done = true;
            entry.outcome = {false, "its decoding ended the worker twice", 0, 0, false};
            for (const int waiter : entry.waiting)
                answers.push_back({waiter, TextureAnswer{file, entry.png, false, entry.outcome}});
            entry.waiting.clear();
            continue;
        }
        if (entry.waiting.empty())
            continue;  // the next worker to ask decodes it
        // Waiters take over in arrival order, and the new owner is told at once to decode.
        entry.owner = entry.waiting.front();
        entry.waiting.pop_front();
        answers.push_back({entry.owner, TextureAnswer{file, entry.png, true, {}}});
    }
    return answers;
}

}  // namespace zarnok::convert
