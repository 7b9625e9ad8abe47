// Start-up: register the contract, open the main window, run until it closes.
#include <QApplication>

#include "Unit1.h"
#include "app_icon.h"
#include "tavrik/TavrikWebservice.h"

int main(int argc, char* argv[]) {
    tavrik::RegisterTavrikWebservice();
    QApplication application(argc, argv);
    QApplication::setWindowIcon(tavrikAppIcon());
    QApplication::setDesktopFileName(TAVRIK_APP_ID);
    TForm1 Form1;  // its creation handler clears the output box
    Form1.show();
    return application.exec();
}
