/*
 * Checks message boxes at two depths. The fixture's tests install a hook that takes the place of
 * the window, records the owner, text, caption and flags it is given, and answers IDNO, so nothing
 * is shown. The later tests let MessageBoxA open a real Qt box; because that call blocks until the
 * box closes, a timer must be set up beforehand to inspect and close it from inside the modal
 * loop.
 */
#include "shared/ui/AppMessageBox.h"

#include "platform/ui/MessageBox.h"
#include "shared/TextConvert.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

struct Shown
{
    HWND owner = nullptr;
    QString text;
    QString caption;
    UINT type = 0;
    int count = 0;
};

class AppMessageBoxHooked : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The hook captures this and writes into the fixture, so TearDown has to remove it before
        // the fixture is destroyed.
        plat::SetMessageBoxHook([this](HWND owner, const QString& text, const QString& caption, UINT type) {
            shown.owner = owner;
            shown.text = text;
            shown.caption = caption;
            shown.type = type;
            ++shown.count;
            return IDNO;
        });
    }
    void TearDown() override
    {
        // The hook, the buffer mode and the caption outlive a single test. Putting all three back
        // lets the first test expect the caption "QorW" whatever ran before it.
        plat::SetMessageBoxHook({});
        SetConvertClearsBuffer(false);
        SetAppMessageBoxCaption("QorW");
    }
    Shown shown;
};

TEST_F(AppMessageBoxHooked, ShowsConvertedTextWithCaptionAndFlags)
{
    HWND owner = reinterpret_cast<HWND>(0x1234);
    const UINT type = MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2;
    EXPECT_EQ(AppMessageBox(owner, "删除这个板块?", type), IDNO);
    EXPECT_EQ(shown.count, 1);
    EXPECT_EQ(shown.owner, owner);
    EXPECT_EQ(shown.text, QString::fromUtf16(u"刪除這個板塊?"));
    EXPECT_EQ(shown.caption, QStringLiteral("QorW"));
    EXPECT_EQ(shown.type, type);
}

TEST_F(AppMessageBoxHooked, TextInTheSharedBufferIsShownIntact)
{
    for (bool clears : {false, true}) {
        SetConvertClearsBuffer(clears);
        // The pointer from ConvertText goes straight in as the message. The box converts its text
        // too, so the message has to survive that second conversion in both buffer modes.
        const char* converted = ConvertText("Disk full: C:\\data");
        AppMessageBox(nullptr, converted, MB_OK);
        EXPECT_EQ(shown.text, QStringLiteral("Disk full: C:\\data")) << clears;
    }
}

TEST_F(AppMessageBoxHooked, ProgramCaptionAndNotSupportedNotice)
{
    SetAppMessageBoxCaption("Kelvamor");
    EXPECT_EQ(ShowNotSupportedInTraditional(), 1);
    EXPECT_EQ(shown.text, QString::fromUtf16(u"繁體版暫不支持此功能!"));
    EXPECT_EQ(shown.caption, QStringLiteral("Kelvamor"));
    EXPECT_EQ(shown.type & MB_ICONMASK, MB_ICONWARNING);
    EXPECT_EQ(shown.type & MB_TYPEMASK, MB_OK);
}

// Acts on the box once it is up, polling the event loop that exec() runs.
void WhenBoxShown(std::function<void(QMessageBox*)> act)
{
    auto* timer = new QTimer;
    // The counter is shared with the lambda because the timer fires after this function has
    // returned, when a plain local would be gone.
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, act] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box && box->isVisible()) {
            // The timer stops before act runs, so a nested event loop inside act could not trigger
            // it a second time.
            timer->stop();
            timer->deleteLater();
            act(box);
        } else if (++*tries > 500) {
            // Reached on the 501st poll without a box, about 2.5 seconds at 5 ms each.
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no message box appeared";
        }
    });
    timer->start(5);
}

struct WindowCase
{
    UINT type;
    QMessageBox::StandardButton press;
    int answer;
    QMessageBox::Icon icon;
    QString label;
};

TEST(MessageBoxWindow, ButtonsIconsAndAnswers)
{
    const WindowCase cases[] = {
        {MB_OK | MB_ICONWARNING, QMessageBox::Ok, IDOK, QMessageBox::Warning, QString::fromUtf16(u"確定")},
        {MB_OKCANCEL, QMessageBox::Cancel, IDCANCEL, QMessageBox::NoIcon, QString::fromUtf16(u"取消")},
        {MB_YESNO | MB_ICONQUESTION, QMessageBox::No, IDNO, QMessageBox::Question, QString::fromUtf16(u"否(&N)")},
        {MB_YESNOCANCEL | MB_ICONHAND, QMessageBox::Yes, IDYES, QMessageBox::Critical, QString::fromUtf16(u"是(&Y)")},
        {MB_ABORTRETRYIGNORE | MB_ICONINFORMATION, QMessageBox::Ignore, IDIGNORE, QMessageBox::Information, QString::fromUtf16(u"略過(&I)")},
        {MB_RETRYCANCEL, QMessageBox::Retry, IDRETRY, QMessageBox::NoIcon, QString::fromUtf16(u"重試(&R)")},
    };
    for (const WindowCase& c : cases) {
        SCOPED_TRACE(c.type);
        QString text;
        QString title;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString label;
        // Capturing locals by reference works because MessageBoxA returns after the box has
        // closed, while they are still alive.
        WhenBoxShown([&](QMessageBox* box) {
            text = box->text();
            title = box->windowTitle();
            icon = box->icon();
            QAbstractButton* b = box->button(c.press);
            if (!b) {
                // Without the expected button the box must still be closed, or the modal loop
                // would never end. The label stays empty, so the comparison below fails.
                box->reject();
                return;
            }
            label = b->text();
            b->click();
        });
        // Big5 "中文" and caption "QorW".
        EXPECT_EQ(MessageBoxA(nullptr, "\xA4\xA4\xA4\xE5", "QorW", c.type), c.answer);
        EXPECT_EQ(text, QString::fromUtf16(u"中文"));
        EXPECT_EQ(title, QStringLiteral("QorW"));
        EXPECT_EQ(icon, c.icon);
        EXPECT_EQ(label, c.label);
    }
}

QWidget* g_ownerWidget = nullptr;
struct TestBoxOwners final : plat::BoxOwners {
    QWidget* OwnerOf(HWND h) override { return h ? g_ownerWidget : nullptr; }
};

TEST(MessageBoxWindow, OwnerParentsTheBoxAndEscapeCancels)
{
    QWidget owner;
    owner.show();
    g_ownerWidget = &owner;
    TestBoxOwners owners;
    // Declared after owners, so the route is undone before the object it points to is destroyed.
    plat::ScopedRoute<plat::BoxOwners> route(&owners);
    QWidget* parent = nullptr;
    QAbstractButton* defaultButton = nullptr;
    QMessageBox::StandardButton defaultWhich = QMessageBox::NoButton;
    WhenBoxShown([&](QMessageBox* box) {
        parent = box->parentWidget();
        defaultButton = box->defaultButton();
        // The button belongs to the box, so it is translated to its standard value here, before
        // the box goes away. With OK and Cancel, MB_DEFBUTTON2 selects Cancel.
        defaultWhich = box->standardButton(defaultButton);
        box->reject(); // Escape or the close button
    });
    EXPECT_EQ(MessageBoxA(reinterpret_cast<HWND>(0x10), "x", "t", MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL);
    EXPECT_EQ(parent, &owner);
    EXPECT_EQ(defaultWhich, QMessageBox::Cancel);
    g_ownerWidget = nullptr;
}

} // namespace
