/*
 * Checks the frame records and the pool that passes them from a writer to a reader for thermal and
 * visible images. A buffer moves from the free queue to the writer, through the ready queue to the
 * reader, and back to free. The published frame stands outside both queues until another replaces
 * it. When the free queue is empty the writer takes the oldest ready frame, so drawing may lose
 * frames but never holds up writing. The last test runs all of this on several threads and then
 * counts the frames.
 */
#include "camera/FrameBufferPool.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/debug.h"
#include "tests/support/trace_capture.h"

namespace {

using pv::test::TraceCapture;

TEST(FrameRecordsTest, ConstructionAndClear) {
    auto frame = std::make_unique<STRUCT_IR_FRAME>();
    EXPECT_EQ(frame->histConfig[0], 0);
    EXPECT_EQ(frame->histConfig[1], 1);
    EXPECT_EQ(frame->histConfig[2], 256);
    EXPECT_EQ(frame->nTargetCount, 0);
    for (const STRUCT_ROI_STATS& stats : frame->roiStats) {
        EXPECT_EQ(stats.nCreateFlag, 1);
        EXPECT_EQ(stats.bEnable, 0);
    }
    for (const STRUCT_TARGET_INFO& target : frame->targets) {
        EXPECT_EQ(target.nLead, 1);
        EXPECT_EQ(target.rcFace.right, 0);
        EXPECT_EQ(target.fTemp, 0.0f);
    }

    // Writing the last element of each image shows that Clear covers the whole array and not just
    // its beginning.
    const int last = kIrFrameElements - 1;
    frame->dwStamp = 7;
    frame->bIsotherm = 1;
    frame->nTrailing[0] = frame->nTrailing[1] = 3;
    frame->pLevelTemp[256] = 1.0f;
    frame->pDisplayTemp[last] = 2.0f;
    frame->pMeasuredTemp[last] = 3.0f;
    frame->pGrey[last] = 4;
    frame->pPaletted[last] = frame->pIsotherm[last] = frame->pSpare[last] = 5;
    frame->pBackground[last] = frame->pDetect[last] = frame->pMask[last] = 6;
    frame->pHistCount[255] = 8;
    frame->pHistTemp[256] = 9.0f;
    frame->roiStats[4].fMax = 36.5f;
    frame->nTargetCount = 2;
    frame->targets[1].fTemp = 37.0f;

    frame->Clear();
    EXPECT_EQ(frame->dwStamp, 0u);
    EXPECT_EQ(frame->bIsotherm, 0);
    // The OR of several values is 0 only if each of them is 0, so one comparison covers them all.
    EXPECT_EQ(frame->nTrailing[0] | frame->nTrailing[1], 0);
    EXPECT_EQ(frame->pLevelTemp[256], 0.0f);
    EXPECT_EQ(frame->pDisplayTemp[last], 0.0f);
    EXPECT_EQ(frame->pGrey[last], 0);
    EXPECT_EQ(frame->pPaletted[last] | frame->pIsotherm[last] | frame->pSpare[last], 0u);
    EXPECT_EQ(frame->pBackground[last] | frame->pDetect[last] | frame->pMask[last], 0);
    EXPECT_EQ(frame->pHistCount[255], 0);
    EXPECT_EQ(frame->pHistTemp[256], 0.0f);
    // Clear resets frame data but leaves the histogram settings as constructed.
    EXPECT_EQ(frame->histConfig[2], 256);
    // The pipeline clears the measured image itself; statistics and targets
    // are rewritten by their steps.
    EXPECT_EQ(frame->pMeasuredTemp[last], 3.0f);
    EXPECT_EQ(frame->roiStats[4].fMax, 36.5f);
    EXPECT_EQ(frame->nTargetCount, 2);
    EXPECT_EQ(frame->targets[1].fTemp, 37.0f);
}

TEST(FrameBufferPoolTest, NothingBeforeAllocateAndWriterNeverBlocks) {
    CFrameBufferPool pool;
    EXPECT_EQ(pool.GetFeverWriteBuffer(), nullptr);
    EXPECT_EQ(pool.PopFeverReadBuffer(), nullptr);
    EXPECT_EQ(pool.GetRealWriteBuffer(), nullptr);
    EXPECT_EQ(pool.PopRealReadBuffer(), nullptr);
    EXPECT_FALSE(pool.CopyCurrentFever(nullptr));
}

TEST(FrameBufferPoolTest, AllocateFillsFreeQueues) {
    // The thermal side is the same in both modes; visible buffers exist only with true.
    for (bool useRealCam : {false, true}) {
        SCOPED_TRACE(useRealCam);
        CFrameBufferPool pool;
        pool.Allocate(useRealCam);
        EXPECT_EQ(pool.GetFeverFreeCount(), 5u);
        EXPECT_EQ(pool.GetFeverReadyCount(), 0u);
        EXPECT_EQ(pool.GetRealFreeCount(), useRealCam ? 5u : 0u);
        EXPECT_EQ(pool.GetRealReadyCount(), 0u);

        std::set<int> slots;
        for (int i = 0; i < 5; ++i) {
            STRUCT_IR_FRAME* frame = pool.GetFeverWriteBuffer();
            ASSERT_NE(frame, nullptr);
            // Collecting the indices in a set shows that five different frames came out, whatever
            // their order.
            slots.insert(frame->nIndex);
            for (int j = 0; j < kRoiStatsCount; ++j)
                EXPECT_EQ(frame->roiStats[j].nIndex, j);
        }
        EXPECT_EQ(slots, (std::set<int>{0, 1, 2, 3, 4}));

        STRUCT_REAL_BUFFER* buffer = pool.GetRealWriteBuffer();
        if (!useRealCam) {
            EXPECT_EQ(buffer, nullptr);
            continue;
        }
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(buffer->nIndex, 0);
        EXPECT_EQ(buffer->matImage.type(), CV_8UC4);
        EXPECT_EQ(buffer->matImage.cols, 1920);
        EXPECT_EQ(buffer->matImage.rows, 1080);
        EXPECT_TRUE(buffer->matImage.isContinuous());
        // 1920 * 1080 pixels of 4 bytes make 8294400, which kRealFrameBytes must equal. Together
        // with isContinuous this means the image can be treated as one block.
        EXPECT_EQ(buffer->matImage.total() * buffer->matImage.elemSize(), size_t(kRealFrameBytes));
        // countNonZero accepts a single channel only, so reshape(1) presents the four channels as
        // one wider image.
        EXPECT_EQ(cv::countNonZero(buffer->matImage.reshape(1)), 0);
    }
}

TEST(FrameBufferPoolTest, SixthFrameWithNothingDrawnRecyclesOldest) {
    CFrameBufferPool pool;
    pool.Allocate(false);
    std::vector<STRUCT_IR_FRAME*> written;
    for (int i = 0; i < 5; ++i) {
        STRUCT_IR_FRAME* frame = pool.GetFeverWriteBuffer();
        frame->dwStamp = 100 + i;
        written.push_back(frame);
        pool.PushFeverReadBuffer(frame);
    }
    // Capturing starts after the five ordinary writes, so the exact comparison below covers the
    // sixth call alone.
    TraceCapture trace;
    STRUCT_IR_FRAME* sixth = pool.GetFeverWriteBuffer();
    // All five frames are ready and none is free, so the oldest is taken back undrawn. The trace
    // gives the counts before that: 0 free, 5 ready.
    EXPECT_EQ(sixth, written[0]);
    EXPECT_EQ(trace.Lines(),
              std::vector<std::string>{
                  "[ S ] [ FEVER ] WDFrameBuff Empty. RDFrameBuff pop - WR[ 0 ], RD[ 5 ]"});
    // The recycled frame is now in the writer's hands and counts in neither queue.
    EXPECT_EQ(pool.GetFeverReadyCount(), 4u);
    EXPECT_EQ(pool.GetFeverFreeCount(), 0u);

    // The reader now sees the newest frames, oldest first.
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(pool.PopFeverReadBuffer(), written[i]);
    EXPECT_EQ(pool.PopFeverReadBuffer(), nullptr);
}

TEST(FrameBufferPoolTest, VisibleWriterRecyclesOldestWithoutTrace) {
    CFrameBufferPool pool;
    pool.Allocate(true);
    std::vector<STRUCT_REAL_BUFFER*> written;
    for (int i = 0; i < 5; ++i) {
        written.push_back(pool.GetRealWriteBuffer());
        pool.PushRealReadBuffer(written.back());
    }
    TraceCapture trace;
    EXPECT_EQ(pool.GetRealWriteBuffer(), written[0]);
    EXPECT_TRUE(trace.Lines().empty());
    EXPECT_EQ(pool.PopRealReadBuffer(), written[1]);
}

// The published frame is in no queue: it returns to the free queue only when
// its successor is published, so a writer can never be handed it.
TEST(FrameBufferPoolTest, PublishedFrameReturnsOnlyWithItsSuccessor) {
    CFrameBufferPool pool;
    pool.Allocate(false);
    STRUCT_IR_FRAME* a = pool.GetFeverWriteBuffer();
    a->dwStamp = 1;
    pool.PushFeverReadBuffer(a);

    ASSERT_EQ(pool.PopFeverReadBuffer(), a);
    pool.SetCurrentFever(a);
    // Recycling the published frame has no effect, so the free count stays at 4. If it were queued
    // here, the writer could overwrite it while a snapshot is being copied.
    pool.RecycleFeverBuffer(a);  // the live view gives it back after drawing
    EXPECT_EQ(pool.GetFeverFreeCount(), 4u);

    // With nothing drawn the writer circulates the other four, never a.
    for (int i = 0; i < 40; ++i) {
        // The first four rounds empty the free queue; from then on each call takes back the oldest
        // ready frame, so 40 rounds pass through the four frames ten times.
        STRUCT_IR_FRAME* frame = pool.GetFeverWriteBuffer();
        ASSERT_NE(frame, nullptr);
        ASSERT_NE(frame, a);
        pool.PushFeverReadBuffer(frame);
    }
    auto copy = std::make_unique<STRUCT_IR_FRAME>();
    ASSERT_TRUE(pool.CopyCurrentFever(copy.get()));
    EXPECT_EQ(copy->dwStamp, 1u);

    STRUCT_IR_FRAME* b = pool.PopFeverReadBuffer();
    ASSERT_NE(b, nullptr);
    const size_t freeBefore = pool.GetFeverFreeCount();
    // Publishing b releases a: after the loop no frame was free, so the count goes from 0 to 1.
    pool.SetCurrentFever(b);
    EXPECT_EQ(pool.GetFeverFreeCount(), freeBefore + 1);  // a is back
    pool.RecycleFeverBuffer(b);
    EXPECT_EQ(pool.GetFeverFreeCount(), freeBefore + 1);

    // Publishing the same frame twice hands nothing back.
    pool.SetCurrentFever(b);
    EXPECT_EQ(pool.GetFeverFreeCount(), freeBefore + 1);
}

TEST(FrameBufferPoolTest, SecondAllocatePutsEveryFrameBackIntoFree) {
    CFrameBufferPool pool;
    pool.Allocate(true);
    // Scatter the frames: two ready, one published, one in the writer's hands.
    for (int i = 0; i < 3; ++i)
        pool.PushFeverReadBuffer(pool.GetFeverWriteBuffer());
    // Leaves two frames ready and one published. The next call takes one more for the writer, so a
    // single frame is still free.
    pool.SetCurrentFever(pool.PopFeverReadBuffer());
    STRUCT_IR_FRAME* held = pool.GetFeverWriteBuffer();
    held->dwStamp = 55;
    held->pPaletted[10] = 0xFFu;
    pool.PushRealReadBuffer(pool.GetRealWriteBuffer());
    pool.SetCurrentReal(pool.PopRealReadBuffer());

    // Allocating again takes back all frames, even the one the writer still holds, so it must not
    // run while another thread uses the pool.
    pool.Allocate(true);
    EXPECT_EQ(pool.GetFeverFreeCount(), 5u);
    EXPECT_EQ(pool.GetFeverReadyCount(), 0u);
    EXPECT_EQ(pool.GetRealFreeCount(), 5u);
    EXPECT_EQ(pool.GetRealReadyCount(), 0u);
    // With nothing published the copy reports false, and held can serve as the destination.
    EXPECT_FALSE(pool.CopyCurrentFever(held));
    cv::Mat real;
    EXPECT_FALSE(pool.CopyCurrentReal(real));
    // The stamp of 55 and the painted pixel are gone: the frames come back cleared.
    EXPECT_EQ(held->dwStamp, 0u);
    EXPECT_EQ(held->pPaletted[10], 0u);

    std::set<STRUCT_IR_FRAME*> frames;
    for (int i = 0; i < 5; ++i)
        frames.insert(pool.GetFeverWriteBuffer());
    EXPECT_EQ(frames.size(), 5u);
    // The same objects are reused, so a pointer from before the second Allocate still names a pool
    // frame.
    EXPECT_TRUE(frames.count(held));
}

// Fills a frame with a pattern derived from its sequence number and stores a
// checksum of it; a frame is whole when both agree with its stamp.
void WriteFrame(STRUCT_IR_FRAME* frame, uint32_t seq) {
    uint32_t sum = 0;
    for (int i = 0; i < kIrFrameElements; ++i) {
        // Unsigned arithmetic wraps, so this is well defined for any seq. Frame 1 starts at
        // 2654435761 and frame 2 at 1013904226, so pixels at the same place differ between
        // neighbouring frames and a mixture is noticed.
        const uint32_t value = seq * 2654435761u + uint32_t(i);
        frame->pPaletted[i] = value;
        // Multiplying before adding makes the sum depend on the order of the pixels as well as on
        // their values.
        sum = sum * 31u + value;
    }
    for (int t = 0; t < kMaxTargets; ++t)
        frame->targets[t].nPixelCount = int32_t(seq);
    frame->nTrailing[0] = int32_t(sum);
    frame->dwStamp = seq;
}

// Rebuilds the pattern from the stamp and compares pixels, targets and checksum. Parts of two
// frames in one buffer cannot all agree with a single stamp.
bool FrameIsWhole(const STRUCT_IR_FRAME* frame) {
    const uint32_t seq = frame->dwStamp;
    uint32_t sum = 0;
    bool pattern = true;
    for (int i = 0; i < kIrFrameElements; ++i) {
        const uint32_t value = frame->pPaletted[i];
        pattern = pattern && value == seq * 2654435761u + uint32_t(i);
        sum = sum * 31u + value;
    }
    for (int t = 0; t < kMaxTargets; ++t)
        pattern = pattern && frame->targets[t].nPixelCount == int32_t(seq);
    return pattern && int32_t(sum) == frame->nTrailing[0];
}

// A writer at full speed, the drawing reader and a snapshot reader on the
// thermal side, and the same on the visible side, for a few seconds.
TEST(FrameBufferPoolTest, StressNoTornFrameAndWriterNeverWaits) {
    CFrameBufferPool pool;
    pool.Allocate(true);
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0}, writerMisses{0}, written{0}, drawn{0}, snapshots{0};
    std::atomic<int> realWritten{0}, realSnapshots{0}, realTorn{0};

