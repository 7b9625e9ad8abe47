// Opens the main window as it looks after a successful group send, for the
// README's screenshot. Prints "ready" once the window is up and quits by
// itself after half a minute.
#include <cstdio>

#include <QApplication>
#include <QLineEdit>
#include <QTimer>

#include "Unit1.h"
#include "tavrik/TavrikWebservice.h"

int main(int argc, char* argv[]) {
    tavrik::RegisterTavrikWebservice();
    QApplication application(argc, argv);
    TForm1 form;
    const struct {
        const char* field;
        const char* text;
    } fields[] = {
        // The sandbox's demo account, as the README says to log in.
        {"EditUsername", "demo"},
        {"EditPassword", "demo1370"},
        {"EditSnderNumber", "10001370"},
        {"EditTestNumber", "09121234567,09351234567"},
    };
    for (const auto& f : fields) {
        auto* edit = form.findChild<QLineEdit*>(QString::fromLatin1(f.field));
        edit->setText(QString::fromLatin1(f.text));
        edit->setCursorPosition(0);
    }
    tavrik::ReturnSmsResult result;
    result.SetTavIds({142337255, 142337256});
    form.showSendResult(result);
    form.move(0, 0);
    form.show();
    QTimer::singleShot(1000, [] {
        std::puts("ready");
        std::fflush(stdout);
    });
    QTimer::singleShot(30000, &application, &QApplication::quit);
    return application.exec();
}
