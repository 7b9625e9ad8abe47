#include "soap/document_text.h"

#include <libxml/encoding.h>
#include <libxml/tree.h>

#include <algorithm>
#include <climits>
#include <memory>

#include "text/characters.h"

namespace tavrik {

namespace {

struct HandlerClose {
    void operator()(xmlCharEncodingHandler* handler) const noexcept { xmlCharEncCloseFunc(handler); }
};
using Handler = std::unique_ptr<xmlCharEncodingHandler, HandlerClose>;

struct BufferFree {
    void operator()(xmlBuffer* buffer) const noexcept { xmlBufferFree(buffer); }
};
using Buffer = std::unique_ptr<xmlBuffer, BufferFree>;

// Appends the bytes converted to UTF-8 to `out`, in pieces; stops at the
// first byte that does not convert.
void convert(xmlCharEncodingHandler* handler, std::string_view bytes, std::string& out) {
    const Buffer in(xmlBufferCreate()), converted(xmlBufferCreate());
    if (!in || !converted) return;
    constexpr std::size_t piece = 1 << 20;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        const std::size_t size = std::min(piece, bytes.size() - at);
        if (xmlBufferAdd(in.get(), reinterpret_cast<const xmlChar*>(bytes.data() + at), static_cast<int>(size)) != 0)
            return;
        // A call converts as much as its output buffer allows (-1 when that
        // ran out); a byte that does not convert gives -2.
        for (int result = -1; result == -1 && xmlBufferLength(in.get()) > 0;) {
            const int before = xmlBufferLength(in.get());
            result = xmlCharEncInFunc(handler, converted.get(), in.get());
            out.append(reinterpret_cast<const char*>(xmlBufferContent(converted.get())),
                       static_cast<std::size_t>(xmlBufferLength(converted.get())));
            xmlBufferEmpty(converted.get());
            if (result == -2 || (result == -1 && xmlBufferLength(in.get()) == before)) return;
        }
    }
}

// The encoding named in the XML declaration at the start of `text` (UTF-8),
// or nothing.
std::string declaredEncoding(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    if (!text.starts_with("<?xml")) return {};
    text = text.substr(0, text.find("?>"));
    std::size_t at = text.find("encoding");
    if (at == std::string_view::npos) return {};
    at = text.find_first_of("\"'", at);
    if (at == std::string_view::npos) return {};
    const std::size_t end = text.find(text[at], at + 1);
    if (end == std::string_view::npos) return {};
    return std::string(text.substr(at + 1, end - at - 1));
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

// Encodings in which a byte below 0x80 is always that ASCII character.
bool keepsAscii(std::string_view name) {
    for (const char* exact : {"UTF-8", "UTF8", "US-ASCII", "ASCII"})
        if (equalsIgnoringAsciiCase(name, exact)) return true;
    for (const char* prefix : {"ISO-8859-", "ISO8859-", "ISO_8859-", "LATIN", "WINDOWS-125", "CP125", "KOI8"})
        if (startsWithIgnoringCase(name, prefix)) return true;
    return false;
}

}  // namespace

std::string_view documentText(std::string_view bytes, std::string& converted) {
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return bytes;
    const xmlCharEncoding detected =
        xmlDetectCharEncoding(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    // The first bytes decoded as they show, to read the declaration from.
    Handler first;
    std::string head;
    const std::string_view start = bytes.substr(0, 1024);
    if (detected == XML_CHAR_ENCODING_NONE || detected == XML_CHAR_ENCODING_UTF8) {
        head = start;
    } else {
        first.reset(xmlGetCharEncodingHandler(detected));
        if (first) convert(first.get(), start, head);
    }
    // A declared encoding other than UTF-8 or UTF-16 replaces the detected one.
    const std::string declared = declaredEncoding(head);
    Handler handler;
    if (!declared.empty() && !equalsIgnoringAsciiCase(declared, "UTF-16") &&
        !equalsIgnoringAsciiCase(declared, "UTF16")) {
        if (keepsAscii(declared)) return bytes;
        handler.reset(xmlFindCharEncodingHandler(declared.c_str()));
    } else if (detected == XML_CHAR_ENCODING_NONE || detected == XML_CHAR_ENCODING_UTF8) {
        return bytes;
    } else {
        handler.reset(xmlGetCharEncodingHandler(detected));
    }
    // An encoding the parser cannot convert: it refuses the document itself.
    if (!handler) return bytes;
    converted.clear();
    convert(handler.get(), bytes, converted);
    return converted;
}

}  // namespace tavrik
