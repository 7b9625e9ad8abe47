#include "metadata/annotation.h"

#include <gtest/gtest.h>

namespace tavrik {
namespace {

struct AnnotationCase {
    const char* text;
    const char* key;
    std::optional<std::string> expected;
};

TEST(Annotation, ReadsTheFirstWellFormedEntryWithTheKey) {
    const AnnotationCase cases[] = {
        {R"([ReturnName="GetCreditResult"])", "ReturnName", "GetCreditResult"},
        {R"([ArrayItemName="string", ExtName="Message"])", "ExtName", "Message"},
        {R"([ArrayItemName="string", ExtName="Message"])", "ArrayItemName", "string"},
        // Blanks, commas or both separate entries; blanks may surround "=".
        {R"([A = 'x' ,, B=`y`])", "B", "y"},
        {R"([A="x"B="y"])", "B", "y"},
        // A value runs to the next occurrence of its own quote.
        {R"([A="it's"])", "A", "it's"},
        {R"([A='say "hi"'])", "A", "say \"hi\""},
        {R"([A=""])", "A", ""},
        // The first matching entry wins; keys compare case included.
        {R"([A="1", A="2"])", "A", "1"},
        {R"([a="1"])", "A", std::nullopt},
        // Reading stops at the first entry that is not well formed.
        {R"([Bad, A="1"])", "A", std::nullopt},
        {R"([B=x, A="1"])", "A", std::nullopt},
        {R"([B="x, A="1"])", "B", "x, A="},
        {R"([B="open])", "B", std::nullopt},
        {R"([B1="x", A="1"])", "A", std::nullopt},
        // Anything that is not a bracketed text longer than two carries nothing.
        {"[]", "A", std::nullopt},
        {R"(A="1")", "A", std::nullopt},
        {R"([A="1")", "A", std::nullopt},
        {"", "A", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(annotationValue(c.text, c.key), c.expected) << c.text << " / " << c.key;
}

}  // namespace
}  // namespace tavrik
