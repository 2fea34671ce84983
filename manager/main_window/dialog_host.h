#pragma once

// What the manager's dialogs ask of the window they belong to: their parent, its status bar, its
// help, its controls while they are open and the live message list.

class QString;
class QWidget;

namespace trevalon {

class LiveMessageModel;

class DialogHost {
  public:
    virtual ~DialogHost() = default;

    virtual QWidget& DialogParent() = 0;
    virtual void SetStatus(const QString& text) = 0;
    // A page of the help set.
    virtual void ShowHelp(const QString& page) = 0;
    // Disables or gives back the window's menus and tool buttons.
    virtual void EnableMainControls(bool enabled) = 0;
    virtual LiveMessageModel& Messages() = 0;
};

}  // namespace trevalon
