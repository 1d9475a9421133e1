/*
 * Moves values between dialog controls and variables, in the direction given by the exchange's
 * `save` flag. The first failure marks the exchange, and the later calls of that pass then return
 * at once, so one bad entry gives one message and leaves the remaining variables as they were.
 * Variables stored before the failure keep their new values; nothing is rolled back.
 */
#include "platform/ui/DataExchange.h"

#include "platform/ui/Dialog.h"
#include "platform/text/CodePage.h"
#include "platform/ui/MessageBox.h"

#include <QAbstractButton>
#include <QLineEdit>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace plat {

void DataExchange::Fail(int id, const QString& text)
{
    // Marked before anything is shown, so the failure counts even without a dialog or a control of
    // that id.
    failed = true;
    failedId = id;
    if (!text.isEmpty() && dialog)
        MessageBoxA(dialog->GetSafeHwnd(), EncodeText(950, text).c_str(), EncodeText(950, dialog->windowTitle()).c_str(),
                    MB_OK | MB_ICONEXCLAMATION);
    if (!dialog)
        return;
    if (QWidget* w = dialog->item(id)) {
        w->setFocus(Qt::OtherFocusReason);
        if (auto* e = qobject_cast<QLineEdit*>(w))
            e->selectAll();
    }
}

namespace {

bool DataExchangeParseInt(const std::string& text, long& out)
{
    size_t a = 0, b = text.size();
    while (a < b && (text[a] == ' ' || text[a] == '\t'))
        ++a;
    while (b > a && (text[b - 1] == ' ' || text[b - 1] == '\t'))
        --b;
    // An empty or all-blank text is a failure, not zero.
    if (a == b)
        return false;
    const std::string t = text.substr(a, b - a);
    char* end = nullptr;
    // strtol reports overflow only through errno and never clears it, so a stale value would
    // reject a good number.
    errno = 0;
    out = std::strtol(t.c_str(), &end, 10);
    // The whole text must be used up: "12a" stops at the "a" and fails.
    return errno == 0 && end && *end == '\0';
}

template <typename T> void DataExchangeText(DataExchange& dx, int id, T& value)
{
    if (dx.failed || !dx.dialog)
        return;
    if (!dx.save) {
        dx.dialog->SetDlgItemInt(id, static_cast<int>(value));
        return;
    }
    long v = 0;
    // Parsed as long and then held to the range of T: 40000 in a short field fails instead of
    // wrapping, and the variable stays unchanged.
    if (!DataExchangeParseInt(dx.dialog->GetDlgItemText(id), v) || v < std::numeric_limits<T>::min() ||
        v > std::numeric_limits<T>::max()) {
        dx.Fail(id, u"請輸入一個整數."_qs);
        return;
    }
    value = static_cast<T>(v);
}

} // namespace

void DDX_Text(DataExchange& dx, int id, int& value) { DataExchangeText(dx, id, value); }
void DDX_Text(DataExchange& dx, int id, short& value) { DataExchangeText(dx, id, value); }

void DDX_Text(DataExchange& dx, int id, float& value, const char* format)
{
    if (dx.failed || !dx.dialog)
        return;
    if (!dx.save) {
        char text[48];
        std::snprintf(text, sizeof text, format, static_cast<double>(value));
        dx.dialog->SetDlgItemText(id, text);
        return;
    }
    const std::string text = dx.dialog->GetDlgItemText(id);
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // strtod also accepts "inf" and "nan" and turns 1e999 into infinity; isfinite turns these
    // away.
    if (end == text.c_str() || !std::isfinite(v)) {
        dx.Fail(id, u"請輸入一個數字."_qs);
        return;
    }
    value = static_cast<float>(v);
}

void DDX_Check(DataExchange& dx, int id, int& value)
{
    if (dx.failed || !dx.dialog)
        return;
    // A box in the indeterminate state is saved as 0.
    if (dx.save)
        value = dx.dialog->IsDlgButtonChecked(id) == BST_CHECKED ? 1 : 0;
    else
        dx.dialog->CheckDlgButton(id, value ? BST_CHECKED : BST_UNCHECKED);
}

void DDX_Radio(DataExchange& dx, std::initializer_list<int> ids, int& value)
{
    if (dx.failed || !dx.dialog)
        return;
    int i = 0;
    if (dx.save) {
        // Stays -1 when no button is checked; if several are, the last one in `ids` wins.
        value = -1;
        for (int id : ids) {
            if (dx.dialog->IsDlgButtonChecked(id) == BST_CHECKED)
                value = i;
            ++i;
        }
        return;
    }
    for (int id : ids)
        dx.dialog->CheckDlgButton(id, i++ == value ? BST_CHECKED : BST_UNCHECKED);
}

void DDV_MinMaxInt(DataExchange& dx, int id, int value, int minimum, int maximum)
{
    // Does nothing when loading. With limits 1 to 100, a 150 just saved by DDX_Text is already in
    // the variable when this check fails.
    if (dx.failed || !dx.save || (value >= minimum && value <= maximum))
        return;
    dx.Fail(id, u"請輸入一個介於 %1 和 %2 之間的整數."_qs.arg(minimum).arg(maximum));
}

} // namespace plat
