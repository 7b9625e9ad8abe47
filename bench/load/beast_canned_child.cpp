// The Beast canned server, one io_context a thread, as a program of its own,
// so that it meets its clients across a process boundary as the sandbox
// program does:
//
//   beast_canned_child THREADS PATH REPLY
//
// prints "listening on http://127.0.0.1:PORT" and answers every POST to PATH
// with the bytes of REPLY until it is stopped by a signal.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "load/beast_canned_server.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s THREADS PATH REPLY\n", argv[0]);
        return 2;
    }
    const int threads = std::atoi(argv[1]);
    const std::string path = argv[2];
    if (threads < 1 || path.empty() || path.front() != '/') {
        std::fprintf(stderr, "%s: THREADS must be a positive number and PATH start with /\n", argv[0]);
        return 2;
    }
    const tavrik::bench::BeastCannedServer server(argv[3], path, threads,
                                                  tavrik::bench::BeastCannedServer::Layout::contextPerThread);
    const std::string url = server.url();
    std::printf("listening on %s\n", url.substr(0, url.size() - path.size()).c_str());
    std::fflush(stdout);
    // The server's own threads serve; this one only waits for the signal
    // that ends the process.
    for (;;) ::pause();
}
