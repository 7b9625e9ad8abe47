/*
 * Runs a small HTTPS server on one background thread, using a key and certificate generated at
 * construction. The constructor writes the certificate to trust into a temporary file, prepares
 * the TLS context, opens the listener and only then starts the thread. run() takes one connection
 * at a time, reads a request head and sends the fixed reply, counting answers and resumed sessions
 * in atomics that the test reads from its own thread. The destructor stops the thread before
 * releasing what it uses.
 */
#include "tls_loopback_server.h"

#include "loopback_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace tavrik::test {
namespace {

[[noreturn]] void fail(const char* what) { throw std::runtime_error(std::string("TlsLoopbackServer: ") + what); }

struct KeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct CertFree {
    void operator()(X509* p) const { X509_free(p); }
};

void addExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The context tells OpenSSL which certificates the value refers to; for a self-signed one,
    // issuer and cert are the same.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    if (!ext) fail("certificate extension");
    // X509_add_ext stores a copy, so the extension made here must still be freed.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// A certificate for `key` naming `subject`, signed by the issuer (its own
// key and certificate), or self-signed when there is none.
std::unique_ptr<X509, CertFree> makeCertificate(EVP_PKEY* key, const char* subject, long fromDays, long toDays,
                                                bool isAuthority, const std::string& altName, EVP_PKEY* issuerKey,
                                                X509* issuer, long serial) {
    std::unique_ptr<X509, CertFree> cert(X509_new());
    // Versions count from zero: 2 means X.509 v3, the first to allow extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Days relative to now: -1 becomes -86400 seconds, so the certificate is valid since
    // yesterday. A negative toDays makes one that has already expired.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), fromDays * 86400L);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), toDays * 86400L);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(subject), -1, -1, 0);
    X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
    X509_set_pubkey(cert.get(), key);
    addExtension(cert.get(), issuer ? issuer : cert.get(), NID_basic_constraints,
                 isAuthority ? "critical,CA:TRUE" : "critical,CA:FALSE");
    if (!altName.empty()) addExtension(cert.get(), issuer ? issuer : cert.get(), NID_subject_alt_name, altName);
    // Must come last, as the signature covers every field set above.
    if (X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) == 0) fail("sign");
    return cert;
}

}  // namespace

TlsLoopbackServer::TlsLoopbackServer(const TlsServerOptions& options) {
    // OpenSSL writes through plain write(): a client that drops the
    // connection must end that write with an error, not end the test process.
    ::signal(SIGPIPE, SIG_IGN);
    std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_EC_gen("P-256")), authorityKey;
    if (!key) fail("key");
    std::unique_ptr<X509, CertFree> authority, cert;
    if (options.issuedByTestCa) {
        authorityKey.reset(EVP_EC_gen("P-256"));
        if (!authorityKey) fail("key");
        authority =
            makeCertificate(authorityKey.get(), "loopback test authority", -1, 30, true, "", nullptr, nullptr, 1);
        // Serial 2, because the authority's own certificate already uses 1 under the same issuer
        // name.
        cert = makeCertificate(key.get(), "loopback test", options.validFromDays, options.validToDays, false,
                               options.subjectAltName, authorityKey.get(), authority.get(), 2);
    } else {
        // Self-signed, so that it is its own trust anchor.
        cert = makeCertificate(key.get(), "loopback test", options.validFromDays, options.validToDays, true,
                               options.subjectAltName, nullptr, nullptr, 1);
    }
    body_ = options.replyBody;

    char path[] = "/tmp/tavrik-test-cert-XXXXXX";
    // mkstemp replaces the X's in path with the name it chose, so path is read only afterwards.
    const int fd = ::mkstemp(path);
    if (fd < 0) fail("mkstemp");
    FILE* file = ::fdopen(fd, "w");
    // Clients must trust the signer, so the authority's certificate is written when there is one.
    // fclose then also closes fd.
    PEM_write_X509(file, authority ? authority.get() : cert.get());
    std::fclose(file);
    certificateFile_ = path;

    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    context_ = ctx;
    // The context takes its own references to certificate and key, so the local owners may free
    // theirs on return.
    if (!ctx || SSL_CTX_use_certificate(ctx, cert.get()) != 1 || SSL_CTX_use_PrivateKey(ctx, key.get()) != 1)
        fail("context");
    // The callback accepts whatever certificate the client presents, and without
    // SSL_VERIFY_FAIL_IF_NO_PEER_CERT a client that sends none gets through too.
    if (options.requestClientCertificate)
        SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, [](int, X509_STORE_CTX*) { return 1; });

    listener_ = listenOnLoopback(&port_);
    // Started last, since run() reads the listener, context and body without a lock.
    thread_ = std::thread([this] { run(); });
}

TlsLoopbackServer::~TlsLoopbackServer() {
    // The signal ends run()'s poll. A connection in progress is finished first, so join() may wait
    // for its timeouts; the listener and context must outlive the thread.
    stop_.stop();
    thread_.join();
    ::close(listener_);
    SSL_CTX_free(static_cast<SSL_CTX*>(context_));
    std::remove(certificateFile_.c_str());
}

std::string TlsLoopbackServer::url(std::string_view path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void TlsLoopbackServer::run() {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_.fd(), POLLIN, 0}};
    for (;;) {
        // Waits without a time limit; a failed poll, for instance one interrupted by a signal, is
        // simply repeated.
        if (::poll(fds, 2, -1) < 0) continue;
        // Checked before accepting, so a client still queued when the server stops is not served.
        if (fds[1].revents & POLLIN) return;
        const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0) continue;
        // A client that stops half-way cannot hold the server for long.
        timeval limit{2, 0};
        ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        SSL* ssl = SSL_new(static_cast<SSL_CTX*>(context_));
        SSL_set_fd(ssl, socket);
        // Fails when the client refuses the certificate; such a connection is closed without being
        // counted.
        if (SSL_accept(ssl) == 1) {
            if (SSL_session_reused(ssl)) ++resumed_;
            std::string request;
            char chunk[4096];
            // Searches everything received so far, so a blank line split between two reads is
            // still found. Reading ends with the head; a body is not waited for.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const int n = SSL_read(ssl, chunk, sizeof chunk);
                // Covers a closed connection, an error and the two-second timeout alike; the
                // incomplete request then gets no reply.
                if (n <= 0) break;
                request.append(chunk, size_t(n));
            }
            if (request.find("\r\n\r\n") != std::string::npos) {
                const std::string reply =
                    "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(body_.size()) +
                    "\r\nConnection: close\r\n\r\n" + body_;
                // Counted after the write, so a client may hold the reply a moment before
                // answered() includes it.
                if (SSL_write(ssl, reply.data(), int(reply.size())) > 0) ++answered_;
                SSL_shutdown(ssl);
            }
        }
        // SSL_free leaves a descriptor given through SSL_set_fd open, hence the separate close.
        SSL_free(ssl);
        ::close(socket);
    }
}

}  // namespace tavrik::test
