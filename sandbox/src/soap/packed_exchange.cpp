/*
 * Lays one exchange out in a single byte buffer and reads it back. assign goes over the parts
 * twice: first to add up the exact size and decide whether the buffer can be reused, then to write
 * identifiers, field lengths and texts in that order. unpack and gave walk the same layout, so a
 * change to it has to be made in the sizing, the writing and the reading together. release and
 * adopt move a buffer from one slot to another, with id 0 marking a slot as empty.
 */
#include "soap/packed_exchange.h"

#include <algorithm>
#include <cstring>

namespace tavrik::sandbox {
namespace {

const std::string& cutMark() {
    static const std::string mark = "\n[cut at " + std::to_string(keptExchangeText) + " bytes]";
    return mark;
}

// A kept text: the whole of a short one, the start of a long one and the
// mark that says where it was cut.
std::size_t keptSize(std::string_view text) {
    // Has to agree with putKept to the byte, since assign sizes the buffer with the one and fills
    // it with the other. A text of exactly the limit is kept whole.
    return text.size() > keptExchangeText ? keptExchangeText + cutMark().size() : text.size();
}

char* put(char* out, std::string_view text) {
    // An empty view may have a null data pointer, which memcpy must not be given even for no
    // bytes.
    if (!text.empty()) std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

char* putKept(char* out, std::string_view text) {
    if (text.size() <= keptExchangeText) return put(out, text);
    return put(put(out, text.substr(0, keptExchangeText)), cutMark());
}

char* putSize(char* out, std::size_t size) {
    std::memcpy(out, &size, sizeof size);
    return out + sizeof size;
}

std::size_t sizeAt(const char* at) {
    std::size_t size = 0;
    std::memcpy(&size, at, sizeof size);
    return size;
}

// Each field's name and value lengths, kept before the texts.
constexpr std::size_t fieldHead = 2 * sizeof(std::size_t);

}  // namespace

// The views point into `exchange`, which has to stay alive and unchanged while the result is in
// use.
ExchangeParts partsOf(const Exchange& exchange) {
    ExchangeParts parts;
    parts.at = exchange.at;
    parts.operation = exchange.operation;
    parts.account = exchange.account;
    parts.status = exchange.status;
    parts.outcome = exchange.outcome;
    parts.refused = exchange.refused;
    parts.injectedFault = exchange.injectedFault;
    parts.request = exchange.request;
    parts.response = exchange.response;
    parts.fields = exchange.fields;
    parts.tavIds = exchange.tavIds;
    return parts;
}

std::size_t PackedExchange::countedBytes(const ExchangeParts& parts) {
    // A flat count, not the buffer's size: two fields with names of 10 bytes and values of 5, and
    // no other text, count 256 + 2 * (10 + 5 + 64) = 414.
    std::size_t bytes = 256 + keptSize(parts.request) + keptSize(parts.response) + parts.outcome.size();
    for (const auto& [name, value] : parts.fields) bytes += name.size() + keptSize(value) + 64;
    return bytes;
}

void PackedExchange::assign(std::int64_t id, const ExchangeParts& parts, std::size_t mostHeld) {
    const std::string_view texts[TextCount] = {parts.operation,     parts.account, parts.outcome,
                                               parts.injectedFault, parts.request, parts.response};
    std::size_t size = parts.tavIds.size_bytes() + parts.fields.size() * fieldHead;
    for (std::size_t i = 0; i < TextCount; ++i) {
        // Only the request and the answer are cut; the names and the
        // outcome are short, or made by the sandbox itself.
        textSizes_[i] = i == Request || i == Response ? keptSize(texts[i]) : texts[i].size();
        size += textSizes_[i];
    }
    for (const auto& [name, value] : parts.fields) size += name.size() + keptSize(value);
    // A buffer over mostHeld is given up even when the exchange would fit, and the old one is
    // freed before the new one is allocated.
    if (size > buffer_.capacity || buffer_.capacity > mostHeld) {
        buffer_ = {};
        // Some room over the size, so that the next exchanges, which differ
        // by a few digits, fit in it too.
        const std::size_t capacity = std::max(size, std::min((size + 255) / 256 * 256, mostHeld));
        // A size of 1000 gets 1024 bytes, or 1010 if that is mostHeld; a size above mostHeld gets
        // exactly what it needs.
        if (capacity > 0) buffer_ = {std::make_unique_for_overwrite<char[]>(capacity), capacity};
    }
    id_ = id;
    at_ = parts.at;
    status_ = parts.status;
    refused_ = parts.refused;
    fieldCount_ = parts.fields.size();
    tavIdCount_ = parts.tavIds.size();
    // Without anything to write there may be no buffer either.
    if (size == 0) return;
    char* out = buffer_.bytes.get();
    if (!parts.tavIds.empty()) {
        std::memcpy(out, parts.tavIds.data(), parts.tavIds.size_bytes());
        out += parts.tavIds.size_bytes();
    }
    // The inner call writes the name's length, the outer one the value's length after cutting;
    // unpack reads them in that order.
    for (const auto& [name, value] : parts.fields) out = putSize(putSize(out, name.size()), keptSize(value));
    for (std::size_t i = 0; i < TextCount; ++i)
        out = i == Request || i == Response ? putKept(out, texts[i]) : put(out, texts[i]);
    for (const auto& [name, value] : parts.fields) out = putKept(put(out, name), value);
}

PackedExchange::Buffer PackedExchange::release() {
    id_ = 0;
    fieldCount_ = 0;
    tavIdCount_ = 0;
    // A plain move would empty the pointer but leave the capacity, and held() would go on counting
    // bytes that are gone.
    return std::exchange(buffer_, {});
}

bool PackedExchange::adopt(Buffer& buffer) {
    // When refused, the caller's buffer is left as it was; when taken, it is left empty.
    if (!empty() || buffer_.bytes) return false;
    buffer_ = std::exchange(buffer, {});
    return true;
}

std::size_t PackedExchange::textsStart() const { return tavIdCount_ * sizeof(std::int64_t) + fieldCount_ * fieldHead; }

bool PackedExchange::gave(std::int64_t tavId) const {
    for (std::size_t i = 0; i < tavIdCount_; ++i) {
        std::int64_t given = 0;
        std::memcpy(&given, buffer_.bytes.get() + i * sizeof given, sizeof given);
        if (given == tavId) return true;
    }
    return false;
}

void PackedExchange::unpack(Exchange& out) const {
    out.id = id_;
    out.at = at_;
    out.status = status_;
    out.refused = refused_;
    // An exchange of no text has no buffer.
    static const char none = 0;
    // For such an exchange the counts and sizes are 0, so nothing is read from this byte; it only
    // provides an address that is not null.
    const char* buffer = buffer_.bytes ? buffer_.bytes.get() : &none;
    out.tavIds.resize(tavIdCount_);
    if (tavIdCount_ > 0) std::memcpy(out.tavIds.data(), buffer, tavIdCount_ * sizeof(std::int64_t));
    const char* lengths = buffer + tavIdCount_ * sizeof(std::int64_t);
    const char* at = buffer + textsStart();
    std::string* const texts[TextCount] = {&out.operation,     &out.account, &out.outcome,
                                           &out.injectedFault, &out.request, &out.response};
    for (std::size_t i = 0; i < TextCount; ++i) {
        texts[i]->assign(at, textSizes_[i]);
        at += textSizes_[i];
    }
    out.fields.resize(fieldCount_);
    // Two positions advance side by side, one through the table of lengths and one through the
    // texts.
    for (auto& [name, value] : out.fields) {
        const std::size_t nameSize = sizeAt(lengths);
        const std::size_t valueSize = sizeAt(lengths + sizeof(std::size_t));
        lengths += fieldHead;
        name.assign(at, nameSize);
        value.assign(at + nameSize, valueSize);
        at += nameSize + valueSize;
    }
}

}  // namespace tavrik::sandbox
