#include "trading/formkit/OrderForm.h"

#include <QLineEdit>

#include <cstdlib>

#include "outside/ordicom/Ordicom.h"
#include "trading/formkit/DictList.h"
#include "trading/formkit/OrderEntry.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/BrokerSettings.h"
#include "trading/link/OrderLog.h"
#include "trading/link/login/ClientStartup.h"
#include "trading/shell/ShellEnv.h"

namespace formkit {

OrderForm::OrderForm(int templateId, const QuotePanelIds& quote, int functionId)
    : FormBase(templateId), m_panel(*this, quote), m_holders(nullptr), m_functionId(functionId)
{
    OnCall({FormCall::KillQuoteTimer}, [this] { KillTimer(kQuoteTimer); });
}

void OrderForm::FailCheck(const char* text, int icon, int focus, bool select)
{
    Box(text, icon);
    FocusItem(focus, select);
    m_busy = false;
}

OrderTicket OrderForm::EntryTicket(const ShareholderEntry& holder, uint8_t kind, int quantity, int unit,
                                   long long validity) const
{
    OrderTicket t;
    t.code = m_code ? wtshell::TrimWhite(ItemText(m_code->objectName().toInt())) : std::string();
    t.market = holder.market;
    t.shareholder = EntryCodeText(holder);
    t.price = m_price ? float(std::atof(ItemText(m_price->objectName().toInt()).c_str())) : 0.0f;
    t.quantity = quantity;
    t.kind = kind;
    t.unit = unit;
    if (g_brokerSettings.MOCK)
        t.validity = ValidityText(validity);
    return t;
}

bool OrderForm::OpenQuoteLine(const FormReply& r, COrdicom& rows)
{
    if (r.OpenFirstLine(rows, 103))
        return true;
    if (r.HasPayload())
        ReleaseRequestSlot();
    KillTimer(kQuoteTimer);
    return false;
}

void OrderForm::PresentQuote(const QuoteData& q, int market, int bondKind, bool noLimit, bool netPrice, int nameId)
{
    QuotePanel::CodeFacts facts;
    facts.code = m_lastCode;
    facts.market = market;
    facts.bondKind = bondKind;
    facts.noLimit = noLimit;
    facts.netPrice = netPrice;
    facts.format = m_priceFormat;
    m_panel.Present(q, facts, nameId);
}

void OrderForm::ShowRefusal(const COrdicom& rows, const std::string& shareholder)
{
    const std::string reason = RefusalReason(rows);
    ReleaseRequestSlot();
    Box("以股东代码 " + shareholder + "进行交易" + BrokerJoint(",证券系统返回的原因:\r\n", ",") + reason, 48);
}

void OrderForm::ShowContract(COrdicom& rows, const std::string& shareholder)
{
    rows.MoveToLine(1);
    const std::string contract = DictList::Field(rows, 146);
    if (g_tradeSettings.saveWtInfo) {
        char error[100] = {};
        if (!AppendOrderLog(contract.c_str(), 1, error))
            Box(std::string("保存本次委托信息失败!") + error, 64);
    }
    ReleaseRequestSlot();
    Box("以股东代码 " + shareholder + "进行交易,证券系统返回的合同号:" + contract, 64);
}

} // namespace formkit
