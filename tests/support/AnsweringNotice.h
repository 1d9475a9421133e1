#pragma once
// The market data's and user files' questions answered in a test, as a box
// hook answers the program's boxes: the function sees the text as the box
// would show it (the GBK text converted to display text) and returns the
// button. An empty function takes the test's notice back. The addresses
// handed to the desktop are kept, never opened.

#include "terminal/market/UserNotice.h"

#include "shared/TextConvert.h"

#include "platform/text/CodePage.h"

#include <QString>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qortest {

using NoticeAnswer = std::function<int(HWND owner, const QString& text, const QString& caption, UINT type)>;

class AnsweringNotice final : public UserNotice {
public:
    int Ask(HWND owner, const char* text, UINT type) override
    {
        // A private copy: text may be the shared buffer that ConvertText writes.
        const std::string copy = text ? text : "";
        const QString shown = plat::DecodeText(CP_BIG5, ConvertText(copy.c_str()));
        return answer ? answer(owner, shown, QString(), type) : DefaultNoticeAnswer(type);
    }
    bool OpenAddress(const std::string& target) override
    {
        opened.push_back(target);
        return true;
    }
    NoticeAnswer answer;
    std::vector<std::string> opened;
};

inline void AnswerNotices(NoticeAnswer answer)
{
    static AnsweringNotice notice;
    notice.answer = std::move(answer);
    UserNotice::Provide(notice.answer ? &notice : nullptr);
}

} // namespace qortest
