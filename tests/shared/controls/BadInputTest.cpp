// Zero-size windows, missing bitmaps and 1,000-character texts paint and
// answer without trouble.

#include "shared/controls/ColorSwatch.h"
#include "shared/controls/LinkStatic.h"
#include "shared/controls/buttons/RichButton.h"
#include "shared/controls/buttons/TextButton.h"
#include "shared/controls/UrlLink.h"

#include "ControlTestSupport.h"

#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

TEST(ControlBadInput, ZeroSizeAndLongTexts)
{
    const std::string longText(1000, 'M');
    const std::string longBig5 = [] {
        std::string s;
        for (int i = 0; i < 500; ++i)
            s += "\xA4\\"; // a Big5 character whose trail byte is a backslash
        return s;
    }();
    OwnerWindow owner;
    owner.show();
    std::vector<std::unique_ptr<controls::CControlWnd>> all;
    all.emplace_back(std::make_unique<CTextButton>(&owner, 1));
    all.emplace_back(std::make_unique<CFlatButton>(&owner, 2));
    all.emplace_back(std::make_unique<CRichButton>(&owner, 3));
    all.emplace_back(std::make_unique<CColorSwatch>(&owner, 4));
    all.emplace_back(std::make_unique<CUrlLink>(&owner, 6));
    // The colour label is a label, not one of the painted controls, but
    // takes the same sizes and texts.
    CLinkStatic label(&owner, 5);
    auto survives = [&](auto* c) {
        for (const QSize size : {QSize(0, 0), QSize(0, 30), QSize(1, 1), QSize(40, 18)}) {
            for (const std::string* text : {&longText, &longBig5}) {
                c->resize(size);
                c->SetWindowText(text->c_str());
                const QImage face = c->RenderFace();
                if (size.isEmpty()) {
                    EXPECT_TRUE(face.isNull());
                } else {
                    EXPECT_EQ(face.size(), size);
                }
                (void)c->grab();
            }
        }
        c->SetWindowText(nullptr);
        EXPECT_EQ(c->GetWindowText(), "");
    };
    for (auto& c : all)
        survives(c.get());
    survives(&label);
    // Clicks on a zero-size button land nowhere and report nothing.
    auto* zero = static_cast<CTextButton*>(all[0].get());
    zero->resize(0, 0);
    QTest::mouseClick(zero, Qt::LeftButton, Qt::NoModifier, QPoint(0, 0));
    EXPECT_EQ(owner.count(WM_COMMAND), 0);

    // A flat button whose icon is missing shows its face alone.
    CFlatButton flat(&owner, 7);
    flat.resize(20, 20);
    flat.SetIcon(QImage());
    EXPECT_FALSE(flat.RenderFace().isNull());
}
