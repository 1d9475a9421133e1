/*
 * Counts the outcomes of a run of requests and moves the status-bar progress along with them.
 * Begin clears the counters, and every outcome passes through Count, which ignores whatever
 * arrives outside a running series. AllSent has to follow the send loop, since TryEnd refuses
 * until then.
 */
#include "trading/formkit/RequestSeries.h"

#include "trading/formkit/FormState.h"
#include "trading/formkit/StatusProgress.h"

namespace formkit {

bool RequestSeries::Begin(int parts)
{
    if (m_running)
        return false;
    m_running = true;
    m_allSent = false;
    m_parts = parts;
    m_sent = m_succeeded = m_failed = 0;
    SetBatchRunning(1);
    if (StatusProgress* progress = StatusProgress::Get()) {
        progress->BeginProgress(parts);
        progress->SetProgressPos(0);
    }
    return true;
}

void RequestSeries::Step()
{
    if (StatusProgress* progress = StatusProgress::Get())
        progress->StepProgress();
}

void RequestSeries::Sent()
{
    if (m_running)
        ++m_sent;
}

void RequestSeries::NotSent()
{
    // A part that did not go counts as a failed answer.
    Failed();
}

bool RequestSeries::Went(bool sent)
{
    if (sent)
        Sent();
    else
        NotSent();
    return m_running;
}

void RequestSeries::Skipped()
{
    if (!m_running || m_parts <= 0)
        return;
    // Lowers the target of TryEnd: five parts with one skipped end after four answers. The
    // progress still steps, as its total stays at five.
    --m_parts;
    Step();
}

void RequestSeries::Succeeded()
{
    Count(m_succeeded);
}

void RequestSeries::Counted(bool ok)
{
    if (ok)
        Succeeded();
    else
        Failed();
}

void RequestSeries::Failed()
{
    Count(m_failed);
}

void RequestSeries::Count(int& counter)
{
    if (!m_running)
        return;
    ++counter;
    Step();
}

void RequestSeries::AllSent()
{
    if (m_running)
        m_allSent = true;
}

bool RequestSeries::TryEnd()
{
    if (!m_running || !m_allSent || m_succeeded + m_failed < m_parts)
        return false;
    m_running = false;
    SetBatchRunning(0);
    if (StatusProgress* progress = StatusProgress::Get()) {
        progress->FillProgress();
        progress->EndProgress();
    }
    return true;
}

bool RequestSeries::Abandon()
{
    if (!m_running)
        return false;
    m_allSent = true;
    // Replaces the failures counted so far, so that the sum meets m_parts and TryEnd passes: 5
    // parts with 2 succeeded and 1 failed become 3 failed.
    m_failed = m_parts - m_succeeded;
    return TryEnd();
}

} // namespace formkit
