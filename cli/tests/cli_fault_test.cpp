// Bulk sends under faults, as the programs themselves: the sandbox as a
// child process keeping its state in a file, a proxy in front of it that
// loses answers, answers 500 and closes connections, and tavrik killed with
// SIGKILL at random moments and resumed until the send is done. The
// sandbox's own record must then hold every recipient exactly once. Also
// the program's end when its standard output is a closed pipe or a full
// disk.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <thread>

#include "child_process.h"
#include "fault_proxy.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRecipients = 20000;
const std::string kUser = "bulk";
const std::string kPassword = "bulk-Secret-1370";

class SandboxChild {
public:
    explicit SandboxChild(const fs::path& folder)
            : accounts_(write(folder / "accounts", "[account]\nusername = " + kUser + "\npassword = " + kPassword +
                                                       "\ncredit = 1000000\nsender_numbers = 10001370\n")),
              state_(folder / "state.sqlite"),
              child_({SANDBOX_BINARY, "--port", "0", "--quiet", "--accounts", accounts_, "--state", state_.string()}) {
        const std::string line = child_.readLine();
        if (line.rfind("listening on ", 0) != 0) throw std::runtime_error("the sandbox did not start: " + line);
        url_ = line.substr(13);
        port_ = std::stoi(url_.substr(url_.rfind(':') + 1));
    }

    int port() const { return port_; }
    const std::string& url() const { return url_; }

