/*
 * Turns the input widgets under a few roots into texts that can be compared, and hooks one
 * callback onto each of their changes. FieldValues walks each root and every widget below it, in
 * the order FieldsUnder gives, and asks Value for one string per widget. OnEveryChange walks the
 * same widgets and connects the change signal that fits each kind. Because both walks share
 * FieldsUnder, the widgets that are read are the widgets that are watched. A widget of a kind
 * Value does not know still takes a slot in the list, holding an empty string.
 */
#include "manager/dialogs/field_values.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTreeWidget>

namespace trevalon {
namespace {

// A tickable item counts only while it is ticked. An unticked one gives an empty string, which
// Value then drops, so filling a list with unticked items leaves its value as it was.
template <typename Item>
QString ItemValue(const Item& item, const QString& text) {
    if ((item.flags() & Qt::ItemIsUserCheckable) != 0) {
        return item.checkState() == Qt::Checked ? text : QString();
    }
    return text;
}

// A row becomes its column texts joined by tabs; for example, "Ops" and "Group" give "Ops\tGroup".
// For a checkable row only the tick in column 0 decides whether it counts.
QString TreeItemValue(const QTreeWidgetItem& item) {
    QStringList cells;
    for (int column = 0; column < item.columnCount(); ++column) {
        cells << item.text(column);
    }
    if ((item.flags() & Qt::ItemIsUserCheckable) != 0) {
        return item.checkState(0) == Qt::Checked ? cells.join('\t') : QString();
    }
    return cells.join('\t');
}

// Gives one text per widget, taken from the first kind that the cast matches. Line edits are tried
// first, then memos, buttons, choices, lists and trees.
QString Value(const QWidget& field) {
    if (const auto* line = qobject_cast<const QLineEdit*>(&field)) {
        return line->text();
    }
    if (const auto* memo = qobject_cast<const QPlainTextEdit*>(&field)) {
        return memo->toPlainText();
    }
    // A checkable button reads "1" or "0". A plain push button reads empty, so clicking it never
    // counts as an edit.
    if (const auto* box = qobject_cast<const QAbstractButton*>(&field)) {
        return box->isCheckable() ? QString::number(box->isChecked() ? 1 : 0) : QString();
    }
    if (const auto* choice = qobject_cast<const QComboBox*>(&field)) {
        return choice->currentText();
    }
    // Lists and trees give their counted rows joined by newlines. Any other widget reaches this
    // point with no rows and so reads as empty.
    QStringList items;
    if (const auto* list = qobject_cast<const QListWidget*>(&field)) {
        for (int row = 0; row < list->count(); ++row) {
            items << ItemValue(*list->item(row), list->item(row)->text());
        }
    } else if (const auto* tree = qobject_cast<const QTreeWidget*>(&field)) {
        for (int row = 0; row < tree->topLevelItemCount(); ++row) {
            items << TreeItemValue(*tree->topLevelItem(row));
        }
    }
    // This also drops items whose own text is empty, not only the unticked ones.
    items.removeAll(QString());
    return items.join('\n');
}

// `root` itself and every widget under it.
QList<QWidget*> FieldsUnder(QWidget& root) {
    // findChildren searches recursively, so widgets nested at any depth are included. The root
    // goes first, so a root that is itself a field is read as well.
    QList<QWidget*> fields = root.findChildren<QWidget*>();
    fields.prepend(&root);
    return fields;
}

}  // namespace

QStringList FieldValues(const std::vector<QWidget*>& roots) {
    QStringList values;
    for (QWidget* root : roots) {
        for (const QWidget* field : FieldsUnder(*root)) {
            values << Value(*field);
        }
    }
    return values;
}

// Each connection has context as its receiver, so it ends when context is destroyed. Calling this
// twice on the same roots connects everything twice, and changed then runs twice for each change.
void OnEveryChange(const std::vector<QWidget*>& roots, QObject& context,
                   const std::function<void()>& changed) {
    for (QWidget* root : roots) {
        for (QWidget* field : FieldsUnder(*root)) {
            if (auto* line = qobject_cast<QLineEdit*>(field)) {
                QObject::connect(line, &QLineEdit::textChanged, &context, changed);
            } else if (auto* memo = qobject_cast<QPlainTextEdit*>(field)) {
                QObject::connect(memo, &QPlainTextEdit::textChanged, &context, changed);
            } else if (auto* box = qobject_cast<QAbstractButton*>(field)) {
                // toggled is emitted only by checkable buttons, which are the only buttons Value
                // reads.
                QObject::connect(box, &QAbstractButton::toggled, &context, changed);
            } else if (auto* choice = qobject_cast<QComboBox*>(field)) {
                QObject::connect(choice, &QComboBox::currentTextChanged, &context, changed);
            } else if (auto* list = qobject_cast<QListWidget*>(field)) {
                QObject::connect(list, &QListWidget::itemChanged, &context, changed);
            } else if (auto* tree = qobject_cast<QTreeWidget*>(field)) {
                QObject::connect(tree, &QTreeWidget::itemChanged, &context, changed);
                // For a tree, rows being added or removed also fire changed, even when the ticked
                // value comes out the same afterwards.
                QObject::connect(tree->model(), &QAbstractItemModel::rowsRemoved, &context,
                                 changed);
                QObject::connect(tree->model(), &QAbstractItemModel::rowsInserted, &context,
                                 changed);
            }
        }
    }
}

}  // namespace trevalon
