// Any byte string as a request, read by both of the sandbox's readers: what
// the plain reader takes must be taken by libxml2's parser too, and read
// the same. A difference stops the run with both readings; so does a
// crash, leak or undefined behaviour in either reader.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "request_tree_text.h"
#include "soap/plain_request.h"
#include "soap/request_tree_parse.h"

using tavrik::sandbox::RequestTree;
using tavrik::sandbox::testing::describe;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view document(reinterpret_cast<const char*>(data), size);
    RequestTree parsed;
    std::string parserReading;
    try {
        tavrik::sandbox::parseRequestTree(document, parsed);
        parserReading = describe(parsed);
    } catch (const std::runtime_error& error) {
        parserReading = std::string("refused: ") + error.what();
    }
    RequestTree plain;
    if (!tavrik::sandbox::readPlainRequest(document, plain)) return 0;
    const std::string plainReading = describe(plain);
    if (plainReading != parserReading) {
        std::fprintf(stderr, "the plain reader read\n  %s\nthe parser\n  %s\n", plainReading.c_str(),
                     parserReading.c_str());
        std::abort();
    }
    return 0;
}
