/*
 * Makes the worker's scene renderer on the first request and remembers the outcome, so a failure
 * is tried and reported only once.
 */
#include "app/convert/worker_pictures.h"

#include "app/convert/worker_messages.h"

namespace zarnok::convert {

rendering::SceneRenderer* WorkerPictures::Renderer() {
    if (!tried_) {
        tried_ = true;
        util::Result<rendering::SceneRenderer> made = rendering::SceneRenderer::Create(threads_);
        if (made) {
            renderer_.emplace(std::move(made).Value());
        } else {
            // The warning is sent once, and a failed send is ignored: callers still get nullptr,
            // and Problem() holds the reason.
            problem_ = "no pictures: " + made.GetError().message;
            (void)channel_.Send(WarningMessage(problem_));
        }
    }
    return renderer_ ? &*renderer_ : nullptr;
}

}  // namespace zarnok::convert