    // Stops the sandbox and reads, from its state file, how often each
    // recipient and text was sent.
    std::map<std::string, int> sentRecord() {
        child_.signal(SIGTERM);
        child_.wait();
        std::map<std::string, int> record;
        sqlite3* db = nullptr;
        sqlite3_open_v2(state_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* rows = nullptr;
        sqlite3_prepare_v2(db, "SELECT recipient, text FROM sent_message WHERE owner = ?1", -1, &rows, nullptr);
        sqlite3_bind_text(rows, 1, kUser.c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(rows) == SQLITE_ROW)
            ++record[std::string(reinterpret_cast<const char*>(sqlite3_column_text(rows, 0))) + " " +
                     reinterpret_cast<const char*>(sqlite3_column_text(rows, 1))];
        sqlite3_finalize(rows);
        sqlite3_close(db);
        return record;
    }

private:
    static std::string write(const fs::path& path, const std::string& text) {
        std::ofstream(path) << text;
        return path.string();
    }
    std::string accounts_;
    fs::path state_;
    Child child_;
    std::string url_;
    int port_ = 0;
};

class Folder {
public:
    Folder()
            : path_(fs::temp_directory_path() /
                    ("tavrik-fault-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++))) {
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    static inline int counter_ = 0;
    fs::path path_;
};

std::string number(int i) { return "0912" + std::to_string(1000000 + i); }

struct FaultRun {
    std::vector<std::string> firstSend;  // the send's own command line, after the program's name
    std::string input;                   // its input file's content
    std::string expectedText;            // the text of message i, "%" standing for i
};

void sendUnderFaults(const FaultRun& run) {
    Folder folder;
    SandboxChild sandbox(folder.path());
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    FaultProxy proxy(sandbox.port(), seed, 2);
    std::mt19937 random(seed);
    const fs::path input = folder.path() / "input";
    std::ofstream(input) << run.input;
    const std::string journal = (folder.path() / "send.journal").string();
    const std::vector<std::string> env{"TAVRIK_ADDRESS=" + proxy.url("/TavrikWebservice.svc"),
                                       "TAVRIK_USERNAME=" + kUser, "TAVRIK_PASSWORD=" + kPassword,
                                       "XDG_STATE_HOME=" + folder.path().string()};
    int kills = 0, runs = 0;
    bool done = false, sendNext = true;
    for (; runs < 400 && !done; ++runs) {
        std::vector<std::string> argv{TAVRIK_BINARY};
        if (!sendNext) {
            argv.insert(argv.end(), {"resume", journal, "--reconcile-after", "0.2"});
        } else {
            argv.insert(argv.end(), run.firstSend.begin(), run.firstSend.end());
            argv.insert(argv.end(), {input.string(), "--journal", journal});
        }
        Child tavrik(argv, env, {"/dev/null", "/dev/null"});
        // Until two runs have been killed, every run is, 30 to 130 ms after
        // its start (mid-send); then two in three, in their first 300 ms.
        if (kills < 2 || random() % 3 != 0) {
            const auto until = std::chrono::steady_clock::now() +
                               std::chrono::milliseconds(kills < 2 ? 30 + random() % 100 : random() % 300);
            while (std::chrono::steady_clock::now() < until && !tavrik.ended())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (!tavrik.ended()) {
                tavrik.signal(SIGKILL);
                ++kills;
            }
        }
        const Finished end = tavrik.wait();
        if (end.signal == SIGKILL) {
            sendNext = !fs::exists(journal);
            continue;
        }
        // Killed while it wrote the journal: nothing was sent, the send starts again.
        if (end.code == 1 && end.err.find(" holds no send: ") != std::string::npos) {
            sendNext = true;
            continue;
        }
        sendNext = false;
        done = end.code == 0;
        // A lost answer or a failure of the proxy stops a run with 4, its 500
        // of plain text with 5; anything else is a fault of tavrik's.
        ASSERT_TRUE(end.code == 0 || end.code == 4 || end.code == 5)
            << "run " << runs << " ended with " << end.code << ":\n"
            << end.err;
    }
    ASSERT_TRUE(done) << "not done after " << runs << " runs";
    EXPECT_GT(kills, 0);
    EXPECT_GT(proxy.answersDropped, 0);
    EXPECT_GT(proxy.answered500, 0);
    EXPECT_GT(proxy.closedBeforeForwarding, 0);

    const std::map<std::string, int> record = sandbox.sentRecord();
    EXPECT_EQ(record.size(), std::size_t(kRecipients));
    int twice = 0, missing = 0;
    for (int i = 0; i < kRecipients; ++i) {
        std::string text = run.expectedText;
        if (const std::size_t mark = text.find('%'); mark != std::string::npos)
            text.replace(mark, 1, std::to_string(i));
        const auto found = record.find(number(i).substr(1) + " " + text);
        if (found == record.end())
            ++missing;
        else if (found->second != 1)
            ++twice;
    }
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(twice, 0);
    std::cout << "[ faults   ] " << runs << " runs, " << kills << " killed; answers dropped " << proxy.answersDropped
              << ", answered 500 " << proxy.answered500 << ", closed before forwarding " << proxy.closedBeforeForwarding
              << "\n";
}

TEST(SendsUnderFaults, AGroupSendReachesEveryRecipientExactlyOnce) {
    std::string numbers;
    for (int i = 0; i < kRecipients; ++i) numbers += number(i) + "\n";
    sendUnderFaults(
        {{"send", "--from", "10001370", "--text", "Sale today", "--batch", "250", "--to-file"}, numbers, "Sale today"});
}

TEST(SendsUnderFaults, APointToPointSendReachesEveryRecipientExactlyOnce) {
    std::string records;
    for (int i = 0; i < kRecipients; ++i) records += number(i) + ",message " + std::to_string(i) + "\n";
    sendUnderFaults({{"send-each", "--from", "10001370", "--batch", "250", "--file"}, records, "message %"});
}

// Standard output closed under a send, or on a full disk: the send ends
// between batches with exit 1 and says on standard error how to go on.
TEST(SendsUnderFaults, AClosedPipeOrAFullDiskEndsTheSendWithTheResumeCommand) {
    Folder folder;
    SandboxChild sandbox(folder.path());
    const std::vector<std::string> env{"TAVRIK_ADDRESS=" + sandbox.url() + "/TavrikWebservice.svc",
                                       "TAVRIK_USERNAME=" + kUser, "TAVRIK_PASSWORD=" + kPassword,
                                       "XDG_STATE_HOME=" + folder.path().string()};
    const std::vector<std::string> send{
        TAVRIK_BINARY, "send", "--from",  "10001370", "--to", number(1) + "," + number(2) + "," + number(3),
        "--text",      "hi",   "--batch", "1"};
    ChildOptions closedPipe;
    closedPipe.closeOutput = true;
    ChildOptions fullDisk;
    fullDisk.output = "/dev/full";
    for (const ChildOptions* options : {&closedPipe, &fullDisk}) {
        Finished end = Child(send, env, *options).wait();
        EXPECT_EQ(end.signal, 0) << end.err;
        EXPECT_EQ(end.code, 1) << end.err;
        EXPECT_NE(end.err.find("tavrik: 3 recipients in 3 batches: 1 sent, 0 refused, 0 unknown, 2 not sent\n"),
                  std::string::npos)
            << end.err;
        EXPECT_NE(end.err.find("tavrik: stopped: standard output cannot be written\n"), std::string::npos) << end.err;
        EXPECT_NE(end.err.find("tavrik resume " + folder.path().string() + "/tavrik/sends/send-"), std::string::npos)
            << end.err;
    }
    // A single call's output lost on a full disk is no success either.
    Finished credit = Child({TAVRIK_BINARY, "credit"}, env, fullDisk).wait();
    EXPECT_EQ(credit.code, 1);
    EXPECT_EQ(credit.err, "tavrik: standard output cannot be written\n");
}

}  // namespace
