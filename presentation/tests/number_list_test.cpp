/*
 * Runs Split over a table of sources and delimiters and compares whole lists, so a lost empty item
 * or a trimmed blank fails.
 */
#include <gtest/gtest.h>

#include "window_texts.h"

namespace {

struct SplitCase {
    const char* source;
    const char* delimiter;
    tavrik::ArrayOfString items;
};

// The search goes from left to right and resumes behind each match: "1;;;2" cut by ";;" gives "1"
// and ";2", not "1;" and "2".
TEST(Split, CutsAtEveryDelimiterAndDropsOnlyAnEmptyLastItem) {
    const SplitCase cases[] = {
        {"", ",", {}},
        {"09121234567", ",", {"09121234567"}},
        {"1,2", ",", {"1", "2"}},
        {"1,2,", ",", {"1", "2"}},
        {",1", ",", {"", "1"}},
        {"1,,2", ",", {"1", "", "2"}},
        {",", ",", {""}},
        {",,", ",", {"", ""}},
        {"1, 2", ",", {"1", " 2"}},
        {" 1 ,2 ", ",", {" 1 ", "2 "}},
        {"1;;2", ";;", {"1", "2"}},
        {"1;2;;3", ";;", {"1;2", "3"}},
        {"1;;;2", ";;", {"1", ";2"}},
        {"a,b", "", {"a,b"}},  // an empty delimiter occurs nowhere
        {"1A2a3", "a", {"1A2", "3"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Split(c.source, c.delimiter), c.items) << '"' << c.source << "\" by \"" << c.delimiter << '"';
}

}  // namespace
