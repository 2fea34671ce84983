#include "engine/configuration_worker.h"

namespace trevalon {

ConfigurationWorker::ConfigurationWorker(OwnerLoop& owner,
                                         std::function<ConnectionParameters()> database,
                                         Reload reload)
    : owner_(owner), database_(std::move(database)), reload_(std::move(reload)) {}

ConfigurationWorker::~ConfigurationWorker() {
    Stop();
}

void ConfigurationWorker::Stop() {
    *open_ = false;
    stop_.request_stop();
    worker_.Stop();
}

void ConfigurationWorker::Run(std::function<void(DatabaseConnection&)> operation,
                              std::function<void(std::exception_ptr)> failed) {
    worker_.Post([this, operation = std::move(operation), failed = std::move(failed)] {
        if (stop_.stop_requested()) {
            return;
        }
        if (observer_) {
            observer_();
        }
        std::exception_ptr error;
        try {
            // A connection per operation: the dialogs' operations are rare, and an idle one
            // would be dropped by the server in the meantime.
            DatabaseConnection connection(stop_.get_token());
            connection.Connect(database_());
            operation(connection);
        } catch (...) {
            error = std::current_exception();
        }
        // Handed over only after the handler ended and by move, so that the owner thread holds
        // the last reference to the exception and nothing of it is released here afterwards.
        if (error && !stop_.stop_requested()) {
            failed(std::move(error));
        }
    });
}

void ConfigurationWorker::Deliver(std::function<void()> task) {
    owner_.Post([open = open_, task = std::move(task)] {
        if (*open) {
            task();
        }
    });
}

}  // namespace trevalon
