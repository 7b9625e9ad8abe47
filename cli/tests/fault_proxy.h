// An HTTP proxy on 127.0.0.1 in front of a server, that fails some of the
// send requests (GroupSms, PtpSms) passing through it, each in one of three
// ways: it forwards the request and drops the answer, answers 500 without
// forwarding, or closes the connection without forwarding. Other requests
// pass untouched. The 3rd, 6th and 9th send requests fail in each of the
// three ways; after them, which request fails, and how, comes from a seeded
// random sequence.
#pragma once

#include <atomic>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "loopback_socket.h"

class FaultProxy {
public:
    // percent: the chance of each kind of failure for one send request.
    FaultProxy(int upstreamPort, unsigned seed, int percent);
    ~FaultProxy();
    FaultProxy(const FaultProxy&) = delete;
    FaultProxy& operator=(const FaultProxy&) = delete;

    std::string url(const std::string& path) const;

    std::atomic<int> forwarded{0}, answersDropped{0}, answered500{0}, closedBeforeForwarding{0};

private:
    enum class Fault { none, dropAnswer, answer500, closeFirst };
    Fault nextFault();
    void acceptLoop();
    void serve(int client);
    bool exchange(const std::string& request, std::string& response);

    int upstreamPort_;
    int listener_ = -1;
    int port_ = 0;
    int percent_;
    tavrik::test::StopSignal stop_;
    std::mutex mutex_;
    std::mt19937 random_;
    int sends_ = 0;
    std::vector<std::thread> workers_;
    std::thread acceptor_;
};
