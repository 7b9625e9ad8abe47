#include "app_icon.h"

#include <QString>

// The resource is compiled into a static library, so it is registered here,
// outside any namespace, before its files are read.
static void initIconResource() { Q_INIT_RESOURCE(tavrikSoap); }

QIcon tavrikAppIcon() {
    initIconResource();
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QString(":/icons/tavrikSoap-%1.png").arg(size), QSize(size, size));
    return icon;
}