    std::thread writer([&] {
        for (uint32_t seq = 1; !stop.load(); ++seq) {
            STRUCT_IR_FRAME* frame = pool.GetFeverWriteBuffer();
            // The pool should always have a frame to give, if need be by recycling. A miss is only
            // counted here and checked after the threads have ended.
            if (!frame) {
                ++writerMisses;
                continue;
            }
            WriteFrame(frame, seq);
            pool.PushFeverReadBuffer(frame);
            ++written;
        }
    });
    std::thread painter([&] {
        // Remembers the frame this thread published last. It stays readable without the lock
        // because only this thread publishes on the thermal side, and a published frame is not
        // handed to the writer.
        STRUCT_IR_FRAME* shown = nullptr;
        while (!stop.load()) {
            STRUCT_IR_FRAME* frame = pool.PopFeverReadBuffer();
            if (frame) {
                pool.SetCurrentFever(frame);
                shown = frame;
            }
            // The painter reads its own published frame without the lock,
            // also when no new frame came (it draws the last one again).
            if (shown && !FrameIsWhole(shown))
                ++torn;
            if (frame) {
                // The frame is the published one at this point, so this call changes nothing; it
                // returns to the free queue when the next one is published.
                pool.RecycleFeverBuffer(frame);
                ++drawn;
            } else {
                std::this_thread::yield();
            }
        }
    });
    std::thread snapshot([&] {
        auto copy = std::make_unique<STRUCT_IR_FRAME>();
        while (!stop.load()) {
            if (pool.CopyCurrentFever(copy.get())) {
                if (!FrameIsWhole(copy.get()))
                    ++torn;
                ++snapshots;
            }
            // The callback may be given null before the first publication. WriteFrame sets the
            // stamp and each target count to the same number, so comparing two of them is a quick
            // check for a torn frame.
            pool.ReadCurrentFever([&](const STRUCT_IR_FRAME* current) {
                if (current && current->targets[0].nPixelCount != int32_t(current->dwStamp))
                    ++torn;
            });
        }
    });
    std::thread realWriter([&] {
        for (uint32_t seq = 1; !stop.load(); ++seq) {
            STRUCT_REAL_BUFFER* buffer = pool.GetRealWriteBuffer();
            if (!buffer) {
                ++writerMisses;
                continue;
            }
            // One value fills every channel of every pixel, so a whole image has equal minimum and
            // maximum.
            buffer->matImage.setTo(cv::Scalar::all(seq & 0xFF));
            pool.PushRealReadBuffer(buffer);
            // This thread is both writer and publisher. It is the only one taking from the visible
            // ready queue, so the buffer it just pushed is there to be popped.
            STRUCT_REAL_BUFFER* ready = pool.PopRealReadBuffer();
            pool.SetCurrentReal(ready);
            pool.RecycleRealBuffer(ready);
            ++realWritten;
        }
    });
    std::thread realReader([&] {
        cv::Mat copy;
        while (!stop.load()) {
            if (!pool.CopyCurrentReal(copy))
                continue;
            double lo = 0, hi = 0;
            // minMaxLoc needs a single channel, hence the reshape. Different extremes mean that
            // the copy holds parts of two images.
            cv::minMaxLoc(copy.reshape(1), &lo, &hi);
            if (lo != hi)
                ++realTorn;
            ++realSnapshots;
        }
    });

    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stop = true;
    // Once all threads are joined the counters are final and no frame is in a thread's hands,
    // which the count below relies on.
    for (std::thread* t : {&writer, &painter, &snapshot, &realWriter, &realReader})
        t->join();

    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(realTorn.load(), 0);
    EXPECT_EQ(writerMisses.load(), 0);
    EXPECT_GT(written.load(), 10);
    EXPECT_GT(drawn.load(), 0);
    EXPECT_GT(snapshots.load(), 0);
    EXPECT_GT(realWritten.load(), 0);
    EXPECT_GT(realSnapshots.load(), 0);

    // Every frame is still in exactly one place: four free or ready, one published.
    std::set<STRUCT_IR_FRAME*> frames;
    // The count shows a lost frame, the set a frame queued twice: with a duplicate, count would
    // exceed the number of distinct pointers.
    size_t count = 0;
    while (STRUCT_IR_FRAME* f = pool.PopFeverReadBuffer())
        frames.insert(f), ++count;
    // The ready queue has been emptied first and the number of free frames is read once, so each
    // call takes a free frame and none is recycled.
    for (size_t n = pool.GetFeverFreeCount(); n > 0; --n)
        frames.insert(pool.GetFeverWriteBuffer()), ++count;
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(frames.size(), 4u);
}

}  // namespace
