#pragma once
// The hosts against the test gateway over real TCP: a whole login first
// (the dictionary with the functions the hosts ask), the program folder a
// temporary one holding copies of the test peers, message boxes recorded.

#include <QProcess>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sys/Library.h"
#include "platform/text/CodePage.h"
#include "tests/trading/orders/SellFormFixture.h"
#include "trading/hosts/MoxavelBinding.h"
#include "trading/link/Md5.h"
#include "trading/shell/login/RelayConnectDlg.h"

namespace hosttest {

using Row = std::map<int, std::string>;
using selltest::g_shown;

inline std::string FileBytes(const std::filesystem::path& p)
{
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

inline std::string Md5Of(const std::string& bytes)
{
    char hex[33] = {};
    Md5HexOfBuffer(bytes.data(), int(bytes.size()), hex);
    std::string s = hex;
    for (char& c : s)
        c = char(std::toupper(uint8_t(c)));
    return s;
}

// The expected bytes from the Python writer (what: scheme, cur, his).
inline std::string PythonRecords(const std::string& what, const std::string& json = {})
{
    qortest::TempFolder tmp;
    const std::filesystem::path in = tmp.path() / "rows.json", out = tmp.path() / "out.bin";
    QStringList args {QString::fromUtf8(INVEST_RECORDS_PY), QString::fromStdString(what)};
    if (what != "scheme") {
        std::ofstream(in, std::ios::binary) << json;
        args << QString::fromStdString(in.string());
    }
    args << QString::fromStdString(out.string());
    QProcess p;
    p.start("python3", args);
    if (!p.waitForFinished(20000) || p.exitCode() != 0)
        return "python failed: " + p.readAllStandardError().toStdString();
    return FileBytes(out);
}

// A row as JSON (texts are UTF-8 in the JSON, GBK in the rows).
inline std::string JsonRows(const std::vector<Row>& rows)
{
    std::string s = "[";
    for (size_t i = 0; i < rows.size(); ++i) {
        s += i ? ",{" : "{";
        bool first = true;
        for (const auto& [id, v] : rows[i]) {
            const std::string utf8 = plat::DecodeText(936, v.c_str()).toStdString();
            s += (first ? "\"" : ",\"") + std::to_string(id) + "\":\"" + utf8 + "\"";
            first = false;
        }
        s += "}";
    }
    return s + "]";
}

class Hosts : public logintest::Login {
protected:
    void SetUp() override
    {
        logintest::Login::SetUp();
        selltest::ResetOrderFormState(folder.winPath());
        g_clientConfig.programFolder = folder.winPath();
        g_clientConfig.connectCfg = folder.winPath() + "connect.cfg";
        g_clientConfig.docPath = folder.winPath() + "vipdoc\\";
        g_checkedModules.clear();
    }
    void TearDown() override
    {
        g_checkedModules.clear();
        logintest::Login::TearDown();
    }
    void LoginNow()
    {
        ASSERT_TRUE(Run(gw::LoginScript {}));
        ASSERT_TRUE(login.Succeeded()) << Failure();
        g_linkState.loginDialog = nullptr;
        ReleaseRequestSlot();
        g_shown.clear();
    }
    // Copies a built peer into the program folder under name.
    void Place(const char* built, const std::string& name)
    {
        std::filesystem::copy_file(built, folder.path() / name, std::filesystem::copy_options::overwrite_existing);
    }
    // The relay accepted the module file as it is now.
    void Accept(const std::string& name)
    {
        g_checkedModules.push_back({folder.winPath() + name, Md5Of(FileBytes(folder.path() / name)), 1});
    }
    // The portfolio plug-in's stand-in placed and bound.
    // complete false: the copy lacking an export.
    void BindStandIn(bool complete = true)
    {
        Place(complete ? MOXAVEL_STANDIN : MOXAVEL_STANDIN_NOEXIT, "moxavel.dll");
        hosts::SetMoxavelFolder(folder.winPath());
        ASSERT_EQ(hosts::LoadMoxavelLibrary(), complete ? 1 : 0);
        if (auto reset = StandIn<void (*)()>("StandIn_Reset"))
            reset();
    }
    void UnbindStandIn()
    {
        hosts::FreeMoxavelLibrary();
        hosts::Moxavel() = hosts::MoxavelBinding {};
    }
    template <class F> static F StandIn(const char* name)
    {
        HMODULE h = hosts::Moxavel().module;
        return h ? reinterpret_cast<F>(GetProcAddress(h, name)) : nullptr;
    }
    static std::string StandInLog()
    {
        auto log = StandIn<const char* (*)()>("StandIn_Log");
        return log ? log() : std::string();
    }
    static std::string StandInFile(const char* which)
    {
        auto f = StandIn<const char* (*)(int*)>(which);
        int n = 0;
        const char* p = f ? f(&n) : nullptr;
        return p ? std::string(p, size_t(n)) : std::string();
    }
    static int Count(const std::string& text, const std::string& what)
    {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }
    static bool Spin(const std::function<bool()>& done, int ms = 20000)
    {
        return logintest::SpinUntil(done, ms);
    }
};

} // namespace hosttest
