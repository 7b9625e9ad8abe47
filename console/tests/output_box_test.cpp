/*
 * Checks a wrapper around a Qt text box that keeps the exact line breaks of its text while the
 * widget shows plain ones. The tests write through the wrapper and read back its text or the
 * widget's, and some edit the widget directly to see that the wrapper takes up the change. The
 * case tables fix how added lines and lists are set apart from the text already there.
 */
#include <gtest/gtest.h>

#include "qt_printers.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>

#include "output_box.h"

namespace {

class OutputBoxTest : public testing::Test {
protected:
    QPlainTextEdit edit;
    // Built on edit, so it must be declared after it.
    OutputBox box{edit};
};

TEST_F(OutputBoxTest, SetTextReadsBackExactlyWhateverTheLineBreaks) {
    // The widget's toPlainText() gives LF for breaks and an ordinary space for U+00A0, so an exact
    // copy cannot come from that call alone.
    for (const QString& text : {QStringLiteral("a\r\nb\r\n"), QStringLiteral("a\nb\rc"), QStringLiteral("\r\n\r\n"),
                                QStringLiteral("x\r"), QStringLiteral("a\u00a0b\r\n")}) {
        box.setText(text);
        EXPECT_EQ(box.text(), text);
    }
    box.clear();
    EXPECT_EQ(box.text(), QString());
    EXPECT_EQ(edit.toPlainText(), QString());
}

TEST_F(OutputBoxTest, TheWidgetShowsEachCrLfAsOneLineBreak) {
    box.setText(QStringLiteral("first\r\nsecond"));
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("first\nsecond"));
    EXPECT_EQ(edit.blockCount(), 2);
}

TEST_F(OutputBoxTest, PersianLinesRunRightToLeftAndOthersLeftToRight) {
    box.setText(QStringLiteral("\u0628\u0627 \u0645\u0648\u0641\u0642\u06cc\u062a\r\nIds : 1"));
    const QTextBlock first = edit.document()->firstBlock();
    EXPECT_EQ(first.textDirection(), Qt::RightToLeft);
    EXPECT_EQ(first.next().textDirection(), Qt::LeftToRight);
}

struct AddLineCase {
    const char* before;
    const char* line;
    const char* after;
};

TEST_F(OutputBoxTest, AddLineFollowsTheTextsEnding) {
    // Empty text, or text ending in CR LF, takes the line and then CR LF. Other text first gets a
    // CR LF to end its last line, and the new line stays open unless it is empty: "X" with "S"
    // gives "X\r\nS", but with "" it gives "X\r\n\r\n".
    const AddLineCase cases[] = {
        {"", "S", "S\r\n"},         {"", "", "\r\n"},       {"X\r\n", "S", "X\r\nS\r\n"}, {"X\r\n", "", "X\r\n\r\n"},
        {"X", "S", "X\r\nS"},       {"X", "", "X\r\n\r\n"}, {"X\n", "S", "X\n\r\nS"},  // a lone LF is no CR LF
        {"X\r", "", "X\r\r\n\r\n"},
    };
    for (const auto& c : cases) {
        box.setText(QString::fromUtf8(c.before));
        box.addLine(QString::fromUtf8(c.line));
        EXPECT_EQ(box.text(), QString::fromUtf8(c.after)) << "before \"" << c.before << "\" line \"" << c.line << '"';
    }
}

struct ListCase {
    const char* name;
    QStringList items;
    const char* text;
};

TEST_F(OutputBoxTest, ListPatternFollowsEveryItemWithABlankLine) {
    // Each result equals joining the item to the text and then adding an empty line by addLine's
    // rule. "100" therefore gains two CR LF, and "100\r\n" only one.
    const ListCase cases[] = {
        {"two items", {"100", "200"}, "100\r\n\r\n200\r\n\r\n"},
        {"no items", {}, ""},
        {"item ending in CR LF", {"100\r\n", "200"}, "100\r\n\r\n200\r\n\r\n"},
        {"empty item after one ending in CR LF", {"A\r\n", ""}, "A\r\n\r\n\r\n"},
        {"empty items", {"", ""}, "\r\n\r\n"},
        {"empty item between", {"A", "", "B"}, "A\r\n\r\n\r\nB\r\n\r\n"},
    };
    for (const auto& c : cases) {
        box.clear();
        box.addList(c.items);
        EXPECT_EQ(box.text(), QString::fromUtf8(c.text)) << c.name;
    }
}

TEST_F(OutputBoxTest, ListPatternAppendsToTheTextStanding) {
    box.setText(QStringLiteral("M\r\nIds : "));
    // The first item continues the open last line, with no break before it.
    box.addList({QStringLiteral("1")});
    EXPECT_EQ(box.text(), QStringLiteral("M\r\nIds : 1\r\n\r\n"));
}

TEST_F(OutputBoxTest, TextTheUserTypedReadsWithCrLfBreaks) {
    box.setText(QStringLiteral("a\r\nb"));
    QTextCursor cursor(edit.document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("\nc"));
    EXPECT_EQ(box.text(), QStringLiteral("a\r\nb\r\nc"));
    box.addLine(QStringLiteral("d"));
    EXPECT_EQ(box.text(), QStringLiteral("a\r\nb\r\nc\r\nd"));
}

TEST_F(OutputBoxTest, AListAfterTheUsersEditIsSetOnceWhateverItsLength) {
    int changes = 0;
    QObject::connect(&edit, &QPlainTextEdit::textChanged, [&changes] { ++changes; });
    box.setText(QStringLiteral("a"));
    // The number of signals one setText raises is measured here, not assumed to be one.
    const int oneSet = changes;
    QTextCursor cursor(edit.document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("\nb"));

    QStringList items;
    QString expected = QStringLiteral("a\r\nb");
    for (int i = 0; i < 2000; ++i) {
        items.append(QString::number(i));
        expected += QString::number(i) + QStringLiteral("\r\n\r\n");
    }
    changes = 0;
    box.addList(items);
    // Setting the text once per item would raise this count with the length of the list.
    EXPECT_EQ(changes, oneSet);
    EXPECT_EQ(box.text(), expected);
}

}  // namespace
