/*
 * Loads the MariaDB client library with dlopen once per process, fills a MariaDbLibrary with its
 * entry points, and runs its server initialisation before publishing the table. A mutex serialises
 * loaders, while an atomic pointer lets readers see the published table without taking the lock.
 * The table lives in a static that is written only under that mutex and only before it is
 * published. Threads that call into the library register through a thread-local scope, which pairs
 * thread_init on the thread's first registration with thread_end when the thread exits.
 */
#include "engine/database/mariadb_library.h"

#include <atomic>
#include <mutex>

#include <dlfcn.h>

namespace trevalon {
namespace {

std::mutex gLoadMutex;
MariaDbLibrary gLibrary;
// Null until a load has fully succeeded. The release store made after the table is filled pairs
// with the acquire loads, so a reader that sees the pointer also sees every entry point.
std::atomic<const MariaDbLibrary*> gLoaded{nullptr};

template <typename Function>
bool TakeSymbol(void* handle, const char* name, Function& target, std::string& error) {
    void* symbol = dlsym(handle, name);
    if (symbol == nullptr) {
        error = std::string("the client library has no entry point ") + name;
        return false;
    }
    target = reinterpret_cast<Function>(symbol);
    return true;
}

bool TakeAllSymbols(void* handle, MariaDbLibrary& library, std::string& error) {
    // The && chain stops at the first missing symbol, so `error` names only that one and every
    // later field stays null.
    return TakeSymbol(handle, "mysql_server_init", library.server_init, error) &&
           TakeSymbol(handle, "mysql_thread_init", library.thread_init, error) &&
           TakeSymbol(handle, "mysql_thread_end", library.thread_end, error) &&
           TakeSymbol(handle, "mysql_init", library.init, error) &&
           TakeSymbol(handle, "mysql_options", library.options, error) &&
           TakeSymbol(handle, "mysql_real_connect", library.real_connect, error) &&
           TakeSymbol(handle, "mysql_close", library.close, error) &&
           TakeSymbol(handle, "mysql_real_query", library.real_query, error) &&
           TakeSymbol(handle, "mysql_store_result", library.store_result, error) &&
           TakeSymbol(handle, "mysql_free_result", library.free_result, error) &&
           TakeSymbol(handle, "mysql_field_count", library.field_count, error) &&
           TakeSymbol(handle, "mysql_num_fields", library.num_fields, error) &&
           TakeSymbol(handle, "mysql_fetch_fields", library.fetch_fields, error) &&
           TakeSymbol(handle, "mysql_fetch_row", library.fetch_row, error) &&
           TakeSymbol(handle, "mysql_fetch_lengths", library.fetch_lengths, error) &&
           TakeSymbol(handle, "mysql_errno", library.error_number, error) &&
           TakeSymbol(handle, "mysql_error", library.error_text, error) &&
           TakeSymbol(handle, "mysql_stmt_init", library.stmt_init, error) &&
           TakeSymbol(handle, "mysql_stmt_prepare", library.stmt_prepare, error) &&
           TakeSymbol(handle, "mysql_stmt_attr_set", library.stmt_attr_set, error) &&
           TakeSymbol(handle, "mysql_stmt_bind_param", library.stmt_bind_param, error) &&
           TakeSymbol(handle, "mysql_stmt_execute", library.stmt_execute, error) &&
           TakeSymbol(handle, "mysql_stmt_close", library.stmt_close, error) &&
           TakeSymbol(handle, "mysql_stmt_errno", library.stmt_error_number, error) &&
           TakeSymbol(handle, "mysql_stmt_error", library.stmt_error_text, error);
}

// Ties the client library's per-thread state to the life of the thread.
class ClientThreadScope {
  public:
    explicit ClientThreadScope(const MariaDbLibrary& library) : library_(library) {
        library_.thread_init();
    }
    ~ClientThreadScope() { library_.thread_end(); }
    ClientThreadScope(const ClientThreadScope&) = delete;
    ClientThreadScope& operator=(const ClientThreadScope&) = delete;

  private:
    const MariaDbLibrary& library_;
};

}  // namespace

const MariaDbLibrary* LoadMariaDbLibrary(const std::string& path, std::string* error) {
    std::lock_guard lock(gLoadMutex);
    if (const MariaDbLibrary* loaded = gLoaded.load(std::memory_order_acquire)) {
        return loaded;
    }
    std::string failure;
    // RTLD_NOW resolves the library's own references at load time, so an unresolvable dependency
    // fails here rather than at some later call.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* text = dlerror();
        failure = text != nullptr ? text : "cannot load " + path;
    } else if (!TakeAllSymbols(handle, gLibrary, failure)) {
        dlclose(handle);
    } else if (gLibrary.server_init(0, nullptr, nullptr) != 0) {
        // The library stays loaded: its initialisation may have started threads or handlers.
        failure = "the client library could not be initialised";
    } else {
        gLoaded.store(&gLibrary, std::memory_order_release);
        return &gLibrary;
    }
    // Every failing path reaches this line. It clears any pointers that a partial symbol lookup or
    // a failed initialisation left behind, so the table is all null whenever it is not published.
    gLibrary = MariaDbLibrary{};
    if (error != nullptr) {
        *error = failure;
    }
    return nullptr;
}

const MariaDbLibrary* LoadedMariaDbLibrary() {
    return gLoaded.load(std::memory_order_acquire);
}

void RegisterClientThread(const MariaDbLibrary& library) {
    // Constructed only on this thread's first call, so thread_init runs once per thread and later
    // calls do nothing, whatever library they pass. The destructor calls thread_end when the
    // thread exits.
    thread_local ClientThreadScope scope(library);
}

}  // namespace trevalon
