/*
 * Undoes a request body's content coding in memory, under a limit on the size of the result. The
 * coding's name picks a plain copy, the brotli decoder or zlib; both decoders fill a fixed chunk
 * on the stack, over and over, and append it to the result. A failure comes back as a value with
 * empty data, so a partly inflated body never reaches the caller.
 */
#include "http/body_coding.h"

#include "util/text.h"

#include <brotli/decode.h>
#include <zlib.h>

#include <memory>

namespace tavrik::sandbox {
namespace {

constexpr std::size_t outputChunk = 16 * 1024;

bool plain(std::string_view coding) { return coding.empty() || equalsIgnoringAsciiCase(coding, "identity"); }

// gzip and the zlib format alike: the window bits ask zlib to tell them
// apart by their header.
Inflated inflateZlib(std::string_view body, std::size_t limit) {
    Inflated out;
    z_stream stream{};
    if (inflateInit2(&stream, 15 + 32) != Z_OK) return {{}, InflateFailure::Broken};
    // Made only after inflateInit2 succeeded, so inflateEnd frees zlib's state on every return
    // below.
    const std::unique_ptr<z_stream, int (*)(z_stream*)> release(&stream, inflateEnd);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
    stream.avail_in = static_cast<uInt>(body.size());
    char chunk[outputChunk];
    for (;;) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        const int result = inflate(&stream, Z_NO_FLUSH);
        const std::size_t produced = sizeof chunk - stream.avail_out;
        // Checked before appending, so the result never grows past the limit. With a limit of
        // 20000, a first full chunk of 16384 bytes passes and a second one is refused; exactly
        // 20000 bytes would pass.
        if (out.data.size() + produced > limit) return {{}, InflateFailure::TooLarge};
        out.data.append(chunk, produced);
        if (result == Z_STREAM_END) return out;
        // A body cut short runs out of input without reaching Z_STREAM_END; this ends the loop,
        // which would otherwise spin without progress.
        if (result != Z_OK || (stream.avail_in == 0 && produced == 0)) return {{}, InflateFailure::Broken};
    }
}

Inflated inflateBrotli(std::string_view body, std::size_t limit) {
    Inflated out;
    const std::unique_ptr<BrotliDecoderState, void (*)(BrotliDecoderState*)> state(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), BrotliDecoderDestroyInstance);
    if (!state) return {{}, InflateFailure::Broken};
    auto next = reinterpret_cast<const std::uint8_t*>(body.data());
    std::size_t left = body.size();
    std::uint8_t chunk[outputChunk];
    for (;;) {
        std::uint8_t* into = chunk;
        std::size_t room = sizeof chunk;
        const BrotliDecoderResult result =
            BrotliDecoderDecompressStream(state.get(), &left, &next, &room, &into, nullptr);
        const std::size_t produced = sizeof chunk - room;
        if (out.data.size() + produced > limit) return {{}, InflateFailure::TooLarge};
        out.data.append(reinterpret_cast<const char*>(chunk), produced);
        if (result == BROTLI_DECODER_RESULT_SUCCESS) return out;
        // The whole body was offered at once, so a decoder asking for more input means a truncated
        // one, and counts as broken like an error.
        if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) return {{}, InflateFailure::Broken};
    }
}

}  // namespace

bool knownContentCoding(std::string_view coding) {
    coding = trimBlanks(coding);
    return plain(coding) || coding == "gzip" || coding == "deflate" || coding == "br";
}

Inflated inflateBody(std::string_view coding, std::string_view body, std::size_t limit) {
    coding = trimBlanks(coding);
    if (plain(coding)) {
        if (body.size() > limit) return {{}, InflateFailure::TooLarge};
        return {std::string(body), std::nullopt};
    }
    if (coding == "br") return inflateBrotli(body, limit);
    // Serves gzip and deflate. A coding that knownContentCoding rejects would land here too, so
    // callers check that first.
    return inflateZlib(body, limit);
}

}  // namespace tavrik::sandbox
