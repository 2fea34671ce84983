#pragma once

// Waits, as the tests drive the dialogs, until none still waits for the engine to read or save
// the configuration.

#include <QApplication>
#include <QWidget>

#include "manager/dialogs/contact_group_picker.h"
#include "manager/dialogs/manager_dialog.h"
#include "tests/manager/gui_test_support.h"

namespace trevalon::testing {

inline bool DialogsSettled() {
    return ProcessUntil([] {
        for (QWidget* widget : QApplication::allWidgets()) {
            const auto* dialog = dynamic_cast<const ManagerDialog*>(widget);
            const auto* picker = dynamic_cast<const ContactGroupPicker*>(widget);
            if ((dialog != nullptr && dialog->Busy()) || (picker != nullptr && picker->Loading())) {
                return false;
            }
        }
        return true;
    });
}

}  // namespace trevalon::testing
