// The copy of the description kept between runs: the cache's files on their
// own (private, never through a link, dropped when damaged), then whole runs
// against a loopback server that counts its requests and answers 304 as the
// test scripts it: the copy is asked about with its validators and used on
// 304, a changed tag brings the new document, a damaged copy is fetched
// anew, and --trace tells each fetch in one line.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "cache/description_cache.h"
#include "cache/sha256.h"
#include "scripted_answers.h"
#include "soap/wsdl_document.h"

namespace {

namespace fs = std::filesystem;
using tavrik::DescriptionCopy;
using tavrik::test::ScriptedReply;

const std::string kNs = tavrik::settings::serviceNamespace;

mode_t modeOf(const fs::path& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 0777;
}

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The names are the digests libcrypto would give, so copies kept before
// the digest was worked out here are still found.
std::string libcryptoSha256Hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < size; ++i) {
        hex += digits[digest[i] >> 4];
        hex += digits[digest[i] & 15];
    }
    return hex;
}

class CacheFiles : public ::testing::Test {
protected:
    CacheFiles() { fs::remove_all(root); }
    ~CacheFiles() override { fs::remove_all(root); }

    const fs::path root = fs::path(::testing::TempDir()) / ("tavrik-cache-" + std::to_string(::getpid()));
    const fs::path folder = root / "cache" / "tavrik";
    DescriptionCache cache{folder.string()};
    const std::string location = "https://sms.example/TavrikWebservice.svc?wsdl&key=k3y";
    const DescriptionCopy copy{"<definitions/>", "\"v1\"", "Sat, 26 Dec 2026 05:00:00 GMT"};
};

TEST_F(CacheFiles, ACopyIsKeptPrivatelyUnderADigestOfItsLocation) {
    cache.keep(location, copy);
    const auto found = cache.find(location);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->bytes, copy.bytes);
    EXPECT_EQ(found->etag, copy.etag);
    EXPECT_EQ(found->lastModified, copy.lastModified);
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(folder.parent_path()), 0700u);
    const fs::path file = cache.pathOf(location);
    EXPECT_EQ(modeOf(file), 0600u);
    // Neither the name nor the file holds the location, nor its key.
    EXPECT_EQ(file.filename().string(), libcryptoSha256Hex(location) + ".wsdl");
    EXPECT_EQ((file.string() + readAll(file)).find("k3y"), std::string::npos);
    EXPECT_FALSE(cache.find(location + "&other"));
    cache.drop(location);
    EXPECT_FALSE(fs::exists(file));
}

