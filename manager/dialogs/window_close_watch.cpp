/*
 * Filters the watched window's events, runs the stored callback on each close event, and passes
 * every event on to the base filter, so none is swallowed.
 */
#include "manager/dialogs/window_close_watch.h"

#include <QEvent>
#include <QWidget>

#include <utility>

namespace trevalon {

WindowCloseWatch::WindowCloseWatch(QWidget& window, QObject& owner, std::function<void()> closing)
    : QObject(&owner), closing_(std::move(closing)) {
    window.installEventFilter(this);
}

bool WindowCloseWatch::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Close) {
        closing_();
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace trevalon
