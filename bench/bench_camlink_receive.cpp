// Receiving 640 x 481 raw frames over loopback with 1, 2 and 4 cameras at once,
// each on its own receiving thread as the camera manager runs it: Irvex's
// DIDER_GetIRImages from simulated cameras that send as fast as they are
// read, against a plain send/recv loop of messages of the same size on
// sockets left at the kernel's own buffer sizing. Each iteration receives a
// batch on every connection, first one way and then the other, in turn.
// Counters: time and receive-thread CPU per frame of both, and their ratios
// (Irvex / plain).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "bench/paired.h"
#include "camlink/irvex.h"
#include "sim/camsim.h"

namespace {

constexpr int kBatch = 20;  // frames per connection and iteration
constexpr size_t kFrameBytes = IRF_HEADER_BYTES + 2 * size_t(IRF_FRAME_WORDS_640);

double ThreadCpuMicros() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

// One camera as the camera manager holds it.
class IrvexLink {
public:
    bool Open() {
        camsim::Settings settings;
        settings.sensor = 0x21;
        settings.frameRate = 0;  // as fast as we read
        m_sim = std::make_unique<camsim::CameraSimulator>(settings);
        if (!m_sim->Start(0))
            return false;
        m_image.resize(IRF_FRAME_WORDS_640);
        m_staging.resize(IRF_STAGING_BYTES);
        std::memset(&m_data, 0, sizeof(m_data));
        m_data.image = m_image.data();
        m_data.imageWords = IRF_FRAME_WORDS_640;
        m_data.recvBuffer = m_staging.data();
        return DIDER_Connect2(&m_sock, &m_timer, "127.0.0.1", m_sim->Port(), &m_data) == IRF_OK &&
               DIDER_SendCommand(m_sock, &m_timer, IR_CMD_STREAM_START) == IRF_OK;
    }
    ~IrvexLink() { DIDER_Disconnect(&m_sock, &m_timer); }
    // Receives n frames; false on a failure or a message that is no frame.
    bool Receive(int n) {
        for (int i = 0; i < n;) {
            if (DIDER_GetIRImages(m_sock, &m_timer, &m_data) != IRF_OK)
                return false;
            i += m_data.msgKind == IRF_KIND_FRAME;
        }
        return true;
    }

private:
    std::unique_ptr<camsim::CameraSimulator> m_sim;
    std::vector<uint16_t> m_image;
    std::vector<uint8_t> m_staging;
    IRF_IR_CAM_DATA_T m_data;
    IRF_SOCKET_T m_sock = -1;
    IRF_TIMER_T m_timer = nullptr;
};

// The baseline: a thread that sends frame-sized messages for as long as the
// peer reads, and a receiver that recv()s them whole into one buffer.
class PlainLink {
public:
    bool Open() {
        const int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
            listen(listener, 1) != 0 ||
            getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            close(listener);
            return false;
        }
        m_sock = socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        setsockopt(m_sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        if (connect(m_sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            close(listener);
            return false;
        }
        const int peer = accept(listener, nullptr, nullptr);
        close(listener);
        if (peer < 0)
            return false;
        m_sender = std::thread([this, peer] {
            std::vector<uint8_t> frame(kFrameBytes, 0x5A);
            while (!m_stop) {
                if (send(peer, frame.data(), frame.size(), MSG_NOSIGNAL) <= 0)
                    break;
            }
            close(peer);
        });
        m_buffer.resize(kFrameBytes);
        return true;
    }
    ~PlainLink() {
        m_stop = true;
        if (m_sock >= 0)
            shutdown(m_sock, SHUT_RDWR);
        if (m_sender.joinable())
            m_sender.join();
        if (m_sock >= 0)
            close(m_sock);
    }
    bool Receive(int n) {
        for (int i = 0; i < n; ++i) {
            for (size_t got = 0; got < kFrameBytes;) {
                const ssize_t r = recv(m_sock, m_buffer.data() + got, kFrameBytes - got, 0);
                if (r <= 0)
                    return false;
                got += size_t(r);
            }
        }
        return true;
    }

private:
    int m_sock = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_sender;
    std::vector<uint8_t> m_buffer;
};

struct Batch {
    double wallMicros = 0.0;
    double cpuMicros = 0.0;  // all receiving threads together
    bool ok = true;
};

// Every link receives kBatch frames on a thread of its own, all at once.
template <typename Link>
Batch ReceiveBatch(std::vector<std::unique_ptr<Link>>& links) {
    std::vector<double> cpu(links.size());
    std::atomic<bool> ok{true};
    Batch batch;
    batch.wallMicros = bench::MicrosOf([&] {
        std::vector<std::thread> threads;
        for (size_t i = 0; i < links.size(); ++i) {
            threads.emplace_back([&, i] {
                const double start = ThreadCpuMicros();
                if (!links[i]->Receive(kBatch))
                    ok = false;
                cpu[i] = ThreadCpuMicros() - start;
            });
        }
        for (std::thread& t : threads)
            t.join();
    });
    for (double c : cpu)
        batch.cpuMicros += c;
    batch.ok = ok;
    return batch;
}

void BM_ReceiveFrames(benchmark::State& state) {
    const int cameras = static_cast<int>(state.range(0));
    std::vector<std::unique_ptr<IrvexLink>> irvex;
    std::vector<std::unique_ptr<PlainLink>> plain;
    for (int i = 0; i < cameras; ++i) {
        irvex.push_back(std::make_unique<IrvexLink>());
        plain.push_back(std::make_unique<PlainLink>());
        if (!irvex.back()->Open() || !plain.back()->Open()) {
            state.SkipWithError("no loopback connection");
            return;
        }
    }
    // One batch each first: connections settle, buffers grow.
    ReceiveBatch(irvex);
    ReceiveBatch(plain);
    std::vector<double> wallA, cpuA, wallB, cpuB;
    bool irvexFirst = true;
    for (auto _ : state) {
        Batch a, b;
        if (irvexFirst) {
            a = ReceiveBatch(irvex);
            b = ReceiveBatch(plain);
        } else {
            b = ReceiveBatch(plain);
            a = ReceiveBatch(irvex);
        }
        irvexFirst = !irvexFirst;
        if (!a.ok || !b.ok) {
            state.SkipWithError("receive failed");
            return;
        }
        const double frames = double(kBatch) * cameras;
        wallA.push_back(a.wallMicros / frames);
        cpuA.push_back(a.cpuMicros / frames);
        wallB.push_back(b.wallMicros / frames);
        cpuB.push_back(b.cpuMicros / frames);
    }
    const double wa = bench::Median(wallA), wb = bench::Median(wallB);
    const double ca = bench::Median(cpuA), cb = bench::Median(cpuB);
    state.counters["irvex_us_per_frame"] = wa;
    state.counters["plain_us_per_frame"] = wb;
    state.counters["irvex_cpu_us_per_frame"] = ca;
    state.counters["plain_cpu_us_per_frame"] = cb;
    state.counters["time_ratio"] = wb > 0.0 ? wa / wb : 0.0;
    state.counters["cpu_ratio"] = cb > 0.0 ? ca / cb : 0.0;
    state.counters["irvex_fps"] = wa > 0.0 ? 1e6 / wa : 0.0;
    state.SetBytesProcessed(state.iterations() * 2 * kBatch * cameras * int64_t(kFrameBytes));
}
BENCHMARK(BM_ReceiveFrames)
    ->ArgName("cameras")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