TEST(Sha256, GivesTheStandardsVectorsAndLibcryptosDigestAtEveryPaddingEdge) {
    // FIPS 180-4's examples.
    EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    EXPECT_EQ(sha256Hex(std::string(1000000, 'a')), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    // Every length over three blocks, the one- and two-block tails among
    // them, with bytes of every value.
    std::string bytes;
    for (int length = 0; length <= 200; ++length) {
        EXPECT_EQ(sha256Hex(bytes), libcryptoSha256Hex(bytes)) << length << " bytes";
        bytes += static_cast<char>(length * 37 + 11);
    }
}

TEST_F(CacheFiles, ADamagedOrUntrustedCopyIsDroppedAndNeverFollowed) {
    const struct {
        const char* name;
        void (*spoil)(const fs::path& file);
    } cases[] = {
        {"cut short", [](const fs::path& f) { fs::resize_file(f, fs::file_size(f) - 3); }},
        {"longer", [](const fs::path& f) { std::ofstream(f, std::ios::app) << "more"; }},
        {"another head", [](const fs::path& f) { std::ofstream(f) << "something else\n\n<definitions/>"; }},
        {"no validator",
         [](const fs::path& f) {
             std::ofstream(f) << "tavrik description copy 1\netag \nlast-modified \nlength 2\n\nab";
         }},
        {"readable by others", [](const fs::path& f) { fs::permissions(f, fs::perms(0644)); }},
        {"a link",
         [](const fs::path& f) {
             const fs::path target = f.string() + ".target";
             fs::rename(f, target);
             fs::create_symlink(target, f);
         }},
        {"a FIFO",
         [](const fs::path& f) {
             fs::remove(f);
             ::mkfifo(f.c_str(), 0600);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cache.keep(location, copy);
        const fs::path file = cache.pathOf(location);
        c.spoil(file);
        EXPECT_FALSE(cache.find(location));
        EXPECT_FALSE(fs::exists(fs::symlink_status(file))) << "not dropped";
        // A new copy takes its place again.
        cache.keep(location, copy);
        EXPECT_TRUE(cache.find(location));
        fs::remove(file.string() + ".target");
    }
}

TEST_F(CacheFiles, AFolderThatIsALinkOrAnothersKeepsNothing) {
    fs::create_directories(root / "elsewhere");
    fs::create_directories(folder.parent_path());
    fs::create_directory_symlink(root / "elsewhere", folder);
    cache.keep(location, copy);
    EXPECT_TRUE(fs::is_empty(root / "elsewhere"));
    EXPECT_FALSE(cache.find(location));
    // No folder at all: nothing kept, nothing fails.
    DescriptionCache none{""};
    none.keep(location, copy);
    EXPECT_FALSE(none.find(location));
}

TEST(CacheFolder, FollowsXdgCacheHomeElseHome) {
    EXPECT_EQ(defaultCacheFolder("/x/cache", "/home/u"), "/x/cache/tavrik");
    EXPECT_EQ(defaultCacheFolder("relative", "/home/u"), "/home/u/.cache/tavrik");
    EXPECT_EQ(defaultCacheFolder(std::nullopt, "/home/u"), "/home/u/.cache/tavrik");
    EXPECT_EQ(defaultCacheFolder(std::nullopt, std::nullopt), "");
}

// Whole runs of tavrik in description mode against one loopback server
// that serves the description and the calls.
class DescriptionCopies : public ::testing::Test {
protected:
    DescriptionCopies() {
        tavrik.env["TAVRIK_USERNAME"] = "demo";
        tavrik.env["TAVRIK_PASSWORD"] = "pw";
        tavrik.env["TAVRIK_WSDL"] = location;
    }

    ScriptedReply description(const std::string& etag, const std::string& endpointPath = "/svc") const {
        tavrik::test::HeaderFields headers{{"Content-Type", "text/xml; charset=utf-8"}};
        if (!etag.empty()) headers.emplace_back("ETag", etag);
        return ScriptedReply::answer(200, "OK", headers, tavrik::sandbox::wsdlDocument(kNs, server.url(endpointPath)));
    }
    static ScriptedReply notModified() { return ScriptedReply::answer(304, "Not Modified", {}, ""); }
    static ScriptedReply credit(int value) {
        return xmlAnswer(200, "OK",
                         soapEnvelope("<GetCreditResponse xmlns=\"" + kNs + "\"><GetCreditResult>" +
                                      std::to_string(value) + "</GetCreditResult></GetCreditResponse>"));
    }

    // The If-None-Match of each description request, "-" for none.
    std::vector<std::string> asked() const {
        std::vector<std::string> out;
        for (const auto& r : server.requests())
            if (r.method == "GET") out.push_back(r.header("If-None-Match").value_or("-"));
        return out;
    }

    tavrik::test::LoopbackServer server;
    const std::string location = server.url("/TavrikWebservice.svc?wsdl");
    TavrikRunner tavrik;
};

TEST_F(DescriptionCopies, TheKeptCopyIsAskedAboutAndUsedWhileItHolds) {
    server.enqueue(description("\"v1\""));
    server.enqueue(credit(1));
    server.enqueue(notModified());
    server.enqueue(credit(2));
    // The provider changed its description: a new tag, a new address.
    server.enqueue(description("\"v2\"", "/svc2"));
    server.enqueue(credit(3));
    server.enqueue(notModified());
    server.enqueue(credit(4));
    std::string out;
    for (int run = 0; run < 4; ++run) out += tavrik.run({"credit"}).out;
    EXPECT_EQ(out, "1\n2\n3\n4\n");
    EXPECT_EQ(asked(), (std::vector<std::string>{"-", "\"v1\"", "\"v1\"", "\"v2\""}));
    EXPECT_EQ(server.request(7).target, "/svc2");
    EXPECT_TRUE(fs::exists(tavrik.home() / ".cache" / "tavrik"));
}

TEST_F(DescriptionCopies, TheTraceTellsEachFetchInOneLine) {
    server.enqueue(description("\"v1\""));
    server.enqueue(credit(1));
    server.enqueue(notModified());
    server.enqueue(credit(2));
    const RunResult first = tavrik.run({"credit", "--trace"});
    const RunResult second = tavrik.run({"credit", "--trace"});
    const std::string size = std::to_string(tavrik::sandbox::wsdlDocument(kNs, server.url("/svc")).size());
    EXPECT_NE(first.err.find("* description " + location + ": 200 OK, " + size + " bytes in "), std::string::npos)
        << first.err;
    EXPECT_NE(second.err.find("* description " + location + ": 304 Not Modified, " + size +
                              " bytes from cache (revalidated) in "),
              std::string::npos)
        << second.err;
    for (const RunResult& r : {first, second}) {
        EXPECT_EQ(r.err.find("definitions"), std::string::npos);
        EXPECT_EQ(r.err.find("GET /TavrikWebservice.svc"), std::string::npos);
        EXPECT_NE(r.err.find("> POST /svc HTTP/1.1"), std::string::npos);
    }
    // --trace-bodies writes the description's exchange whole as well.
    server.enqueue(notModified());
    server.enqueue(credit(3));
    const RunResult bodies = tavrik.run({"credit", "--trace-bodies"});
    EXPECT_NE(bodies.err.find("> GET /TavrikWebservice.svc?wsdl HTTP/1.1"), std::string::npos) << bodies.err;
    EXPECT_NE(bodies.err.find("< HTTP/1.1 304 Not Modified"), std::string::npos);
    EXPECT_NE(bodies.err.find("from cache (revalidated)"), std::string::npos);
    // A fetch that fails is one line too.
    server.enqueue(ScriptedReply::answer(503, "Service Unavailable", {{"Content-Type", "text/html"}}, "<html/>"));
    const RunResult failed = tavrik.run({"credit", "--trace"});
    EXPECT_NE(failed.err.find("* description " + location + ": failed in "), std::string::npos) << failed.err;
}

TEST_F(DescriptionCopies, ADamagedCopyIsDroppedAndTheDescriptionFetchedWhole) {
    server.enqueue(description("\"v1\""));
    server.enqueue(credit(1));
    ASSERT_EQ(tavrik.run({"credit"}).code, 0);
    const fs::path file = DescriptionCache((tavrik.home() / ".cache" / "tavrik").string()).pathOf(location);
    ASSERT_TRUE(fs::exists(file));

    // Framing intact, document not: the server says 304, the copy does not
    // parse, and the document is fetched again without the tag.
    std::string text = readAll(file);
    text.replace(text.find("<wsdl:definitions"), 5, "<<<<<");
    std::ofstream(file, std::ios::trunc) << text;
    server.enqueue(notModified());
    server.enqueue(description("\"v1\""));
    server.enqueue(credit(2));
    EXPECT_EQ(tavrik.run({"credit"}).out, "2\n");

    // A file cut short is dropped before anything is asked.
    fs::resize_file(file, fs::file_size(file) / 2);
    server.enqueue(description("\"v1\""));
    server.enqueue(credit(3));
    EXPECT_EQ(tavrik.run({"credit"}).out, "3\n");
    EXPECT_EQ(asked(), (std::vector<std::string>{"-", "\"v1\"", "-", "-"}));
}

TEST_F(DescriptionCopies, WhatKeepsNoCopy) {
    // --no-cache: nothing asked with, nothing kept.
    server.enqueue(description("\"v1\""));
    server.enqueue(credit(1));
    server.enqueue(description("\"v1\""));
    server.enqueue(credit(2));
    for (int run = 0; run < 2; ++run) EXPECT_EQ(tavrik.run({"credit", "--no-cache"}).code, 0);
    EXPECT_FALSE(fs::exists(tavrik.home() / ".cache" / "tavrik"));
    // A description without a validator cannot be asked about: not kept.
    server.enqueue(description(""));
    server.enqueue(credit(3));
    server.enqueue(description(""));
    server.enqueue(credit(4));
    for (int run = 0; run < 2; ++run) EXPECT_EQ(tavrik.run({"credit"}).code, 0);
    // The address the copy names answers that the service is not there: the
    // copy is dropped, and the next run fetches the description whole.
    server.enqueue(description("\"v1\""));
    server.enqueue(ScriptedReply::answer(404, "Not Found", {{"Content-Type", "text/html"}}, "<html/>"));
    EXPECT_EQ(tavrik.run({"credit"}).code, 4);
    server.enqueue(description("\"v1\""));
    server.enqueue(credit(5));
    EXPECT_EQ(tavrik.run({"credit"}).out, "5\n");
    EXPECT_EQ(asked(), (std::vector<std::string>{"-", "-", "-", "-", "-", "-"}));
}

}  // namespace
