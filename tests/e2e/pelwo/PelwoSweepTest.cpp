// Every function of the trading client, one after the other, as a new
// customer tries them on the local gateway: each item of each tree page,
// each toolbar button and each function key, taken from what the program
// itself lays out (the places its UI log writes), opened on a display of
// its own. Each form that sends something sends what a customer would (a
// query, a valid order, a cancel). For each item the sweep keeps a picture
// and checks the boxes, windows and texts the program showed; the table
// (item, what opened, verdict) goes to build/e2e/pelwo-sweep.tsv.
#include "tests/e2e/support/Captcha.h"
#include "tests/e2e/support/Desktop.h"
#include "tests/peers/quote_server/DayFiles.h"
#include "tests/peers/quote_server/MarketHandlers.h"
#include "tests/peers/quote_server/QuoteServer.h"
#include "tests/peers/trading_gateway/LocalMarket.h"
#include "tests/peers/trading_gateway/TradingGateway.h"
#include "tests/support/TempFolder.h"

#include "platform/text/CodePage.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using e2e::Window;

struct LogLine {
    QString kind;
    QStringList fields;
};

// The program's UI log, read from where the last look ended.
class UiLogFile {
public:
    void SetPath(const QString& path) { m_path = path; }
    const QString& Path() const { return m_path; }
    // Every line so far.
    const std::vector<LogLine>& Lines()
    {
        QFile f(m_path);
        if (f.open(QIODevice::ReadOnly) && f.size() > m_read) {
            f.seek(m_read);
            const QByteArray more = f.readAll();
            const qsizetype end = more.lastIndexOf('\n');
            if (end >= 0) {
                m_read += end + 1;
                for (const QByteArray& raw : more.left(end).split('\n')) {
                    QStringList fields = QString::fromUtf8(raw).split(u'\t');
                    LogLine l;
                    l.kind = fields.takeFirst();
                    l.fields = fields;
                    m_lines.push_back(std::move(l));
                }
            }
        }
        return m_lines;
    }
    size_t Count() { return Lines().size(); }

private:
    QString m_path;
    qint64 m_read = 0;
    std::vector<LogLine> m_lines;
};

struct Place {
    QString text;
    QRect rect;
};
struct Places {
    QRect area;
    std::vector<Place> places;
    explicit operator bool() const { return !places.empty(); }
};

QRect RectOf(const QString& text)
{
    const QStringList n = text.split(u',');
    return n.size() == 4 ? QRect(n[0].toInt(), n[1].toInt(), n[2].toInt(), n[3].toInt()) : QRect();
}

// The last places line of that kind (from that line on).
Places LastPlaces(const std::vector<LogLine>& lines, const QString& kind, size_t since = 0)
{
    for (auto it = lines.rbegin(); it != lines.rend() && size_t(lines.rend() - it) > since; ++it) {
        if (it->kind != u"places"_qs || it->fields.size() < 3 || it->fields[0] != kind)
            continue;
        Places p;
        p.area = RectOf(it->fields[2]);
        for (qsizetype i = 3; i < it->fields.size(); ++i) {
            const qsizetype at = it->fields[i].lastIndexOf(u'@');
            if (at > 0)
                p.places.push_back({it->fields[i].left(at), RectOf(it->fields[i].mid(at + 1))});
        }
        return p;
    }
    return {};
}

// A text as the screen must show it: no replacement character, no "?"
// between Chinese characters (a character the display set lacks), and
// every character one of the display set (Big5): a simplified text shown
// without its conversion has characters that set lacks.
QString TextFault(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QChar(0xFFFD))
            return u"replacement character in \""_qs + text + u'"';
        if (c == u'?' && i > 0 && i + 1 < text.size() && text[i - 1].unicode() >= 0x3400 &&
            text[i + 1].unicode() >= 0x3400)
            return u"lost character in \""_qs + text + u'"';
        if (c.unicode() >= 0x3400 && c.unicode() < 0xA000 && !c.isSurrogate() &&
            plat::DecodeText(950, plat::EncodeText(950, QString(c)).c_str()) != QString(c))
            return u"unconverted "_qs + c + u" in \""_qs + text + u'"';
    }
    return {};
}

// The order kinds the gateway gets from the ETF and fund forms of the trees.
const std::map<QString, int> kEtfKinds = {{u"申購"_qs, 0}, {u"贖回"_qs, 1}, {u"股票認購"_qs, 2}, {u"現金認購"_qs, 3}};
const std::map<QString, int> kFundKinds = {{u"認購"_qs, 0}, {u"申購"_qs, 1}, {u"贖回"_qs, 2}, {u"預約申購"_qs, 3},
                                           {u"預約贖回"_qs, 4}};

const QStringList kFailureWords = {u"失敗"_qs, u"失败"_qs, u"不支持"_qs, u"錯誤"_qs, u"错误"_qs, u"無效"_qs,
                                   u"不成功"_qs, u"異常"_qs, u"不全"_qs};

struct Row {
    QString item, opened, verdict, picture;
};

// A pane is empty below this share of its content area's pixels unlike
// its background (the sparest form, the funds query with its four lines,
// fills 0.37%; an empty grey pane none).
constexpr double kPaneShare = 0.002;
// A list shows the gateway's rows when this many pixels of the content
// area have the rows' text colours (one row of a short list has some 600).
constexpr int kRowPixels = 200;

