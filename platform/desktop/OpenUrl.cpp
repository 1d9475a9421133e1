#include "platform/desktop/OpenUrl.h"

#include "platform/fs/PathInternal.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

namespace plat {

bool OpenUrl(const std::string& url)
{
    if (url.empty())
        return false;
    // GBK text becomes a QString only here, at the Qt boundary.
    const std::string utf8 = fsdetail::GbkToUtf8(url);
    const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    QUrl u = QUrl::fromUserInput(text);
    if (!u.isValid())
        return false;
    return QDesktopServices::openUrl(u);
}

} // namespace plat
