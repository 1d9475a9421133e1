#pragma once
// The fundamentals of the terminal: the data host started on the loaded
// library at start-up (connect.cfg [Other] HasJBFX), and the "Jbfx" view
// kind with the security it follows, there whether the data runs or not.

class CQorWApp;

// Sets the application's start and stop of the fundamentals and registers
// the view kind.
void BindFundamentals(CQorWApp& app);
// The host's start on the loaded library and its stop.
bool StartFundamentals();
void StopFundamentals();
