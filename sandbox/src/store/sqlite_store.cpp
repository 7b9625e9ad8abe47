#include "store/sqlite_store.h"

#include "store/sent_rows.h"
#include "util/password_hash.h"

#include <algorithm>
#include <chrono>
#include <map>

namespace tavrik::sandbox {
namespace {

// The accounts and inboxes; the sent messages' tables are sent_rows'.
constexpr const char* schema = R"sql(
CREATE TABLE account (
    username TEXT PRIMARY KEY,
    password_hash TEXT NOT NULL,
    credit INTEGER NOT NULL,
    discount_credit INTEGER NOT NULL,
    panel_expire_date TEXT NOT NULL,
    panel_blocked INTEGER NOT NULL,
    site_updating INTEGER NOT NULL,
    forbidden_from INTEGER,
    forbidden_to INTEGER
);
CREATE TABLE sender_number (
    username TEXT NOT NULL REFERENCES account (username),
    position INTEGER NOT NULL,
    number TEXT NOT NULL,
    disabled INTEGER NOT NULL,
    PRIMARY KEY (username, position)
);
CREATE TABLE received_message (
    owner TEXT NOT NULL REFERENCES account (username),
    id INTEGER NOT NULL,
    message TEXT NOT NULL,
    sender_number INTEGER NOT NULL,
    receive_number TEXT NOT NULL,
    receive_date_ms INTEGER NOT NULL,
    is_relayed INTEGER NOT NULL,
    visited INTEGER NOT NULL,
    PRIMARY KEY (owner, id)
);
)sql";

void writeAccount(SqliteDatabase& db, const Account& account, bool isNew) {
    const char* sql =
        isNew ? "INSERT INTO account (password_hash, credit, discount_credit, panel_expire_date, panel_blocked, "
                "site_updating, forbidden_from, forbidden_to, username) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"
              : "UPDATE account SET password_hash = ?, credit = ?, discount_credit = ?, panel_expire_date = ?, "
                "panel_blocked = ?, site_updating = ?, forbidden_from = ?, forbidden_to = ? WHERE username = ?";
    SqliteStatement statement(db, sql);
    const auto& hours = account.forbiddenHours;
    statement.bind(1, account.passwordHash)
        .bind(2, std::int64_t{account.credit})
        .bind(3, std::int64_t{account.discountCredit})
        .bind(4, account.panelExpireDate)
        .bind(5, std::int64_t{account.panelBlocked})
        .bind(6, std::int64_t{account.siteUpdating})
        .bind(7, hours ? std::optional<std::int64_t>(hours->from) : std::nullopt)
        .bind(8, hours ? std::optional<std::int64_t>(hours->to) : std::nullopt)
        .bind(9, account.username)
        .run();
    SqliteStatement(db, "DELETE FROM sender_number WHERE username = ?").bind(1, account.username).run();
    for (std::size_t i = 0; i < account.senderNumbers.size(); ++i) {
        const auto& number = account.senderNumbers[i];
        const bool disabled = std::find(account.disabledSenderNumbers.begin(), account.disabledSenderNumbers.end(),
                                        number) != account.disabledSenderNumbers.end();
        SqliteStatement(db, "INSERT INTO sender_number (username, position, number, disabled) VALUES (?, ?, ?, ?)")
            .bind(1, account.username)
            .bind(2, static_cast<std::int64_t>(i))
            .bind(3, number)
            .bind(4, std::int64_t{disabled})
            .run();
    }
}

void writeReceived(SqliteDatabase& db, const std::string& owner, const InboxEntry& entry) {
    const ReceivedSms& sms = entry.sms;
    SqliteStatement(db,
                    "INSERT INTO received_message (owner, id, message, sender_number, receive_number, "
                    "receive_date_ms, is_relayed, visited) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
        .bind(1, owner)
        .bind(2, std::int64_t{sms.id})
        .bind(3, sms.message)
        .bind(4, sms.senderNumber)
        .bind(5, sms.receiveNumber)
        .bind(6, millisOf(sms.receiveDate))
        .bind(7, std::int64_t{sms.isRelayed})
        .bind(8, std::int64_t{entry.visited})
        .run();
}

}  // namespace

SqliteStore::SqliteStore(const std::string& path, const std::function<StoreContents()>& seed, HistoryBounds bounds,
                         TrimBatch trims)
        : database_(path), bounds_(bounds) {
    try {
        // Held for the whole run: a second sandbox on the same file would
        // answer from a copy in memory that the first one's sends never reach.
        database_.execute("PRAGMA locking_mode = EXCLUSIVE");
        database_.execute("PRAGMA busy_timeout = 0");
        // What a deletion or trim frees is written over with zeros, so that
        // no text the file no longer holds stays readable in its pages.
        // Debian's SQLite does so by default; a build that does not would
        // leave them.
        database_.execute("PRAGMA secure_delete = ON");
        checkOrCreate(seed);
    } catch (const SqliteError& error) {
        const int primary = error.code() & 0xff;
        if (primary == SQLITE_NOTADB)
            throw std::runtime_error("'" + path + "' is not a tavrik-sandbox state file (not an SQLite database)");
        if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
            throw std::runtime_error("the state file '" + path + "' is in use by another program");
        throw;
    }
    StoreContents contents = load();
    // Only the identifiers and owners: the texts are memory's from here on.
    std::vector<std::pair<std::int64_t, std::string>> loaded;
    loaded.reserve(contents.sent.size());
    for (const auto& message : contents.sent) loaded.emplace_back(message.tavId, message.owner);
    memory_ = std::make_unique<MemoryStore>(std::move(contents), bounds_);
    writer_ = std::make_unique<SqliteWriter>(database_, SqliteWriter::defaultCheckpointPages, trims);
    forgetWhatMemoryDropped(loaded);
}

void SqliteStore::forgetWhatMemoryDropped(const std::vector<std::pair<std::int64_t, std::string>>& loaded) {
    // A file written under larger history bounds holds more than memory
    // keeps under these. A send's trim only covers the range memory held
    // before it, so what memory dropped while loading goes from the file
    // now, or it would stay there, unread, for good. Memory drops each
    // owner's oldest first, so what it dropped of one owner is one range.
    std::map<std::string, IdRange> dropped;
    for (const auto& [tavId, owner] : loaded) {
        if (memory_->sent(tavId)) continue;
        const auto [range, isNew] = dropped.try_emplace(owner, IdRange{tavId, tavId});
        range->second.last = tavId;
    }
    if (dropped.empty()) return;
    writer_->await(writer_->queue([dropped](SqliteDatabase& db) {
        for (const auto& [owner, range] : dropped) forgetSent(db, owner, range);
    }));
}

void SqliteStore::migrateSentMessages() {
    // Files before version 4 keep a row a message in the table sent_message;
    // one that has the view already is left as it is.
    if (database_.integerOf("SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = 'sent_message'") == 0)
        return;
    // Version 1 files lack the operator's delivery states.
    if (database_.integerOf("SELECT count(*) FROM pragma_table_info('sent_message') "
                            "WHERE name = 'state_set_at_ms'") == 0)
        database_.execute("ALTER TABLE sent_message ADD COLUMN state_set_at_ms INTEGER");
    const std::vector<SentMessage> messages =
        readSent(database_, std::string("SELECT ") + sentColumns + " FROM sent_message ORDER BY tav_id");
    // Dropping the table drops the index by owner of files before version 3.
    database_.execute("DROP TABLE sent_message");
    database_.execute(sentSchema);
    insertSent(database_, runsOf(messages));
}

void SqliteStore::checkOrCreate(const std::function<StoreContents()>& seed) {
    // Takes the exclusive lock at once, before anything is read.
    SqliteTransaction transaction(database_);
    const std::int64_t applicationId = database_.integerOf("PRAGMA application_id");
    const std::int64_t version = database_.integerOf("PRAGMA user_version");
    const std::int64_t objects = database_.integerOf("SELECT count(*) FROM sqlite_schema");
    if (applicationId == stateApplicationId) {
        if (version > stateSchemaVersion)
            throw std::runtime_error("the state file was written by a newer tavrik-sandbox (state version " +
                                     std::to_string(version) + "; this one reads version " +
                                     std::to_string(stateSchemaVersion) + ")");
        if (version < 1) throw std::runtime_error("the state file is not a complete tavrik-sandbox state file");
        if (version < stateSchemaVersion) {
            migrateSentMessages();
            // Version 4 marked a message the operator deleted and moved its
            // row's first_kept past one a trim cut off, but left their
            // recipients and texts in the rows; migrated rows hold none.
            emptyGoneEntries(database_);
            database_.execute(("PRAGMA user_version = " + std::to_string(stateSchemaVersion)).c_str());
        }
        transaction.commit();
    } else if (applicationId == 0 && objects == 0) {
        database_.execute(schema);
        database_.execute(sentSchema);
        const StoreContents contents = seed();
        for (Account account : contents.accounts) {
            account.passwordHash = hashPassword(account.password);
            writeAccount(database_, account, true);
        }
        for (const auto& [owner, entry] : contents.inbox) writeReceived(database_, owner, entry);
        insertSent(database_, runsOf(contents.sent));
        // Pragmas take no parameters; both values are this program's constants.
        database_.execute(("PRAGMA application_id = " + std::to_string(stateApplicationId)).c_str());
        database_.execute(("PRAGMA user_version = " + std::to_string(stateSchemaVersion)).c_str());
        transaction.commit();
        created_ = true;
    } else {
        throw std::runtime_error("the state file is not a tavrik-sandbox state file");
    }
    // WAL needs no transaction open; synchronous FULL makes each commit
    // durable before the send that made it is acknowledged.
    if (database_.textOf("PRAGMA journal_mode = WAL") != "wal")
        throw std::runtime_error("the state file cannot be switched to WAL mode");
    database_.execute("PRAGMA synchronous = FULL");
    // The pages as they were before a message was deleted or emptied stay
    // in the database until the WAL is copied over them, and in the WAL
    // until its frames are written over: a crash leaves them there, and so
    // does the version-4 scrub above, committed to the WAL. Copied now and
    // the WAL cut to nothing, they leave the file.
    const int code =
        sqlite3_wal_checkpoint_v2(database_.handle(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    if (code != SQLITE_OK) database_.fail("copying the WAL into the state file", code);
}

StoreContents SqliteStore::load() {
    StoreContents contents;
    SqliteStatement accounts(database_,
                             "SELECT username, password_hash, credit, discount_credit, panel_expire_date, "
                             "panel_blocked, site_updating, forbidden_from, forbidden_to FROM account "
                             "ORDER BY username");
    while (accounts.step()) {
        Account account;
        account.username = accounts.text(0);
        account.passwordHash = accounts.text(1);
        account.credit = static_cast<std::int32_t>(accounts.integer(2));
        account.discountCredit = static_cast<std::int32_t>(accounts.integer(3));
        account.panelExpireDate = accounts.text(4);
        account.panelBlocked = accounts.integer(5) != 0;
        account.siteUpdating = accounts.integer(6) != 0;
        const auto from = accounts.optionalInteger(7), to = accounts.optionalInteger(8);
        if (from && to) account.forbiddenHours = ForbiddenHours{static_cast<int>(*from), static_cast<int>(*to)};
        SqliteStatement numbers(database_,
                                "SELECT number, disabled FROM sender_number WHERE username = ? ORDER BY position");
        numbers.bind(1, account.username);
        while (numbers.step()) {
            account.senderNumbers.push_back(numbers.text(0));
            if (numbers.integer(1) != 0) account.disabledSenderNumbers.push_back(numbers.text(0));
        }
        contents.accounts.push_back(std::move(account));
    }
    SqliteStatement received(database_,
                             "SELECT owner, id, message, sender_number, receive_number, receive_date_ms, "
                             "is_relayed, visited FROM received_message ORDER BY owner, id");
    while (received.step()) {
        InboxEntry entry;
        entry.sms.id = static_cast<std::int32_t>(received.integer(1));
        entry.sms.message = received.text(2);
        entry.sms.senderNumber = received.integer(3);
        entry.sms.receiveNumber = received.text(4);
        entry.sms.receiveDate = timeOf(received.integer(5));
        entry.sms.isRelayed = received.integer(6) != 0;
        entry.visited = received.integer(7) != 0;
        contents.inbox.emplace_back(received.text(0), std::move(entry));
    }
    contents.sent = loadSent(database_);
    contents.nextTavId = nextSentId(database_);
    return contents;
}

const Account* SqliteStore::account(const std::string& username) const { return memory_->account(username); }
std::vector<Account> SqliteStore::accounts() const { return memory_->accounts(); }

void SqliteStore::queue(SqliteWriter::Change change) { writer_->queue(std::move(change)); }

std::uint64_t SqliteStore::lastQueued() const { return writer_->lastQueued(); }

void SqliteStore::updateAccount(const Account& account) {
    queue([account](SqliteDatabase& db) { writeAccount(db, account, false); });
    memory_->updateAccount(account);
}

RecordedSend SqliteStore::recordSend(const std::string& owner, std::int32_t charge, std::vector<SentMessage> messages) {
    SendWrite write;
    write.owner = owner;
    write.messages = messages;
    RecordedSend recorded = memory_->recordSend(owner, charge, std::move(messages));
    for (std::size_t i = 0; i < write.messages.size(); ++i) {
        write.messages[i].tavId = recorded.ids[i];
        write.messages[i].owner = owner;
    }
    write.creditAfter = memory_->account(owner)->credit;
    // The same bounds as in memory: what memory forgot goes from the file too.
    write.forgotten = recorded.forgotten;
    recorded.durableAt = writer_->queue(std::move(write));
    return recorded;
}

void SqliteStore::awaitDurable(std::uint64_t durableAt) const { writer_->await(durableAt); }

void SqliteStore::whenDurable(std::uint64_t durableAt, std::function<void()> then) const {
    writer_->whenCommitted(durableAt, std::move(then));
}

std::optional<SentMessage> SqliteStore::sent(std::int64_t tavId) const { return memory_->sent(tavId); }

std::optional<SentMessage> SqliteStore::sentByClientId(const std::string& owner, std::int64_t yourId) const {
    return memory_->sentByClientId(owner, yourId);
}

std::vector<SentMessage> SqliteStore::recentSent(std::size_t limit) const { return memory_->recentSent(limit); }

void SqliteStore::visitSent(const std::function<bool(const SentMessage&)>& visit) const { memory_->visitSent(visit); }

bool SqliteStore::setSentState(std::int64_t tavId, SmsStatus state, TimePoint at) {
    const auto message = memory_->sent(tavId);
    if (!message) return false;
    queue([owner = message->owner, tavId, state, at](SqliteDatabase& db) {
        writeSentState(db, owner, tavId, state, at);
    });
    return memory_->setSentState(tavId, state, at);
}

bool SqliteStore::deleteSent(std::int64_t tavId) {
    const auto message = memory_->sent(tavId);
    if (!message) return false;
    queue([owner = message->owner, tavId](SqliteDatabase& db) { deleteSentMessage(db, owner, tavId); });
    return memory_->deleteSent(tavId);
}

std::vector<InboxEntry> SqliteStore::inbox(const std::string& owner) const { return memory_->inbox(owner); }

void SqliteStore::setVisited(const std::string& owner, const std::vector<std::int32_t>& ids, bool visited) {
    queue([owner, ids, visited](SqliteDatabase& db) {
        for (const auto id : ids) {
            db.prepared("UPDATE received_message SET visited = ? WHERE owner = ? AND id = ?")
                .bind(1, std::int64_t{visited})
                .bind(2, owner)
                .bind(3, std::int64_t{id})
                .run();
        }
    });
    memory_->setVisited(owner, ids, visited);
}

std::vector<ReceivedSms> SqliteStore::addReceived(const std::string& owner, std::vector<ReceivedSms> messages) {
    if (!memory_->account(owner)) throw std::logic_error("no account '" + owner + "'");
    std::int32_t id = memory_->nextReceivedId(owner);
    for (auto& sms : messages) sms.id = id++;
    queue([owner, messages](SqliteDatabase& db) {
        for (const auto& sms : messages) writeReceived(db, owner, {sms, false});
    });
    return memory_->addReceived(owner, std::move(messages));
}

bool SqliteStore::deleteReceived(const std::string& owner, std::int32_t id) {
    queue([owner, id](SqliteDatabase& db) {
        db.prepared("DELETE FROM received_message WHERE owner = ? AND id = ?")
            .bind(1, owner)
            .bind(2, std::int64_t{id})
            .run();
    });
    return memory_->deleteReceived(owner, id);
}

void SqliteStore::clearMessages(const std::string& owner) {
    queue([owner, lastGiven = memory_->nextTavId() - 1](SqliteDatabase& db) {
        clearSent(db, owner, lastGiven);
        db.prepared("DELETE FROM received_message WHERE owner = ?").bind(1, owner).run();
    });
    memory_->clearMessages(owner);
}

}  // namespace tavrik::sandbox
