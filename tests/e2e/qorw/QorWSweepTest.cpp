// Every command a customer reaches in the terminal, on the local market as
// scripts/run serves it (the live market at a fixed moment of a trading
// day, with its day files, texts, blocks and notices): the
// items of the main menu and of the right-button menus of the grid, the
// K-line and the minute chart (walked as the program shows them), every key
// of the accelerator table on the grid, a K-line and a minute chart, every
// shortcut of the keyboard genie's table, every item of the big menu's
// pages (the traditional style, which opens it at start) and every row of
// the function and information trees, each branch opened (their painted
// items as the program logs them). The key, genie and big-menu lists come
// from the terminal's own tables, so a new entry is swept without a change
// here. After each command the sweep reads what the program showed (its
// QOR_UI_LOG), saves a picture and checks: no failure box unless allowed
// below, no empty window, captions with the security's name converted for
// display, windows on the screen, the chart's security kept unless the
// command changes it. It writes build/e2e/qorw-sweep.tsv (context, route,
// what opened, verdict).
#include "tests/e2e/support/Desktop.h"
#include "tests/e2e/support/UiLogReader.h"
#include "tests/peers/quote_server/DayFiles.h"
#include "tests/peers/quote_server/ExtMarketServer.h"
#include "tests/peers/quote_server/InfoHost.h"
#include "tests/peers/quote_server/MarketHandlers.h"
#include "tests/peers/quote_server/QuoteServer.h"
#include "tests/peers/verify_host/VerifyHost.h"
#include "tests/support/TempFolder.h"

#include "platform/text/CodePage.h"
#include "shared/TextConvert.h"
#include "shared/controls/NewMenu.h"
#include "terminal/shell/bigmenu/BigMenu.h"
#include "terminal/shell/dispatch/KeyboardGenie.h"
#include "terminal/shell/dispatch/MenuResources.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QKeySequence>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <chrono>
#include <ctime>
#include <set>
#include <string>
#include <vector>

