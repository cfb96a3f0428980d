#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/convert/worker_channel.h"
#include "app/export/texture_set.h"
#include "app/output/output_root.h"

namespace zarnok::convert {

// A worker's textures, decoded once for the whole run: the program says whether this worker
// decodes a file (and writes its PNG where the program says) or uses the PNG another worker
// wrote. Embedded exports (`embed`) take the PNG's bytes; the others refer to it by its path
// relative to the output. With `keepPixels` (to draw the textures) each texture's decoded
// pixels are kept too: those the PNG was made of where this worker decodes the file, else the
// file decoded again, which is quicker than decoding the PNG; pixels handed out before are
// handed out again while the picture's renderer still keeps them (in its texture cache).
class SharedTextureStore : public exporting::TextureStore {
public:
    // PNGs are written only inside `root`.
    SharedTextureStore(WorkerChannel& channel, const output::OutputRoot& root, bool embed,
                       bool keepPixels)
        : channel_(channel), root_(root), embed_(embed), keepPixels_(keepPixels) {}

    // The output whose textures follow; forgets the PNGs of the output before.
    void BeginOutput(const std::string& outputPath);

    void Complete(exporting::TextureFile& texture, const std::string& file,
                  std::span<const std::uint8_t> dds) override;

    // The shared PNGs the current output's textures use, by the texture's native path.
    const std::vector<std::pair<std::string, std::string>>& PngsUsed() const { return used_; }

private:
    WorkerChannel& channel_;
    const output::OutputRoot& root_;
    bool embed_;
    bool keepPixels_;
    std::string outputDirectory_;
    std::vector<std::pair<std::string, std::string>> used_;
    std::unordered_map<std::string, std::weak_ptr<const texture::Image>> drawn_;
};

}  // namespace zarnok::convert
