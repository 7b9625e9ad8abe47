// A small HTTPS server on 127.0.0.1 inside the test process, with a
// certificate made on the spot, for the client's certificate checks. It
// answers every request with 200 and the options' body, one request per
// connection.
#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <thread>

#include "loopback_socket.h"

namespace tavrik::test {

struct TlsServerOptions {
    std::string subjectAltName = "IP:127.0.0.1";  // whom the certificate names
    long validFromDays = -1;                      // relative to now
    long validToDays = 30;
    bool requestClientCertificate = false;  // ask for one, but do not insist
    // Sign the server's certificate with a test authority made on the spot;
    // certificateFile() then holds the authority's certificate, not the server's.
    bool issuedByTestCa = false;
    std::string replyBody = "<ok/>";
};

class TlsLoopbackServer {
public:
    explicit TlsLoopbackServer(const TlsServerOptions& options = {});
    ~TlsLoopbackServer();
    TlsLoopbackServer(const TlsLoopbackServer&) = delete;
    TlsLoopbackServer& operator=(const TlsLoopbackServer&) = delete;

    // https://127.0.0.1:<port><path>
    std::string url(std::string_view path = "/") const;
    // A PEM file holding the certificate to trust: the server's own, or the
    // test authority's.
    const std::string& certificateFile() const noexcept { return certificateFile_; }
    // Requests answered after a completed handshake.
    int answered() const noexcept { return answered_.load(); }
    // Handshakes that resumed a session of an earlier one.
    int resumed() const noexcept { return resumed_.load(); }

private:
    void run();

    void* context_ = nullptr;  // SSL_CTX, kept out of the header
    int listener_ = -1;
    int port_ = 0;
    StopSignal stop_;
    std::string certificateFile_;
    std::string body_;
    std::atomic<int> answered_{0};
    std::atomic<int> resumed_{0};
    std::thread thread_;
};

}  // namespace tavrik::test