class PelwoSweep : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(desktop.Start()) << desktop.Error();
        desktop.SetShotFolder(e2e::ShotFolder(u"pelwo-sweep-"_qs + QString::fromStdString(
            ::testing::UnitTest::GetInstance()->current_test_info()->name())));
        // The demonstration broker of scripts/run; orders fill when the
        // sweep says so, so that one stays open to be cancelled.
        gw::SetUpDemo(gateway, password, -1);
        ASSERT_TRUE(gateway.Start(0));
        quotes.market = [this](const std::string& q, std::string* r) { return market.Answer(q, r); };
        ASSERT_TRUE(quotes.Start(0));
        folder = QString::fromStdString(program.path().string());
        home = QString::fromStdString(user.path().string());
        QString said;
        ASSERT_TRUE(e2e::RunScript(u"scripts/lib/layout-pelwo"_qs, {folder, QString::number(gateway.Port())}, &said))
            << said.toStdString();
        std::filesystem::copy_file(e2e::BinaryPath(u"libMoxavel.so"_qs).toStdString(),
                                   program.path() / "libMoxavel.so");
        // The day files the plug-in's charts read, laid out as scripts/run
        // does for a new user.
        ASSERT_GT(quotesrv::WriteDayFiles(market, program.path().string(), 250), 0);
        QFile cfg(folder + u"/connect.cfg"_qs);
        ASSERT_TRUE(cfg.open(QIODevice::Append));
        cfg.write(("[HqHost]\r\nHostNum=1\r\nPrimaryHost=0\r\nIPAddress01=127.0.0.1\r\nPort01=" +
                   std::to_string(quotes.port()) + "\r\n").c_str());
        cfg.close();
        // Kept beside the pictures.
        log.SetPath(desktop.ShotFolderPath() + u"/ui.log"_qs);
    }

    void TearDown() override
    {
        if (HasFailure())
            ADD_FAILURE() << "last picture: " << desktop.LastShot().toStdString() << "\nPelwo's output:\n"
                          << pelwo.Output().toStdString();
        pelwo.Stop();
        gateway.Stop();
        quotes.Stop();
    }

    bool StartPelwo()
    {
        qputenv("QOR_UI_LOG", log.Path().toUtf8());
        const bool started = pelwo.Start(desktop, e2e::BinaryPath(u"Pelwo"_qs), {}, folder, home);
        qunsetenv("QOR_UI_LOG");
        return started;
    }

    void LogIn(const QString& account)
    {
        const Window choice = desktop.WaitWindow(u"網上交易V[0-9.]+$"_qs, 30000);
        ASSERT_TRUE(choice) << "no gateway choice";
        ASSERT_TRUE(desktop.Click(choice, choice.frame.width() / 2, choice.frame.height() - 23));
        const Window login = desktop.WaitWindow(u"網上交易V.* - "_qs, 30000);
        ASSERT_TRUE(login) << "no login dialog";
        desktop.Click(login, 200, 55);
        desktop.Type(account);
        desktop.Click(login, 200, 85);
        desktop.Type(QString::fromStdString(password));
        const QString code = e2e::ReadCaptcha(desktop.Grab(), login.frame);
        ASSERT_EQ(code.size(), 4) << "no verification code on the screen";
        desktop.Click(login, 170, 145);
        desktop.Type(code);
        desktop.Key(u"Return"_qs);
        this->account = account;
        frameTitle = u"\\["_qs + account + u"\\]"_qs;
        main = desktop.WaitWindow(frameTitle, 30000);
        ASSERT_TRUE(main) << "no main window after the login";
        ASSERT_TRUE(e2e::WaitFor([&] { return bool(LastPlaces(log.Lines(), u"QTreeWidget"_qs)); }, 20000))
            << "no function tree in the log";
        desktop.WaitStill(500, 5000);
        desktop.Shot(u"logged-in"_qs);
        CloseOthers();
    }

    // The frame again, by its window (its title is masked for a while
    // after an unlock).
    void RefreshMain()
    {
        for (const Window& w : desktop.Windows(u"."_qs))
            if (w.id == main.id) {
                main = w;
                return;
            }
        // A toggle of the frame's window flags makes it a new window (its
        // title masked, "*0001 - ...", while it is minimised or locked).
        if (const Window w = desktop.Find(frameTitle + u"|^\\*"_qs + account.right(4) + u" - "_qs))
            main = w;
    }

    // The frame shows its full title (not the masked one of a minimised
    // frame) without a click into it.
    void CheckFullTitle(const QString& when, QStringList& faults)
    {
        const QRegularExpression full(frameTitle);
        if (!e2e::WaitFor([&] {
                RefreshMain();
                return full.match(main.title).hasMatch();
            }, 5000))
            faults << u"the title stays \"%1\" %2"_qs.arg(main.title, when);
    }

    // Every top-level window but the frame is closed (Escape; a question
    // is so answered no).
    void CloseOthers()
    {
        for (int round = 0; round < 6; ++round) {
            std::vector<Window> others;
            for (const Window& w : desktop.Windows(u"."_qs))
                if (w.id != main.id && w.frame.width() < 1280)
                    others.push_back(w);
            if (others.empty())
                return;
            desktop.Focus(others.back());
            desktop.Key(u"Escape"_qs);
            e2e::WaitFor([&] {
                for (const Window& w : desktop.Windows(u"."_qs))
                    if (w.id == others.back().id)
                        return false;
                return true;
            }, 600, 50);
        }
    }

    // The frame's content area: right of the left pane, below the toolbar,
    // above the status bar.
    QRect ContentArea()
    {
        const Places tree = LastPlaces(log.Lines(), u"QTreeWidget"_qs);
        const Places bar = LastPlaces(log.Lines(), u"QToolBar"_qs);
        const int left = tree.area.right() + 8, top = bar.area.bottom() + 8;
        return QRect(main.frame.x() + left, main.frame.y() + top, main.frame.width() - left - 8,
                     main.frame.height() - top - 40);
    }

    // The share of the content area that differs from its commonest colour.
    double ContentShare(const QImage& shown)
    {
        const QRect area = ContentArea().intersected(shown.rect());
        std::map<QRgb, int> counts;
        for (int y = area.top(); y <= area.bottom(); y += 3)
            for (int x = area.left(); x <= area.right(); x += 3)
                ++counts[shown.pixel(x, y)];
        QRgb back = 0;
        int most = 0;
        for (const auto& [c, n] : counts)
            if (n > most)
                most = n, back = c;
        return area.isEmpty() ? 0 : double(e2e::CountUnlike(shown, area, back, 16)) / double(area.width() * area.height());
    }
    // Pixels of the list rows' text colours (red, blue, navy) in the
    // content area.
    int RowPixels(const QImage& shown)
    {
        const QRect area = ContentArea().intersected(shown.rect());
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QRgb p = shown.pixel(x, y);
                n += (qRed(p) > 180 && qGreen(p) < 90 && qBlue(p) < 90) ||
                     (qBlue(p) > 100 && qRed(p) < 90 && qGreen(p) < 90);
            }
        return n;
    }

    // Waits until the screen below the frame's toolbar stops changing (the
    // toolbar's link indicator moves by itself).
    void Settle()
    {
        const Places bar = LastPlaces(log.Lines(), u"QToolBar"_qs);
        const int below = main ? main.frame.y() + bar.area.bottom() + 2 : 0;
        const QRect still(0, below, 1280, 1024 - below);
        QImage last = desktop.Grab().copy(still);
        e2e::WaitFor([&] {
            e2e::WaitFor([] { return false; }, 200, 20);
            QImage now = desktop.Grab().copy(still);
            const bool same = now == last;
            last = std::move(now);
            return same;
        }, 6000, 10);
    }

    struct Expect {
        bool sends = false;       // a request reaches the gateway
        bool rows = false;        // the gateway has rows for it: they show
        bool refusal = false;     // the gateway was told to refuse
        bool pane = true;         // something shows in the content area
    };

    // Runs one item: the action, then what it opened and the checks.
    void Visit(const QString& item, const std::function<void()>& act, const Expect& expect,
               const std::function<void(QStringList&)>& send = {})
    {
        RefreshMain();
        const size_t from = log.Count();
        const int requests = gateway.RequestsSeen(1650);
        act();
        if (expect.sends)
            e2e::WaitFor([&] { return gateway.RequestsSeen(1650) > requests; }, 5000);
        Settle();
        QStringList faults;
        const QString picture = desktop.Shot(QString(item).remove(QRegularExpression(u"[\\[\\]/ ]"_qs)));
        const QImage shown = desktop.LastImage();
        // A list the client holds already (the fund codes) is shown without a request.
        if (expect.sends && gateway.RequestsSeen(1650) <= requests && !(expect.rows && RowPixels(shown) >= kRowPixels))
            faults << u"nothing sent"_qs;
        if (expect.pane && ContentShare(shown) < kPaneShare)
            faults << u"empty pane (%1% of the content area)"_qs.arg(ContentShare(shown) * 100, 0, 'f', 2);
        if (expect.rows && RowPixels(shown) < kRowPixels)
            faults << u"no rows where the gateway has data"_qs;
        if (send)
            send(faults);
        QStringList opened;
        const std::vector<LogLine>& lines = log.Lines();
        for (size_t i = from; i < lines.size(); ++i) {
            const LogLine& l = lines[i];
            if (l.kind == u"box"_qs) {
                const QString text = l.fields.join(u' ');
                opened << u"box "_qs + text;
                for (const QString& w : kFailureWords)
                    if (text.contains(w) && !expect.refusal)
                        faults << u"failure box: "_qs + text;
            } else if (l.kind == u"window"_qs && l.fields.size() >= 3) {
                opened << u"window "_qs + l.fields[1] + (l.fields.size() > 3 ? u" ("_qs + l.fields[3] + u')' : QString());
                // The trading boxes are dialogs captioned as boxes are.
                static const QStringList boxCaptions = {u"提示"_qs, u"錯誤"_qs, u"警告"_qs, u"提示信息"_qs};
                if (boxCaptions.contains(l.fields[1]) && !expect.refusal) {
                    const QString text = l.fields.mid(1).join(u' ');
                    for (const QString& w : kFailureWords)
                        if (text.contains(w))
                            faults << u"failure box: "_qs + text;
                    if (expect.rows && text.contains(u"沒有相應的查詢信息"_qs))
                        faults << u"the gateway's rows are not shown: "_qs + text;
                }
                const QRect g = RectOf(l.fields[2]);
                if (g.isValid() && !QRect(0, 0, 1280, 1024).contains(g))
                    faults << u"window off the screen: "_qs + l.fields[1] + u" "_qs + l.fields[2];
            } else if (l.kind == u"title"_qs && l.fields.size() >= 2) {
                opened << u"title "_qs + l.fields[1];
            }
            if (l.kind == u"box"_qs || l.kind == u"window"_qs || l.kind == u"title"_qs || l.kind == u"menu"_qs ||
                l.kind == u"places"_qs || l.kind == u"pane"_qs)
                for (const QString& f : l.fields)
                    if (const QString why = TextFault(f); !why.isEmpty())
                        faults << why;
        }
        faults.removeDuplicates();
        rows.push_back({item, opened.join(u"; "_qs), faults.isEmpty() ? u"ok"_qs : faults.join(u"; "_qs),
                        QFileInfo(picture).fileName()});
        WriteTable();
        if (!faults.isEmpty())
            ADD_FAILURE() << item.toStdString() << ": " << faults.join(u"; "_qs).toStdString();
        CloseOthers();
    }

    // Clicks a tree item by its text (scrolled into view when it is not).
    bool ClickTreeItem(int index)
    {
        for (int round = 0; round < 30; ++round) {
            const Places tree = LastPlaces(log.Lines(), u"QTreeWidget"_qs);
            if (index >= int(tree.places.size()))
                return false;
            const QRect r = tree.places[size_t(index)].rect;
            if (r.top() >= tree.area.top() && r.bottom() <= tree.area.bottom())
                return desktop.Click(main, r.x() + 40, r.center().y());
            const size_t before = log.Count();
            Wheel(r.bottom() > tree.area.bottom() ? 5 : 4);
            e2e::WaitFor([&] { return log.Count() > before; }, 2000);
        }
        return false;
    }
    void Wheel(int button)
    {
        const Places tree = LastPlaces(log.Lines(), u"QTreeWidget"_qs);
        desktop.Click(main, tree.area.center().x(), tree.area.bottom() - 4, button);
    }

    // The buy and sell forms: a valid order of 100 at the quoted price.
    void SendOrder(const QString& code, QStringList& faults)
    {
        const size_t before = gateway.Book().size();
        const size_t quotes = gateway.FunctionRequests(102).size();
        desktop.Type(code);
        if (!e2e::WaitFor([&] { return gateway.FunctionRequests(102).size() > quotes; }, 10000)) {
            faults << u"no quote asked for"_qs;
            return;
        }
        SendQuantity(u"100"_qs, before, QString(), u"order-answer"_qs, u"the order did not arrive"_qs, faults);
    }

    // The rest of an order form once its security is taken: the quantity
    // typed, the order sent (its confirmation pictured when named), the
    // order awaited in the gateway's book and its answer box closed.
    void SendQuantity(const QString& quantity, size_t before, const QString& confirmShot, const QString& answerShot,
                      const QString& missing, QStringList& faults)
    {
        e2e::WaitFor([] { return false; }, 600);
        desktop.Click(main, 279, 234);
        desktop.Key(u"ctrl+a"_qs);
        desktop.Type(quantity);
        desktop.Click(main, 277, 291);
        e2e::WaitFor([] { return false; }, 800);
        if (!confirmShot.isEmpty())
            desktop.Shot(confirmShot);
        desktop.Key(u"Return"_qs);
        if (!e2e::WaitFor([&] { return gateway.Book().size() > before; }, 10000))
            faults << missing;
        e2e::WaitFor([] { return false; }, 800);
        desktop.Shot(answerShot);
        desktop.Key(u"Return"_qs);
    }

    // The futures forms: the first row of the list (a contract to open, a
    // position to close) taken, one contract at the quoted price.
    void SendFuturesOrder(QStringList& faults)
    {
        const size_t before = gateway.Book().size();
        const size_t looked = gateway.FunctionRequests(gw::TradingGateway::kFuturesContract).size();
        const size_t quoted = gateway.FunctionRequests(102).size();
        desktop.DoubleClick(main, 172, 355);
        if (!e2e::WaitFor([&] {
                return gateway.FunctionRequests(gw::TradingGateway::kFuturesContract).size() > looked &&
                       gateway.FunctionRequests(102).size() > quoted;
            }, 10000)) {
            faults << u"the row taken looks up no contract or quote"_qs;
            return;
        }
        SendQuantity(u"1"_qs, before, u"futures-confirm"_qs, u"futures-answer"_qs,
                     u"the futures order did not arrive"_qs, faults);
    }

    // The bank transfer forms: 1000 yuan moved, the passwords of the rows
    // the form shows typed; the account's funds move by the amount.
    void SendTransfer(size_t from, bool toBank, QStringList& faults)
    {
        QString texts;
        const std::vector<LogLine>& lines = log.Lines();
        for (size_t i = from; i < lines.size(); ++i)
            if (lines[i].kind == u"pane"_qs && lines[i].fields.join(u' ').contains(u"轉帳金額"_qs))
                texts = lines[i].fields.mid(2).join(u" | "_qs);
        if (texts.isEmpty()) {
            faults << u"no transfer form"_qs;
            return;
        }
        const double funds = gateway.AvailableFunds(account.toStdString());
        const size_t before = gateway.FunctionRequests(900).size();
        // The form's rows from the bank password on, 32 apart; a hidden
        // password row gives its place to the next. The form's origin is
        // the pane's, beside the function tree and below the toolbar.
        const QPoint origin(LastPlaces(lines, u"QTreeWidget"_qs).area.right() + 5,
                            LastPlaces(lines, u"QToolBar"_qs).area.bottom() + 2);
        auto at = [&](int x, int y) { desktop.Click(main, origin.x() + x, origin.y() + y); };
        int y = 112;
        for (const QString& row : {u"銀行轉帳密碼:"_qs, u"資金密碼:"_qs})
            if (texts.contains(u"| "_qs + row) || texts.startsWith(row)) {
                at(245, y + 11);
                desktop.Type(QString::fromStdString(password));
                y += 32;
            }
        y += 32; // the currency
        at(245, y + 11);
        desktop.Type(u"1000"_qs);
        at(220, y + 38 + 13);
        // Its question (the amount and unit): yes.
        e2e::WaitFor([] { return false; }, 800);
        desktop.Shot(toBank ? u"to-bank-question"_qs : u"from-bank-question"_qs);
        desktop.Key(u"Return"_qs);
        if (!e2e::WaitFor([&] { return gateway.FunctionRequests(900).size() > before; }, 10000)) {
            faults << u"no transfer sent"_qs;
            return;
        }
        const double moved = toBank ? -1000 : 1000;
        if (!e2e::WaitFor([&] { return std::abs(gateway.AvailableFunds(account.toStdString()) - funds - moved) < 0.005; },
                          10000))
            faults << u"the funds did not move by %1 (%2 before, %3 after)"_qs.arg(moved).arg(funds, 0, 'f', 2).arg(
                gateway.AvailableFunds(account.toStdString()), 0, 'f', 2);
        e2e::WaitFor([] { return false; }, 800);
        desktop.Shot(toBank ? u"to-bank-answer"_qs : u"from-bank-answer"_qs);
        desktop.Key(u"Return"_qs);
    }

    // The password forms (three rows from y 60, 32 apart, the change
    // button below): the password changed and changed back, each change
    // reaching the gateway with its new password.
    // The bank password form has the fund password first (typed as it is)
    // and its rows from y 72 on.
    void SendPasswordChange(int editX, int function, int field, QStringList& faults, bool fundFirst = false)
    {
        const QPoint origin(LastPlaces(log.Lines(), u"QTreeWidget"_qs).area.right() + 5,
                            LastPlaces(log.Lines(), u"QToolBar"_qs).area.bottom() + 2);
        const QString old = QString::fromStdString(password), fresh = u"804216"_qs;
        for (const auto& [from, to] : {std::pair {old, fresh}, std::pair {fresh, old}}) {
            const size_t before = gateway.FunctionRequests(function).size();
            int y = fundFirst ? 72 : 60;
            QStringList texts = {from, to, to};
            if (fundFirst)
                texts.prepend(old);
            for (const QString& text : texts) {
                desktop.Click(main, origin.x() + editX + 30, origin.y() + y + 11);
                desktop.Key(u"ctrl+a"_qs);
                desktop.Type(text);
                y += 32;
            }
            desktop.Click(main, origin.x() + editX + 50, origin.y() + (fundFirst ? 206 : 162) + 13);
            if (!e2e::WaitFor([&] { return gateway.FunctionRequests(function).size() > before; }, 10000)) {
                faults << u"no change to %1 sent"_qs.arg(to);
                return;
            }
            const auto sent = gateway.FunctionRequests(function).back();
            if (!sent.count(field) || QString::fromStdString(sent.at(field)) != to)
                faults << u"the change sent no new password %1"_qs.arg(to);
            e2e::WaitFor([] { return false; }, 800);
            desktop.Shot(u"password-changed"_qs);
            desktop.Key(u"Return"_qs);
            e2e::WaitFor([] { return false; }, 400);
        }
    }

    // The cancel list: the first open order, cancelled.
    void SendCancel(QStringList& faults)
    {
        std::string open;
        for (const gw::BookOrder& o : gateway.Book())
            if (o.Open())
                open = o.contract;
        if (open.empty())
            return;
        const QRect area = ContentArea();
        desktop.DoubleClick(main, area.x() - main.frame.x() + 60, area.y() - main.frame.y() + 20);
        e2e::WaitFor([] { return false; }, 800);
        desktop.Shot(u"cancel-question"_qs);
        desktop.Key(u"Return"_qs);
        const bool cancelled = e2e::WaitFor([&] {
            for (const gw::BookOrder& o : gateway.Book())
                if (o.contract == open)
                    return o.cancelled;
            return false;
        }, 10000);
        if (!cancelled)
            faults << u"the open order was not cancelled"_qs;
        e2e::WaitFor([] { return false; }, 600);
        desktop.Key(u"Return"_qs);
    }

    // The texts of the first window from that line on whose texts hold
    // the words (a box: its caption, texts and buttons); empty when none
    // came in time.
    QString WaitWindowText(size_t from, const QString& words, int timeoutMs = 10000)
    {
        QString found;
        e2e::WaitFor([&] {
            const std::vector<LogLine>& lines = log.Lines();
            for (size_t i = from; i < lines.size(); ++i)
                if (lines[i].kind == u"window"_qs && lines[i].fields.size() > 1 &&
                    lines[i].fields.mid(1).join(u' ').contains(words)) {
                    found = lines[i].fields.mid(1).join(u' ');
                    return true;
                }
            return false;
        }, timeoutMs);
        return found;
    }

    // A code the account holds, the first of its family (the market's
    // codes replace the demo's own).
    std::string HeldCode(const std::string& family)
    {
        for (const gw::Holding& h : gateway.Holdings(account.toStdString()))
            if (h.code.compare(0, family.size(), family) == 0 && h.quantity > 0)
                return h.code;
        return {};
    }

    // The rest of an ETF or fund order once its amount has the focus: the
    // amount typed, Enter (twice where a day follows it: the first moves
    // on to the day), the question answered yes; the order reaches the
    // gateway and the answer box names the contract number it got.
    template <typename Orders>
    void SendAmount(const QString& amount, int enters, size_t from, const Orders& orders, const QString& shot,
                    QStringList& faults)
    {
        const size_t before = orders().size();
        desktop.Type(amount);
        desktop.Key(u"Return"_qs, enters);
        if (WaitWindowText(from, u"你確定"_qs).isEmpty()) {
            faults << u"no question on sending %1"_qs.arg(amount);
            return;
        }
        desktop.Shot(shot + u"-question"_qs);
        desktop.Key(u"Return"_qs);
        if (!e2e::WaitFor([&] { return orders().size() > before; }, 10000)) {
            faults << u"the order of %1 did not arrive"_qs.arg(amount);
            return;
        }
        const QString contract = QString::fromStdString(orders().back().contract);
        if (WaitWindowText(from, u"合同號:"_qs + contract).isEmpty())
            faults << u"no answer naming the contract %1"_qs.arg(contract);
        desktop.Shot(shot + u"-answer"_qs);
        desktop.Key(u"Return"_qs);
    }

    // The ETF forms open with the focus in the code edit: the account's
    // ETF typed (its sixth digit asks for the ETF's figures and moves the
    // focus on), for a subscription with stocks a held stock as the
    // component, then the quantity. The gateway gets the kind, the codes
    // and the quantity.
    void SendEtfOrder(int kind, QStringList& faults)
    {
        const std::string etf = HeldCode("51"), part = HeldCode("60");
        if (etf.empty() || part.empty()) {
            faults << u"the account holds no ETF or no stock"_qs;
            return;
        }
        const size_t from = log.Count();
        const size_t info = gateway.FunctionRequests(3002).size();
        desktop.Type(QString::fromStdString(etf));
        if (!e2e::WaitFor([&] { return gateway.FunctionRequests(3002).size() > info; }, 10000)) {
            faults << u"the ETF code asks for nothing"_qs;
            return;
        }
        Settle();
        // The component's sixth digit asks for nothing (the ETF's code was
        // looked up already): the focus goes on to the quantity.
        if (kind == 2)
            desktop.Type(QString::fromStdString(part));
        const qsizetype earlier = faults.size();
        SendAmount(u"200"_qs, 1, from, [this] { return gateway.EtfOrders(); }, u"etf"_qs, faults);
        const std::vector<gw::EtfOrder> orders = gateway.EtfOrders();
        if (faults.size() == earlier && !orders.empty()) {
            const gw::EtfOrder& o = orders.back();
            if (o.kind != kind || o.etf != etf || o.quantity != "200" || (kind == 2 && o.code != part))
                faults << u"the gateway got kind %1 of %2 (%3) for %4"_qs.arg(o.kind)
                              .arg(QString::fromStdString(o.quantity), QString::fromStdString(o.etf),
                                   QString::fromStdString(o.code));
        }
    }

    // The open-end fund forms: the code edit clicked, the fund typed (its
    // sixth digit asks for the fund and moves the focus to the amount or
    // the shares), the amount sent. The gateway gets the kind, the fund,
    // the amount or the shares and, for a reserved order, its day.
    void SendFundOrder(int kind, QStringList& faults)
    {
        const QString fund = kind == 0 ? u"519901"_qs : u"160105"_qs;
        const bool shares = kind == 2 || kind == 4, reserved = kind == 3 || kind == 4;
        const size_t from = log.Count();
        const size_t info = gateway.FunctionRequests(2110).size();
        const QPoint origin(LastPlaces(log.Lines(), u"QTreeWidget"_qs).area.right() + 5,
                            LastPlaces(log.Lines(), u"QToolBar"_qs).area.bottom() + 2);
        desktop.Click(main, origin.x() + 92 + 40, origin.y() + 36 + 11);
        desktop.Type(fund);
        if (!e2e::WaitFor([&] { return gateway.FunctionRequests(2110).size() > info; }, 10000)) {
            faults << u"the fund code asks for nothing"_qs;
            return;
        }
        Settle();
        const qsizetype earlier = faults.size();
        SendAmount(u"1000"_qs, reserved ? 2 : 1, from, [this] { return gateway.FundOrders(); }, u"fund"_qs, faults);
        const std::vector<gw::FundOrder> orders = gateway.FundOrders();
        if (faults.size() == earlier && !orders.empty()) {
            const gw::FundOrder& o = orders.back();
            if (o.kind != kind || QString::fromStdString(o.fund) != fund || (shares ? o.shares : o.amount) != 1000 ||
                reserved != !o.reservedFor.empty())
                faults << u"the gateway got kind %1 of %2 for %3 (%4 shares, for the day %5)"_qs.arg(o.kind)
                              .arg(o.amount)
                              .arg(QString::fromStdString(o.fund))
                              .arg(o.shares)
                              .arg(QString::fromStdString(o.reservedFor));
        }
    }

    // The cancel lists of the ETF and fund orders: the first row, cancelled
    // (its question answered yes); one more order is cancelled at the
    // gateway.
    template <typename Orders>
    void SendListCancel(const Orders& orders, QStringList& faults)
    {
        auto cancelled = [&] {
            size_t n = 0;
            for (const auto& o : orders())
                n += o.cancelled;
            return n;
        };
        const size_t before = cancelled();
        const size_t from = log.Count();
        const QRect area = ContentArea();
        desktop.DoubleClick(main, area.x() - main.frame.x() + 60, area.y() - main.frame.y() + 20);
        if (WaitWindowText(from, u"撤"_qs).isEmpty()) {
            faults << u"no cancel question"_qs;
            return;
        }
        desktop.Shot(u"list-cancel-question"_qs);
        desktop.Key(u"Return"_qs);
        if (!e2e::WaitFor([&] { return cancelled() > before; }, 10000))
            faults << u"no order was cancelled"_qs;
        e2e::WaitFor([] { return false; }, 600);
        desktop.Shot(u"list-cancel-answer"_qs);
        desktop.Key(u"Return"_qs);
    }

    // The trade lists: their deal number column (成交編號, the gateway's
    // field 155) shows the deal number the gateway gave each of the day's
    // fills of the account (the delivery records only the stock fills').
    void CheckDealNumbers(size_t from, bool deliveries, QStringList& faults)
    {
        const std::vector<LogLine>& lines = log.Lines();
        const Places header = LastPlaces(lines, u"list header"_qs, from);
        const Places cells = LastPlaces(lines, u"list rows"_qs, from);
        const auto column = std::find_if(header.places.begin(), header.places.end(),
                                         [](const Place& p) { return p.text == u"成交編號"_qs; });
        if (column == header.places.end()) {
            faults << u"no deal number column"_qs;
            return;
        }
        QStringList shown;
        for (const Place& c : cells.places)
            if (c.rect.center().x() >= column->rect.left() && c.rect.center().x() <= column->rect.right())
                shown << c.text;
        for (const gw::BookOrder& o : gateway.Book())
            if (o.account == account.toStdString() && o.filledQuantity > 0 && !(deliveries && o.futures)) {
                const QString deal = u"T"_qs + QString::fromStdString(o.contract.substr(1));
                if (!shown.contains(deal))
                    faults << u"the deal number %1 of %2 is not shown (the column shows %3)"_qs.arg(
                        deal, QString::fromStdString(o.contract), shown.join(u", "_qs));
            }
    }

    // The statement form: its export asks for the statement and writes it.
    void SendStatement(QStringList& faults)
    {
        const size_t before = gateway.FunctionRequests(gw::TradingGateway::kStatement).size();
        desktop.Click(main, 737, 143);
        if (!e2e::WaitFor([&] { return gateway.FunctionRequests(gw::TradingGateway::kStatement).size() > before; },
                          10000))
            faults << u"the export asks for no statement"_qs;
        e2e::WaitFor([] { return false; }, 800);
        desktop.Shot(u"statement-export"_qs);
        bool written = false;
        for (const auto& e : std::filesystem::directory_iterator(program.path()))
            written = written || (e.path().extension() == ".txt" && std::filesystem::file_size(e.path()) > 0);
        if (!written)
            faults << u"no statement file written"_qs;
    }

    // The items of the current tree page, each opened, with what its form sends.
    void SweepTree(const QString& page, size_t since)
    {
        const Places tree = LastPlaces(log.Lines(), u"QTreeWidget"_qs, since);
        if (!tree) {
            // A page without a function tree (the custom page without groups).
            const QString opened = OpenedSince(since);
            rows.push_back({u"page/"_qs + page, opened.isEmpty() ? u"no function tree"_qs : opened, u"ok"_qs,
                            QFileInfo(desktop.LastShot()).fileName()});
            WriteTable();
            return;
        }
        // The lists the demo broker has rows for (the futures positions
        // only for the futures account).
        QStringList withRows = {u"當日委託"_qs, u"當日成交"_qs, u"歷史委託"_qs, u"歷史成交"_qs, u"資金流水"_qs,
                                u"交割單"_qs, u"基金代碼"_qs, u"基金公司"_qs};
        // The ETF and fund orders the sweep sent before.
        if (!futures)
            withRows << u"認購查詢"_qs << u"基金委託查詢"_qs;
        withRows << (futures ? QStringList {u"持倉查詢"_qs}
                             : QStringList {u"資金股份"_qs, u"股份查詢"_qs, u"份額查詢"_qs});
        bool inQueries = false;
        int queryX = 0;
        for (size_t i = 0; i < tree.places.size(); ++i) {
            const Place& p = tree.places[i];
            const bool group = i + 1 < tree.places.size() && tree.places[i + 1].rect.x() > p.rect.x();
            if (group)
                inQueries = p.text == u"查詢"_qs, queryX = p.rect.x();
            else if (p.rect.x() <= queryX)
                inQueries = false;
            const QString name = page + u"/"_qs + p.text;
            if (group) {
                rows.push_back({name, u"group"_qs, u"ok (opens nothing)"_qs, {}});
                continue;
            }
            if (p.text.startsWith(u"退出"_qs)) {
                rows.push_back({name, u"the exit question"_qs, u"checked by the toolbar's 退出交易系統"_qs, {}});
                continue;
            }
            Expect e;
            // The statement form sends on its export (below), not on opening.
            e.sends = inQueries && p.text != u"對帳單"_qs;
            e.rows = inQueries && withRows.contains(QString(p.text).remove(u"[F7]"_qs));
            std::function<void(QStringList&)> send;
            const QString bare = QString(p.text).remove(QRegularExpression(u"\\[F[0-9]+\\]"_qs));
            if (p.text.startsWith(u"開倉"_qs))
                send = [this](QStringList& f) { SendFuturesOrder(f); FillOrders(); };
            else if (p.text.startsWith(u"平倉"_qs))
                send = [this](QStringList& f) { SendFuturesOrder(f); };
            else if (p.text.startsWith(u"買入"_qs))
                send = [this](QStringList& f) { SendOrder(u"600000"_qs, f); FillOrders(); };
            else if (p.text.startsWith(u"賣出"_qs))
                send = [this](QStringList& f) { SendOrder(u"600000"_qs, f); };
            else if (p.text.startsWith(u"委託撤單"_qs))
                send = [this](QStringList& f) { SendCancel(f); };
            else if (!futures && page == u"ETF"_qs && kEtfKinds.count(bare))
                send = [this, kind = kEtfKinds.at(bare)](QStringList& f) { SendEtfOrder(kind, f); };
            else if (!futures && page == u"基金"_qs && kFundKinds.count(p.text))
                send = [this, kind = kFundKinds.at(p.text)](QStringList& f) { SendFundOrder(kind, f); };
            else if (!futures && page == u"ETF"_qs && p.text == u"認購撤單"_qs)
                send = [this](QStringList& f) { SendListCancel([this] { return gateway.EtfOrders(); }, f); };
            else if (!futures && page == u"基金"_qs && p.text == u"撤單"_qs)
                send = [this](QStringList& f) { SendListCancel([this] { return gateway.FundOrders(); }, f); };
            else if (p.text == u"對帳單"_qs)
                send = [this](QStringList& f) { SendStatement(f); };
            else if (bare == u"當日成交"_qs || bare == u"歷史成交"_qs || bare == u"交割單"_qs)
                send = [this, from = log.Count(), deliveries = bare == u"交割單"_qs](QStringList& f) {
                    CheckDealNumbers(from, deliveries, f);
                };
            // The futures demonstration account has no bank (its forms
            // say "銀行選擇有誤!" on a submit): they are only opened.
            else if (!futures && p.text == u"修改銀行密碼"_qs)
                send = [this](QStringList& f) { SendPasswordChange(170, 906, 1105, f, true); };
            else if (p.text == u"修改密碼"_qs)
                send = [this](QStringList& f) { SendPasswordChange(190, 106, 136, f); };
            else if (p.text == u"修改資金密碼"_qs)
                send = [this](QStringList& f) { SendPasswordChange(170, 108, 137, f); };
            else if (!futures && (p.text == u"銀行轉證券"_qs || p.text == u"證券轉銀行"_qs))
                send = [this, toBank = p.text == u"證券轉銀行"_qs, from = log.Count()](QStringList& f) {
                    SendTransfer(from, toBank, f);
                };
            Visit(name, [&] { ClickTreeItem(int(i)); }, e, send);
            if (p.text == u"理財分析"_qs)
                SweepPlugin(name, int(i));
        }
        SweepKeys(page, tree);
    }

    // The portfolio plug-in (open in the frame): its data downloaded
    // through its own 數據 menu, as a customer does before the charts show
    // anything, then each tab of its strip opened and checked as the
    // trading panes are. The tabs with a menu (數據, 幣種) only open it.
    // The plug-in's own strip (its panes have strips of their own).
    Places PluginStrip()
    {
        const std::vector<LogLine>& lines = log.Lines();
        for (size_t n = lines.size(); n > 0; --n) {
            const Places p = LastPlaces({lines[n - 1]}, u"plugin tabs"_qs);
            if (p && std::any_of(p.places.begin(), p.places.end(),
                                 [](const Place& t) { return t.text.startsWith(u"數據"_qs); }))
                return p;
        }
        return {};
    }

    void SweepPlugin(const QString& item, int treeIndex)
    {
        const Places strip = PluginStrip();
        if (!strip) {
            rows.push_back({item + u"/tabs"_qs, u"nothing"_qs, u"no tab strip of the plug-in in the log"_qs, {}});
            WriteTable();
            ADD_FAILURE() << "the plug-in logs no tab strip";
            return;
        }
        QStringList faults;
        const auto data = std::find_if(strip.places.begin(), strip.places.end(),
                                       [](const Place& t) { return t.text.startsWith(u"數據"_qs); });
        const size_t before = log.Count();
        const size_t funds = gateway.FunctionRequests(104).size();
        if (data == strip.places.end()) {
            faults << u"no 數據 tab"_qs;
        } else {
            RefreshMain();
            desktop.Click(main, data->rect.center().x(), data->rect.center().y());
            QPoint at;
            e2e::WaitFor([&] {
                const std::vector<LogLine>& lines = log.Lines();
                for (size_t i = before; i < lines.size(); ++i)
                    if (lines[i].kind == u"menu"_qs && lines[i].fields.size() >= 4) {
                        const QStringList items = lines[i].fields[1].split(u" | "_qs);
                        const QStringList places = lines[i].fields[3].split(u" | "_qs);
                        for (qsizetype k = 0; k < items.size() && k < places.size(); ++k)
                            if (items[k].contains(u"下載交易數據"_qs))
                                at = RectOf(QString(places[k]).remove(u'!')).center();
                    }
                return !at.isNull();
            }, 5000);
            desktop.Shot(u"plugin-data-menu"_qs);
            if (at.isNull()) {
                faults << u"its 數據 menu has no 下載交易數據"_qs;
                desktop.Key(u"Escape"_qs);
            } else {
                desktop.ClickAt(at);
                // The download form runs by itself and hands the data to
                // the plug-in, whose pane (a form without texts of its own)
                // shows again.
                const bool back = e2e::WaitFor([&] {
                    const std::vector<LogLine>& lines = log.Lines();
                    bool downloadShown = false;
                    for (size_t i = before; i < lines.size(); ++i) {
                        if (lines[i].kind != u"pane"_qs)
                            continue;
                        const QString texts = lines[i].fields.mid(2).join(u' ');
                        if (texts.contains(u"下載交易數據"_qs) || texts.contains(u"理財分析"_qs))
                            downloadShown = true;
                        else if (downloadShown && texts.trimmed().isEmpty())
                            return true;
                    }
                    return false;
                }, 30000);
                if (gateway.FunctionRequests(104).size() <= funds)
                    faults << u"the download asks for no funds"_qs;
                if (!back) {
                    faults << u"the plug-in does not come back after its download"_qs;
                    ClickTreeItem(treeIndex);
                }
            }
        }
        Settle();
        const QString picture = desktop.Shot(u"plugin-downloaded"_qs);
        for (size_t i = before; i < log.Lines().size(); ++i) {
            const LogLine& l = log.Lines()[i];
            const QString text = l.fields.join(u' ');
            if (l.kind == u"box"_qs || (l.kind == u"window"_qs && l.fields.size() > 1 && l.fields[1] == u"提示"_qs))
                for (const QString& w : kFailureWords)
                    if (text.contains(w))
                        faults << u"failure box: "_qs + text;
        }
        faults.removeDuplicates();
        rows.push_back({item + u"/數據/下載交易數據"_qs, u"the download, then the plug-in again"_qs,
                        faults.isEmpty() ? u"ok"_qs : faults.join(u"; "_qs), QFileInfo(picture).fileName()});
        WriteTable();
        if (!faults.isEmpty())
            ADD_FAILURE() << "the plug-in's download: " << faults.join(u"; "_qs).toStdString();
        // Each pane of the strip, as shown after the download.
        std::set<QString> seen;
        for (int round = 0; round < 20; ++round) {
            const Places tabs = PluginStrip();
            bool moved = false;
            for (const Place& t : tabs.places) {
                if (t.text == u"<"_qs || t.text == u">"_qs || seen.count(t.text) ||
                    !tabs.area.contains(t.rect.center()))
                    continue;
                seen.insert(t.text);
                moved = true;
                if (t.text.startsWith(u"數據"_qs) || t.text.startsWith(u"幣種"_qs)) {
                    rows.push_back({item + u"/"_qs + t.text, u"its menu"_qs, u"ok (a menu of the commands)"_qs, {}});
                    continue;
                }
                Visit(item + u"/"_qs + t.text, [&] {
                    RefreshMain();
                    desktop.Click(main, t.rect.center().x(), t.rect.center().y());
                }, Expect {});
                break;
            }
            if (moved)
                continue;
            const auto arrow = std::find_if(tabs.places.begin(), tabs.places.end(),
                                            [](const Place& t) { return t.text == u">"_qs; });
            if (arrow == tabs.places.end())
                break;
            const size_t at = log.Count();
            desktop.Click(main, arrow->rect.center().x(), arrow->rect.center().y());
            if (!e2e::WaitFor([&] { return log.Count() > at; }, 2000))
                break;
        }
        for (const QString& want : {u"持倉表"_qs, u"流水表"_qs, u"分布圖"_qs, u"成本圖"_qs, u"盈虧圖"_qs,
                                    u"市資圖"_qs, u"雙向成交"_qs, u"收盤線"_qs})
            if (!seen.count(want))
                ADD_FAILURE() << "the plug-in's tab " << want.toStdString() << " was not reached";
    }

    // Fills the open buys (the sweep's orders fill when it says so).
    void FillOrders()
    {
        for (const gw::BookOrder& o : gateway.Book())
            if (o.Open() && o.side == 0)
                gateway.Fill(o.contract);
    }

    // The function keys the tree names ("[F8]" and so on).
    void SweepKeys(const QString& page, const Places& tree)
    {
        const QRegularExpression key(u"\\[(F[0-9]+)\\]"_qs);
        for (const Place& p : tree.places) {
            const QRegularExpressionMatch m = key.match(p.text);
            if (!m.hasMatch())
                continue;
            Expect e;
            e.sends = m.captured(1) == u"F7"_qs || m.captured(1) == u"F11"_qs;
            Visit(page + u"/key "_qs + m.captured(1) + u" ("_qs + p.text + u")"_qs, [&] {
                desktop.Focus(main);
                desktop.Key(m.captured(1));
            }, e);
        }
    }

    void SweepToolbar()
    {
        const Places bar = LastPlaces(log.Lines(), u"QToolBar"_qs);
        ASSERT_TRUE(bar) << "no toolbar in the log";
        for (const Place& p : bar.places) {
            const QString name = u"toolbar/"_qs + p.text;
            auto click = [this, p] { desktop.Click(main, p.rect.center().x(), p.rect.center().y()); };
            Expect e;
            // The restart is the sweep's last step.
            if (p.text == u"重新登錄"_qs)
                continue;
            if (p.text == u"退出交易系統"_qs) {
                // The question comes; Escape answers no and the client stays.
                Visit(name, click, e, [this](QStringList& f) {
                    if (!e2e::WaitFor([&] { return desktop.Windows(u"."_qs).size() > 1; }, 5000))
                        f << u"no exit question"_qs;
                    CloseOthers();
                    if (!pelwo.Running())
                        f << u"the client ended on no"_qs;
                });
                rows.back().opened.prepend(u"checked: its question answered no, the client runs on; "_qs);
                WriteTable();
                continue;
            }
            if (p.text == u"鎖定"_qs) {
                // The frame goes away; the way back (another program asks
                // the frame back, as the terminal does) goes through the
                // password.
                Visit(name, click, e, [this](QStringList& f) {
                    const Window frame = main;
                    auto shown = [&] {
                        for (const Window& w : desktop.Windows(u"."_qs))
                            if (w.id == frame.id)
                                return true;
                        return false;
                    };
                    desktop.Key(u"Return"_qs); // its question: yes
                    if (!e2e::WaitFor([&] { return !shown(); }, 5000))
                        f << u"the frame stays readable while locked"_qs;
                    desktop.Shot(u"locked"_qs);
                    QProcess peer;
                    peer.setProcessEnvironment(desktop.ProgramEnvironment(home));
                    peer.start(e2e::BinaryPath(u"ipc_peer"_qs), {u"broadcast"_qs, u"_RESTOREWTFACE"_qs, u"0"_qs});
                    peer.waitForFinished(10000);
                    const Window ask = desktop.WaitWindow(u"驗證用戶"_qs, 10000);
                    const bool asked = bool(ask);
                    if (shown())
                        f << u"the frame came back without the password"_qs;
                    if (!asked)
                        f << u"no password asked for the way back"_qs;
                    Settle();
                    desktop.Shot(u"unlock"_qs);
                    // Typed into the dialog's password edit, which has its focus.
                    if (ask)
                        desktop.Focus(ask);
                    desktop.Type(QString::fromStdString(password));
                    desktop.Shot(u"unlock-typed"_qs);
                    desktop.Key(u"Return"_qs);
                    e2e::WaitFor([] { return false; }, 800);
                    desktop.Shot(u"unlock-answered"_qs);
                    if (!e2e::WaitFor(shown, 10000))
                        f << u"the password does not bring the frame back"_qs;
                    RefreshMain();
                    CheckFullTitle(u"after the unlock"_qs, f);
                });
                rows.back().opened.prepend(u"checked: the frame goes, comes back on another program's "
                                           u"restore only through the password dialog; "_qs);
                WriteTable();
                continue;
            }
            Visit(name, click, e, [this, p, click](QStringList& f) {
                // Toggles go back as they were.
                if (p.text == u"總在最前"_qs || p.text == u"全屏顯示"_qs) {
                    RefreshMain();
                    CheckFullTitle(u"with "_qs + p.text + u" on"_qs, f);
                    click();
                    e2e::WaitFor([] { return false; }, 600);
                    RefreshMain();
                    CheckFullTitle(u"with "_qs + p.text + u" off"_qs, f);
                }
            });
        }
    }

    // What the log says opened from that line on.
    QString OpenedSince(size_t from)
    {
        QStringList opened;
        const std::vector<LogLine>& lines = log.Lines();
        for (size_t i = from; i < lines.size(); ++i)
            if ((lines[i].kind == u"window"_qs || lines[i].kind == u"pane"_qs) && lines[i].fields.size() >= 2)
                opened << lines[i].kind + u' ' + lines[i].fields[0] + u' ' + lines[i].fields[1];
        return opened.join(u"; "_qs);
    }

    void SweepTabs(const std::function<void(const QString&, size_t)>& onPage)
    {
        std::set<QString> seen;
        for (int round = 0; round < 12; ++round) {
            const Places tabs = LastPlaces(log.Lines(), u"tabs"_qs);
            bool moved = false;
            for (const Place& t : tabs.places) {
                if (t.text == u"<"_qs || t.text == u">"_qs || seen.count(t.text) ||
                    !tabs.area.contains(t.rect.center()))
                    continue;
                seen.insert(t.text);
                const size_t before = log.Count();
                const QString name = u"page/"_qs + t.text;
                // The first page is the one shown at the login.
                const size_t since = seen.size() == 1 ? 0 : before;
                desktop.Click(main, t.rect.center().x(), t.rect.center().y());
                e2e::WaitFor([&] { return log.Count() > before; }, 3000);
                Settle();
                desktop.Shot(QString(name).remove(u'/'));
                CloseOthers();
                onPage(t.text, since);
                moved = true;
                break;
            }
            if (moved)
                continue;
            // Tabs past the strip: its right arrow scrolls them in.
            const auto arrow = std::find_if(tabs.places.begin(), tabs.places.end(),
                                            [](const Place& t) { return t.text == u">"_qs; });
            if (arrow == tabs.places.end())
                return;
            const size_t before = log.Count();
            desktop.Click(main, arrow->rect.center().x(), arrow->rect.center().y());
            if (!e2e::WaitFor([&] { return log.Count() > before && LastPlaces(log.Lines(), u"tabs"_qs).places.size(); },
                              2000))
                return;
        }
    }

    // The table so far (written after each item, so that a run cut short
    // still tells how far it came).
    void WriteTable()
    {
        const QString path = QString::fromStdString((qortest::BuildDir() / "e2e").string()) + u"/"_qs + tableName;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("item\topened\tverdict\tpicture\n");
        for (const Row& r : rows)
            f.write((r.item + u'\t' + r.opened + u'\t' + r.verdict + u'\t' + r.picture + u'\n').toUtf8());
    }

    e2e::Desktop desktop;
    gw::TradingGateway gateway;
    quotesrv::MarketHandlers market {marketgen::Options {}};
    quotesrv::QuoteServer quotes;
    e2e::Program pelwo;
    qortest::TempFolder program, user;
    QString folder, home, frameTitle, account;
    QString tableName = u"pelwo-sweep.tsv"_qs;
    bool futures = false;
    std::string password = "731592";
    UiLogFile log;
    Window main;
    std::vector<Row> rows;
};

