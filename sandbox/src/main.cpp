// tavrik-sandbox: a local stand-in for the TavrikWebservice SOAP service.
#include "accounts_file.h"
#include "demo_account.h"
#include "http_server.h"
#include "server_options.h"
#include "sms_provider.h"
#include "soap_endpoint.h"

#include <pthread.h>
#include <csignal>
#include <iostream>
#include <thread>

using namespace tavrik::sandbox;

int main(int argc, char** argv) {
    ServerOptions options;
    try {
        options = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::invalid_argument& error) {
        std::cerr << "tavrik-sandbox: " << error.what() << "\n\n" << usageText();
        return 2;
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

    try {
        std::vector<Account> accounts =
            options.accountsFile.empty() ? std::vector<Account>{demoAccount()} : readAccountsFile(options.accountsFile);
        SystemClock clock;
        SmsProvider provider(std::move(accounts), clock, ProviderSettings{options.settle, options.historyLimit});
        SoapEndpoint endpoint(provider, options.serviceNamespace);
        HttpServer server(endpoint, options);
        const std::string url = server.bind();

        std::thread signalWaiter([&] {
            int received = 0;
            sigwait(&stopSignals, &received);
            server.stop();
        });
        std::cout << "listening on " << url << std::endl;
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
