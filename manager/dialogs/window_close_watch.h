#pragma once

// Watches a window for its close, for work elsewhere that is to end with it: the main window's
// close ends the program, whatever the other windows are busy with.

#include <QObject>

#include <functional>

class QWidget;

namespace trevalon {

// Runs `closing` on every close event `window` receives, accepted or not. Lives as a child of
// `owner` and stops watching when it goes.
class WindowCloseWatch final : public QObject {
  public:
    WindowCloseWatch(QWidget& window, QObject& owner, std::function<void()> closing);

  private:
    bool eventFilter(QObject* watched, QEvent* event) override;

    std::function<void()> closing_;
};

}  // namespace trevalon
