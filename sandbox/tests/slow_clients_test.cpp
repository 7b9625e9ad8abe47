// Ten thousand slow connections, each trickling its request a byte every
// five seconds, beside one fast client making GetCredit calls on a
// connection of its own: the fast calls stay quick, and the idle
// connections cost the program little memory. The program runs as it is
// started by hand, in a process of its own (the two ends of 10,000
// connections would not fit one process's file limit). Loopback only,
// bounded in count and time.
#include "curl_client.h"
#include "soap_envelopes.h"
#include "util/file_limit.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

extern char** environ;

using namespace tavrik::sandbox;
using namespace tavrik::sandbox::testing;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t slowConnections = 10000;
constexpr auto trickleInterval = 5s;
// The program's head deadline, counted from a request's first byte: the
// slow connections are cut then, so the measuring ends before it.
constexpr auto headDeadline = 10s;
constexpr auto measuredUntil = headDeadline - 1500ms;
// However slow the machine, the measuring runs at least this long.
constexpr auto shortestWindow = 3s;

// The sandbox program on an ephemeral loopback port, stopped with SIGTERM.
class SandboxProcess {
public:
    SandboxProcess() {
        int out[2];
        if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::string program = TAVRIK_SANDBOX_PROGRAM;
        std::vector<std::string> arguments{program, "--port", "0", "--quiet"};
        std::vector<char*> argv;
        argv.reserve(arguments.size() + 1);
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        const int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (spawned != 0) throw std::runtime_error("cannot start " + program);
        // "listening on http://127.0.0.1:PORT"
        std::string line;
        char c = 0;
        while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
        ::close(out[0]);
        const auto colon = line.rfind(':');
        if (line.rfind("listening on http://127.0.0.1:", 0) != 0 || colon == std::string::npos)
            throw std::runtime_error("unexpected first line: " + line);
        port_ = std::stoi(line.substr(colon + 1));
    }
    ~SandboxProcess() {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    SandboxProcess(const SandboxProcess&) = delete;
    SandboxProcess& operator=(const SandboxProcess&) = delete;

    int port() const { return port_; }

    // VmRSS from /proc, in bytes.
    std::size_t residentBytes() const {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        std::string field;
        while (status >> field) {
            if (field == "VmRSS:") {
                std::size_t kilobytes = 0;
                status >> kilobytes;
                return kilobytes * 1024;
            }
        }
        return 0;
    }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

int connectTo(int port) {
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (socket < 0 || ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (socket >= 0) ::close(socket);
        return -1;
    }
    return socket;
}

// Closed, or answered (a 408 would be one): no longer held by the server.
bool cutOff(int socket) {
    pollfd entry{socket, POLLIN, 0};
    return ::poll(&entry, 1, 0) != 0;
}

double millisecondsOf(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

TEST(TenThousandSlowConnections, CostASocketEachAndNeverSlowAFastClient) {
    // Both ends of the connections are files: this process holds one end.
    const std::size_t files = raiseFileLimit();
    ASSERT_GE(files, slowConnections + 100) << "the hard limit of open files is too low for the test";
    SandboxProcess sandbox;
    const std::string url = "http://127.0.0.1:" + std::to_string(sandbox.port()) + "/TavrikWebservice.svc";
    const std::string credit =
        clientEnvelope("GetCredit", security(TAVRIK_SANDBOX_DEMO_USERNAME, TAVRIK_SANDBOX_DEMO_PASSWORD));
    CurlClient fast;
    const auto call = [&] {
        const auto start = Clock::now();
        const HttpResult reply = fast.post(url, credit, actionOf("GetCredit"));
        EXPECT_EQ(reply.status, 200);
        return Clock::now() - start;
    };
    for (int i = 0; i < 200; ++i) call();
    const std::size_t residentBefore = sandbox.residentBytes();

    // Each connection sends the first byte of a request head as it opens,
    // and one more byte every five seconds after.
    const std::string head = "POST /TavrikWebservice.svc HTTP/1.1\r\nHost: localhost\r\n";
    std::vector<int> slow;
    slow.reserve(slowConnections);
    const auto firstByte = Clock::now();
    for (std::size_t i = 0; i < slowConnections; ++i) {
        const int socket = connectTo(sandbox.port());
        ASSERT_GE(socket, 0) << "connection " << i << " was not taken";
        ASSERT_EQ(::send(socket, head.data(), 1, MSG_NOSIGNAL), 1);
        slow.push_back(socket);
    }
    const auto allOpen = Clock::now();
    const auto windowEnd = firstByte + measuredUntil;
    ASSERT_GE(windowEnd - allOpen, shortestWindow)
        << "opening the connections took " << millisecondsOf(allOpen - firstByte) << " ms";

    std::atomic<bool> trickling{true};
    std::thread trickler([&] {
        std::size_t sent = 1;
        for (auto next = firstByte + trickleInterval; trickling && sent < head.size(); next += trickleInterval) {
            while (trickling && Clock::now() < next) std::this_thread::sleep_for(10ms);
            if (!trickling) break;
            for (const int socket : slow) ::send(socket, head.data() + sent, 1, MSG_NOSIGNAL);
            ++sent;
        }
    });

    // The fast client calls throughout the window; the memory is read once
    // every connection holds two bytes of its head.
    std::vector<double> latencies;
    std::size_t residentHeld = 0;
    const auto memoryAt = firstByte + trickleInterval + 1s;
    while (Clock::now() < windowEnd) {
        latencies.push_back(millisecondsOf(call()));
        if (residentHeld == 0 && Clock::now() >= memoryAt) residentHeld = sandbox.residentBytes();
        std::this_thread::sleep_for(2ms);
    }
    const std::size_t cut = static_cast<std::size_t>(std::count_if(slow.begin(), slow.end(), cutOff));
    trickling = false;
    trickler.join();
    for (const int socket : slow) ::close(socket);

    EXPECT_EQ(cut, 0u) << "slow connections were cut inside the window";
    ASSERT_GE(latencies.size(), 100u);
    std::sort(latencies.begin(), latencies.end());
    const double p99 = latencies[latencies.size() * 99 / 100];
    const double worst = latencies.back();
    EXPECT_LE(p99, 50.0) << latencies.size() << " calls";
    EXPECT_LE(worst, 200.0) << latencies.size() << " calls";
    ASSERT_GT(residentHeld, 0u);
    const double perConnection =
        static_cast<double>(residentHeld > residentBefore ? residentHeld - residentBefore : 0) / slowConnections;
    EXPECT_LT(perConnection, 64.0 * 1024);
    std::cout << latencies.size() << " fast calls beside " << slowConnections << " slow connections: p50 "
              << latencies[latencies.size() / 2] << " ms, p99 " << p99 << " ms, worst " << worst << " ms; "
              << perConnection / 1024 << " KiB resident per slow connection\n";
}

}  // namespace
