// Splitting the recipients field into numbers.
#include "window_texts.h"

tavrik::ArrayOfString Split(const std::string& Source, const std::string& Delimiter) {
    tavrik::ArrayOfString result;
    std::size_t start = 0;
    // An empty delimiter occurs nowhere: the whole text is one item.
    if (!Delimiter.empty()) {
        for (std::size_t at = Source.find(Delimiter); at != std::string::npos; at = Source.find(Delimiter, start)) {
            result.push_back(Source.substr(start, at - start));
            start = at + Delimiter.size();
        }
    }
    if (start < Source.size()) result.push_back(Source.substr(start));
    return result;
}
