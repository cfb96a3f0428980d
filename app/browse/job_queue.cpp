/*
 * Keeps one CardStatus per model under a single mutex, and a deque of the ids waiting to be drawn.
 * The page reorders the deque with ShowOnly and Open. Worker threads pull from it with Next and
 * report with Finish. Request handlers block in WaitFor on the condition variable that Finish and
 * FailLocked notify. After Broken stores a cause, each later Enqueue fails the card at once
 * instead of queueing it.
 */
#include "app/browse/job_queue.h"

#include <algorithm>

namespace zarnok::browse {

// The caller holds mutex_. Once a cause is stored by Broken, the card fails here and the queue
// stays empty.
void JobQueue::Enqueue(std::size_t id) {
    if (!broken_.empty()) {
        FailLocked(id, broken_);
        return;
    }
    cards_[id].state = CardState::Queued;
    queue_.push_back(id);
}

// The caller holds mutex_. The result is reset before status and cause are set, so no outputs from
// an earlier draw are left. The notify lets WaitFor return Failed.
void JobQueue::FailLocked(std::size_t id, const std::string& cause) {
    cards_[id].state = CardState::Failed;
    cards_[id].result = {};
    cards_[id].result.status = convert::kFailed;
    cards_[id].result.cause = cause;
    changed_.notify_all();
}

void JobQueue::ShowOnly(std::span<const std::size_t> ids) {
    std::lock_guard lock(mutex_);
    // Queued cards go back to Unknown so the loops below can enqueue again those still in view;
    // Working cards are not touched.
    for (const std::size_t id : queue_) {
        if (cards_[id].state == CardState::Queued)
            cards_[id].state = CardState::Unknown;
    }
    queue_.clear();
    // The opened card is enqueued before the visible ones, so it stays at the front.
    if (opened_ && cards_[*opened_].state == CardState::Unknown)
        Enqueue(*opened_);
    for (const std::size_t id : ids) {
        // A duplicate id is enqueued only once, because after the first time it is no longer
        // Unknown.
        if (id < cards_.size() && cards_[id].state == CardState::Unknown)
            Enqueue(id);
    }
}

void JobQueue::Open(std::size_t id) {
    std::lock_guard lock(mutex_);
    if (id >= cards_.size())
        return;
    opened_ = id;
    // Taking it out first keeps the id from appearing twice once it is enqueued again.
    if (cards_[id].state == CardState::Queued)
        queue_.erase(std::find(queue_.begin(), queue_.end(), id));
    if (cards_[id].state == CardState::Unknown || cards_[id].state == CardState::Queued) {
        Enqueue(id);
        // Enqueue appends at the back and the rotate moves that last id to the front. Example:
        // queue [4,7,2] with 2 opened: the erase gives [4,7], Enqueue gives [4,7,2], the rotate
        // gives [2,4,7]. The rotate is skipped when Enqueue failed the card because the queue is
        // broken.
        if (cards_[id].state == CardState::Queued)
            std::rotate(queue_.begin(), std::prev(queue_.end()), queue_.end());
    }
}

std::optional<std::size_t> JobQueue::Next() {
    std::lock_guard lock(mutex_);
    if (queue_.empty())
        return std::nullopt;
    const std::size_t id = queue_.front();
    queue_.pop_front();
    // ShowOnly leaves Working cards alone, so a card handed out here is only changed by Finish or
    // Broken.
    cards_[id].state = CardState::Working;
    return id;
}

void JobQueue::Finish(std::size_t id, convert::FileResult result) {
    std::lock_guard lock(mutex_);
    if (id >= cards_.size())
        return;
    // Finish can come for a card still waiting in the queue; removing it keeps Next from handing
    // it out again.
    if (cards_[id].state == CardState::Queued)
        queue_.erase(std::find(queue_.begin(), queue_.end(), id));
    // Any status other than kFailed counts as drawn.
    const bool failed = result.status == convert::kFailed;
    cards_[id] = {failed ? CardState::Failed : CardState::Drawn, std::move(result)};
    // Clearing opened_ stops ShowOnly from putting this card first again.
    if (opened_ == id)
        opened_.reset();
    changed_.notify_all();
}

CardStatus JobQueue::Status(std::size_t id) const {
    std::lock_guard lock(mutex_);
    // An id past the list reads as Unknown with an empty result.
    return id < cards_.size() ? cards_[id] : CardStatus{};
}

std::size_t JobQueue::Queued() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

CardState JobQueue::WaitFor(std::size_t id, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    if (id >= cards_.size())
        return CardState::Unknown;
    // The predicate is rechecked after each wakeup. On timeout the current state is returned,
    // which may still be Queued or Working.
    changed_.wait_for(lock, limit, [&] {
        return cards_[id].state == CardState::Drawn || cards_[id].state == CardState::Failed;
    });
    return cards_[id].state;
}

void JobQueue::ForgetFinished() {
    std::lock_guard lock(mutex_);
    for (CardStatus& card : cards_) {
        // Back to Unknown, so the next ShowOnly that lists the card queues it again.
        if (card.state == CardState::Drawn || card.state == CardState::Failed)
            card = {};
    }
}

void JobQueue::Broken(const std::string& cause) {
    std::lock_guard lock(mutex_);
    broken_ = cause;
    for (std::size_t id = 0; id < cards_.size(); ++id) {
        // Only queued or working cards fail here; Unknown cards fail later, when Enqueue sees
        // broken_.
        if (cards_[id].state == CardState::Queued || cards_[id].state == CardState::Working)
            FailLocked(id, cause);
    }
    queue_.clear();
    opened_.reset();
}

}  // namespace zarnok::browse
