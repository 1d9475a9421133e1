// The updater's two ways of fetching a file: 20 MB from the quote host in
// 667 chunks of request 1721 (the test quote server on loopback), beside
// the same file over HTTP from python's http.server on loopback.
// check: BM_QuoteHostFile BM_HttpFile <= 2
#include "bench/BenchSupport.h"
#include "platform/fs/Path.h"
#include "shared/proxy/ProxySettings.h"
#include "tests/peers/quote_server/MarketHandlers.h"
#include "tests/peers/quote_server/QuoteServer.h"
#include "tools/update/UpdateHqHost.h"
#include "tools/update/UpdateHttp.h"
#include "tools/update/UpdateState.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
constexpr size_t kFileBytes = size_t(20) << 20;

// Both servers hand out the same update/big.bin: the quote server is given the update folder
// itself, the web server its parent. The downloads land beside that folder, in the parent.
const fs::path& Scratch()
{
    static const fs::path dir = [] {
        fs::path p = fs::temp_directory_path() / ("update_transfer_bench-" + std::to_string(::getpid()));
        fs::create_directories(p / "update");
        std::string bytes(kFileBytes, '\0');
        uint32_t x = 7;
        for (char& c : bytes) {
            x = x * 1103515245u + 12345u;
            c = char(x >> 24);
        }
        std::ofstream(p / "update" / "big.bin", std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        return p;
    }();
    return dir;
}

// The path is built again instead of taken from Scratch(): the static in there is made after
// g_cleanup, so it is already destroyed when this destructor runs. Both expressions must stay the
// same, or the folder is left behind.
struct Cleanup {
    ~Cleanup()
    {
        std::error_code ec;
        fs::remove_all(fs::temp_directory_path() / ("update_transfer_bench-" + std::to_string(::getpid())), ec);
    }
} g_cleanup;

void BM_QuoteHostFile(benchmark::State& state)
{
    // A market of ten securities a side is enough, since only the file is fetched.
    marketgen::Options o;
    o.szCount = 10;
    o.shCount = 10;
    o.extCount = 0;
    quotesrv::MarketHandlers market(o);
    market.updateFolder = (Scratch() / "update").string();
    quotesrv::QuoteServer server;
    // The handler holds market by reference. As market is declared before server, it is destroyed
    // after it and outlives every call the server makes.
    server.market = [&](const std::string& request, std::string* reply) { return market.Answer(request, reply); };
    // Port 0 lets the system pick a free port, which server.port() reports below.
    if (!server.Start(0)) {
        state.SkipWithError("no quote server");
        return;
    }
    UpdateState update;
    ProxySettings direct;
    const std::string local = (Scratch() / "from-host.bin").string();
    for (auto _ : state) {
        std::string error;
        if (!DownloadFromHqHost(update, direct, "127.0.0.1", server.port(), "update/big.bin", local, error,
                                int64_t(kFileBytes), INT32_MAX)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileBytes));
}
BENCHMARK(BM_QuoteHostFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HttpFile(benchmark::State& state)
{
    // The destructor of QProcess kills a child that is still running, so the early return below
    // leaves no web server behind.
    QProcess web;
    web.setProcessChannelMode(QProcess::MergedChannels);
    // Port 0 again leaves the choice to the system, so the port has to be read from the line the
    // server prints at its start. Without -u that line would sit in Python's buffer, because its
    // output is a pipe here.
    web.start("python3", {"-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory",
                          QString::fromStdString(Scratch().string())});
    int port = 0;
    QByteArray out;
    // Waits up to 100 times 100 ms, about ten seconds, and gives up at once when the process has
    // ended or could not start. The output is gathered in out because the line may come in pieces;
    // "port 40123" in it gives 40123.
    for (int i = 0; i < 100 && port == 0; ++i) {
        if (!web.waitForReadyRead(100) && web.state() == QProcess::NotRunning)
            break;
        out += web.readAll();
        const auto m = QRegularExpression("port (\\d+)").match(QString::fromLatin1(out));
        if (m.hasMatch())
            port = m.captured(1).toInt();
    }
    if (port == 0) {
        state.SkipWithError("no web server");
        return;
    }
    ::setenv("no_proxy", "*", 1);
    // As a package: its size comes from the reply.
    UpdateState update;
    update.perFileMode = 0;
    update.packageName = "from-web.bin";
    UpdateItem item;
    item.url = "http://127.0.0.1:" + std::to_string(port) + "/update/big.bin";
    item.stagingPath = plat::ToWinPath(Scratch().string()) + "\\";
    for (auto _ : state) {
        if (!HttpDownloadUpdateFile(update, item, 0)) {
            state.SkipWithError(update.detailText.c_str());
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileBytes));
    web.terminate();
    web.waitForFinished(5000);
}
// Real time, because part of each transfer is spent waiting for a server in another process.
BENCHMARK(BM_HttpFile)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunInApplication<QCoreApplication>(argc, argv);
}
