#pragma once

#include <optional>
#include <string>

#include "app/convert/worker_channel.h"
#include "app/render/scene_renderer.h"

namespace zarnok::convert {

// A worker's renderer, made when the first picture is asked for and kept for the next ones;
// when none can be made, the user is told once and files are converted without pictures.
class WorkerPictures {
public:
    WorkerPictures(WorkerChannel& channel, rendering::DrawThreads threads)
        : channel_(channel), threads_(threads) {}

    rendering::SceneRenderer* Renderer();
    // Why there is no renderer, once Renderer() found none.
    const std::string& Problem() const { return problem_; }

private:
    WorkerChannel& channel_;
    rendering::DrawThreads threads_;
    bool tried_ = false;
    std::optional<rendering::SceneRenderer> renderer_;
    std::string problem_;
};

}  // namespace zarnok::convert
