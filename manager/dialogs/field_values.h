#pragma once

// What the input fields under a few widgets hold, as texts to compare, and a hook on each of
// their changes: how a dialog tells a real edit from a field merely entered.

#include <QObject>
#include <QStringList>

#include <functional>
#include <vector>

class QWidget;

namespace trevalon {

// Every line edit, memo, check box, choice, list and tree among and under `roots`, in a fixed
// order.
// Of a list or tree whose items can be ticked only the ticked items count, so that filling it
// with unticked items changes nothing.
QStringList FieldValues(const std::vector<QWidget*>& roots);

// `changed` after each change of any field FieldValues reads, while `context` lives.
void OnEveryChange(const std::vector<QWidget*>& roots, QObject& context,
                   const std::function<void()>& changed);

}  // namespace trevalon