namespace {

using e2e::Window;

const QString kMainTitle = u"^QorWV[0-9.]+( - .*)?$"_qs;
const QString kGridTitle = u"^QorWV[0-9.]+ - \\[行情圖"_qs;
const QRect kScreen(0, 0, 1280, 1024);

// A window counts as empty when fewer than this share of its content's
// pixels differ from its most common colour.
constexpr double kEmptyShare = 0.01;

// Boxes of failure that the terminal shows on purpose in this edition.
struct AllowedBox {
    const char16_t* route; // regular expressions over the route and the box's text
    const char16_t* text;
    const char16_t* reason;
};
const AllowedBox kAllowedBoxes[] = {
    {u"理財金算盤|個人理財|公式管理器|數據維護工具|股改收益分析|修改指標公式|星空圖|^key ctrl\\+f$|"
     u"^genie \\.(901|912|920|934)$|^genie 3[12]$",
     u"^繁體版暫不支持此功能!$", u"the traditional edition does not offer it"},
};
// Words that make a box one of failure.
const QRegularExpression kFailureWords(u"失敗|不支持|錯誤|出錯|無法|不能|未能|異常|不存在|找不到|沒有找到"_qs);

// Views that are empty on a fresh program folder, with the reason.
struct AllowedEmpty {
    const char16_t* route;
    const char16_t* reason;
};
const AllowedEmpty kAllowedEmpty[] = {
    {u"自選股|條件股", u"a fresh program folder has no favourites and no selection results"},
    {u"板塊股票 > 用戶板塊", u"a fresh program folder has no user blocks"},
    {u"板塊股票 > 組合板塊", u"nothing fills the combination-block table (no file, no reply), so its sub-menu has no entries"},
    {u"逐筆成交明細|^genie \\.504$", u"the quote login asks for level-1 quotes only, so the tick-by-tick view shows its "
                                    u"Level-2 notice and nothing else"},
    {u"^bigmenu .*詳細買賣盤", u"the big menu opens the order book on the security shown last, an index after the "
                               u"index commands before it, and an index has none: the view says so (指數無買賣盤數據)"},
};

// Commands not swept, with the reason.
struct LeftOut {
    const char16_t* route; // a regular expression over the route
    const char16_t* reason;
};
const LeftOut kLeftOut[] = {
    {u"退出系統", u"ends the program (the road test closes it)"},
    {u"交易委[托託]|^key F12$|^genie WT$", u"starts the external order program (the road test starts a stub)"},
    {u"訪問網站|用戶論壇|幫助說明書|^genie \\.93[67]$", u"opens the user's browser or a document outside the program"},
    {u"自動升級|^genie \\.935$", u"starts the updater, another program"},
    {u"斷開行情主站|斷開資訊主站", u"drops the market link every later command needs"},
    {u"^genie \\.6$", u"hides every window of the program; the way back is the notification area, which a bare X "
                      u"server lacks"},
};

// Commands that switch something on that the same command switches off:
// the sweep gives them twice.
const QRegularExpression kToggles(
    u"輔助區|功能樹|工具欄|狀態欄|跑馬燈|全屏顯示|畫線工具|市場雷達開關|條件預警開關|網絡流量|監控剪貼板|"
    u"^key ctrl\\+[1-5p]$|^key alt\\+F12$"_qs);

// Commands that change the chart's security.
struct ChangesSecurity {
    const char16_t* route;
    const char16_t* reason;
};
const ChangesSecurity kChangesSecurity[] = {
    {u"大盤走勢|^key (shift\\+)?F[34]$|恒生指數|上證國債", u"opens an index or a named security"},
    {u"^genie \\.1[01][0-9]$|^genie (03|04|180|100|300)$", u"the index rows of the genie open their index"},
    {u"^genie [0-9]{6}$", u"a code opens its security"},
    {u"前只股票|^genie 30$", u"goes to the previous or the related security"},
};

// Faults that others are mending now, by their item of the issue "QorW in
// use"; emptied as the fixes land.
struct KnownFault {
    const char16_t* route;
    const char16_t* fault;
    const char16_t* item;
};
const std::vector<KnownFault> kKnownFaults = {};

struct Command {
    QString context;
    QString route;              // "menu 功能(&F) > 報價分析", "key ctrl+i", "genie .101"
    QStringList path;           // menu: the texts from the root down
    QString key;                // key: what xdotool presses; genie: what is typed
    QString kind;               // menu, context, key, genie
};

struct Result {
    QStringList opened;
    QStringList faults;
    QString verdict;
};

QString Display(const std::string& gbk) { return plat::DecodeText(950, ConvertText(gbk.c_str())); }

QString KeyName(QKeyCombination k)
{
    QString out;
    if (k.keyboardModifiers() & Qt::ControlModifier)
        out += u"ctrl+"_qs;
    if (k.keyboardModifiers() & Qt::AltModifier)
        out += u"alt+"_qs;
    if (k.keyboardModifiers() & Qt::ShiftModifier)
        out += u"shift+"_qs;
    const Qt::Key key = k.key();
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        out += QChar(u'a' + (key - Qt::Key_A));
    else if (key >= Qt::Key_0 && key <= Qt::Key_9)
        out += QChar(u'0' + (key - Qt::Key_0));
    else if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        out += u"F"_qs + QString::number(key - Qt::Key_F1 + 1);
    else
        out += QKeySequence(key).toString();
    return out;
}

QString Tsv(QString s)
{
    s.replace(u'\t', u' ');
    s.replace(u'\n', u' ');
    return s;
}

// The session the sweep runs in: Wednesday 2026-12-16, 10:00:00 in the
// market's time zone (UTC+8), well inside the morning's trading.
constexpr std::time_t kSessionMoment = 1797386400;
// History of each security, and the days of it in the local day files (as
// scripts/run writes them).
constexpr int kHistoryDays = 1500;
constexpr int kDayFileDays = 250;

marketgen::Options SmallMarket()
{
    marketgen::Options o;
    o.szCount = 300;
    o.shCount = 300;
    o.extCount = 100;
    return o;
}

// What a part of the sweep goes through, context by context: the big menu
// on its own context (the traditional style), the side trees on the grid.
struct Part {
    const char16_t* context;
    bool mainMenu, viewMenu, keys, genie;
    int bigMenu = 0; // the big menu: 1 the first five items of its top page, 2 the others
    bool trees = false;
};
// The big menu's top items swept in its first part.
constexpr int kBigMenuFirstPart = 5;

// The painted lists the program logs as items lines.
const QString kBigMenu = u"CBigMenuPopup"_qs;
const QString kTabHeader = u"CTabHeaderCtrl"_qs;
const QString kBigMenuCaption = u"[大字菜單]"_qs;
// The side trees swept: the tab's caption and the tree's kind.
struct SideTree {
    const char16_t* tab;
    const char16_t* kind;
};
const SideTree kSideTrees[] = {{u"功能", u"CGnTree"}, {u"資訊", u"CZxTree"}};

class QorWSweep : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(desktop.Start()) << desktop.Error();
        // build/e2e/qorw-sweep-<part>/ and its table beside it.
        desktop.SetShotFolder(e2e::ShotFolder(
            u"qorw-sweep-"_qs + QString::fromStdString(::testing::UnitTest::GetInstance()->current_test_info()->name())));
        // The market of scripts/run (live, with texts, blocks, rankings and
        // notices), its clock started at a chosen moment of a trading day and
        // running on from there, so that every run sees the same session.
        market.rankedPages = true;
        market.tickDay = true;
        market.rankingFloats = true;
        market.live = true;
        const auto started = std::chrono::steady_clock::now();
        const auto clockNow = [started] {
            return kSessionMoment + static_cast<std::time_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                                                  std::chrono::steady_clock::now() - started)
                                                                  .count());
        };
        market.FollowClock(clockNow());
        ASSERT_FALSE(market.dayClosed);
        for (int exchange = 0; exchange < 2; ++exchange)
            for (const StockRecord& r : market.table(exchange))
                market.klineHistory[std::string(r.code, strnlen(r.code, 6))] = kHistoryDays;
        market.files["solv.zip"] = market.NavigationPackage();
        quotesrv::UseHouseNotices(market, market.calendarDate > 0 ? market.calendarDate : market.date);
        quotes.market = [this, clockNow](const std::string& q, std::string* reply) {
            std::lock_guard<std::mutex> lock(marketLock);
            market.FollowClock(clockNow());
            return market.Answer(q, reply);
        };
        ASSERT_TRUE(quotes.Start(0));
        ext = std::make_unique<quotesrv::ExtMarketServer>(market, marketLock);
        ASSERT_TRUE(ext->Start(0));
        info = std::make_unique<quotesrv::InfoHostServer>([this](int mk, const std::string& code) {
            std::lock_guard<std::mutex> lock(marketLock);
            return market.MineTitles(mk, code);
        });
        ASSERT_TRUE(info->Start(0));
        ASSERT_TRUE(verify.Start(0));
        folder = QString::fromStdString(program.path().string());
        home = QString::fromStdString(user.path().string());
        QString said;
        ASSERT_TRUE(e2e::RunScript(u"scripts/lib/layout-qorw"_qs,
                                   {folder, QString::number(quotes.port()), QString::number(ext->port()),
                                    QString::number(verify.Port()), QString::number(info->port())},
                                   &said))
            << said.toStdString();
        // The local day history, as the server serves it (the reports read it).
        {
            std::lock_guard<std::mutex> lock(marketLock);
            ASSERT_GT(quotesrv::WriteDayFiles(market, program.path().string(), kDayFileDays), 0);
        }
        log.SetPath(QString::fromStdString((user.path() / "ui.log").string()));
        // The chart's security: one whose name the display conversion
        // changes, so that a name shown unconverted shows.
        for (const StockRecord& r : market.table(0)) {
            const std::string gbk(r.name, strnlen(r.name, sizeof r.name));
            if (gbk != ConvertText(gbk.c_str())) {
                chartCode = QString::fromStdString(std::string(r.code, strnlen(r.code, 6)));
                chartName = Display(gbk);
                break;
            }
        }
        ASSERT_FALSE(chartCode.isEmpty());
        std::vector<std::string> names;
        for (int exchange = 0; exchange < 2; ++exchange)
            for (const StockRecord& r : market.table(exchange))
                names.emplace_back(r.name, strnlen(r.name, sizeof r.name));
        for (const ExtCodeRecord& r : market.market().ext)
            names.emplace_back(r.name, strnlen(r.name, sizeof r.name));
        // The code table carries eight bytes of a name: the terminal's table
        // holds the longer names cut there.
        for (size_t i = 0, n = names.size(); i < n; ++i)
            if (names[i].size() > 8)
                names.push_back(names[i].substr(0, 8));
        for (const std::string& gbk : names) {
            const QString shown = Display(gbk);
            shownNames.insert(shown);
            // GBK read as Big5, and the simplified name not converted.
            for (const QString& wrong : {plat::DecodeText(950, gbk.c_str()), plat::DecodeText(936, gbk.c_str())})
                if (wrong != shown && wrong.size() >= 2)
                    wrongNames.push_back(wrong);
        }
    }

    void TearDown() override
    {
        QFile::remove(desktop.ShotFolderPath() + u"/ui.log"_qs);
        QFile::copy(log.Path(), desktop.ShotFolderPath() + u"/ui.log"_qs);
        if (HasFailure())
            ADD_FAILURE() << "last picture: " << desktop.LastShot().toStdString() << "\nQorW's output:\n"
                          << qorw.Output().right(4000).toStdString();
        qorw.Stop();
        if (info)
            info->Stop();
        ext->Stop();
        quotes.Stop();
        verify.Stop();
    }

    // --- the program and its states --------------------------------------

    // The grid the program starts on; the sweep comes back to it.
    const QString kStartGrid = u"行情圖-7、深滬Ａ股"_qs;

    bool StartQorW()
    {
        qorw.Stop(2000);
        qorw.SetVariable(u"QOR_UI_LOG"_qs, log.Path());
        log.Mark();
        if (!qorw.Start(desktop, e2e::BinaryPath(u"QorW"_qs), {u"connect"_qs}, folder, home))
            return false;
        main = desktop.WaitWindow(simple ? kMainTitle : kGridTitle, 30000);
        if (!main)
            return false;
        // The traditional style opens the big menu's top page over the grid.
        if (simple) {
            e2e::ShownItems top;
            if (!log.WaitItems(kBigMenu, 10000, &top))
                return false;
            if (bigTopTitle.isEmpty())
                bigTopTitle = top.title;
        }
        desktop.WaitStill(300, 5000);
        ++starts;
        return true;
    }

    Window Main() const { return desktop.Find(kMainTitle); }
    QString MainTitle() const { return Main().title; }
    QString ChartTitle() const { return u"[組合圖-"_qs + chartName + u"]"_qs; }

    // Closes what is open over the frame: menus, boxes, dialogs.
    void CloseExtras(const std::set<unsigned long>& keep)
    {
        for (int round = 0; round < 3; ++round) {
            std::vector<Window> extra;
            for (const Window& w : desktop.Windows(QString()))
                if (!keep.count(w.id) && w.frame.width() > 1 && w.frame.height() > 1)
                    extra.push_back(w);
            if (extra.empty())
                return;
            for (auto it = extra.rbegin(); it != extra.rend(); ++it) {
                if (round == 0) {
                    desktop.Focus(*it);
                    desktop.Key(u"Escape"_qs);
                } else {
                    desktop.Close(*it);
                }
            }
            e2e::WaitFor([&] {
                for (const Window& w : desktop.Windows(QString()))
                    if (!keep.count(w.id) && w.frame.width() > 1 && w.frame.height() > 1)
                        return false;
                return true;
            }, 1500, 50);
        }
    }

    std::set<unsigned long> Shown() const
    {
        std::set<unsigned long> ids;
        for (const Window& w : desktop.Windows(QString()))
            ids.insert(w.id);
        return ids;
    }

    // The grid of the start, the K-line of the chosen security, or its
    // minute chart; true when the frame shows it.
    bool Establish(const QString& context)
    {
        if (context == u"bigmenu"_qs)
            return EstablishBigMenu();
        if (!qorw.Running() && !StartQorW())
            return false;
        for (int attempt = 0; attempt < 2; ++attempt) {
            main = Main();
            if (!main) {
                if (!StartQorW())
                    return false;
                main = Main();
            }
            CloseExtras({main.id});
            if (context == u"grid"_qs) {
                if (!main.title.endsWith(u"["_qs + kStartGrid + u"]"_qs)) {
                    RunMenu({u"報價(&B)"_qs, u"分類報價"_qs, u"滬深Ａ股"_qs});
                    e2e::WaitFor([&] { return MainTitle().endsWith(u"["_qs + kStartGrid + u"]"_qs); }, 5000);
                }
                if (MainTitle().endsWith(u"["_qs + kStartGrid + u"]"_qs)) {
                    main = Main();
                    desktop.Focus(main);
                    desktop.WaitStill(200, 3000);
                    base = desktop.Grab();
                    baseTitle = main.title;
                    return true;
                }
            } else {
                if (!Establish(u"grid"_qs))
                    return false;
                desktop.Click(main, 600, 300);
                desktop.Type(chartCode, 0);
                if (desktop.WaitWindow(u"^鍵盤精靈$"_qs, 5000)) {
                    desktop.Key(u"Return"_qs);
                    if (e2e::WaitFor([&] { return MainTitle().endsWith(ChartTitle()); }, 8000)) {
                        main = Main();
                        desktop.Focus(main);
                        desktop.WaitStill(300, 5000);
                        // The chart screen opens on the kind shown last; F5
                        // goes between the K-line and the minute chart.
                        QString kind = ChartKind();
                        for (int flip = 0; flip < 2 && kind != context; ++flip) {
                            const QImage shown = desktop.Grab();
                            desktop.Focus(Main());
                            desktop.Key(u"F5"_qs);
                            e2e::WaitFor([&] { return e2e::ChangedShare(shown, desktop.Grab(), ChartArea()) > 0.05; },
                                         5000);
                            desktop.WaitStill(300, 5000);
                            kind = ChartKind();
                        }
                        if (kind == context) {
                            desktop.Focus(Main());
                            base = desktop.Grab();
                            baseTitle = Main().title;
                            return true;
                        }
                    }
                }
            }
            // Start again from a fresh program.
            if (!StartQorW())
                return false;
        }
        return false;
    }

    // The big menu's top page in front: from one of its pages Escape goes
    // back a page; from another view the genie's 0 (the function menu).
    bool AtBigMenuTop()
    {
        e2e::ShownItems page;
        if (!MainTitle().endsWith(kBigMenuCaption) || !log.LastItems(kBigMenu, &page) || page.title != bigTopTitle ||
            page.area.isEmpty())
            return false;
        // The page as first shown, unless the page moved since (a bar of
        // the frame shown beside it): then its title tells.
        if (page.area != bigTopArea) {
            bigTop = QImage();
            bigTopArea = page.area;
        }
        return bigTop.isNull() || e2e::ChangedShare(bigTop, desktop.Grab(), page.area) < 0.03;
    }

    bool EstablishBigMenu()
    {
        for (int attempt = 0; attempt < 2; ++attempt) {
            if ((!qorw.Running() || !Main()) && !StartQorW())
                return false;
            CloseExtras({Main().id});
            for (int i = 0; i < 4 && MainTitle().endsWith(kBigMenuCaption) && !AtBigMenuTop(); ++i) {
                desktop.Focus(Main());
                desktop.Key(u"Escape"_qs);
                desktop.WaitStill(100, 1000);
            }
            if (!AtBigMenuTop()) {
                desktop.Focus(Main());
                desktop.Type(u"0"_qs, 0);
                if (!desktop.WaitWindow(u"^鍵盤精靈$"_qs, 2000)) {
                    desktop.Click(Main(), 600, 300);
                    desktop.Type(u"0"_qs, 0);
                }
                if (desktop.WaitWindow(u"^鍵盤精靈$"_qs, 2000))
                    desktop.Key(u"Return"_qs);
                e2e::WaitFor([&] { return AtBigMenuTop(); }, 4000);
            }
            if (AtBigMenuTop()) {
                desktop.WaitStill(200, 3000);
                main = Main();
                base = desktop.Grab();
                baseTitle = main.title;
                if (bigTop.isNull())
                    bigTop = base;
                return true;
            }
            if (!StartQorW())
                return false;
        }
        return false;
    }

    // Chooses an item of the page shown: a click when it is the selected
    // one, else a double click (the first press selects it).
    bool ChooseBigMenuItem(const QString& text, e2e::ShownItems* next, bool last, QString* why)
    {
        e2e::ShownItems page;
        if (!log.LastItems(kBigMenu, &page)) {
            *why = u"no big menu"_qs;
            return false;
        }
        const int at = page.Find(text);
        if (at < 0) {
            *why = u"no item "_qs + text + u" on "_qs + page.title;
            return false;
        }
        log.Mark();
        const QPoint p = page.places[size_t(at)].center();
        if (!(page.Selected(at) ? desktop.ClickAt(p) : desktop.DoubleClickAt(p)))
            return false;
        if (last)
            return true;
        // A page of its own follows.
        if (!e2e::WaitFor([&] { return log.LastItems(kBigMenu, next, true) && next->title != page.title; }, 3000, 30) &&
            !e2e::WaitFor([&] { return log.LastItems(kBigMenu, next, true) && next->Find(text) < 0; }, 500, 30)) {
            *why = text + u" opened no page"_qs;
            return false;
        }
        return true;
    }

    // The items of the big menu, page by page from the top: a page opened
    // from several items (the periods, the rankings) is walked under the
    // first and only opened under the others.
    void WalkBigMenu(int menu, const QStringList& path, std::set<int>* walked, std::vector<Command>* out,
                     QStringList* faults, int part = 0)
    {
        walked->insert(menu);
        const QString route = path.isEmpty() ? u"top"_qs : path.join(u" > "_qs);
        QString why;
        e2e::ShownItems page;
        bool open = Establish(u"bigmenu"_qs) && log.LastItems(kBigMenu, &page);
        for (int i = 0; open && i < path.size(); ++i)
            open = ChooseBigMenuItem(path[i], &page, false, &why);
        if (!open) {
            *faults << route + u": "_qs + (why.isEmpty() ? u"the page did not open"_qs : why);
            return;
        }
        if (page.texts.isEmpty())
            *faults << route + u": an empty page"_qs;
        for (size_t i = 0; i < page.places.size(); ++i)
            if (!kScreen.contains(page.places[i]))
                *faults << route + u": an item off the screen: "_qs + page.Text(int(i));
        for (int i = 0; i < page.texts.size(); ++i) {
            if ((part == 1 && i >= kBigMenuFirstPart) || (part == 2 && i < kBigMenuFirstPart))
                continue;
            QStringList to = path;
            to << page.Text(i);
            const int kind = menu == 8 ? 30 : BigMenuItems[BigMenus[menu].first + i].kind;
            if (kind < 30 && !walked->count(kind))
                WalkBigMenu(kind, to, walked, out, faults);
            else
                out->push_back(Command {u"bigmenu"_qs, u"bigmenu "_qs + to.join(u" > "_qs), to, {}, u"bigmenu"_qs});
        }
    }

    // --- the side trees -------------------------------------------------------

    // Shows the tree's tab: the bar by Ctrl+2 when it is hidden (it
    // switches the bar on and off), then a click on the tab's caption when
    // the tree is not the one shown.
    bool ShowTree(const SideTree& t, e2e::ShownItems* tree, QString* why)
    {
        const QString tab = QString::fromUtf16(t.tab), kind = QString::fromUtf16(t.kind);
        e2e::ShownItems header;
        const auto barShown = [&] { return log.LastItems(kTabHeader, &header, false, tab) && !header.area.isEmpty(); };
        for (int press = 0; press < 2 && !barShown(); ++press) {
            log.Mark();
            desktop.Focus(Main());
            desktop.Key(u"ctrl+2"_qs);
            e2e::WaitFor([&] { return log.LastItems(kTabHeader, &header, true, tab); }, 1500, 30);
        }
        if (!barShown()) {
            desktop.Shot(u"no-tab"_qs);
            *why = u"no tab "_qs + tab;
            return false;
        }
        if (log.LastItems(kind, tree) && !tree->area.isEmpty())
            return true;
        log.Mark();
        desktop.ClickAt(header.places[size_t(header.Find(tab))].center());
        if (!e2e::WaitFor([&] { return log.LastItems(kind, tree, true) && !tree->area.isEmpty(); }, 2000, 30)) {
            *why = u"the tree "_qs + tab + u" is not shown"_qs;
            return false;
        }
        return true;
    }

    // Scrolls the tree (the wheel over it) until the item lies in its view.
    bool Reveal(const QString& kind, int at, e2e::ShownItems* tree)
    {
        for (int i = 0; i < 40; ++i) {
            const QRect r = tree->places[size_t(at)];
            if (tree->area.contains(r))
                return true;
            const QString text = tree->texts[at];
            log.Mark();
            desktop.ClickAt(tree->area.center(), r.top() < tree->area.top() ? 4 : 5);
            e2e::ShownItems moved;
            if (!log.WaitItems(kind, 1500, &moved))
                return false;
            *tree = moved;
            at = tree->Find(tree->Text(at));
            if (at < 0 || tree->texts[at] != text)
                return false;
        }
        return false;
    }

    // Opens the item's branch by a double click; true when it is open.
    bool Expand(const QString& kind, int at, e2e::ShownItems* tree)
    {
        if (!tree->Collapsed(at))
            return true;
        if (!Reveal(kind, at, tree))
            return false;
        const QString text = tree->Text(at);
        log.Mark();
        desktop.DoubleClickAt(tree->places[size_t(at)].center());
        return e2e::WaitFor(
            [&] {
                return log.LastItems(kind, tree, true) && tree->Find(text) >= 0 && !tree->Collapsed(tree->Find(text));
            },
            2000, 30);
    }

    // The parent of each item, told by the indentation of the rows.
    static QStringList TreePath(const e2e::ShownItems& tree, int at)
    {
        QStringList path {tree.Text(at)};
        int x = tree.places[size_t(at)].left();
        for (int i = at - 1; i >= 0; --i)
            if (tree.places[size_t(i)].left() < x) {
                path.prepend(tree.Text(i));
                x = tree.places[size_t(i)].left();
            }
        return path;
    }

    // Every leaf of the tree, each branch opened.
    void WalkTree(const SideTree& t, std::vector<Command>* out, QStringList* faults)
    {
        const QString kind = QString::fromUtf16(t.kind), tab = QString::fromUtf16(t.tab);
        e2e::ShownItems tree;
        QString why;
        if (!Establish(u"grid"_qs) || !ShowTree(t, &tree, &why)) {
            *faults << u"tree "_qs + tab + u": "_qs + why;
            return;
        }
        for (int round = 0; round < 200; ++round) {
            int collapsed = -1;
            for (int i = 0; i < tree.texts.size() && collapsed < 0; ++i)
                if (tree.Collapsed(i))
                    collapsed = i;
            if (collapsed < 0)
                break;
            if (!Expand(kind, collapsed, &tree)) {
                *faults << u"tree "_qs + tab + u" > "_qs + tree.Text(collapsed) + u": the branch did not open"_qs;
                return;
            }
        }
        if (tree.texts.isEmpty())
            *faults << u"tree "_qs + tab + u": an empty tree"_qs;
        for (int i = 0; i < tree.texts.size(); ++i) {
            if (tree.Branch(i))
                continue;
            QStringList path = TreePath(tree, i);
            path.prepend(tab);
            out->push_back(Command {u"grid"_qs, u"tree "_qs + path.join(u" > "_qs), path, kind, u"tree"_qs});
        }
    }

    // Goes down the tree to the leaf (its branches opened, the leaf in view)
    // and clicks it.
    bool RunTreeLeaf(const Command& c, QString* why)
    {
        const SideTree* t = nullptr;
        for (const SideTree& s : kSideTrees)
            if (QString::fromUtf16(s.tab) == c.path[0])
                t = &s;
        e2e::ShownItems tree;
        if (!t || !ShowTree(*t, &tree, why))
            return false;
        int at = -1;
        for (int i = 1; i < c.path.size(); ++i) {
            int found = -1;
            for (int j = at + 1; j < tree.texts.size() && found < 0; ++j)
                if (tree.Text(j) == c.path[i])
                    found = j;
            if (found < 0) {
                *why = u"no item "_qs + c.path[i];
                return false;
            }
            at = found;
            if (i + 1 < c.path.size() && !Expand(c.key, at, &tree)) {
                *why = u"the branch "_qs + c.path[i] + u" did not open"_qs;
                return false;
            }
            at = tree.Find(c.path[i]);
        }
        if (!Reveal(c.key, at, &tree)) {
            *why = u"the item is out of the tree's view"_qs;
            return false;
        }
        return desktop.ClickAt(tree.places[size_t(at)].center());
    }

    // Which chart the frame shows, told by its right-button menu: the
    // K-line's has the rights adjustment, the minute chart's the days.
    QString ChartKind()
    {
        e2e::ShownMenu shown;
        const bool open = OpenRoot(u"@500,300"_qs, &shown);
        CloseMenus();
        if (!open)
            return {};
        if (shown.Find(u"復權處理"_qs) >= 0)
            return u"kline"_qs;
        if (shown.Find(u"多日分時圖"_qs) >= 0)
            return u"minute"_qs;
        desktop.Shot(u"not-a-chart"_qs);
        return {};
    }

    // Is the frame still in the state of the context?
    bool InBase(const QString& context)
    {
        if (context == u"bigmenu"_qs)
            return AtBigMenuTop();
        const Window m = Main();
        if (!m || m.title != baseTitle)
            return false;
        if (context == u"grid"_qs)
            return true;
        // The K-line and the minute chart have the same caption.
        return e2e::ChangedShare(base, desktop.Grab(), ChartArea()) < 0.03 || ChartKind() == context;
    }

    QRect ChartArea() const { return QRect(100, 60, 900, 800); }
    QRect ViewArea() const { return QRect(120, 60, 1000, 800); }

    // --- menus --------------------------------------------------------------

    // Opens the root menu of the path: the menu line's by its mnemonic, a
    // right-button menu by a click into the view.
    bool OpenRoot(const QString& root, e2e::ShownMenu* shown)
    {
        menuFree = Shown();
        log.Mark();
        if (root.startsWith(u"@"_qs)) {
            const QStringList at = root.mid(1).split(u',');
            // From elsewhere: a chart takes a press and release without a
            // move in between for the end of a drag it did not see start.
            desktop.Move(Main(), at[0].toInt() + 30, at[1].toInt() + 30);
            desktop.Click(Main(), at[0].toInt(), at[1].toInt(), 3);
        } else {
            const QRegularExpressionMatch m = QRegularExpression(u"\\(&(.)\\)"_qs).match(root);
            if (!m.hasMatch())
                return false;
            desktop.Focus(Main());
            desktop.Key(u"alt+"_qs + m.captured(1).toLower());
        }
        e2e::UiLine line;
        const bool open = log.WaitKind(u"menu"_qs, 3000, &line) && e2e::ParseMenu(line, shown) &&
                          (root.startsWith(u"@"_qs) || shown->title == root);
        if (!open)
            desktop.Shot(u"no-menu"_qs);
        return open;
    }

    // Goes down the path; the last menu shown is left open in *shown.
    bool OpenPath(const QStringList& path, int depth, e2e::ShownMenu* shown, QString* why)
    {
        if (!OpenRoot(path[0], shown)) {
            *why = u"the menu did not open"_qs;
            return false;
        }
        for (int i = 1; i < depth; ++i) {
            const int at = shown->Find(path[i]);
            if (at < 0 || !shown->IsSubMenu(at)) {
                *why = u"no sub-menu "_qs + path[i];
                return false;
            }
            log.Mark();
            desktop.ClickAt(shown->places[size_t(at)].center());
            e2e::UiLine line;
            if (!log.WaitKind(u"menu"_qs, 3000, &line) || !e2e::ParseMenu(line, shown)) {
                *why = u"the sub-menu "_qs + path[i] + u" did not open"_qs;
                return false;
            }
        }
        return true;
    }

    // One Escape per open menu: one more would go to the view (back).
    void CloseMenus()
    {
        for (int i = 0; i < 4 && Shown().size() > menuFree.size(); ++i) {
            const size_t open = Shown().size();
            desktop.Key(u"Escape"_qs);
            e2e::WaitFor([&] { return Shown().size() < open; }, 1000, 20);
        }
    }

    // Menus are windows of their own; a click while one is open only closes it.
    void WaitMenusGone()
    {
        e2e::WaitFor([&] { return Shown().size() <= menuFree.size(); }, 1500, 30);
    }

    // The items of a menu as shown, depth first: one command per item.
    void Walk(const QString& context, const QStringList& prefix, std::vector<Command>* out, QStringList* faults)
    {
        e2e::ShownMenu shown;
        QString why;
        const bool open = OpenPath(prefix, int(prefix.size()), &shown, &why);
        CloseMenus();
        if (!open) {
            *faults << prefix.join(u" > "_qs) + u": "_qs + why;
            return;
        }
        if (!shown.geometry.isEmpty() && !kScreen.contains(shown.geometry))
            *faults << prefix.join(u" > "_qs) + u": the menu lies off the screen"_qs;
        if (shown.items.isEmpty() && prefix.size() > 1)
            *faults << prefix.join(u" > "_qs) + u": an empty sub-menu"_qs;
        for (int i = 0; i < shown.items.size(); ++i) {
            if (shown.items[i] == u"-"_qs)
                continue;
            QStringList path = prefix;
            path << shown.Text(i);
            if (shown.IsSubMenu(i)) {
                Walk(context, path, out, faults);
            } else {
                QStringList named = path;
                if (named[0].startsWith(u"@"_qs))
                    named[0] = context + u" menu"_qs;
                out->push_back(Command {context, u"menu "_qs + named.join(u" > "_qs), path, {}, u"menu"_qs});
            }
        }
    }

    bool RunMenu(const QStringList& path, QString* why = nullptr)
    {
        e2e::ShownMenu shown;
        QString reason;
        if (!OpenPath(path, int(path.size()) - 1, &shown, &reason)) {
            CloseMenus();
            if (why)
                *why = reason;
            return false;
        }
        const int at = shown.Find(path.back());
        if (at < 0) {
            CloseMenus();
            if (why)
                *why = u"no item "_qs + path.back();
            return false;
        }
        if (!shown.enabled[size_t(at)]) {
            CloseMenus();
            if (why)
                *why = u"disabled"_qs;
            return false;
        }
        desktop.ClickAt(shown.places[size_t(at)].center());
        return true;
    }

    // --- one command ----------------------------------------------------------

    bool Act(const Command& c, QString* why)
    {
        if (c.kind == u"menu"_qs)
            return RunMenu(c.path, why);
        if (c.kind == u"tree"_qs)
            return RunTreeLeaf(c, why);
        if (c.kind == u"bigmenu"_qs) {
            e2e::ShownItems page;
            for (int i = 0; i < c.path.size(); ++i)
                if (!ChooseBigMenuItem(c.path[i], &page, i + 1 == c.path.size(), why))
                    return false;
            return true;
        }
        desktop.Focus(Main());
        if (c.kind == u"key"_qs)
            return desktop.Key(c.key);
        // The genie: the key typed on the view, Enter takes its first line.
        // On the grid a click on the same row first: a tree of the frame
        // may hold the keyboard.
        if (c.context == u"grid"_qs)
            desktop.Click(Main(), 600, 300);
        desktop.Type(c.key, 0);
        if (!desktop.WaitWindow(u"^鍵盤精靈$"_qs, 3000)) {
            *why = u"no keyboard genie"_qs;
            return false;
        }
        return desktop.Key(u"Return"_qs);
    }

    static bool Matches(const char16_t* pattern, const QString& text)
    {
        return QRegularExpression(QString::fromUtf16(pattern)).match(text).hasMatch();
    }

    Result Run(const Command& c, int number)
    {
        Result r;
        const std::set<unsigned long> before = Shown();
        const QString titleBefore = MainTitle();
        log.Mark();
        QString why;
        if (!Act(c, &why)) {
            if (why == u"disabled"_qs) {
                r.verdict = u"skipped: disabled here"_qs;
                return r;
            }
            r.faults << u"not reached: "_qs + why;
        }
        // A text cursor blinks in many dialogs: the wait is capped.
        desktop.WaitStill(150, 1200);
        std::vector<e2e::UiLine> lines = log.Since();
        const QImage screen = desktop.Grab();
        // Half size: hundreds of pictures.
        const QString shot = desktop.ShotFolderPath() + u"/%1-%2.png"_qs.arg(number, 3, 10, QChar(u'0')).arg(c.context);
        screen.scaled(screen.size() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).save(shot);
        if (!qorw.Running())
            r.faults << u"the program ended"_qs;

        // What opened, and the checks on what it showed.
        std::map<QString, QRect> windows; // title -> geometry of windows still shown
        for (const e2e::UiLine& l : lines) {
            if (l.kind == u"box"_qs) {
                r.opened << u"box: "_qs + l.Field(1);
                const QString text = l.Field(1);
                if (kFailureWords.match(text).hasMatch()) {
                    bool allowed = false;
                    for (const AllowedBox& a : kAllowedBoxes)
                        allowed = allowed || (Matches(a.route, c.route) && Matches(a.text, text));
                    if (!allowed)
                        r.faults << u"a failure box: "_qs + text;
                }
                CheckNames(l.Field(0) + u" "_qs + text, &r);
            } else if (l.kind == u"window"_qs) {
                r.opened << u"window: "_qs + l.Field(1) + u" ("_qs + l.Field(0) + u")"_qs;
                const QRect g = e2e::ParseRect(l.Field(2));
                if (!kScreen.contains(g))
                    r.faults << u"off the screen: "_qs + l.Field(1) + u" at "_qs + l.Field(2);
                windows[l.Field(0) + u"\t"_qs + l.Field(1)] = g;
                CheckNames(l.Field(1), &r);
            } else if (l.kind == u"hidden"_qs) {
                windows.erase(l.Field(0) + u"\t"_qs + l.Field(1));
            } else if (l.kind == u"title"_qs) {
                CheckNames(l.Field(1), &r);
                // A shown window's new title (a progress window counts up
                // in it, "Progress [3%]"): the window keeps its place under
                // the new name, so that its hiding under that name is seen.
                const auto stem = [](const QString& t) {
                    const qsizetype at = t.lastIndexOf(u" ["_qs);
                    return at > 0 && t.endsWith(u']') ? t.left(at) : t;
                };
                const QString cls = l.Field(0) + u"\t"_qs;
                for (auto it = windows.begin(); it != windows.end(); ++it)
                    if (it->first.startsWith(cls) && stem(it->first.mid(cls.size())) == stem(l.Field(1))) {
                        const QRect g = it->second;
                        windows.erase(it);
                        windows[cls + l.Field(1)] = g;
                        break;
                    }
            } else if (l.kind == u"menu"_qs) {
                e2e::ShownMenu m;
                if (e2e::ParseMenu(l, &m) && !kScreen.contains(m.geometry))
                    r.faults << u"a menu off the screen: "_qs + m.title;
            }
        }
        for (const auto& [name, g] : windows) {
            if (g.width() < 60 || g.height() < 40)
                continue;
            if (Empty(screen, g.adjusted(4, 4, -4, -4)) && !EmptyAllowed(c))
                r.faults << u"an empty window: "_qs + name.section(u'\t', 1);
        }
        const QString titleAfter = MainTitle();
        CheckNames(titleAfter, &r);
        if (titleAfter != titleBefore) {
            r.opened << u"frame: "_qs + titleAfter.section(u" - "_qs, 1);
            if (Empty(screen, ViewArea().translated(Main().frame.topLeft())) && !EmptyAllowed(c))
                r.faults << u"an empty view: "_qs + titleAfter;
        }
        // The chart's security stays unless the command changes it.
        if (c.context == u"kline"_qs || c.context == u"minute"_qs) {
            const QRegularExpressionMatch m = QRegularExpression(u"\\[組合圖-([^\\]]*)\\]$"_qs).match(titleAfter);
            if (m.hasMatch() && m.captured(1) != chartName) {
                bool changes = false;
                for (const ChangesSecurity& s : kChangesSecurity)
                    changes = changes || Matches(s.route, c.route);
                if (!changes)
                    r.faults << u"the security changed to "_qs + m.captured(1);
            }
        }
        if (r.opened.isEmpty())
            r.opened << u"nothing new"_qs;

        // Back to the state of the context.
        if (kToggles.match(c.route).hasMatch() && qorw.Running()) {
            CloseExtras(before);
            QString again;
            Act(c, &again);
            desktop.WaitStill(150, 1200);
        }
        CloseExtras(before);
        if (!qorw.Running()) {
            ++restarts;
            StartQorW();
        }
        if (!InBase(c.context)) {
            ++rebuilds;
            if (!Establish(c.context))
                r.faults << u"the "_qs + c.context + u" could not be shown again"_qs;
        }
        for (const KnownFault& k : kKnownFaults)
            if (Matches(k.route, c.route))
                for (QString& f : r.faults)
                    if (Matches(k.fault, f))
                        f = u"known ("_qs + QString::fromUtf16(k.item) + u"): "_qs + f;
        QStringList real;
        for (const QString& f : r.faults)
            if (!f.startsWith(u"known ("_qs))
                real << f;
        r.verdict = real.isEmpty() ? (r.faults.isEmpty() ? u"ok"_qs : r.faults.join(u"; "_qs))
                                   : u"FAULT: "_qs + r.faults.join(u"; "_qs);
        r.opened.prepend(QFileInfo(shot).fileName());
        return r;
    }

    static bool EmptyAllowed(const Command& c)
    {
        for (const AllowedEmpty& a : kAllowedEmpty)
            if (Matches(a.route, c.route))
                return true;
        return false;
    }

    static bool Empty(const QImage& screen, const QRect& area)
    {
        const QRect a = area.intersected(screen.rect());
        if (a.width() < 8 || a.height() < 8)
            return false;
        QHash<QRgb, int> counts;
        for (int y = a.top(); y <= a.bottom(); y += 2)
            for (int x = a.left(); x <= a.right(); x += 2)
                ++counts[screen.pixel(x, y)];
        QRgb common = 0;
        int most = -1;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (it.value() > most) {
                most = it.value();
                common = it.key();
            }
        const double unlike = e2e::CountUnlike(screen, a, common);
        return unlike / double(a.width() * a.height()) < kEmptyShare;
    }

    void CheckNames(const QString& text, Result* r) const
    {
        if (text.isEmpty())
            return;
        for (const QString& wrong : wrongNames)
            if (text.contains(wrong)) {
                r->faults << u"a name not converted for display: "_qs + text;
                return;
            }
        const QRegularExpressionMatch m = QRegularExpression(u"\\[組合圖-([^\\]]*)\\]"_qs).match(text);
        if (m.hasMatch() && !shownNames.contains(m.captured(1)))
            r->faults << u"a caption that names no security of the table: "_qs + text;
    }

    quotesrv::MarketHandlers market {SmallMarket()};
    std::mutex marketLock;
    quotesrv::QuoteServer quotes;
    std::unique_ptr<quotesrv::ExtMarketServer> ext;
    std::unique_ptr<quotesrv::InfoHostServer> info;
    vh::VerifyHost verify;
    e2e::Desktop desktop;
    e2e::Program qorw;
    e2e::UiLogReader log;
    qortest::TempFolder program, user;
    QString folder, home;
    Window main;
    QImage base;
    QString baseTitle;
    QString chartCode, chartName;
    QSet<QString> shownNames;
    std::vector<QString> wrongNames;
    int starts = 0, restarts = 0, rebuilds = 0;
    std::set<unsigned long> menuFree; // the windows before the last menu opened
    bool simple = false;              // the traditional style: the big menu opens at start
    QImage bigTop;                    // the big menu's top page as first shown
    QRect bigTopArea;                 // where it was shown
    QString bigTopTitle;

    void Sweep(const char* name, std::initializer_list<Part> parts);
};

