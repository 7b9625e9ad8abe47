#include "http/injected_fault.h"

#include "http/guarded_server.h"

#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <memory>
#include <thread>

namespace tavrik::sandbox {
namespace {

// A dripped answer leaves in this many pieces, one per share of the time.
constexpr std::size_t dripPieces = 20;

}  // namespace

void applyInjectedFault(const InjectedFault& fault, httplib::Response& response) {
    switch (fault.kind) {
        case FaultKind::Delay:
            std::this_thread::sleep_for(fault.duration);
            return;
        case FaultKind::Drip: {
            auto body = std::make_shared<std::string>(std::move(response.body));
            const std::string type = response.get_header_value("Content-Type");
            response.body.clear();
            const std::size_t piece = std::max<std::size_t>(1, (body->size() + dripPieces - 1) / dripPieces);
            const auto pause = fault.duration / static_cast<int>(dripPieces);
            response.set_content_provider(
                body->size(), type,
                [body, piece, pause](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                    std::this_thread::sleep_for(pause);
                    sink.write(body->data() + offset, std::min(piece, length));
                    // Each piece leaves now, not with the rest of the answer.
                    if (ConnectionStream* connection = currentConnection()) return connection->flush();
                    return true;
                });
            return;
        }
        case FaultKind::DropAnswer:
            // The call was done; its answer is lost with the connection.
            if (ConnectionStream* connection = currentConnection()) {
                connection->stopReading();
                ::shutdown(connection->socket(), SHUT_RDWR);
            }
            response.set_header("Connection", "close");
            return;
        default:
            return;
    }
}

}  // namespace tavrik::sandbox