TEST_F(PelwoSweep, EveryFunctionOfTheStockAccount)
{
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(StartPelwo());
    ASSERT_NO_FATAL_FAILURE(LogIn(u"10001"_qs));
    SweepTabs([this](const QString& page, size_t since) { SweepTree(page, since); });
    SweepToolbar();
    // The restart last: the client starts itself again and asks for a gateway.
    const Places bar = LastPlaces(log.Lines(), u"QToolBar"_qs);
    for (const Place& p : bar.places)
        if (p.text == u"重新登錄"_qs) {
            RefreshMain();
            const size_t from = log.Count();
            desktop.Click(main, p.rect.center().x(), p.rect.center().y());
            e2e::WaitFor([] { return false; }, 800);
            desktop.Key(u"Return"_qs);
            // The new run's gateway choice (it may pass on to the login at once).
            const QRegularExpression choice(u"網上交易V[0-9.]+$"_qs);
            const bool back = e2e::WaitFor([&] {
                const std::vector<LogLine>& lines = log.Lines();
                for (size_t i = from; i < lines.size(); ++i)
                    if (lines[i].kind == u"window"_qs && lines[i].fields.size() > 1 &&
                        choice.match(lines[i].fields[1]).hasMatch())
                        return true;
                return false;
            }, 30000);
            rows.push_back({u"toolbar/重新登錄"_qs, u"checked last: the client starts again, a new gateway choice"_qs,
                            back ? u"ok"_qs : u"no new login"_qs,
                            QFileInfo(desktop.Shot(u"relogin"_qs)).fileName()});
            EXPECT_TRUE(back) << "重新登錄 brings no new login";
        }
    WriteTable();
    std::printf("sweep of %zu items in %lld s\n", rows.size(), static_cast<long long>(clock.elapsed() / 1000));
}

TEST_F(PelwoSweep, EveryFunctionOfTheFuturesAccount)
{
    tableName = u"pelwo-sweep-futures.tsv"_qs;
    futures = true;
    ASSERT_TRUE(StartPelwo());
    ASSERT_NO_FATAL_FAILURE(LogIn(u"10002"_qs));
    SweepTabs([this](const QString& page, size_t since) { SweepTree(page, since); });
    WriteTable();
}

} // namespace
