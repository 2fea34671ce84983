/*
 * Holds a delivery's outcome texts and builds its failure line from the title, the detail and the
 * status message. Passes steps, failures, responses and the stop token on to an optional progress,
 * which is called only when it is set and holds the callback.
 */
#include "engine/pool/delivery_work_item.h"

#include <utility>

namespace trevalon {

DeliveryWorkItem::DeliveryWorkItem(std::string_view failureTitle, DeliveryKind kind, bool succeeded,
                                   std::string resultText)
    : failureTitle_(failureTitle),
      kind_(kind),
      succeeded_(succeeded),
      resultText_(std::move(resultText)) {}

// The part after the last " - " is used: "Alarming Message - SMTP" gives "SMTP". "MySQL Backup
// Error" has no dash, so the whole title is returned.
std::string_view DeliveryMethodName(std::string_view failureTitle) {
    const std::size_t dash = failureTitle.rfind(" - ");
    return dash == std::string_view::npos ? failureTitle : failureTitle.substr(dash + 3);
}

std::string DeliveryWorkItem::FailureLine() const {
    return FailureLineWith("error");
}

void DeliveryWorkItem::ReleaseTexts() {
    // Swapping with an empty string releases the capacity, which clear() would keep.
    std::string().swap(resultText_);
    std::string().swap(resultDetail_);
}

std::string DeliveryWorkItem::FailureLineWith(std::string_view first) const {
    std::string line(failureTitle_);
    line += " : ";
    line += first;
    line += ' ';
    line += resultDetail_;
    line += ' ';
    line += StatusMessage();
    return line;
}

void DeliveryWorkItem::Tell(DeliveryStep step) const {
    if (progress_ != nullptr && progress_->step) {
        progress_->step(step);
    }
}

void DeliveryWorkItem::TellFailure(DeliveryStage stage, const std::string& message) const {
    if (progress_ != nullptr && progress_->failed) {
        progress_->failed(stage, message);
    }
}

void DeliveryWorkItem::TellResponse(const std::string& statusLine, const std::string& body) const {
    if (progress_ != nullptr && progress_->response) {
        progress_->response(statusLine, body);
    }
}

std::stop_token DeliveryWorkItem::StopToken() const {
    // A default stop_token has no stop state, so a stop is never requested without a progress.
    return progress_ != nullptr ? progress_->stop : std::stop_token();
}

}  // namespace trevalon
