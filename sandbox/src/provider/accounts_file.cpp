/*
 * Builds the list of accounts in one pass over the lines, holding at most one open block. An
 * "[account]" line closes the block before it and opens the next, and the end of the input closes
 * the last. Settings are checked as they are read, while rules that span a whole account wait
 * until its block closes. The first mistake ends the reading with an exception, so a caller gets
 * either all accounts or none.
 */
#include "provider/accounts_file.h"

#include "provider/account_settings.h"
#include "time/date_time_text.h"
#include "util/regular_file.h"
#include "util/text.h"

#include <algorithm>
#include <limits>
#include <set>
#include <sstream>
#include <stdexcept>

namespace tavrik::sandbox {
namespace {

[[noreturn]] void fail(int line, const std::string& what) {
    throw std::runtime_error("accounts file, line " + std::to_string(line) + ": " + what);
}

// The number is parsed in 64 bits so that the range can be checked before it is narrowed:
// 2147483648 is refused here and never wraps to a negative balance.
std::int32_t readAmount(std::string_view value, int line, const char* key) {
    const auto number = parseInt64(value);
    if (!number || *number < 0 || *number > std::numeric_limits<std::int32_t>::max())
        fail(line, std::string(key) + " must be a whole number from 0 to 2147483647");
    return static_cast<std::int32_t>(*number);
}

// Comma-separated numbers; an empty item or one that is not all digits is a
// mistake (a doubled comma or a stray letter would otherwise go unseen).
std::vector<std::string> readNumberList(std::string_view value, int line, const char* key) {
    // An empty value is a valid empty list. Otherwise each round takes the text up to the next
    // comma, or all that is left when there is none. "1000,,3000" fails at item 2, and so does
    // "1000,", because the text after the last comma still counts as an item.
    std::vector<std::string> items;
    if (value.empty()) return items;
    for (int position = 1;; ++position) {
        const auto comma = value.find(',');
        const auto item = trimBlanks(value.substr(0, comma));
        if (item.empty()) fail(line, std::string(key) + ": item " + std::to_string(position) + " is empty");
        if (!std::all_of(item.begin(), item.end(), [](char c) { return c >= '0' && c <= '9'; }))
            fail(line, std::string(key) + ": '" + std::string(item) + "' is not a number");
        items.emplace_back(item);
        if (comma == std::string_view::npos) break;
        value.remove_prefix(comma + 1);
    }
    return items;
}

// A '#' at the start of a line, or after a blank, starts a comment that runs
// to the end of the line; one inside a value ("pa#ss") does not.
std::string_view withoutComment(std::string_view line) {
    // "credit = 5 # note" becomes "credit = 5 ", with the blank before the '#' left for the caller
    // to trim.
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) return line.substr(0, i);
    }
    return line;
}

// An account being read. The line is that of its "[account]" header, which errors about the block
// as a whole point to. The flags record that a key was given, whatever its value, so "password ="
// counts as a password given.
struct Block {
    Account account;
    int line = 0;
    bool hasUsername = false;
    bool hasPassword = false;
};

// Closes a block. The user name is checked first because the later messages quote it. Names are
// compared exactly, so two that differ only in case are two accounts.
void finish(const Block& block, std::vector<Account>& accounts, std::set<std::string>& names) {
    if (!block.hasUsername || block.account.username.empty()) fail(block.line, "account without username");
    if (!block.hasPassword) fail(block.line, "account '" + block.account.username + "' without password");
    if (const auto problem = accountProblem(block.account))
        fail(block.line, "account '" + block.account.username + "': " + *problem);
    if (!names.insert(block.account.username).second)
        fail(block.line, "account '" + block.account.username + "' given twice");
    accounts.push_back(block.account);
}

}  // namespace

std::vector<Account> readAccounts(std::istream& in) {
    std::vector<Account> accounts;
    std::set<std::string> names;
    std::optional<Block> block;
    std::string raw;
    int line = 0;
    while (std::getline(in, raw)) {
        ++line;
        std::string_view text = raw;
        // A byte-order mark, as some editors write at the start of UTF-8.
        if (line == 1 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
        // The comment goes first, then the blanks around what remains. A line with only a comment
        // is then empty and skipped, and an '=' inside a comment is never taken for a setting.
        text = trimBlanks(withoutComment(text));
        if (text.empty()) continue;
        if (text == "[account]") {
            if (block) finish(*block, accounts, names);
            block = Block{};
            block->line = line;
            block->account.panelExpireDate = "2030-03-20T23:59:59+03:30";
            continue;
        }
        // Only the first '=' divides the line, so a value may hold more of them: "password = a=b"
        // gives "a=b".
        const auto equals = text.find('=');
        // The line itself is not quoted in the message, since a mistyped one could hold a
        // password.
        if (equals == std::string_view::npos) fail(line, "expected \"key = value\" or \"[account]\"");
        if (!block) fail(line, "setting before the first \"[account]\" line");
        const std::string_view key = trimBlanks(text.substr(0, equals));
        const std::string_view value = trimBlanks(text.substr(equals + 1));
        Account& account = block->account;
        // A key repeated within a block replaces the earlier value.
        if (key == "username") {
            account.username = value;
            block->hasUsername = true;
        } else if (key == "password") {
            account.password = value;
            block->hasPassword = true;
        } else if (key == "credit") {
            account.credit = readAmount(value, line, "credit");
        } else if (key == "discount_credit") {
            account.discountCredit = readAmount(value, line, "discount_credit");
        } else if (key == "panel_expire_date") {
            // The parsed date is dropped: the call only proves that the text is valid, and the
            // account keeps it as written. The error is thrown again through fail to gain the line
            // number.
            try {
                parseDateTime(value);
            } catch (const std::invalid_argument& error) {
                fail(line, error.what());
            }
            account.panelExpireDate = value;
        } else if (key == "sender_numbers") {
            account.senderNumbers = readNumberList(value, line, "sender_numbers");
        } else if (key == "disabled_sender_numbers") {
            account.disabledSenderNumbers = readNumberList(value, line, "disabled_sender_numbers");
        } else if (key == "panel_blocked" || key == "site_updating") {
            const auto flag = parseYesNo(value);
            if (!flag) fail(line, std::string(key) + " must be yes or no");
            (key == "panel_blocked" ? account.panelBlocked : account.siteUpdating) = *flag;
        } else if (key == "forbidden_hours") {
            account.forbiddenHours = parseForbiddenHours(value);
            if (!account.forbiddenHours)
                fail(line, "forbidden_hours must be FROM-TO in whole hours, e.g. 22-7 or 0-24");
        } else {
            fail(line, "unknown key '" + std::string(key) + "'");
        }
    }
    // No header follows the last block, so without this call the last account would be lost.
    if (block) finish(*block, accounts, names);
    if (accounts.empty()) throw std::runtime_error("accounts file holds no account");
    return accounts;
}

std::vector<Account> readAccountsFile(const std::string& path) {
    std::istringstream in(readRegularFile(path, "accounts file"));
    return readAccounts(in);
}

}  // namespace tavrik::sandbox
