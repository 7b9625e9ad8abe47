#include "load/httplib_canned_server.h"

#include <httplib.h>

#include <chrono>
#include <thread>

namespace tavrik::bench {

struct HttplibCannedServer::State {
    std::string reply;
    std::string path;
    httplib::Server server;
    int port = 0;
    std::thread thread;
};

HttplibCannedServer::HttplibCannedServer(std::string reply, const std::string& path, int workers)
        : state_(std::make_unique<State>()) {
    State& state = *state_;
    state.reply = std::move(reply);
    state.path = path;
    state.server.set_tcp_nodelay(true);
    state.server.set_keep_alive_max_count(10000);
    state.server.new_task_queue = [workers] { return new httplib::ThreadPool(static_cast<std::size_t>(workers)); };
    state.server.Post(path, [&state](const httplib::Request&, httplib::Response& response) {
        response.set_content(state.reply, "text/xml; charset=utf-8");
    });
    state.port = state.server.bind_to_any_port("127.0.0.1");
    state.thread = std::thread([&state] { state.server.listen_after_bind(); });
    while (!state.server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

HttplibCannedServer::~HttplibCannedServer() {
    state_->server.stop();
    state_->thread.join();
}

std::string HttplibCannedServer::url() const {
    return "http://127.0.0.1:" + std::to_string(state_->port) + state_->path;
}

}  // namespace tavrik::bench
