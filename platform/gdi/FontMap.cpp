// Face names of the system's fonts to the families installed here. The
// Chinese faces all go to the CJK font that the setup installs; the Latin
// faces to their metric-compatible or nearest families.

#include "platform/gdi/Gdi.h"

#include "platform/text/CodePage.h"

#include <QFontDatabase>
#include <QStringList>

#include <mutex>

namespace {

struct FaceMap {
    QStringList installed;
    QString cjk;
    QString sans;
    QString serif;
    QString mono;

    // The order of names is the order of preference: the outer loop walks them, so an earlier name
    // wins wherever it stands in the installed list. Empty when none is installed.
    QString firstOf(std::initializer_list<const char16_t*> names) const
    {
        for (const char16_t* n : names) {
            const QString s = QString::fromUtf16(n);
            for (const QString& f : installed)
                if (f.compare(s, Qt::CaseInsensitive) == 0)
                    return f;
        }
        return QString();
    }

    FaceMap()
    {
        installed = QFontDatabase::families();
        cjk = firstOf({u"WenQuanYi Micro Hei", u"WenQuanYi Zen Hei", u"Noto Sans CJK TC", u"Noto Sans CJK SC", u"AR PL UMing TW", u"AR PL UKai TW"});
        sans = firstOf({u"Liberation Sans", u"DejaVu Sans", u"FreeSans"});
        serif = firstOf({u"Liberation Serif", u"DejaVu Serif", u"FreeSerif"});
        mono = firstOf({u"Liberation Mono", u"DejaVu Sans Mono", u"FreeMono"});
        // The order matters: cjk borrows from sans first, then sans from cjk, so one found font
        // serves both, and serif and mono borrow from the already repaired sans.
        if (cjk.isEmpty())
            cjk = sans;
        if (sans.isEmpty())
            sans = cjk;
        if (serif.isEmpty())
            serif = sans;
        if (mono.isEmpty())
            mono = sans;
    }

    // The alias tables come before the installed list, so "SimSun" goes to cjk even where a family
    // of that name exists. An empty result means unknown and lets MapFontFace try its next code
    // page.
    QString map(const QString& face) const
    {
        static const char16_t* const chinese[] = {
            u"宋体", u"新宋体", u"宋體", u"新宋體", u"細明體", u"新細明體", u"细明体", u"新细明体", u"楷体_GB2312",
            u"楷体", u"標楷體", u"楷體", u"黑体", u"黑體", u"微软雅黑", u"微軟正黑體", u"仿宋_GB2312", u"幼圆",
            u"System", u"MS Sans Serif", u"MS Shell Dlg", u"MS Shell Dlg 2", u"SimSun", u"MingLiU", u"PMingLiU",
            u"NSimSun", u"KaiTi_GB2312", u"SimHei", u"Fixedsys", u"Terminal"};
        for (const char16_t* c : chinese)
            if (face.compare(QString::fromUtf16(c), Qt::CaseInsensitive) == 0)
                return cjk;
        static const char16_t* const sansNames[] = {u"Arial", u"Helvetica", u"Tahoma", u"Verdana", u"Segoe UI", u"Microsoft Sans Serif"};
        for (const char16_t* c : sansNames)
            if (face.compare(QString::fromUtf16(c), Qt::CaseInsensitive) == 0)
                return sans;
        if (face.compare(u"Times New Roman", Qt::CaseInsensitive) == 0)
            return serif;
        if (face.compare(u"Courier New", Qt::CaseInsensitive) == 0 || face.compare(u"Courier", Qt::CaseInsensitive) == 0)
            return mono;
        for (const QString& f : installed)
            if (f.compare(face, Qt::CaseInsensitive) == 0)
                return f;
        return QString();
    }
};

const FaceMap& Map()
{
    static FaceMap* m = nullptr;
    static std::once_flag once;
    // QFontDatabase needs the application object, so the first call has to come after that is
    // created. The map is kept until the process ends.
    std::call_once(once, [] { m = new FaceMap; });
    return *m;
}

} // namespace

namespace plat {

QString MapFontFace(const char* face)
{
    const FaceMap& m = Map();
    if (!face || !*face)
        return m.cjk;
    // Settings hold GBK faces; a traditional system held Big5 ones.
    for (UINT cp : {936u, 950u}) {
        // Bytes that match no face when read as 936 are read again as 950 before the CJK font is
        // taken.
        const QString name = DecodeText(cp, face, -1);
        const QString found = m.map(name);
        if (!found.isEmpty())
            return found;
    }
    return m.cjk;
}

} // namespace plat
