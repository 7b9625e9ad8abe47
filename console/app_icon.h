// The program's own icon, drawn in packaging/icons/ and built in as a Qt
// resource, for the window's title bar and task switcher.
#pragma once

#include <QIcon>

QIcon tavrikAppIcon();
