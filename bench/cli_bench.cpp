// The command-line client beside its baselines, each pair measured in the
// same run against one sandbox started as a child process, repetitions
// interleaved in random order, medians compared:
//   credit   one `tavrik credit` process, start to exit (it also asks whether
//            its kept description still holds, and with --no-cache fetches
//            it whole) / the `curl` program posting the same request
//   send     a 100,000-recipient send from standard input, in batches of
//            1,000 / the same requests written and sent with the library alone
//   journal  the same send keeping its journal (the default) / with
//            --no-journal and --client-ids-from, so that both carry the
//            identifiers a journal needs
// and, in a figure of its own, the reconciliation of a lost 1,000-recipient
// batch: `tavrik resume` of a journal whose one batch is marked in flight
// though the sandbox holds it (1,000 GetSmsDeliveryWithClientId calls and
// the journal's writes), beside those 1,000 calls made with the library alone.
// A benchmark is not a test: nothing here fails on a timing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <sqlite3.h>
#include "metadata/interface_registry.h"
#include "metadata/type_registry.h"
#include "soap/message.h"
#include "support/child_process.h"
#include "support/sandbox_child.h"

#include "tavrik/TavrikWebservice.h"
#include "tavrik/invoker.h"
#include "tavrik/settings.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRecipients = 100000;
constexpr int kBatch = 1000;
const std::string kUser = "bench";
const std::string kPassword = "bench-password";
const std::string kSender = "10001370";

std::vector<std::string> environmentWith(const std::vector<std::string>& extra) {
    std::vector<std::string> env{"PATH=/usr/bin:/bin", "HOME=/nonexistent", "LANG=C.UTF-8"};
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// Where the children's standard error goes, so that a failure can show it.
std::string errorLog;

// Starts a program with standard input from `input` (or /dev/null) and
// standard output to `outputFd` (or /dev/null), standard error to the log.
pid_t start(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& input,
            int outputFd = -1) {
    return tavrik::bench::startChild(argv, env, {input, outputFd, errorLog});
}

int finish(pid_t pid) { return tavrik::bench::waitChild(pid); }

// The sandbox, as a child on an ephemeral port, with one account of ample credit.
class Sandbox {
public:
    explicit Sandbox(const fs::path& dir) : child_(SANDBOX_BINARY, options(dir), environmentWith({}), errorLog) {}
    std::string endpoint() const { return child_.base() + "/TavrikWebservice.svc"; }
    std::string description() const { return endpoint() + "?wsdl"; }

private:
    static std::vector<std::string> options(const fs::path& dir) {
        const fs::path accounts = dir / "accounts";
        std::ofstream(accounts) << "[account]\nusername = " << kUser << "\npassword = " << kPassword
                                << "\ncredit = 2147483647\nsender_numbers = " << kSender << "\n";
        return {"--accounts", accounts.string(), "--history", "1000"};
    }
    tavrik::bench::SandboxChild child_;
};

double seconds(const std::function<void()>& work) {
    const auto begin = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - begin).count();
}