void QorWSweep::Sweep(const char* name, std::initializer_list<Part> parts)
{
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(StartQorW()) << "QorW did not show its grid";

    // The keys of the accelerator table and the rows of the genie's table.
    RegisterFrameMenus();
    int accelerators = 0;
    const AcceleratorEntry* table = Accelerators(&accelerators);
    std::vector<QString> keys;
    for (int i = 0; i < accelerators; ++i)
        keys.push_back(KeyName(table[i].key));
    std::vector<QString> genie;
    std::vector<int> genieKinds;
    for (int i = 0; i < kGenieTableRows && KeyboardGenieTable[i].key[0]; ++i) {
        genie.push_back(QString::fromLatin1(KeyboardGenieTable[i].key, int(strnlen(KeyboardGenieTable[i].key, 8))));
        genieKinds.push_back(KeyboardGenieTable[i].kind);
    }
    // The menu line's pop-ups as the table builds them.
    CNewMenu mainMenu;
    ASSERT_TRUE(mainMenu.LoadMenu(kMainMenuResource));
    QStringList roots;
    for (int i = 0; i < mainMenu.GetMenuItemCount(); ++i)
        roots << plat::DecodeText(950, mainMenu.GetMenuString(i).c_str());
    ASSERT_FALSE(roots.isEmpty());

    const QString only = qEnvironmentVariable("QOR_SWEEP_ONLY"); // a pattern over the routes, for one's own runs
    // Where the right button opens each view's menu.
    const QHash<QString, QString> contextMenuAt {
        {u"grid"_qs, u"@600,300"_qs}, {u"kline"_qs, u"@500,300"_qs}, {u"minute"_qs, u"@500,300"_qs}};

    QStringList faults, rows, leftOut;
    std::set<QString> seen;
    int number = 0;
    for (const Part& part : parts) {
        const QString context = QString::fromUtf16(part.context);
        ASSERT_TRUE(Establish(context)) << "no " << context.toStdString();
        std::vector<Command> commands;
        QStringList walkFaults;
        if (part.mainMenu)
            for (const QString& root : roots)
                Walk(context, {root}, &commands, &walkFaults);
        if (part.viewMenu)
            Walk(context, {contextMenuAt.value(context)}, &commands, &walkFaults);
        if (part.bigMenu) {
            // The pages under the other part's items are that part's.
            std::set<int> walked;
            for (int i = 0; i < BigMenus[0].count; ++i) {
                const int kind = BigMenuItems[BigMenus[0].first + i].kind;
                if (kind < 30 && (part.bigMenu == 1) != (i < kBigMenuFirstPart))
                    walked.insert(kind);
            }
            WalkBigMenu(0, {}, &walked, &commands, &walkFaults, part.bigMenu);
        }
        if (part.trees)
            for (const SideTree& t : kSideTrees)
                WalkTree(t, &commands, &walkFaults);
        // The walk leaves a page or a tree open: the commands start from the context.
        if ((part.bigMenu || part.trees) && !Establish(context))
            walkFaults << context + u": the context could not be shown again"_qs;
        for (const QString& f : walkFaults) {
            const QString route = f.section(u": "_qs, 0, 0);
            bool allowed = false;
            for (const AllowedEmpty& a : kAllowedEmpty)
                allowed = allowed || (f.endsWith(u"an empty sub-menu"_qs) && Matches(a.route, route));
            QString known;
            for (const KnownFault& k : kKnownFaults)
                if (Matches(k.route, route) && Matches(k.fault, f))
                    known = QString::fromUtf16(k.item);
            const QString verdict = allowed ? u"ok (allowed empty)"_qs
                                            : !known.isEmpty() ? u"known ("_qs + known + u"): "_qs + f
                                                               : u"FAULT: "_qs + f;
            if (verdict.startsWith(u"FAULT"_qs))
                faults << context + u": "_qs + f;
            rows << context + u"\t"_qs + Tsv(route) + u"\t\t"_qs + Tsv(verdict) + u"\t"_qs;
        }
        for (const QString& k : keys)
            if (part.keys)
                commands.push_back(Command {context, u"key "_qs + k, {}, k, u"key"_qs});
        // The genie: every row on the grid, the chart rows (kind 2) on a chart.
        for (size_t i = 0; i < genie.size(); ++i)
            if (part.genie && (context == u"grid"_qs || genieKinds[i] == 2))
                commands.push_back(Command {context, u"genie "_qs + genie[i], {}, genie[i], u"genie"_qs});

        for (const Command& c : commands) {
            if (!only.isEmpty() && !QRegularExpression(only).match(c.route).hasMatch())
                continue;
            QString reason;
            for (const LeftOut& l : kLeftOut)
                if (Matches(l.route, c.route))
                    reason = QString::fromUtf16(l.reason);
            if (!reason.isEmpty()) {
                if (seen.insert(c.route).second)
                    leftOut << c.route + u": "_qs + reason;
                rows << context + u"\t"_qs + Tsv(c.route) + u"\t\tleft out: "_qs + reason;
                continue;
            }
            QElapsedTimer took;
            took.start();
            const Result r = Run(c, ++number);
            rows << context + u"\t"_qs + Tsv(c.route) + u"\t"_qs + Tsv(r.opened.join(u"; "_qs)) + u"\t"_qs +
                        Tsv(r.verdict) + u"\t"_qs + QString::number(took.elapsed());
            if (r.verdict.startsWith(u"FAULT"_qs))
                faults << context + u": "_qs + c.route + u": "_qs + r.verdict.mid(7);
        }
    }

    const QString tsv = desktop.ShotFolderPath() + u".tsv"_qs;
    QFile out(tsv);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write((u"context\tcommand\topened\tverdict\tms\n"_qs + rows.join(u'\n') + u'\n').toUtf8());
    out.close();
    std::printf("%s: swept %d commands in %lld s (%d starts, %d restarts after an end, %d states rebuilt); table %s\n",
                name, number, static_cast<long long>(clock.elapsed() / 1000), starts, restarts, rebuilds,
                tsv.toLocal8Bit().constData());
    std::printf("left out:\n  %s\n", leftOut.join(u"\n  "_qs).toLocal8Bit().constData());
    EXPECT_TRUE(faults.isEmpty()) << faults.size() << " faults:\n" << faults.join(u'\n').toStdString();
}

