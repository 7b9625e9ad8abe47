/*
 * Keeps the progress of a send in three parallel arrays, indexed by message position.
 * pendingProgress sizes them, then applyInFlight and applyEnd change the entries a request names.
 * Positions index directly, so each must be below the count given at the start.
 */
#include "journal/send_record.h"

SendProgress pendingProgress(std::size_t count) {
    SendProgress progress;
    progress.states.assign(count, MessageState::pending);
    progress.tavIds.assign(count, 0);
    progress.verdicts.assign(count, {});
    return progress;
}

void applyInFlight(SendProgress& progress, const std::vector<std::int64_t>& positions) {
    for (std::int64_t at : positions) progress.states[std::size_t(at)] = MessageState::inFlight;
}

void applyEnd(SendProgress& progress, const std::vector<std::int64_t>& positions, BatchEnd end,
              const std::string& verdict, const std::vector<std::int64_t>& tavIds) {
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const auto at = std::size_t(positions[i]);
        // Identifiers pair with positions by their place in the list: positions {4, 7} with tavIds
        // {90, 91} give message 7 the identifier 91. A missing one reads as 0.
        const std::int64_t tavId = i < tavIds.size() ? tavIds[i] : 0;
        MessageState& state = progress.states[at];
        switch (end) {
            case BatchEnd::sent:
                state = MessageState::sent;
                progress.tavIds[at] = tavId;
                break;
            case BatchEnd::refused:
                state = MessageState::refused;
                progress.verdicts[at] = verdict;
                break;
            // Both ends have the same effect on the messages; only the recorded name tells them
            // apart.
            case BatchEnd::returned:
            case BatchEnd::split:
                state = MessageState::pending;
                break;
            case BatchEnd::reconciled:
                // Only kNotHeld means not held. Positions {2, 3} with {55, kNotHeld} leave message
                // 2 sent as 55 and message 3 pending with 0.
                state = tavId != kNotHeld ? MessageState::sent : MessageState::pending;
                progress.tavIds[at] = tavId != kNotHeld ? tavId : 0;
                break;
        }
    }
}

// JournalWriter stores these names in the batches table, so changing one changes what new journals
// hold compared with existing ones.
const char* batchEndName(BatchEnd end) {
    switch (end) {
        case BatchEnd::sent:
            return "sent";
        case BatchEnd::refused:
            return "refused";
        case BatchEnd::returned:
            return "returned";
        case BatchEnd::split:
            return "split";
        case BatchEnd::reconciled:
            return "reconciled";
    }
    return "";
}
