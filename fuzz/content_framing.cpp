/*
 * Turns one fuzz input into an in-memory content tree and back. SplitSegments cuts the input at
 * each separator and JoinSegments puts them together again. MakeContentTree stores segment 0 as
 * the model file and later segments as mesh files f0, f1, ... under the meshes folder. The parity
 * of the segment count also decides whether level-of-detail references are followed.
 */
#include "fuzz/content_framing.h"

#include <algorithm>
#include <iterator>

namespace zarnok::fuzz {

std::string MeshFilePath(std::size_t index) {
    return std::string(kContentRoot) + "meshes\\f" + std::to_string(index) + ".mesh";
}

std::vector<std::span<const std::uint8_t>> SplitSegments(std::span<const std::uint8_t> input) {
    std::vector<std::span<const std::uint8_t>> segments;
    auto start = input.begin();
    // The segment count is always the separator count plus one. An input without a separator,
    // including an empty one, gives one segment. A separator at the very end gives a trailing
    // empty segment, because the next search starts at the end and finds nothing.
    for (;;) {
        const auto at =
            std::search(start, input.end(), std::begin(kFileSeparator), std::end(kFileSeparator));
        segments.emplace_back(start, at);
        if (at == input.end())
            break;
        start = at + sizeof kFileSeparator;
    }
    return segments;
}

std::vector<std::uint8_t> JoinSegments(const std::vector<std::vector<std::uint8_t>>& segments) {
    std::vector<std::uint8_t> joined;
    // No separator goes before the first segment, so splitting the joined bytes gives back the
    // same list, as long as no segment contains the separator bytes.
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (i != 0)
            joined.insert(joined.end(), std::begin(kFileSeparator), std::end(kFileSeparator));
        joined.insert(joined.end(), segments[i].begin(), segments[i].end());
    }
    return joined;
}

ContentTree MakeContentTree(std::span<const std::uint8_t> input) {
    ContentTree tree;
    const auto segments = SplitSegments(input);
    // For example, three segments leave includeLods false and four set it.
    tree.includeLods = segments.size() % 2 == 0;
    // At most nine files get a name: segment 0 is the model, and segment i from 1 to 8 is mesh
    // file f(i-1). Any later segments are ignored here.
    const std::size_t files = std::min(segments.size(), kMaxMeshFiles + 1);
    for (std::size_t i = 0; i < files; ++i) {
        // Each file gets a buffer of its exact size, so a read past its end is seen.
        tree.files.Add(i == 0 ? std::string(kModelPath) : MeshFilePath(i - 1),
                       std::vector<std::uint8_t>(segments[i].begin(), segments[i].end()));
    }
    return tree;
}

}  // namespace zarnok::fuzz
