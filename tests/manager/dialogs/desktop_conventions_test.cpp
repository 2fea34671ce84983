#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QTreeView>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/syslog_engine.h"
#include "foundation/settings_file.h"
#include "manager/dialogs/contact_group_picker.h"
#include "manager/dialogs/filtering_dialog.h"
#include "manager/dialogs/login_database_dialog.h"
#include "manager/dialogs/options_dialog.h"
#include "manager/dialogs/self_alarms_dialog.h"
#include "manager/history/history_filter_dialog.h"
#include "manager/main_window/main_window.h"
#include "manager/main_window/qt_owner_loop.h"
#include "manager/program/dialog_menu.h"
#include "tests/manager/dialogs/dialogs_settled.h"
#include "tests/manager/dialogs/manager_on_scratch_database.h"
#include "tests/manager/gui_test_support.h"
#include "tests/support/temp_installation.h"
#include "tests/support/test_certificates.h"
#include "ui_filtering_dialog.h"
#include "ui_options_dialog.h"

namespace trevalon {
namespace {

// The letters after "&" of what `dialog` shows now, each with the texts that carry it; a label's
// text counts twice when it has no field to go to.
std::map<QChar, QStringList> Mnemonics(QWidget& dialog) {
    std::map<QChar, QStringList> letters;
    for (QWidget* widget : dialog.findChildren<QWidget*>()) {
        const auto* label = qobject_cast<QLabel*>(widget);
        const auto* button = qobject_cast<QAbstractButton*>(widget);
        const QString text = label != nullptr    ? label->text()
                             : button != nullptr ? button->text()
                                                 : "";
        const qsizetype at = QString(text).replace("&&", "").indexOf('&');
        if (widget->isVisibleTo(&dialog) && at >= 0 && at + 1 < text.size()) {
            letters[text.at(at + 1).toLower()] << text;
            if (label != nullptr && label->buddy() == nullptr) {
                letters[text.at(at + 1).toLower()] << "(no field)";
            }
        }
    }
    return letters;
}

// The widget laid out next after `label`: the field of its form row, the cell to its right or
// else below it, or the next item of its box; a layout counts as its first widget.
QWidget* Beside(QWidget& dialog, QLabel& label) {
    QLayoutItem* next = nullptr;
    for (QLayout* layout : dialog.findChildren<QLayout*>()) {
        const int at = layout->indexOf(&label);
        if (at < 0) {
            continue;
        }
        int row = 0;
        int column = 0;
        int rows = 0;
        int columns = 0;
        QFormLayout::ItemRole role{};
        if (auto* form = qobject_cast<QFormLayout*>(layout); form != nullptr) {
            form->getItemPosition(at, &row, &role);
            next = role == QFormLayout::LabelRole ? form->itemAt(row, QFormLayout::FieldRole)
                                                  : nullptr;
        } else if (auto* grid = qobject_cast<QGridLayout*>(layout); grid != nullptr) {
            grid->getItemPosition(at, &row, &column, &rows, &columns);
            next = grid->itemAtPosition(row, column + columns);
            next = next != nullptr ? next : grid->itemAtPosition(row + rows, column);
        } else {
            next = layout->itemAt(at + 1);
        }
    }
    while (next != nullptr && next->widget() == nullptr && next->layout() != nullptr) {
        next = next->layout()->itemAt(0);
    }
    return next != nullptr ? next->widget() : nullptr;
}

bool TakesInput(const QWidget* widget) {
    return qobject_cast<const QLineEdit*>(widget) != nullptr ||
           qobject_cast<const QAbstractSpinBox*>(widget) != nullptr ||
           qobject_cast<const QComboBox*>(widget) != nullptr ||
           qobject_cast<const QAbstractItemView*>(widget) != nullptr ||
           qobject_cast<const QPlainTextEdit*>(widget) != nullptr ||
           qobject_cast<const QTextEdit*>(widget) != nullptr;
}

// What `dialog` shows now that no key reaches: a label beside a field that does not lead to it,
// or has no letter while one of its own is free; a button other than OK, Cancel and Close without
// a letter while one of its own is free.
QStringList WithoutKeys(QWidget& dialog) {
    const std::map<QChar, QStringList> taken = Mnemonics(dialog);
    const auto unlettered = [&](const QString& text) {
        return !QString(text).replace("&&", "").contains('&') &&
               std::ranges::any_of(text.section('<', 0, 0).toLower(), [&](QChar letter) {
                   return letter.isLetterOrNumber() && !taken.contains(letter);
               });
    };
    QStringList missing;
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        if (label->isVisibleTo(&dialog) && TakesInput(Beside(dialog, *label)) &&
            (label->buddy() == nullptr || unlettered(label->text()))) {
            missing << label->text();
        }
    }
    for (const QPushButton* button : dialog.findChildren<QPushButton*>()) {
        if (button->isVisibleTo(&dialog) && unlettered(button->text()) &&
            !QStringList{"OK", "Cancel", "Close"}.contains(button->text())) {
            missing << button->text();
        }
    }
    return missing;
}

// Every dialog of the menus and those they open, on each page of its tabs: each label beside a
// field and each button takes a key, no letter leads to two places and every label with one
// leads to a field; Ctrl+S saves where a button saves without closing; none stays above the
// other windows.
TEST(ManagerDialogs, MnemonicsAreUniquePerPageAndNoDialogStaysOnTop) {
    testing::ManagerOnScratchDatabase manager;
    ASSERT_NO_FATAL_FAILURE(manager.Start("desktop_keys"));
    MainWindow& window = manager.Window();
    WireDialogs(window, manager.Engine());
    window.show();
    ContactGroupPicker picker(window, manager.Engine(), {}, {});
    HistoryFilterDialog filter(window, {});
    std::vector<std::pair<QString, QWidget*>> dialogs = {
        {"Contact Group picker", &picker},
        {"History filter", &filter},
        {"Trevalon itself", new SelfAlarmsDialog(window, manager.Engine())},
        {"Login Database", new LoginDatabaseDialog(window, manager.Engine())}};
    for (const char* item :
         {"General", "Filtering", "Alarm Options", "Contact Options", "Contact Group Options",
          "Escalation Policies", "Rotations", "Scheduling", "Maintenance Windows"}) {
        testing::MenuItem(window, item)->trigger();
        ASSERT_TRUE(testing::DialogsSettled());
        QWidget* dialog = nullptr;
        for (QWidget* shown : QApplication::topLevelWidgets()) {
            dialog = shown->isVisible() && shown->parentWidget() == &window ? shown : dialog;
        }
        ASSERT_NE(dialog, nullptr) << item;
        dialog->close();
        dialogs.emplace_back(item, dialog);
    }
    for (const auto& [name, dialog] : dialogs) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        const bool saves = QStringList{"General",
                                       "Filtering",
                                       "Alarm Options",
                                       "Contact Options",
                                       "Contact Group Options",
                                       "Scheduling",
                                       "Maintenance Windows"}
                               .contains(name);
        EXPECT_EQ(std::ranges::any_of(
                      dialog->findChildren<QShortcut*>(),
                      [](const QShortcut* keys) { return keys->key() == QKeySequence::Save; }),
                  saves);
        auto* pages = dialog->findChild<QTabWidget*>("pages");
        for (int page = 0; page < (pages != nullptr ? pages->count() : 1); ++page) {
            if (pages != nullptr) {
                pages->setCurrentIndex(page);
            }
            for (const auto& [letter, texts] : Mnemonics(*dialog)) {
                EXPECT_EQ(texts.size(), 1) << page << ": " << texts.join(" | ").toStdString();
            }
            EXPECT_EQ(WithoutKeys(*dialog).join(" | ").toStdString(), "") << page;
        }
    }
}

