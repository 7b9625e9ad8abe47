// The output box in the shown window, on Qt's offscreen platform:
//   list     the list pattern over N sender numbers after a clear, as
//            GetSenderNumbers writes them, each tenfold step / the last
//   send     a send's verdict, "Ids : " and N identifiers
// each beside one setPlainText of the same final text on the same box, which
// is also measured at every size.
#include "output_box_bench.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPlainTextEdit>

#include "Unit1.h"
#include "tavrik/TavrikWebservice.h"

namespace {

// One window for every benchmark here, made on first use and never
// destroyed, so that no Qt object outlives the application at exit.
TForm1& window() {
    static TForm1* form = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "tavrik_bench";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
        tavrik::RegisterTavrikWebservice();
        auto* shown = new TForm1;
        shown->show();
        QApplication::processEvents();
        return shown;
    }();
    return *form;
}

QPlainTextEdit& memo() { return *window().findChild<QPlainTextEdit*>(QStringLiteral("Memo3")); }

QStringList senderNumbers(int count) {
    QStringList numbers;
    for (int i = 0; i < count; ++i) numbers.append(QString::number(9120000000LL + i));
    return numbers;
}

tavrik::ReturnSmsResult sendResult(int count) {
    tavrik::ReturnSmsResult result;
    tavrik::ArrayOfLong ids;
    for (int i = 0; i < count; ++i) ids.push_back(142337255 + i);
    result.SetTavIds(std::move(ids));
    return result;
}

// Every iteration ends with the events the window handles once the action
// returns (its repaint), on both sides alike.
void settle() { QApplication::processEvents(); }

void OutputBoxList(benchmark::State& state) {
    OutputBox& box = window().output();
    const QStringList numbers = senderNumbers(int(state.range(0)));
    for (auto _ : state) {
        box.clear();
        box.addList(numbers);
        settle();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

void OutputBoxListBaseline(benchmark::State& state) {
    OutputBox& box = window().output();
    box.clear();
    box.addList(senderNumbers(int(state.range(0))));
    const QString text = box.text();
    for (auto _ : state) {
        memo().setPlainText(text);
        settle();
    }
}

void OutputBoxSend(benchmark::State& state) {
    const tavrik::ReturnSmsResult result = sendResult(int(state.range(0)));
    for (auto _ : state) {
        window().showSendResult(result);
        settle();
    }
}

void OutputBoxSendBaseline(benchmark::State& state) {
    window().showSendResult(sendResult(int(state.range(0))));
    const QString text = window().output().text();
    for (auto _ : state) {
        memo().setPlainText(text);
        settle();
    }
}

}  // namespace

BENCHMARK(OutputBoxList)->RangeMultiplier(10)->Range(1000, 100000)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(OutputBoxListBaseline)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(OutputBoxSend)->Arg(100000)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(OutputBoxSendBaseline)->Arg(100000)->Repetitions(5)->Unit(benchmark::kMillisecond);

void reportOutputBoxRatios(const std::map<std::string, double>& t, const RatioPrinter& ratio) {
    auto has = [&](const std::string& name) { return t.count(name) != 0; };
    // The box's own steps, then those of the widget's setPlainText alone, for
    // what the text document itself adds per tenfold step.
    for (const char* name : {"OutputBoxList", "OutputBoxListBaseline"}) {
        const bool box = std::string(name) == "OutputBoxList";
        for (int n = 10000; n <= 100000; n *= 10) {
            const std::string now = std::string(name) + "/" + std::to_string(n) + "/repeats:5";
            const std::string last = std::string(name) + "/" + std::to_string(n / 10) + "/repeats:5";
            if (!has(now) || !has(last)) continue;
            const std::string what = std::string(box ? "output box: list of " : "  setPlainText alone: ") +
                                     std::to_string(n) + " items / " + std::to_string(n / 10);
            ratio(what.c_str(), t.at(now) / t.at(last), box ? "goal: within 11" : "(for comparison)");
        }
    }
    const struct {
        const char* what;
        const char* measured;
        const char* baseline;
    } beside[] = {
        {"output box: list of 100000 items / one setPlainText", "OutputBoxList/100000/repeats:5",
         "OutputBoxListBaseline/100000/repeats:5"},
        {"output box: send with 100000 ids / one setPlainText", "OutputBoxSend/100000/repeats:5",
         "OutputBoxSendBaseline/100000/repeats:5"},
    };
    for (const auto& b : beside)
        if (has(b.measured) && has(b.baseline)) ratio(b.what, t.at(b.measured) / t.at(b.baseline), "goal: within 2");
}
