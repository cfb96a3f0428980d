#pragma once

#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/convert/worker_messages.h"

namespace zarnok::convert {

// Decides, for the whole run, which worker decodes each texture file and where its PNG goes, so
// that no file is decoded twice: the first worker to ask decodes it, later ones wait for its
// outcome. A worker waits only while it owns no texture, so waiting cannot go round in a circle.
class TextureCoordinator {
public:
    // PNGs go below `storeDirectory`.
    explicit TextureCoordinator(std::string storeDirectory);

    // An earlier run wrote the PNG of `file` at `png`: the texture keeps that name and no other
    // file takes it, so that outputs kept from that run go on showing their own textures. The
    // first worker to ask for it still decodes it.
    void Keep(const std::string& file, const std::string& png);

    // Worker `worker` asks for `file`: the answer now, or nothing while another worker decodes
    // it (the answer then comes from Done or WorkerLost).
    std::optional<TextureAnswer> Ask(int worker, const std::string& file);
    // The owner has decoded `file` (and written its PNG when it could): the answers for the
    // workers that waited.
    std::vector<std::pair<int, TextureAnswer>> Done(int worker, const std::string& file,
                                                    const TextureOutcome& outcome);
    // Worker `worker` is gone: a texture it was decoding passes to the first worker waiting for
    // it (told to decode), or fails once it has ended two workers; the worker waits for nothing.
    std::vector<std::pair<int, TextureAnswer>> WorkerLost(int worker);
    // The program gave up on what worker `worker` is decoding (it took longer than the time
    // limit): each such texture fails with `reason` for its waiters (the answers) and for every
    // later asker, and is not decoded again; the worker owns nothing after.
    std::vector<std::pair<int, TextureAnswer>> GiveUp(int worker, const std::string& reason);
    // The PNGs worker `worker` is decoding now (to clean up after it).
    std::vector<std::string> PngsBeingWritten(int worker) const;

    // The PNG of `file` below the store directory, for a texture file's path: its path below the
    // content tree's "textures" directory (or its name alone, when there is none), ".dds"
    // replaced by ".png", each name made safe for file systems and URIs; a name another file
    // already took gets "~2", "~3", ... before the extension.
    std::string PngPathFor(const std::string& file);

private:
    struct Entry {
        std::string png;
        int owner = -1;  // the worker decoding it; -1 once done
        bool done = false;
        TextureOutcome outcome;
        std::deque<int> waiting;
        int losses = 0;  // workers that ended while decoding it
    };
    static constexpr int kMaxLosses = 2;

    std::string store_;
    std::unordered_map<std::string, Entry> entries_;
    std::unordered_set<std::string> takenPngs_;  // lower case
};

}  // namespace zarnok::convert
