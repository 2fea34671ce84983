#pragma once

// TFormAlarmingSettingsPro, "Alarming Options": the six alarm methods (table alarm_method, and
// alarm_method_extra_fields for the HTTP gateway's form), each with a test message sent with
// the values on screen, unsaved. Saving hands the methods to the engine running in this process.

#include <array>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/snmp/snmp_trap_agent.h"
#include "manager/dialogs/alarm_method_page.h"
#include "manager/dialogs/manager_dialog.h"

namespace Ui {
class AlarmOptionsDialog;
}

namespace trevalon {

class SyslogEngine;
struct AlarmTestOrder;

class AlarmOptionsDialog final : public ManagerDialog {
  public:
    AlarmOptionsDialog(DialogHost& window, SyslogEngine& engine);
    // Cancels a test still under way and waits for it to end.
    ~AlarmOptionsDialog() override;

    Ui::AlarmOptionsDialog& Form() { return *form_; }
    QStatusBar& Status() { return StatusBar(); }
    // Whether a test message is under way.
    bool Testing() const { return testing_; }

  private:
    void showEvent(QShowEvent* event) override;
    // A test under way is cancelled: its outcome would show nowhere.
    void Ended() override;
    void Load();
    void LoadExtraFields();
    void FollowEnabling();
    void FollowSnmpVersion();
    // The Webhook page's preset chooser picked the entry at `index`; 0 is its prompt.
    void ChoosePreset(int index);
    // The answer of the test of `method` in its Response box, as the only one there.
    void ShowResponse(AlarmMethodKind method, const std::string& statusLine,
                      const std::string& body);
    void AddExtraField();
    void RemoveExtraField();
    // Every enabled page from `first` to `last` in page order; the first failure is shown.
    bool Valid(int first, int last);
    // Every method and, for a posting SMS by HTTP, the extra fields, in one save.
    void Save();
    std::vector<ExtraField> TypedExtraFields() const;
    void Test();
    bool TestInputsGiven(AlarmMethodKind method);
    AlarmTestOrder TypedTest(AlarmMethodKind method) const;

    SyslogEngine& engine_;
    std::unique_ptr<Ui::AlarmOptionsDialog> form_;
    std::array<MethodPage, kAlarmMethodCount> pages_;
    // The SNMP test's own agent, apart from the engine's.
    SnmpTrapAgent agent_;
    bool testing_ = false;
    // Declared last: the test is stopped and ends before anything it uses goes.
    std::jthread test_;
};

}  // namespace trevalon
