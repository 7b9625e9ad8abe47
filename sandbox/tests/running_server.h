/*
 * Binds the HTTP server in the constructor, then runs it on a background thread until the
 * destructor stops and joins it. The SOAP endpoint and the admin API share one provider and one
 * fault plan, which a test can also reach directly through the accessors. The address is settled
 * before the thread starts, so the URLs and the port are complete once construction ends.
 */
#pragma once
// The sandbox's HTTP server running in-process on an ephemeral loopback
// port, stopped when the object goes.
#include "http/server.h"
#include "provider/seeded_inbox.h"
#include "provider/sms_provider.h"
#include "soap/endpoint.h"
#include "store/memory_store.h"

#include <thread>

namespace tavrik::sandbox::testing {

class RunningServer {
public:
    RunningServer(std::vector<Account> accounts, const Clock& clock, const HttpSettings& options = quietOnAnyPort())
            : RunningServer(std::make_unique<MemoryStore>(seedContents(std::move(accounts), clock.now())), clock,
                            options) {}
    // Over a store prepared by the test.
    RunningServer(std::unique_ptr<Store> store, const Clock& clock, const HttpSettings& options = quietOnAnyPort())
            : provider_(std::move(store), clock),
              endpoint_(provider_, TAVRIK_SERVICE_NAMESPACE),
              admin_(provider_, adminToken, exchanges_, faults_),
              server_(endpoint_, options, &admin_) {
        endpoint_.setFaultPlan(&faults_);
        server_.recordExchanges(exchanges_);
        baseUrl_ = server_.bind();
        admin_.setServiceAddress(endpointUrl());
        port_ = std::stoi(baseUrl_.substr(baseUrl_.rfind(':') + 1));
        thread_ = std::thread([this] { server_.run(); });
    }
    ~RunningServer() {
        // join() waits for the thread, which is still inside run() until stop() ends it.
        server_.stop();
        thread_.join();
    }
    RunningServer(const RunningServer&) = delete;
    RunningServer& operator=(const RunningServer&) = delete;

    std::string endpointUrl() const { return baseUrl_ + "/TavrikWebservice.svc"; }
    const std::string& baseUrl() const { return baseUrl_; }
    int port() const { return port_; }
    SmsProvider& provider() { return provider_; }
    FaultPlan& faults() { return faults_; }
    ExchangeLog& exchanges() { return exchanges_; }

    static constexpr const char* adminToken = "test-admin-token-0123456789";

    static HttpSettings quietOnAnyPort() {
        HttpSettings options;
        options.port = 0;
        options.quiet = true;
        return options;
    }

private:
    // Members are built in this order, so the log and the plan exist before endpoint_ and admin_
    // receive them.
    SmsProvider provider_;
    ExchangeLog exchanges_;
    FaultPlan faults_;
    SoapEndpoint endpoint_;
    AdminApi admin_;
    HttpServer server_;
    std::string baseUrl_;
    int port_ = 0;
    std::thread thread_;
};

}  // namespace tavrik::sandbox::testing