void require(bool ok, const char* what) {
    if (ok) return;
    std::ifstream log(errorLog);
    std::string said((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    throw std::runtime_error(std::string(what) + (said.empty() ? "" : ": " + said));
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Pair {
    const char* name;
    const char* baselineName;
    std::function<void()> measured, baseline;
    int repetitions;
    double goal;
    std::vector<double> measuredTimes, baselineTimes;
};

// The library in description mode, one connection kept, with the bench's
// account.
struct LibraryClient {
    explicit LibraryClient(const Sandbox& sandbox) {
        invoker.setDescriptionLocation(sandbox.description());
        invoker.setServiceName(tavrik::settings::serviceName);
        invoker.setPortName(tavrik::settings::portName);
        security.SetUsername(kUser);
        security.SetPassword(kPassword);
    }
    tavrik::Invoker invoker;
    tavrik::ITavrikWebservice service{invoker};
    tavrik::AuthenticationModel security;
};

// The send as the library alone makes it: the same batches with the same
// own identifiers, through the invoker in description mode, one connection
// kept.
void sendWithTheLibrary(const Sandbox& sandbox, const std::vector<std::string>& numbers) {
    LibraryClient library(sandbox);
    for (std::size_t begin = 0; begin < numbers.size(); begin += kBatch) {
        tavrik::GroupSmsModel model;
        model.SetSenderNumber(kSender);
        model.SetNumbers(
            tavrik::ArrayOfString(numbers.begin() + std::ptrdiff_t(begin),
                                  numbers.begin() + std::ptrdiff_t(std::min(begin + kBatch, numbers.size()))));
        model.SetMessage_("Sale today");
        // A send with a journal numbers every message, so the same requests do.
        tavrik::ArrayOfLong ids;
        for (std::size_t i = begin; i < std::min(begin + kBatch, numbers.size()); ++i)
            ids.push_back(std::int64_t(i) + 1);
        model.SetYourMessageId(std::move(ids));
        auto sendOn = std::make_unique<tavrik::DateTimeValue>();
        sendOn->setFromLocal({2026, 12, 22, 12, 0, 0, 0});
        model.SetSendOn(std::move(sendOn));
        const auto result = library.service.GroupSms(&library.security, &model);
        require(result && result->Status() == tavrik::SmsReturn::Successful, "the library's send was refused");
    }
}

// Marks every request of a journal in flight again, as if its answers had
// been lost.
void markInFlight(const std::string& journal) {
    sqlite3* db = nullptr;
    const bool ok = sqlite3_open_v2(journal.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
                    sqlite3_exec(db, "UPDATE batches SET state = 'in flight', verdict = NULL, tav_ids = NULL", nullptr,
                                 nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    require(ok, "cannot mark the journal's batch in flight");
}

// The calls a reconciliation makes, with the library alone.
void askWithTheLibrary(const Sandbox& sandbox, std::int64_t firstId, int count) {
    LibraryClient library(sandbox);
    for (int i = 0; i < count; ++i) {
        const auto delivery = library.service.GetSmsDeliveryWithClientId(&library.security, firstId + i);
        require(delivery && delivery->SmsStatus() != tavrik::SmsStatus::NotFound, "a message is not held");
    }
}

}  // namespace

int main() {
    tavrik::RegisterTavrikWebservice();
    const fs::path dir = fs::temp_directory_path() / ("tavrik-cli-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    errorLog = (dir / "stderr.txt").string();
    int code = 0;
    try {
        Sandbox sandbox(dir);
        const std::vector<std::string> env = environmentWith(
            {"TAVRIK_USERNAME=" + kUser, "TAVRIK_PASSWORD=" + kPassword, "TAVRIK_WSDL=" + sandbox.description(),
             "XDG_STATE_HOME=" + (dir / "state").string(), "XDG_CACHE_HOME=" + (dir / "cache").string()});

        // The request tavrik posts for credit, for curl to post as it is.
        tavrik::AuthenticationModel security;
        security.SetUsername(kUser);
        security.SetPassword(kPassword);
        const tavrik::ValueRef credentials[] = {tavrik::registration::refOf(&security)};
        const auto* contract = tavrik::InterfaceRegistry::instance().find("ITavrikWebservice");
        const fs::path creditRequest = dir / "credit.xml";
        std::ofstream(creditRequest) << tavrik::buildRequest(*contract->operation("GetCredit"), contract->ns,
                                                             credentials);
        const std::string action = "SOAPAction: \"" + contract->soapActionOf("GetCredit") + "\"";

        std::vector<std::string> numbers;
        const fs::path list = dir / "numbers.txt";
        {
            std::ofstream out(list);
            for (int i = 0; i < kRecipients; ++i) {
                numbers.push_back("0912" + std::to_string(1000000 + i));
                out << numbers.back() << '\n';
            }
        }

        const auto postWithCurl = [&] {
            require(finish(start({"curl", "-sS", "-o", "/dev/null", "-f", "-H", "Content-Type: text/xml; charset=utf-8",
                                  "-H", action, "--data-binary", "@" + creditRequest.string(), sandbox.endpoint()},
                                 env, {})) == 0,
                    "curl failed");
        };

        std::vector<Pair> pairs{
            {"tavrik credit (process, its kept description revalidated: 304)",
             "curl posting the same request",
             [&] {
                 require(finish(start({TAVRIK_BINARY, "credit"}, env, {})) == 0, "tavrik credit failed");
             },
             postWithCurl,
             15,
             1.3,
             {},
             {}},
            {"tavrik credit --no-cache (process, the description fetched whole)",
             "curl posting the same request",
             [&] {
                 require(finish(start({TAVRIK_BINARY, "credit", "--no-cache"}, env, {})) == 0,
                         "tavrik credit --no-cache failed");
             },
             postWithCurl,
             15,
             3.0,
             {},
             {}},
            {"tavrik send of 100,000 recipients from standard input",
             "the library alone, the same batches",
             [&] {
                 require(finish(start({TAVRIK_BINARY, "send", "--from", kSender, "--to-file", "-", "--text",
                                       "Sale today", "--batch", std::to_string(kBatch)},
                                      env, list.string())) == 0,
                         "tavrik send failed");
             },
             [&] { sendWithTheLibrary(sandbox, numbers); },
             5,
             1.5,
             {},
             {}},
            {"tavrik send of 100,000 recipients with its journal",
             "the same send, --no-journal --client-ids-from 1",
             [&] {
                 require(finish(start({TAVRIK_BINARY, "send", "--from", kSender, "--to-file", "-", "--text",
                                       "Sale today", "--batch", std::to_string(kBatch)},
                                      env, list.string())) == 0,
                         "tavrik send failed");
             },
             [&] {
                 require(
                     finish(start({TAVRIK_BINARY, "send", "--no-journal", "--client-ids-from", "1", "--from", kSender,
                                   "--to-file", "-", "--text", "Sale today", "--batch", std::to_string(kBatch)},
                                  env, list.string())) == 0,
                     "tavrik send --no-journal failed");
             },
             9,
             1.15,
             {},
             {}},
        };

        // Each side once to warm the caches, then the repetitions of both
        // sides of every pair interleaved in random order.
        std::vector<std::pair<Pair*, bool>> runs;
        for (Pair& p : pairs) {
            p.measured();
            p.baseline();
            for (int i = 0; i < p.repetitions; ++i) {
                runs.emplace_back(&p, true);
                runs.emplace_back(&p, false);
            }
        }
        std::shuffle(runs.begin(), runs.end(), std::mt19937(1370));
        for (auto [p, measured] : runs)
            (measured ? p->measuredTimes : p->baselineTimes).push_back(seconds(measured ? p->measured : p->baseline));

        std::printf("\nThe command-line client beside its baselines (medians of the repetitions, this run):\n");
        for (const Pair& p : pairs) {
            const double m = median(p.measuredTimes), b = median(p.baselineTimes);
            std::printf("  %-55s %9.2f ms\n  %-55s %9.2f ms\n  %-55s %9.3f   goal: within %.2f\n", p.name, m * 1e3,
                        p.baselineName, b * 1e3, "ratio", m / b, p.goal);
        }

        // A lost batch of 1,000: sent with a journal and its own identifiers,
        // then marked in flight again and resumed.
        const fs::path thousand = dir / "thousand.txt";
        {
            std::ofstream out(thousand);
            for (int i = 0; i < kBatch; ++i) out << numbers[std::size_t(i)] << '\n';
        }
        std::vector<double> resumes, library;
        for (int round = 0; round < 7; ++round) {
            const std::string journal = (dir / ("lost-" + std::to_string(round) + ".journal")).string();
            const std::int64_t firstId = 900000000000LL + round * 10000LL;
            require(finish(start({TAVRIK_BINARY, "send", "--from", kSender, "--to-file", thousand.string(), "--text",
                                  "Sale today", "--journal", journal, "--client-ids-from", std::to_string(firstId)},
                                 env, {})) == 0,
                    "the send of 1,000 failed");
            markInFlight(journal);
            resumes.push_back(seconds([&] {
                require(finish(start({TAVRIK_BINARY, "resume", journal, "--reconcile-after", "0"}, env, {})) == 0,
                        "tavrik resume failed");
            }));
            library.push_back(seconds([&] { askWithTheLibrary(sandbox, firstId, kBatch); }));
        }
        std::printf("  %-55s %9.2f ms\n  %-55s %9.2f ms\n", "tavrik resume: reconciling a lost 1,000-recipient batch",
                    median(resumes) * 1e3, "the same 1,000 calls with the library alone", median(library) * 1e3);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tavrik_cli_bench: %s\n", error.what());
        code = 1;
    }
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return code;
}
