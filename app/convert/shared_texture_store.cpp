/*
 * Gives a worker each texture's PNG without any DDS being decoded twice in a run. Complete asks
 * the program over the channel. The answer either makes this worker decode the file and write the
 * PNG, then report the outcome back, or points to a PNG another worker made. The result reaches
 * the TextureFile as embedded bytes or as a path relative to the output set by BeginOutput, which
 * comes before each output's textures. Pixels for drawing are reused through weak pointers while a
 * renderer still holds them.
 */
#include "app/convert/shared_texture_store.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "app/convert/worker_messages.h"
#include "app/output/output_file.h"
#include "app/texture/texture_conversion.h"
#include "util/utf8_path.h"

namespace zarnok::convert {
namespace {

namespace fs = std::filesystem;

// Decodes `dds` and writes its PNG to `png`; the outcome, and the PNG's bytes (and its pixels,
// when given an image for them).
TextureOutcome Decode(const output::OutputRoot& root, std::span<const std::uint8_t> dds,
                      const std::string& png, std::vector<std::uint8_t>& bytes,
                      texture::Image* pixels) {
    TextureOutcome outcome;
    // Unlike the pixels-only call in Complete, this one passes true, and its PNG bytes are written
    // and kept below.
    util::Result<texture::ConvertedTexture> converted = texture::ConvertDds(dds, true, pixels);
    if (!converted) {
        outcome.reason = converted.GetError().message;
        return outcome;
    }
    const output::OutputFile file{png, std::string(converted->png.begin(), converted->png.end())};
    // The PNG goes out through the output root, and a failed write marks the texture undecoded.
    if (const util::Status written = root.Write({&file, 1}); !written) {
        outcome.reason = written.GetError().message;
        return outcome;
    }
    outcome.decoded = true;
    outcome.width = converted->width;
    outcome.height = converted->height;
    outcome.transparent = converted->hasTransparency;
    // Bytes are moved out only after a successful write, so on any failure the caller's vector
    // stays empty.
    bytes = std::move(converted->png);
    return outcome;
}

util::Result<std::vector<std::uint8_t>> ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // The stream is read to its end. A file that cannot be opened reads as zero bytes and is
    // reported as missing or empty.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    // A stream that stopped before end of file, not merely at it, means a read error.
    if (!in.good() && !in.eof())
        return util::Fail(util::ErrorKind::NotReadable, path + ": cannot be read");
    if (bytes.empty())
        return util::Fail(util::ErrorKind::NotReadable, path + ": missing or empty");
    return bytes;
}

}  // namespace

void SharedTextureStore::BeginOutput(const std::string& outputPath) {
    // The folder is stored absolute and normalized so that lexically_relative in Complete gives a
    // clean path from the output's folder to the shared PNG.
    outputDirectory_ =
        fs::absolute(util::PathFromUtf8(outputPath)).lexically_normal().parent_path().string();
    // Clearing here makes PngsUsed list only the current output's PNGs.
    used_.clear();
}

void SharedTextureStore::Complete(exporting::TextureFile& texture, const std::string& file,
                                  std::span<const std::uint8_t> dds) {
    TextureAnswer answer;
    util::Result<WorkerMessage> message = util::Fail(util::ErrorKind::Internal, "no answer");
    // If the send fails, `message` keeps its initial failure and the texture is marked unplaced
    // below.
    if (channel_.Send(TextureQueryMessage(file))) {
        // The program sends a worker its next job before this one is done; it waits its turn.
        while (std::optional<std::string> line = channel_.ReceiveNew()) {
            // Job lines are set aside for later. Any other kind, or an unparsable line, ends the
            // wait and is judged below. If the channel closes after a job, `message` still holds
            // that Job and fails the check.
            message = ParseWorkerMessage(*line);
            if (!message || message->kind != WorkerMessage::Kind::Job)
                break;
            channel_.SetAside(std::move(*line));
        }
    }
    if (!message || message->kind != WorkerMessage::Kind::TextureAnswer) {
        texture.reason = "the program did not say where its PNG goes";
        return;
    }
    answer = message->answer;

    std::vector<std::uint8_t> bytes;
    texture::Image pixels;
    // The pixels of this file handed out for an earlier picture, while the renderer keeps them.
    std::shared_ptr<const texture::Image> drawn;
    // lock() yields null once every holder has released the pixels. The map keeps only weak
    // pointers, so it never keeps an image alive.
    if (const auto earlier = drawn_.find(file); earlier != drawn_.end())
        drawn = earlier->second.lock();
    TextureOutcome outcome = answer.outcome;
    if (answer.decode) {
        // This worker owns the file. The done message carries the outcome that the coordinator
        // hands to the workers waiting for it.
        outcome = Decode(root_, dds, answer.png, bytes, keepPixels_ ? &pixels : nullptr);
        // If the program cannot be told, the texture fails here even though its PNG may already be
        // on disk.
        if (!channel_.Send(TextureDoneMessage(file, outcome)))
            outcome = {false, "the program is gone", 0, 0, false};
    } else if (outcome.decoded) {
        // Another worker decoded the file, so embedding needs its bytes read back from the PNG it
        // wrote.
        if (embed_) {
            util::Result<std::vector<std::uint8_t>> read = ReadWhole(answer.png);
            if (!read)
                outcome = {false, read.GetError().message, 0, 0, false};
            else
                bytes = std::move(read).Value();
        }
        // The DDS is decoded again for pixels only when drawing needs them and no earlier pixels
        // are still alive.
        if (outcome.decoded && keepPixels_ && !drawn && !texture::ConvertDds(dds, false, &pixels)) {
            // The file decoded for the other worker: this cannot fail but for memory, and then
            // only the picture goes without (it has no pixels to draw).
            pixels = texture::Image();
        }
    }
    texture.decoded = outcome.decoded;
    texture.reason = outcome.reason;
    texture.width = outcome.width;
    texture.height = outcome.height;
    texture.hasTransparency = outcome.transparent;
    // A failed texture gets no bytes, pixels or shared path, and is not added to PngsUsed.
    if (!outcome.decoded)
        return;
    if (embed_)
        texture.png = std::move(bytes);
    // Freshly decoded pixels are shared and remembered weakly. Otherwise the earlier live pixels,
    // if any, are handed out again.
    if (!pixels.rgba.empty()) {
        texture.pixels = std::make_shared<const texture::Image>(std::move(pixels));
        drawn_[file] = texture.pixels;
    } else if (keepPixels_) {
        texture.pixels = std::move(drawn);
    }
    if (!embed_) {
        // For example, PNG /run/store/wood.png and output folder /run/out give ../store/wood.png,
        // with forward slashes on every platform.
        texture.sharedPng = util::PathFromUtf8(answer.png)
                                .lexically_relative(util::PathFromUtf8(outputDirectory_))
                                .generic_string();
        used_.emplace_back(texture.nativePath, answer.png);
    }
}

}  // namespace zarnok::convert
