// Syslog over TLS against plain TCP: messages per second from 1 and from 10 connections through
// the listener, the framing, the reading and the daily text file (the file-only road of a
// message; no rules, no table), and TLS handshakes per second. Senders run in this process, so
// their encryption shares the CPUs with the receiver's decryption, as a busy sender on the same
// machine would. Certificates are made by the openssl program in a scratch folder.
//
//   stream_reception_bench [--benchmark_filter=...]
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "engine/reception/syslog_reader.h"
#include "engine/reception/tcp_syslog_listener.h"
#include "engine/reception/tls_syslog_listener.h"
#include "engine/text_file/syslog_text_file.h"
#include "platform/command_runner.h"

namespace trevalon {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kMessageSize = 120;
// Messages one write carries, as a sender that batches (rsyslog does) writes them.
constexpr int kMessagesPerWrite = 32;
constexpr int kMessagesPerRound = 20000;

void Openssl(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "openssl");
    if (platform::RunCommand(arguments).exitCode != 0) {
        throw std::runtime_error("openssl " + arguments[1] + " failed");
    }
}

// A scratch folder with a CA and a server certificate, and the syslog text files.
struct Scratch {
    Scratch() {
        // A write to a connection that is gone must fail, not end the run.
        std::signal(SIGPIPE, SIG_IGN);
        char pattern[] = "/tmp/trevalon-stream-bench-XXXXXX";
        folder = mkdtemp(pattern);
        const std::vector<std::string> key = {"-newkey", "ec", "-pkeyopt",
                                              "ec_paramgen_curve:prime256v1", "-nodes"};
        std::vector<std::string> ca = {"req",   "-x509",           "-days",   "2",
                                       "-subj", "/CN=bench ca",    "-keyout", folder + "/ca.key",
                                       "-out",  folder + "/ca.pem"};
        ca.insert(ca.end(), key.begin(), key.end());
        Openssl(ca);
        std::vector<std::string> request = {"req",
                                            "-subj",
                                            "/CN=localhost",
                                            "-keyout",
                                            folder + "/server.key",
                                            "-out",
                                            folder + "/server.csr"};
        request.insert(request.end(), key.begin(), key.end());
        Openssl(request);
        Openssl({"x509", "-req", "-in", folder + "/server.csr", "-CA", folder + "/ca.pem", "-CAkey",
                 folder + "/ca.key", "-CAcreateserial", "-days", "2", "-out",
                 folder + "/server.pem"});
        settings.FileBackup.Enable = true;
        settings.FileBackup.FilenamePath = folder + "/";
    }
    ~Scratch() { std::filesystem::remove_all(folder); }

    TlsSettings Tls() const {
        return TlsSettings{
            folder + "/server.pem", folder + "/server.key", "", ClientAuth::kOff, {}};
    }

    std::string folder;
    EngineSettings settings;
};

Scratch& SharedScratch() {
    static Scratch scratch;
    return scratch;
}

// The file-only road of a message, counting what it filed.
class FilingSink {
  public:
    explicit FilingSink(const EngineSettings& settings) : settings_(settings) {}

    void Message(std::string_view message, const std::string& peer) {
        file_.Append(settings_, MakeSyslogRecord(ReadSyslogMessage(message, ""), peer));
        if (++filed_ == target_.load()) {
            std::lock_guard lock(mutex_);
            reached_.notify_all();
        }
    }
    void Burst(BurstEvent event) {
        if (event == BurstEvent::kBegins) {
            file_.Hold();
        } else if (event == BurstEvent::kEnds) {
            file_.Release();
        }
    }
    void Expect(long count) {
        filed_ = 0;
        target_ = count;
    }
    bool AwaitTarget() {
        std::unique_lock lock(mutex_);
        return reached_.wait_for(lock, 120s, [&] { return filed_.load() >= target_.load(); });
    }

  private:
    const EngineSettings& settings_;
    SyslogTextFile file_;
    std::atomic<long> filed_{0};
    std::atomic<long> target_{-1};
    std::mutex mutex_;
    std::condition_variable reached_;
};

int Connect(std::uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        throw std::runtime_error("cannot connect");
    }
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// One sender's connection, plain or TLS.
class Sender {
  public:
    Sender(std::uint16_t port, SSL_CTX* tls) : fd_(Connect(port)) {
        if (tls != nullptr) {
            ssl_ = SSL_new(tls);
            SSL_set_fd(ssl_, fd_);
            if (SSL_connect(ssl_) != 1) {
                throw std::runtime_error("no TLS handshake");
            }
        }
    }
    ~Sender() {
        if (ssl_ != nullptr) {
            SSL_shutdown(ssl_);
            SSL_free(ssl_);
        }
        close(fd_);
    }
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;

    void Write(std::string_view bytes) {
        if (ssl_ != nullptr) {
            std::size_t written = 0;
            if (SSL_write_ex(ssl_, bytes.data(), bytes.size(), &written) != 1) {
                throw std::runtime_error("TLS write failed");
            }
            return;
        }
        for (std::size_t sent = 0; sent < bytes.size();) {
            const ssize_t count = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (count <= 0) {
                throw std::runtime_error("send failed");
            }
            sent += static_cast<std::size_t>(count);
        }
    }

  private:
    int fd_;
    SSL* ssl_ = nullptr;
};

// kMessagesPerWrite octet-counted messages of kMessageSize bytes, as one write.
std::string Batch() {
    std::string message = "<134>Dec 13 12:00:00 bench app: ";
    message.append(kMessageSize - message.size(), 'x');
    std::string batch;
    for (int i = 0; i < kMessagesPerWrite; ++i) {
        batch += std::to_string(message.size()) + " " + message;
    }
    return batch;
}

