// Reads any byte string as an annotation, for the keys the contract uses and
// for a key taken from the text itself.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "metadata/annotation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const char* key : {"ReturnName", "ExtName", "ArrayItemName", ""}) (void)tavrik::annotationValue(text, key);
    // A key from the first bytes, the annotation after the first NUL.
    const std::size_t split = text.find('\0');
    if (split != std::string_view::npos) (void)tavrik::annotationValue(text.substr(split + 1), text.substr(0, split));
    return 0;
}
