#pragma once
// The fundamentals of the terminal (connect.cfg [Other] HasJBFX): the data
// host started on the loaded library at start-up, the "Jbfx" view kind
// opened while it runs, and the security the view follows.

class CQorWApp;

// Sets the application's start and stop of the fundamentals.
void BindFundamentals(CQorWApp& app);
// The host's start on the loaded library and its stop; the view kind is
// there only between them.
bool StartFundamentals();
void StopFundamentals();
