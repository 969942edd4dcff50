#include "ostrevo/workers/worker_registry.h"
#include "ostrevo/workers/worker_thread.h"

#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>

using namespace std::chrono_literals;

namespace {

// Order in which test workers handled their stop message.
std::atomic<int> stopSequence{0};

// A worker that ends its loop on the stop message, or, when told to, ignores it.
class TestWorker final : public WorkerThread {
public:
    TestWorker(WorkerRegistry& registry, WorkerGroup group, bool quitsOnStop = true)
        : WorkerThread(registry, group), quitsOnStop_(quitsOnStop)
    {
    }
    ~TestWorker() override { EndThread(); }

    std::atomic<bool> started{false};
    std::atomic<int> stoppedAs{-1};

protected:
    void HandleStop() override
    {
        stoppedAs = stopSequence++;
        if (quitsOnStop_)
            Quit();
    }
    void HandleStart() override { started = true; }
    void HandleReload() override {}
    void HandleTimer() override {}

private:
    const bool quitsOnStop_;
};

} // namespace

TEST(WorkerRegistry, ListsWorkersByGroupAndRemovesOnlyListedOnes)
{
    WorkerRegistry registry;
    TestWorker archive(registry, WorkerGroup::Archive);
    TestWorker image(registry, WorkerGroup::Image);
    TestWorker unlisted(registry, WorkerGroup::Image);

    EXPECT_TRUE(registry.AddArchiveWorker(&archive));
    EXPECT_TRUE(registry.AddImageWorker(&image));
    EXPECT_EQ(registry.Count(WorkerGroup::Archive), 1u);
    EXPECT_EQ(registry.Count(WorkerGroup::Image), 1u);

    registry.RemoveImageWorker(&unlisted);
    registry.RemoveArchiveWorker(&image); // listed, but in the other group
    EXPECT_EQ(registry.Count(WorkerGroup::Archive), 1u);
    EXPECT_EQ(registry.Count(WorkerGroup::Image), 1u);

    registry.RemoveImageWorker(&image);
    EXPECT_EQ(registry.Count(WorkerGroup::Image), 0u);
    EXPECT_FALSE(registry.IsStopping());
}

TEST(WorkerRegistry, OnceStoppingAddsAreRefusedAndRemovesIgnored)
{
    WorkerRegistry registry;
    TestWorker listed(registry, WorkerGroup::Archive);
    TestWorker late(registry, WorkerGroup::Image);
    ASSERT_TRUE(registry.AddArchiveWorker(&listed));

    // Neither worker runs, so there is nothing to wait for.
    EXPECT_TRUE(registry.StopAll(1000ms));
    EXPECT_TRUE(registry.IsStopping());

    EXPECT_FALSE(registry.AddImageWorker(&late));
    EXPECT_EQ(registry.Count(WorkerGroup::Image), 0u);
    registry.RemoveArchiveWorker(&listed);
    EXPECT_EQ(registry.Count(WorkerGroup::Archive), 1u);
}

TEST(WorkerRegistry, StopAllStopsArchiveWorkersThenImageWorkersAndWaitsForThem)
{
    WorkerRegistry registry;
    stopSequence = 0;
    // The image worker is started first: the order of stopping follows the groups.
    TestWorker image(registry, WorkerGroup::Image);
    TestWorker archive(registry, WorkerGroup::Archive);
    image.Resume();
    archive.Resume();
    ASSERT_TRUE(WaitUntil([&] { return image.started && archive.started; }));
    EXPECT_EQ(registry.Count(WorkerGroup::Image), 1u);
    EXPECT_EQ(registry.Count(WorkerGroup::Archive), 1u);

    EXPECT_TRUE(registry.StopAll(20000ms));
    EXPECT_TRUE(archive.IsFinished());
    EXPECT_TRUE(image.IsFinished());
    EXPECT_EQ(archive.stoppedAs, 0);
    EXPECT_EQ(image.stoppedAs, 1);
    // Ending workers remove themselves, which the stopping registry ignores.
    EXPECT_EQ(registry.Count(WorkerGroup::Image), 1u);
}

TEST(WorkerRegistry, AWorkerStartedAfterStopBeginsEndsAtOnce)
{
    WorkerRegistry registry;
    ASSERT_TRUE(registry.StopAll(1000ms));
    TestWorker worker(registry, WorkerGroup::Image);
    worker.Resume();
    EXPECT_TRUE(worker.Wait(20000ms));
    EXPECT_FALSE(worker.started);
    EXPECT_EQ(registry.Count(WorkerGroup::Image), 0u);
}

TEST(WorkerRegistry, AWorkerThatDoesNotEndDoesNotHoldStopAllForEver)
{
    WorkerRegistry registry;
    stopSequence = 0;
    TestWorker stubborn(registry, WorkerGroup::Archive, false);
    TestWorker image(registry, WorkerGroup::Image);
    stubborn.Resume();
    image.Resume();
    ASSERT_TRUE(WaitUntil([&] { return stubborn.started && image.started; }));

    EXPECT_FALSE(registry.StopAll(100ms));
    EXPECT_GE(stubborn.stoppedAs, 0);
    EXPECT_FALSE(stubborn.IsFinished());
    // The sequence went on to the image worker.
    EXPECT_TRUE(image.IsFinished());
    // The stubborn worker's owner ends its loop when it destroys it.
}
