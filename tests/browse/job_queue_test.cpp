/*
 * Tests JobQueue, which decides which model cards get drawn and in what order. ShowOnly sets the
 * cards in view, Open puts one card first, and Next hands ids to workers. Finish, Broken and
 * ForgetFinished change the card states that Status and WaitFor report.
 */
#include "app/browse/job_queue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using namespace zarnok::browse;
using zarnok::convert::FileResult;

// Takes ids until Next returns empty, giving the order a worker would see them in.
std::vector<std::size_t> Drain(JobQueue& queue) {
    std::vector<std::size_t> taken;
    while (const auto id = queue.Next())
        taken.push_back(*id);
    return taken;
}

FileResult Result(const char* status, const char* cause = "") {
    FileResult result;
    result.status = status;
    result.cause = cause;
    return result;
}

TEST(JobQueue, DrawsTheCardsInViewInTheirOrderAndNoOthers) {
    JobQueue queue(10);
    const std::vector<std::size_t> first{4, 5, 6}, scrolled{8, 2, 99};
    queue.ShowOnly(first);
    EXPECT_EQ(queue.Queued(), 3u);
    // Scrolled away before any was taken: 4, 5, 6 leave the queue; 99 is no model.
    queue.ShowOnly(scrolled);
    EXPECT_EQ(Drain(queue), (std::vector<std::size_t>{8, 2}));
    // A card dropped before being taken goes back to Unknown, while a taken card is marked
    // Working.
    EXPECT_EQ(queue.Status(4).state, CardState::Unknown);
    EXPECT_EQ(queue.Status(8).state, CardState::Working);
}

TEST(JobQueue, CardsBeingDrawnOrDrawnAreNotQueuedAgain) {
    JobQueue queue(4);
    const std::vector<std::size_t> view{0, 1, 2};
    queue.ShowOnly(view);
    ASSERT_EQ(queue.Next(), 0u);
    queue.Finish(1, Result(zarnok::convert::kConverted));
    queue.ShowOnly(view);
    // Card 0 is Working and card 1 is Drawn, so showing the same view again queues only card 2.
    EXPECT_EQ(Drain(queue), (std::vector<std::size_t>{2}));
    EXPECT_EQ(queue.Status(0).state, CardState::Working);
    EXPECT_EQ(queue.Status(1).state, CardState::Drawn);
}

TEST(JobQueue, AnOpenedCardGoesFirstAndStaysUntilDrawn) {
    JobQueue queue(10);
    const std::vector<std::size_t> view{1, 2, 3};
    queue.ShowOnly(view);
    queue.Open(3);
    // Card 7 is in no view but is still queued by Open, and a second Open replaces the first.
    queue.Open(7);
    const std::vector<std::size_t> elsewhere{5};
    queue.ShowOnly(elsewhere);
    // Only the latest opened card stays; 3 was in view no more.
    EXPECT_EQ(Drain(queue), (std::vector<std::size_t>{7, 5}));
}

TEST(JobQueue, WaitingEndsWhenTheCardIsFinishedOrTheTimeIsUp) {
    JobQueue queue(3);
    queue.Open(1);
    // With no worker running, a 20 ms wait returns the state as it stands, still Queued, instead
    // of blocking.
    EXPECT_EQ(queue.WaitFor(1, std::chrono::milliseconds(20)), CardState::Queued);
    std::thread worker([&] {
        const auto id = queue.Next();
        queue.Finish(*id, Result(zarnok::convert::kFailed, "the worker crashed"));
    });
    // WaitFor returns as soon as Finish marks the card, long before the 20 seconds are up.
    EXPECT_EQ(queue.WaitFor(1, std::chrono::seconds(20)), CardState::Failed);
    worker.join();
    EXPECT_EQ(queue.Status(1).result.cause, "the worker crashed");
    // A page loaded again looks at it again.
    queue.ForgetFinished();
    EXPECT_EQ(queue.Status(1).state, CardState::Unknown);
}

TEST(JobQueue, BrokenWorkersFailWhatIsAskedWithTheirReason) {
    JobQueue queue(3);
    const std::vector<std::size_t> view{0, 1};
    queue.ShowOnly(view);
    ASSERT_EQ(queue.Next(), 0u);
    // Broken fails both the card being drawn and the queued one with the same cause. Any later
    // Open fails at once, so Next has nothing left to hand out.
    queue.Broken("no plug-in");
    EXPECT_EQ(queue.Status(0).state, CardState::Failed);
    EXPECT_EQ(queue.Status(1).state, CardState::Failed);
    queue.Open(2);
    EXPECT_EQ(queue.Status(2).state, CardState::Failed);
    EXPECT_EQ(queue.Status(2).result.cause, "no plug-in");
    EXPECT_FALSE(queue.Next());
}

}  // namespace
