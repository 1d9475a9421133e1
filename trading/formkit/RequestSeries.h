#pragma once
// A series of requests (batch orders, split orders, baskets, list
// revaluations): sent, succeeded and failed counts, the all-sent flag set
// after the send loop, the status-bar progress and the shell's batch flag.
// It ends exactly once, when all are sent and every part is answered or
// counted as failed.

namespace formkit {

class RequestSeries {
public:
    // Starts a series of parts; false (nothing changes) while another
    // series of the form runs, since they share the counters.
    bool Begin(int parts);
    bool Running() const { return m_running; }

    // A part went out / could not be sent (counts as failed at once).
    void Sent();
    void NotSent();
    // Either, as the send went; true while the series still runs.
    bool Went(bool sent);
    // A part the loop left out (declined, its row gone): no longer due.
    void Skipped();
    // An answer of a part.
    void Succeeded();
    void Failed();
    // Either, as the answer went.
    void Counted(bool ok);
    // The send loop is over.
    void AllSent();
    // Ends the series when it is complete; true exactly once per series.
    bool TryEnd();
    // Ends a running series whatever is outstanding: the parts not yet
    // answered count as failed (the link dropped, the form was reset).
    bool Abandon();

    int Parts() const { return m_parts; }
    int SentCount() const { return m_sent; }
    int SucceededCount() const { return m_succeeded; }
    int FailedCount() const { return m_failed; }
    bool AllSentFlag() const { return m_allSent; }

private:
    // One more answer of a running series in counter.
    void Count(int& counter);
    void Step();
    bool m_running = false;
    bool m_allSent = false;
    int m_parts = 0, m_sent = 0, m_succeeded = 0, m_failed = 0;
};

} // namespace formkit