// The sweep in four parts that run side by side (each its own program
// folder, display and servers).
TEST_F(QorWSweep, TheMenusOfTheGrid)
{
    Sweep("menus of the grid", {{u"grid", true, true, false, false}});
}

TEST_F(QorWSweep, TheGenieOnTheGrid)
{
    Sweep("genie on the grid", {{u"grid", false, false, false, true}});
}

TEST_F(QorWSweep, TheKLine)
{
    Sweep("K-line", {{u"kline", false, true, true, true}});
}

TEST_F(QorWSweep, TheMinuteChartAndTheKeysOfTheGrid)
{
    Sweep("minute chart and the grid's keys", {{u"minute", false, true, true, false}, {u"grid", false, false, true, false}});
}

// The big menu: a customer who chose the traditional style at the login
// has it open at start.
TEST_F(QorWSweep, TheBigMenu)
{
    QFile ini(folder + u"/V0002/user.ini"_qs);
    ASSERT_TRUE(ini.open(QIODevice::Append));
    ini.write("SimpleMode=1\r\n");
    ini.close();
    simple = true;
    Sweep("big menu, first part", {{u"bigmenu", false, false, false, false, 1, false}});
}

TEST_F(QorWSweep, TheRestOfTheBigMenu)
{
    QFile ini(folder + u"/V0002/user.ini"_qs);
    ASSERT_TRUE(ini.open(QIODevice::Append));
    ini.write("SimpleMode=1\r\n");
    ini.close();
    simple = true;
    Sweep("big menu, second part", {{u"bigmenu", false, false, false, false, 2, false}});
}

TEST_F(QorWSweep, TheFunctionAndInformationTrees)
{
    Sweep("function and information trees", {{u"grid", false, false, false, false, 0, true}});
}

} // namespace
