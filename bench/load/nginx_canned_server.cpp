#include "load/nginx_canned_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "support/child_process.h"

namespace tavrik::bench {

namespace {

namespace fs = std::filesystem;

constexpr const char* nginxBinary = "/usr/sbin/nginx";

// A port the kernel has just handed out and taken back: free unless another
// program binds it in the moment before nginx does (then start() tries again).
int freeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    if (fd >= 0) ::close(fd);
    if (!bound) throw std::runtime_error("no free loopback port");
    return ntohs(address.sin_port);
}

bool accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// The reply as an nginx string in single quotes. A `$` would be read as a
// variable, and nginx has no escape for it inside `return`.
std::string quoted(const std::string& text) {
    std::string result = "'";
    for (const char c : text) {
        if (c == '$') throw std::runtime_error("the reply holds a '$', which nginx's return would expand");
        if (c == '\'' || c == '\\') result += '\\';
        result += c;
    }
    return result + "'";
}

std::string configuration(const std::string& folder, int port, const std::string& path, const std::string& reply,
                          int workers) {
    const std::string temp = folder + "/temp";
    return "daemon off;\n"
           "master_process on;\n"
           "worker_processes " +
           std::to_string(workers) +
           ";\n"
           "pid " +
           folder + "/nginx.pid;\nlock_file " + folder + "/nginx.lock;\nerror_log " + folder +
           "/error.log warn;\n"
           "events { worker_connections 4096; }\n"
           "http {\n"
           "    access_log off;\n"
           "    client_body_temp_path " +
           temp + "/body;\n    proxy_temp_path " + temp + "/proxy;\n    fastcgi_temp_path " + temp +
           "/fastcgi;\n    uwsgi_temp_path " + temp + "/uwsgi;\n    scgi_temp_path " + temp +
           "/scgi;\n"
           // Every kept-alive client stays on its one connection for the
           // whole run, as with the other servers.
           "    keepalive_requests 100000000;\n"
           "    keepalive_timeout 75s;\n"
           "    tcp_nodelay on;\n"
           "    server {\n"
           "        listen 127.0.0.1:" +
           std::to_string(port) +
           ";\n"
           "        location = " +
           path +
           " {\n"
           "            default_type \"text/xml; charset=utf-8\";\n"
           "            return 200 " +
           quoted(reply) +
           ";\n"
           "        }\n"
           "    }\n"
           "}\n";
}

std::string contents(const std::string& file) {
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

NginxCannedServer::NginxCannedServer(const std::string& reply, const std::string& path, int workers) : path_(path) {
    if (::access(nginxBinary, X_OK) != 0) throw std::runtime_error(std::string(nginxBinary) + " is not installed");
    std::string pattern = (fs::temp_directory_path() / "tavrik-bench-nginx-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
    folder_ = pattern;
    try {
        fs::create_directories(folder_ + "/temp");
        start(reply, workers);
    } catch (...) {
        fs::remove_all(folder_);
        throw;
    }
}

void NginxCannedServer::start(const std::string& reply, int workers) {
    const std::string conf = folder_ + "/nginx.conf", log = folder_ + "/startup.log";
    for (int attempt = 0; attempt < 3; ++attempt) {
        port_ = freeLoopbackPort();
        std::ofstream(conf) << configuration(folder_, port_, path_, reply, workers);
        pid_ = startChild({nginxBinary, "-e", folder_ + "/error.log", "-p", folder_, "-c", conf},
                          {"PATH=/usr/sbin:/usr/bin:/bin"}, {{}, -1, log, true});
        for (int waited = 0; waited < 10000; waited += 20) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            if (accepts(port_)) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (pid_ > 0) {
            stopChild(pid_);
            pid_ = -1;
        }
    }
    throw std::runtime_error("nginx did not start: " + contents(log) + contents(folder_ + "/error.log"));
}

NginxCannedServer::~NginxCannedServer() {
    if (pid_ > 0) stopChild(pid_);
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

std::string NginxCannedServer::url() const { return "http://127.0.0.1:" + std::to_string(port_) + path_; }

}  // namespace tavrik::bench
