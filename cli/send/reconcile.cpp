/*
 * Settles the batches whose answer was lost, one after another, by asking the provider for each
 * message by its own identifier. For each batch it waits out the settling time, collects one
 * result per position, applies these to the progress in memory, records them in the journal and
 * flushes before the next batch begins. The note and the JSON document come after the flush, so
 * they report what is already recorded.
 */
#include "send/reconcile.h"

#include <thread>

#include "json_writer.h"
#include "output.h"
#include "send/send_summary.h"

namespace {

// The marked time is in milliseconds since the system clock's epoch. With a settle of 30 seconds,
// a batch marked 10 seconds ago waits 20 more, and one marked a minute ago does not wait.
void waitUntilSettled(const InFlightBatch& batch, std::chrono::milliseconds settle) {
    const auto marked = std::chrono::system_clock::time_point(std::chrono::milliseconds(batch.markedMs));
    const auto wait = marked + settle - std::chrono::system_clock::now();
    if (wait > std::chrono::milliseconds(0)) std::this_thread::sleep_for(wait);
}

}  // namespace

void reconcileInFlight(CommandContext& c, Journal& journal, SendProgress& progress, std::chrono::milliseconds settle) {
    const SendSpec& spec = journal.spec();
    for (const InFlightBatch& batch : journal.inFlight()) {
        waitUntilSettled(batch, settle);
        std::vector<std::int64_t> tavIds;
        std::size_t held = 0;
        for (std::int64_t at : batch.positions) {
            const auto delivery = c.service.GetSmsDeliveryWithClientId(&c.security, spec.yourIds[std::size_t(at)]);
            const bool holds = delivery && delivery->SmsStatus() != tavrik::SmsStatus::NotFound;
            // Each position adds exactly one entry, kNotHeld included, so that tavIds stays
            // parallel to batch.positions.
            tavIds.push_back(holds ? delivery->TavrikId() : kNotHeld);
            held += holds ? 1 : 0;
        }
        applyEnd(progress, batch.positions, BatchEnd::reconciled, {}, tavIds);
        journal.recordEnd(batch.id, BatchEnd::reconciled, {}, tavIds);
        journal.flush();
        // Positions count from 0 after the skipped recipients, people count from 1 over the whole
        // list: with 1000 skipped, position 0 is recipient 1001.
        const std::size_t first = spec.skipped + std::size_t(batch.positions.front()) + 1;
        const std::size_t last = spec.skipped + std::size_t(batch.positions.back()) + 1;
        c.notes() << "tavrik: " << recipientRange(first, last)
                  << ", in flight when the send stopped: the provider holds " << held << " of "
                  << batch.positions.size() << "; the other " << batch.positions.size() - held
                  << (batch.positions.size() - held == 1 ? " is" : " are") << " sent again\n";
        if (c.json()) {
            JsonWriter doc;
            doc.beginObject()
                .key("operation")
                .string("GetSmsDeliveryWithClientId")
                .key("reconciled")
                .beginObject()
                .key("first")
                .integer(std::int64_t(first))
                .key("recipients")
                .integer(std::int64_t(batch.positions.size()))
                .key("held")
                .integer(std::int64_t(held))
                .endObject()
                .endObject();
            printDocument(c.io.out, doc.text());
        }
    }
}
