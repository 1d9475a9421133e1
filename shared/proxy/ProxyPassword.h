#pragma once
// The proxy password of connect.cfg [PROXY] "ProxyPass" is kept sealed for
// the user ("QPD:" and the sealed blob in Base64), never as typed. Shared by
// the trading client, which writes it, and the portfolio plug-in, which
// reads it.

#include <string>

// Seal: an empty password gives an empty text; false when it cannot be
// sealed (nothing is to be written then).
bool SealProxyPassword(const std::string& plain, std::string& text);
// Opens a stored text. A text without the mark is a password of an older
// file, taken as it is (wasPlain set, so the caller may seal it again); a
// damaged or foreign sealed text gives false and an empty password.
bool OpenProxyPassword(const std::string& text, std::string& plain, bool* wasPlain = nullptr);
