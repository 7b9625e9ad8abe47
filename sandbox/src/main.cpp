// tavrik-sandbox: a local stand-in for the TavrikWebservice SOAP service.
#include "admin/admin_api.h"
#include "http/listener.h"
#include "http/server.h"
#include "provider/accounts_file.h"
#include "provider/demo_account.h"
#include "provider/seeded_inbox.h"
#include "provider/sms_provider.h"
#include "server_options.h"
#include "soap/endpoint.h"
#include "soap/namespaces.h"
#include "store/memory_store.h"
#include "store/sqlite_store.h"
#include "util/file_limit.h"
#include "util/random_text.h"

#include "http/host_check.h"

#include <malloc.h>
#include <pthread.h>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <thread>

using namespace tavrik::sandbox;

int main(int argc, char** argv) {
    ServerOptions options;
    std::string adminToken;
    try {
        options = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
        if (!options.help && !options.version)
            adminToken = chooseAdminToken(options, std::getenv("TAVRIK_SANDBOX_ADMIN_TOKEN"));
    } catch (const std::invalid_argument& error) {
        std::cerr << "tavrik-sandbox: " << error.what() << "\n\n" << usageText();
        return 2;
    } catch (const std::runtime_error& error) {
        std::cerr << "tavrik-sandbox: " << error.what() << '\n';
        return 1;
    }
    if (options.help) {
        std::cout << usageText();
        return 0;
    }
    if (options.version) {
        std::cout << versionText();
        return 0;
    }

    // SIGINT and SIGTERM are taken by one thread that stops the server; every
    // other thread, the server's included, has them blocked.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Every connection is an open file: the soft limit (often 1024) would
    // bound them long before memory does.
    raiseFileLimit();
    // Each thread that allocates would get an allocator arena of its own
    // that keeps what it freed: with many workers taking turns, memory would
    // grow with their number, not the load. The I/O threads answer most
    // requests and allocate all the time, so there is an arena for each of
    // them (fewer, and they wait on each other's arena locks) and two more,
    // which the workers and the store's threads share.
    mallopt(M_ARENA_MAX, ioThreadsFor(options.ioThreads) + 2);

    try {
        SystemClock clock;
        const auto accounts = [&] {
            return options.accountsFile.empty() ? std::vector<Account>{demoAccount()}
                                                : readAccountsFile(options.accountsFile);
        };
        const ProviderSettings settings{options.settle, options.historyLimit, options.historyBytes};
        std::unique_ptr<Store> store;
        if (options.stateFile.empty()) {
            store = std::make_unique<MemoryStore>(seedContents(accounts(), clock.now()), settings.history());
        } else {
            auto kept = std::make_unique<SqliteStore>(
                options.stateFile, [&] { return seedContents(accounts(), clock.now()); }, settings.history());
            if (!kept->created() && !options.accountsFile.empty())
                std::cerr << "tavrik-sandbox: resuming the state file; the accounts file seeds only a new one\n";
            store = std::move(kept);
        }
        SmsProvider provider(std::move(store), clock, settings);
        SoapEndpoint endpoint(provider, options.serviceNamespace);
        FaultPlan faults;
        endpoint.setFaultPlan(&faults);
        ExchangeLog exchanges;
        // Only a token made here is printed: one the operator chose is known.
        const bool madeToken = adminToken.empty();
        if (madeToken) adminToken = randomHex(32);
        if (!isLoopbackHost(options.host))
            std::cerr << "tavrik-sandbox: warning: listening on " << options.host
                      << ", which other machines can reach; the SOAP service has only the accounts' passwords "
                         "to guard it\n";
        const bool tokenKept = options.adminToken.empty() && !madeToken;
        const auto adminOff = adminRefusal(options, tokenKept);
        if (adminOff) std::cerr << "tavrik-sandbox: " << *adminOff << '\n';
        AdminApi admin(provider, adminToken, exchanges, faults);
        HttpServer server(endpoint, options, adminOff ? nullptr : &admin);
        server.recordExchanges(exchanges);
        const std::string url = server.bind();
        admin.setServiceAddress(url + servicePath);

        std::thread signalWaiter([&] {
            int received = 0;
            sigwait(&stopSignals, &received);
            server.stop();
        });
        std::cout << "listening on " << url << '\n';
        // The token travels in the address's fragment, which the browser
        // keeps to itself: the page reads it, no request carries it.
        if (adminOff) {
            std::cout << "operator page off" << std::endl;
        } else {
            std::cout << "operator page " << url << operatorPagePath;
            if (madeToken) std::cout << "#token=" << adminToken;
            std::cout << std::endl;
        }
        server.run();
        // run() also returns when the server fails; wake the waiter then. The
        // signal is blocked in every thread and taken by sigwait, so it ends
        // nothing but the wait.
        // NOLINTNEXTLINE(bugprone-bad-signal-to-kill-thread)
        pthread_kill(signalWaiter.native_handle(), SIGTERM);
        signalWaiter.join();
    } catch (const std::exception& error) {
        std::cerr << "tavrik-sandbox: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
