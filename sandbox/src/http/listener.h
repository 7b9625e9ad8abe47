#pragma once
// Accepts connections (plain, or TLS with a certificate) and serves them on
// a few I/O threads, each connection read within its deadlines and size
// limits. A whole request is answered on its I/O thread, or, when its
// handler says the answer may wait, by a bounded pool of workers whose
// answer comes back to the connection. A slow client costs a socket and a
// small buffer, never a worker, and a worker that blocks never stalls the I/O.
#include "http/request_handler.h"
#include "http/settings.h"

#include <cstddef>
#include <memory>

namespace tavrik::sandbox {

struct ListenerLimits {
    std::size_t headBytes = 64 * 1024;
    // The body as sent, without its chunked framing.
    std::size_t bodyBytes = 1024 * 1024;
    std::size_t requestsPerConnection = 10000;
};

// However many cores, no more I/O threads than this are started by default.
inline constexpr int mostIoThreads = 16;

// The I/O threads a listener runs: `asked` when above 0, else one a core,
// at most mostIoThreads.
int ioThreadsFor(int asked);

class Listener {
public:
    // Throws std::runtime_error when the certificate or key cannot be used.
    Listener(const HttpSettings& settings, const ListenerLimits& limits, const RequestHandler& handler);
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    // Gives the port bound; throws std::runtime_error saying why it cannot.
    int bind();
    // Serves until stop(); call after bind().
    void run();
    // Safe from any thread, also before run(). Requests being answered are
    // finished (for a short while) before run() returns.
    void stop();

    // The most connections held open at once: HttpSettings::maxConnections,
    // or else the file limit less a reserve for the program's own files.
    std::size_t connectionBound() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace tavrik::sandbox
