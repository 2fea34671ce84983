#pragma once

// An incident's history as stored: when it opened, was acknowledged, noted and resolved, by whom
// and with what text, oldest first.

#include <QDialog>

#include <cstdint>
#include <vector>

#include "engine/configuration/incident_store.h"

class QTreeWidget;

namespace trevalon {

class IncidentHistoryDialog final : public QDialog {
  public:
    IncidentHistoryDialog(QWidget* parent, std::int64_t id,
                          const std::vector<IncidentEvent>& events);

    QTreeWidget& Lines() { return *lines_; }

  private:
    QTreeWidget* lines_;
};

}  // namespace trevalon
