// Free/ready circulation of the thermal frames: a writer that takes a frame
// and queues it, and a reader that takes the oldest ready frame, publishes it
// and gives it back, as the processing and UI threads do (frames not filled).
#include <benchmark/benchmark.h>

#include "camera/FrameBufferPool.h"

namespace {

CFrameBufferPool* g_pool = nullptr;

void BM_CirculationOneThread(benchmark::State& state) {
    CFrameBufferPool pool;
    pool.Allocate(false);
    for (auto _ : state) {
        STRUCT_IR_FRAME* frame = pool.GetFeverWriteBuffer();
        pool.PushFeverReadBuffer(frame);
        STRUCT_IR_FRAME* ready = pool.PopFeverReadBuffer();
        pool.SetCurrentFever(ready);
        pool.RecycleFeverBuffer(ready);
        benchmark::DoNotOptimize(ready);
    }
}
BENCHMARK(BM_CirculationOneThread);

// Thread 0 writes, thread 1 reads; the time is per operation of each thread.
void BM_CirculationWriterReader(benchmark::State& state) {
    if (state.thread_index() == 0) {
        g_pool = new CFrameBufferPool;
        g_pool->Allocate(false);
    }
    long written = 0, drawn = 0, empty = 0;
    for (auto _ : state) {
        if (state.thread_index() == 0) {
            STRUCT_IR_FRAME* frame = g_pool->GetFeverWriteBuffer();
            frame->dwStamp++;
            g_pool->PushFeverReadBuffer(frame);
            ++written;
        } else if (STRUCT_IR_FRAME* frame = g_pool->PopFeverReadBuffer()) {
            g_pool->SetCurrentFever(frame);
            g_pool->RecycleFeverBuffer(frame);
            ++drawn;
        } else {
            ++empty;
        }
    }
    if (state.thread_index() == 0) {
        state.counters["written"] = double(written);
    } else {
        state.counters["drawn"] = double(drawn);
        state.counters["reader_empty"] = double(empty);
    }
    if (state.thread_index() == 0) {
        // Both threads have left the loop (it ends on a barrier).
        delete g_pool;
        g_pool = nullptr;
    }
}
BENCHMARK(BM_CirculationWriterReader)->Threads(2)->UseRealTime();

}  // namespace