// An Ignore rule saved by Enter above an alarm rule saved by Ctrl+S: the list shows each one's
// place, pattern and action, untinted; the ping's outcome goes with the text it tried; the
// sender's hint names every form; a check's text is gone when the dialog opens again; Escape
// asks before dropping an edit.
TEST(FilteringDialog, TheListShowsWhatDecidesAMatchAndNoTextGoesStale) {
    testing::ManagerOnScratchDatabase manager;
    ASSERT_NO_FATAL_FAILURE(manager.Start("desktop_filtering"));
    auto* dialog = new FilteringDialog(manager.Window(), manager.Engine(), [](const std::string&) {
        return platform::PingResult{platform::PingOutcome::kReply, {}};
    });
    dialog->show();
    dialog->activateWindow();
    ASSERT_TRUE(testing::ProcessUntil([&] { return dialog->isActiveWindow(); }));
    ASSERT_TRUE(testing::DialogsSettled());
    Ui::FilteringDialog& form = dialog->Form();
    for (const char* sender : {"\"*\"", "10.0.0.*", "*.example.com", "10.0.0.0/8", "commas"}) {
        EXPECT_TRUE(form.source->toolTip().contains(sender) &&
                    form.sourceNote->text().contains(sender))
            << sender;
    }

    QTest::mouseClick(form.save, Qt::LeftButton);
    ASSERT_TRUE(testing::ProcessUntil([&] { return !dialog->Pinging(); }));
    for (QMessageBox* box : dialog->findChildren<QMessageBox*>()) {
        box->close();
    }
    // The offscreen platform gives the focus back to no window.
    dialog->activateWindow();
    ASSERT_TRUE(testing::ProcessUntil([&] { return dialog->isActiveWindow(); }));
    EXPECT_TRUE(dialog->Status().currentMessage().startsWith("IP / Domain is compulsory"));

    QTest::keyClicks(form.source, "10.0.0.1");
    QTest::mouseClick(form.pingButton, Qt::LeftButton);
    ASSERT_TRUE(testing::ProcessUntil([&] { return !form.pingResult->isHidden(); }));
    EXPECT_GT(form.source->width(), form.sourceGroup->width() / 2);
    QTest::keyClicks(form.source, "0");
    EXPECT_TRUE(form.pingResult->isHidden());

    // An Ignore rule saved by Enter, then an alarm rule by Ctrl+S.
    for (const bool ignore : {true, false}) {
        form.source->setText(ignore ? "10.0.0.0/8" : "*");
        form.messagePattern->setText(ignore ? "link down" : "");
        form.action->setCurrentIndex(ignore ? 1 : 0);
        for (QListWidget* list : {form.facilities, form.severities, form.methods}) {
            list->item(4)->setCheckState(Qt::Checked);
        }
        QTest::keyClick(form.source, ignore ? Qt::Key_Return : Qt::Key_S,
                        ignore ? Qt::NoModifier : Qt::ControlModifier);
        ASSERT_TRUE(testing::ProcessUntil([&] { return !dialog->Pinging(); }));
        ASSERT_TRUE(testing::DialogsSettled());
        EXPECT_EQ(dialog->Status().currentMessage(), "New filter rule has been saved.");
        EXPECT_TRUE(form.pingResult->isHidden());
    }
    ASSERT_EQ(dialog->Rules().rowCount(), 2);
    QStringList shown;
    for (int visual = 1; visual <= 4; ++visual) {
        shown << dialog->Rules().Captions().value(form.rules->header()->logicalIndex(visual));
    }
    EXPECT_EQ(shown, (QStringList{"#", "IP / Domain", "Message Pattern", "Action"}));
    EXPECT_EQ(dialog->Rules().Row(0).mid(9), (QStringList{"1", "link down", "Ignore"}));
    EXPECT_EQ(dialog->Rules().Row(1).mid(9), (QStringList{"2", "", "Alarm"}));
    EXPECT_FALSE(dialog->Rules().index(1, 1).data(Qt::BackgroundRole).isValid());
    EXPECT_TRUE(form.rules->alternatingRowColors());
    testing::SaveScreenshot(*dialog, "filtering_dialog_ignore_above_alarm");

    QTest::keyClicks(form.ruleName, "half typed");
    QTest::keyClick(form.ruleName, Qt::Key_Escape);
    QMessageBox* asked = dialog->findChild<QMessageBox*>();
    ASSERT_NE(asked, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    QTest::mouseClick(asked->button(QMessageBox::Discard), Qt::LeftButton);
    ASSERT_TRUE(testing::ProcessUntil([&] { return !dialog->isVisible(); }));
    dialog->show();
    ASSERT_TRUE(testing::DialogsSettled());
    EXPECT_EQ(dialog->Status().currentMessage(), "");
    dialog->close();
}

// A certificate that does not load is saved but reported as not reloaded, in the dialog, both
// status bars and a box that focuses the field; Apply wakes only for a real change; a later
// refusal replaces the saved text; each unit in a label is the one the guide names.
TEST(OptionsDialog, ARefusedCertificateIsReportedAndUnitsAgreeWithTheGuide) {
    testing::GuiApplication();
    testing::TempInstallation installation;
    const testing::TestCertificates certificates(installation.ConfFolder());
    const testing::CertificateFiles server = certificates.Issue("server", "localhost");
    EngineSettings settings = installation.Settings();
    ReadSettingsFile(settings);
    settings.System.SysLogUDPEnable = false;
    settings.System.SysLogTCPEnable = false;
    settings.System.SysLogTLSEnable = true;
    settings.System.SysLogTLSPort = "0";
    settings.System.SysLogTLSCertFile = server.certificate;
    settings.System.SysLogTLSKeyFile = server.key;
    QtOwnerLoop loop;
    SyslogEngine engine(loop, settings, PipelineVariant::Manager());
    engine.Reception().StartReceivers();
    ASSERT_TRUE(engine.Reception().TlsListenerActive());
    MainWindow window(engine);
    auto* dialog = new OptionsDialog(window, engine, [](const EngineSettings&, bool) {});
    dialog->show();
    dialog->activateWindow();
    ASSERT_TRUE(testing::ProcessUntil([&] { return dialog->isActiveWindow(); }));
    Ui::OptionsDialog& form = dialog->Form();
    form.pages->setCurrentWidget(form.receptionPage);

    QTest::mouseClick(form.tlsPort, Qt::LeftButton);
    EXPECT_FALSE(form.apply->isEnabled());
    form.tlsPort->setText(QString::number(engine.Reception().TlsPort()));
    EXPECT_TRUE(form.apply->isEnabled());
    const std::string broken = installation.ConfFolder() + "broken.pem";
    std::ofstream(broken) << "no certificate\n";
    form.tlsCertificate->setText(QString::fromStdString(broken));
    form.tlsKey->setFocus();
    QTest::keyClick(form.tlsKey, Qt::Key_S, Qt::ControlModifier);
    const QString said = "Option settings saved, but the TLS certificates were not reloaded";
    EXPECT_EQ(dialog->Status().currentMessage(),
              said + "; TLS goes on with the certificates loaded before.");
    EXPECT_EQ(window.statusBar()->currentMessage(), dialog->Status().currentMessage());
    auto* box = dialog->findChild<QMessageBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->text().startsWith(said + ": certificate file '" +
                                       QString::fromStdString(broken) + "'"));
    EXPECT_EQ(QApplication::focusWidget(), form.tlsCertificate);
    EXPECT_EQ(engine.Settings()->System.SysLogTLSCertFile, broken);
    testing::SaveScreenshot(*dialog, "options_dialog_tls_refused");
    box->close();
    delete box;

    form.tcpTimeout->setText("soon");
    QTest::mouseClick(form.apply, Qt::LeftButton);
    EXPECT_EQ(dialog->Status().currentMessage(),
              "SysLog TCP Connection Timeout is invalid integer or empty.");
    delete dialog->findChild<QMessageBox*>();

    std::stringstream guide;
    guide << std::ifstream(TREVALON_HELP_FOLDER "options.htm").rdbuf();
    for (const QLabel* label : {form.bufferSizeLabel, form.tcpTimeoutLabel,
                                form.maxMessageSizeLabel, form.tlsHandshakeTimeoutLabel}) {
        const QString named = QString(label->text()).remove('&').section(" <", 0, 0);
        EXPECT_NE(guide.str().find("\"" + named.toStdString() + "\""), std::string::npos)
            << named.toStdString();
    }
    EXPECT_EQ(form.tcpTimeoutUnit->text(), "ms");
    dialog->close();
    engine.Reception().StopReceivers();
}

}  // namespace
}  // namespace trevalon
