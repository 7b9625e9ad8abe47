#include "queued_input.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

namespace {

bool isUserInput(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::InputMethod:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::TabletMove:
        case QEvent::NativeGesture:
            return true;
        default:
            return false;
    }
}

// Swallows user input for every object of the application while installed.
class InputDrop : public QObject {
protected:
    bool eventFilter(QObject*, QEvent* event) override { return isUserInput(event->type()); }
};

}  // namespace

void dropQueuedInput() {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) return;
    InputDrop drop;
    application->installEventFilter(&drop);
    // The window system's events reach Qt in stages (read from the display
    // connection, queued, delivered), so this runs until nothing is left.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    application->removeEventFilter(&drop);
}
