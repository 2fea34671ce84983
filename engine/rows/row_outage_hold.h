#pragma once

// Rows held while the database server cannot be reached: kept in memory up to a bound, then in
// the spool on disk, and stored in their order of arrival, each once, when the server answers.
// Rows of a batch whose commit went unanswered are stored only when its mark says that the batch
// was not.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "engine/database/database_client.h"
#include "engine/rows/held_row_ages.h"
#include "engine/rows/row_batch_marks.h"
#include "engine/rows/row_spool.h"
#include "foundation/thread_annotations.h"

namespace trevalon {

class RowOutageHold {
  public:
    // Rows held in memory before they go to the spool: a few seconds of a flood.
    static constexpr std::size_t kMemoryBytes = 32 * 1024 * 1024;
    // How often the server is tried while it does not answer.
    static constexpr std::chrono::milliseconds kRetryInterval{1000};
    // Rows stored by one statement when the server is back.
    static constexpr std::size_t kBatchRows = 500;
    static constexpr std::size_t kBatchBytes = 512 * 1024;

    enum class Outcome {
        // Not held: no outage, or the hold was never started. The caller stores or fails it.
        kNotHeld,
        kHeld,
        // Neither memory nor the spool could take it: the row is lost and must be reported.
        kSpoolFull,
    };

    explicit RowOutageHold(std::size_t memoryBytes = kMemoryBytes,
                           std::chrono::milliseconds retryInterval = kRetryInterval);
    ~RowOutageHold();
    RowOutageHold(const RowOutageHold&) = delete;
    RowOutageHold& operator=(const RowOutageHold&) = delete;

    // Once, before rows may be held: the server and account the held rows go to, the client
    // library, and the spool with its limit. Rows a former run left in the spool are stored as
    // soon as the server answers; a broken tail of the spool is reported and left out.
    void Start(ConnectionParameters parameters, std::string driverLibraryPath,
               std::string spoolPath, std::uint64_t spoolLimitBytes);
    // Stops storing and joins the thread that does it; the rows still in memory go to the
    // spool for the next start, those of a batch in doubt with its ticket. Rows held afterwards go
    // straight to the spool.
    void Stop();

    // Any thread: whether rows wait to be stored, so that a new row must join them.
    bool Holding() const;
    // Any thread: when rows wait, the row joins them behind the others; kNotHeld otherwise.
    Outcome JoinHeld(const HeldRow& row);
    // Any thread: the server could not be reached for this row: it is held, and when no rows
    // were held before, an outage begins and `failure` is logged with it. kNotHeld when the hold
    // was not started.
    Outcome Hold(const HeldRow& row, std::string_view failure);

    // Rows held and not yet stored.
    std::uint64_t HeldRows() const;

    // Any thread: what monitoring shows of the hold.
    struct Figures {
        bool holding = false;
        std::uint64_t rows = 0;
        std::uint64_t spoolBytes = 0;
        std::uint64_t spoolLimitBytes = 0;
        // Since the outage began; zero while rows are not held.
        std::chrono::steady_clock::duration outage{};
        // Since the oldest row still held came; zero while none is held.
        std::chrono::steady_clock::duration oldestRow{};
    };
    Figures CurrentFigures() const;

  private:
    // Rows taken to be stored: the oldest, all of one batch in doubt or of none.
    struct Batch {
        std::vector<HeldRow> rows;
        bool fromSpool = false;
    };
    // The front rows that the storing thread sent last, in a batch whose commit went unanswered.
    struct OwnDoubt {
        BatchTicket ticket;
        std::size_t rows = 0;
        bool fromSpool = false;
    };

    Outcome Add(const HeldRow& row) REQUIRES(mutex_);
    Batch Take() REQUIRES(mutex_);
    // At Stop: the rows of the storing thread's doubt take its ticket along into the spool.
    void KeepOwnDoubt() REQUIRES(mutex_);
    void Run(std::stop_token stop);
    // How many of the batch's front rows a batch in doubt is known to have stored. Raises
    // DatabaseError while the server cannot tell.
    std::size_t SettleDoubts(DatabaseConnection& connection, const Batch& batch);
    // Stores the rows in order; the number stored before the server stopped answering.
    std::size_t Store(DatabaseConnection& connection, RowBatchWriter& writer, const Batch& batch,
                      bool combine);
    // Whether the row is done: stored, or refused by the server three times (logged).
    bool StoreOne(DatabaseConnection& connection, RowBatchWriter& writer, const HeldRow& row,
                  bool fromSpool);
    bool WaitForRetry(std::stop_token& stop);
    std::string Place() const;

    const std::size_t memoryLimit_;
    const std::chrono::milliseconds retryInterval_;
    ConnectionParameters parameters_;
    std::string driverLibraryPath_;

    mutable Mutex mutex_;
    std::condition_variable_any wake_;
    bool started_ GUARDED_BY(mutex_) = false;
    bool stopped_ GUARDED_BY(mutex_) = false;
    // Changed with the lock held; read without it by the rows coming in.
    std::atomic<bool> holding_ = false;
    std::deque<HeldRow> memory_ GUARDED_BY(mutex_);
    std::size_t memoryBytes_ GUARDED_BY(mutex_) = 0;
    std::optional<RowSpool> spool_ GUARDED_BY(mutex_);
    std::uint64_t heldSinceBegin_ GUARDED_BY(mutex_) = 0;
    std::chrono::steady_clock::time_point outageBegan_ GUARDED_BY(mutex_){};
    HeldRowAges ages_ GUARDED_BY(mutex_);
    // The storing thread's, and Stop's once it joined that thread.
    std::optional<OwnDoubt> ownDoubt_;
    // The storing thread's: what the marks said of the batches in doubt met in this outage.
    std::map<BatchTicket, bool> settled_;
    std::jthread storer_;
};

}  // namespace trevalon