std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> ClientContext() {
    return {SSL_CTX_new(TLS_client_method()), SSL_CTX_free};
}

void BM_StreamReception(benchmark::State& state) {
    const bool tls = state.range(0) == 1;
    const int connections = static_cast<int>(state.range(1));
    Scratch& scratch = SharedScratch();
    FilingSink sink(scratch.settings);
    const auto message = [&](std::string_view m, const std::string& p) { sink.Message(m, p); };
    const auto burst = [&](BurstEvent event) { sink.Burst(event); };
    TcpSyslogListener plain(
        message, [] {}, [](std::size_t) {}, burst);
    TlsSyslogListener secure(
        message, [] {}, [](std::size_t) {}, burst, [](const std::string&, const StreamLosses&) {},
        [](const std::string&, const std::string&) {});
    std::uint16_t port = 0;
    if (tls) {
        secure.Activate(0, 60s, 64 * 1024, scratch.Tls(), 10s);
        port = secure.BoundPort();
    } else {
        plain.Activate(0, 60s);
        port = plain.BoundPort();
    }
    const auto client = ClientContext();
    std::vector<std::unique_ptr<Sender>> senders;
    for (int i = 0; i < connections; ++i) {
        senders.push_back(std::make_unique<Sender>(port, tls ? client.get() : nullptr));
    }
    const std::string batch = Batch();
    const int writesPerSender = kMessagesPerRound / kMessagesPerWrite / connections;
    const long perRound = static_cast<long>(writesPerSender) * kMessagesPerWrite * connections;
    for (auto _ : state) {
        sink.Expect(perRound);
        std::vector<std::thread> threads;
        for (auto& sender : senders) {
            threads.emplace_back([&batch, writesPerSender, &sender] {
                for (int i = 0; i < writesPerSender; ++i) {
                    sender->Write(batch);
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        if (!sink.AwaitTarget()) {
            state.SkipWithError("messages went missing");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * perRound);
    senders.clear();
    plain.Deactivate();
    secure.Deactivate();
}
BENCHMARK(BM_StreamReception)
    ->ArgNames({"tls", "connections"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 10})
    ->Args({1, 10})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Resident memory of this process, in KiB.
long ResidentKiB() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    long kib = 0;
    char line[256];
    while (status != nullptr && std::fgets(line, sizeof line, status) != nullptr) {
        if (std::sscanf(line, "VmRSS: %ld kB", &kib) == 1) {
            break;
        }
    }
    if (status != nullptr) {
        std::fclose(status);
    }
    return kib;
}

// Hostile senders: each connection sends 8 MiB without a frame boundary, then one short
// message. Once every short message is filed, everything before it was taken, and what the
// connections still hold is the listener's memory for them: reported as the growth of the
// resident memory per connection (the listener's read buffer, the framer's pending text and
// the connection thread's stack).
void BM_HostileStreamMemory(benchmark::State& state) {
    const int connections = static_cast<int>(state.range(0));
    constexpr std::size_t kEndless = 8 << 20;
    Scratch& scratch = SharedScratch();
    FilingSink sink(scratch.settings);
    TcpSyslogListener plain([&](std::string_view m, const std::string& p) { sink.Message(m, p); },
                            [] {}, [](std::size_t) {},
                            [&](BurstEvent event) { sink.Burst(event); });
    plain.Activate(0, 60s);
    const std::string endless = "<13>" + std::string(64 * 1024, 'a');
    long growth = 0;
    for (auto _ : state) {
        const long before = ResidentKiB();
        std::vector<std::unique_ptr<Sender>> senders;
        for (int i = 0; i < connections; ++i) {
            senders.push_back(std::make_unique<Sender>(plain.BoundPort(), nullptr));
        }
        // The cut message and the short one, per connection.
        sink.Expect(2L * connections);
        std::vector<std::thread> threads;
        for (auto& sender : senders) {
            threads.emplace_back([&endless, &sender] {
                sender->Write(endless.substr(0, 4));
                for (std::size_t sent = 0; sent < kEndless; sent += endless.size() - 4) {
                    sender->Write(std::string_view(endless).substr(4));
                }
                sender->Write("<14>done\n");
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        if (!sink.AwaitTarget()) {
            state.SkipWithError("messages went missing");
            break;
        }
        growth = ResidentKiB() - before;
        senders.clear();
    }
    state.counters["sent_MiB_per_connection"] = static_cast<double>(kEndless >> 20);
    state.counters["resident_KiB_per_connection"] =
        static_cast<double>(growth) / static_cast<double>(connections);
    plain.Deactivate();
}
BENCHMARK(BM_HostileStreamMemory)
    ->ArgNames({"connections"})
    ->Arg(100)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Connect, handshake and close, one after another; the listener's side of each is on its own
// connection thread, as in service.
void BM_TlsHandshake(benchmark::State& state) {
    Scratch& scratch = SharedScratch();
    TlsSyslogListener secure([](std::string_view, const std::string&) {}, [] {}, [](std::size_t) {},
                             [](BurstEvent) {}, [](const std::string&, const StreamLosses&) {},
                             [](const std::string&, const std::string&) {});
    secure.Activate(0, 60s, 64 * 1024, scratch.Tls(), 10s);
    const auto client = ClientContext();
    for (auto _ : state) {
        Sender sender(secure.BoundPort(), client.get());
    }
    state.SetItemsProcessed(state.iterations());
    secure.Deactivate();
}
BENCHMARK(BM_TlsHandshake)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace trevalon
