#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/convert/convert_report.h"

// Which models the workers draw next: those the page shows, in its order, the one opened in the
// viewer before all. A card scrolled out of view leaves the queue; one being drawn is finished.
namespace zarnok::browse {

enum class CardState { Unknown, Queued, Working, Drawn, Failed };

struct CardStatus {
    CardState state = CardState::Unknown;
    convert::FileResult result;  // Drawn or Failed
};

class JobQueue {
public:
    explicit JobQueue(std::size_t models) : cards_(models) {}

    // The cards in view, in the order to draw them, replace the queue (an opened card stays
    // first). Cards drawn, failed or being drawn are left as they are; ids past the list are
    // ignored.
    void ShowOnly(std::span<const std::size_t> ids);
    // A card opened in the viewer: first in the queue, kept there until it is drawn.
    void Open(std::size_t id);
    // The next card to draw, now Working; nothing when the queue is empty.
    std::optional<std::size_t> Next();
    // A card drawn (or found drawn in the cache), or failed with the result's cause.
    void Finish(std::size_t id, convert::FileResult result);
    CardStatus Status(std::size_t id) const;
    std::size_t Size() const { return cards_.size(); }
    std::size_t Queued() const;
    // Waits at most `limit` for the card to be drawn or failed; its state then.
    CardState WaitFor(std::size_t id, std::chrono::milliseconds limit);
    // Every finished card is to be looked at again (the page was loaded again: a model changed
    // on disk is then drawn again).
    void ForgetFinished();
    // The workers cannot draw at all: every card asked for fails with `cause`.
    void Broken(const std::string& cause);

private:
    void Enqueue(std::size_t id);
    void FailLocked(std::size_t id, const std::string& cause);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<CardStatus> cards_;
    std::deque<std::size_t> queue_;
    std::optional<std::size_t> opened_;
    std::string broken_;
};

}  // namespace zarnok::browse
