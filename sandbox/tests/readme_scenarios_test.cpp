// The README's scenario tables, read from the file and checked row by row
// against the sandbox, so that the documentation cannot drift from it.
#include "manual_clock.h"
#include "provider/accounts_file.h"
#include "provider/sms_provider.h"
#include "test_accounts.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

using namespace tavrik::sandbox;
using namespace tavrik::sandbox::testing;

namespace {

// A table row: the first code span (`...`) of each cell.
using Row = std::vector<std::string>;

// For " `09` text" the backticks are at 1 and 4, so two characters are taken from 2, giving 09. A
// cell without a backtick gives an empty string; one with only an opening backtick gives all that
// follows it.
std::string firstCodeSpan(const std::string& cell) {
    const auto open = cell.find('`');
    if (open == std::string::npos) return {};
    return cell.substr(open + 1, cell.find('`', open + 1) - open - 1);
}

// The rows of the first table after the paragraph that starts with `lead`.
std::vector<Row> tableAfter(const std::string& lead) {
    std::ifstream in(TAVRIK_SANDBOX_README);
    EXPECT_TRUE(in) << TAVRIK_SANDBOX_README;
    std::string line;
    while (std::getline(in, line) && line.rfind(lead, 0) != 0) {}
    EXPECT_FALSE(in.eof()) << "no paragraph starting with " << lead;
    std::vector<Row> rows;
    int tableLine = 0;
    while (std::getline(in, line)) {
        // Lines between the paragraph and the table are passed over; once a table line has been
        // seen, the first line without a leading bar ends the table.
        if (line.rfind('|', 0) != 0) {
            if (tableLine > 0) break;
            continue;
        }
        // The heading and the rule under it.
        if (++tableLine <= 2) continue;
        Row row;
        // Dropping the leading bar keeps the cells in step with the columns: "| `a` | `b` |" gives
        // a and b, as getline yields no further cell after a closing bar.
        std::istringstream cells(line.substr(1));
        std::string cell;
        while (std::getline(cells, cell, '|')) row.push_back(firstCodeSpan(cell));
        rows.push_back(row);
    }
    return rows;
}

SendRequest sendFrom(std::string sender, std::string recipient) {
    SendRequest request;
    request.senderNumber = std::move(sender);
    request.numbers = std::vector<std::string>{std::move(recipient)};
    request.messages = std::vector<std::string>{"readme"};
    return request;
}

TEST(ReadmeScenarios, EachVerdictNumberGivesItsVerdictAndEveryVerdictIsListed) {
    std::set<std::string> documented;
    for (const Row& row : tableAfter("**Verdict numbers.**")) {
        ASSERT_GE(row.size(), 2u);
        // A new clock and provider for each row keep one send from affecting the next verdict.
        ManualClock clock;
        const Account account = testAccount("alice", 100);
        SmsProvider provider({account}, clock);
        EXPECT_EQ(literalName(provider.send(loginOf(account), sendFrom("10001370", row[0])).status), row[1]) << row[0];
        documented.insert(row[1]);
    }
    // Counts up from 0, so the values must have no gaps and SiteUpdating must stay the last for
    // the whole enumeration to be covered.
    for (int i = 0; i <= static_cast<int>(SmsReturn::SiteUpdating); ++i)
        EXPECT_EQ(documented.count(std::string(literalName(static_cast<SmsReturn>(i)))), 1u)
            << literalName(static_cast<SmsReturn>(i));
}

TEST(ReadmeScenarios, EachAccountSettingGivesItsVerdict) {
    const auto rows = tableAfter("**Account settings.**");
    // A paragraph without a table would otherwise let this test pass with nothing checked; the
    // other two tests notice that through their sets of names.
    EXPECT_FALSE(rows.empty());
    for (const Row& row : rows) {
        ASSERT_GE(row.size(), 3u);
        std::istringstream file(
            "[account]\nusername = readme\npassword = p\ncredit = 100\n"
            "sender_numbers = 10001370, 30001370\n" +
            row[0] + "\n");
        const auto accounts = readAccounts(file);
        ManualClock clock;
        SmsProvider provider(accounts, clock);
        EXPECT_EQ(literalName(provider.send(loginOf(accounts[0]), sendFrom(row[1], "09121234567")).status), row[2])
            << row[0] << " from " << row[1];
    }
}

TEST(ReadmeScenarios, EachDeliveryNumberSettlesInItsStateAndEveryStateIsListed) {
    // One provider serves all rows here, so the clock adds up: before the third send it stands two
    // settle times past its start.
    ManualClock clock;
    const Account account = testAccount("alice", 100);
    SmsProvider provider({account}, clock);
    std::set<std::string> documented;
    for (const Row& row : tableAfter("**Delivery numbers.**")) {
        ASSERT_GE(row.size(), 2u);
        const SendResult sent = provider.send(loginOf(account), sendFrom("10001370", row[0]));
        ASSERT_EQ(sent.status, SmsReturn::Successful) << row[0];
        // The move has to come between the send and the query: the message is then exactly one
        // settle time old, with no real waiting.
        clock.advance(defaultSettleTime);
        EXPECT_EQ(literalName(provider.deliveryStates(loginOf(account), sent.tavIds).at(0)), row[1]) << row[0];
        documented.insert(row[1]);
    }
    for (int i = 0; i <= static_cast<int>(SmsStatus::NotDeliveredBlockPanel); ++i)
        EXPECT_EQ(documented.count(std::string(literalName(static_cast<SmsStatus>(i)))), 1u)
            << literalName(static_cast<SmsStatus>(i));
}

}  // namespace
