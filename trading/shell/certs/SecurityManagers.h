#pragma once
// Puts the certificate manager and the authentication-password pages
// behind the login dialog's manager button.

void InstallSecurityManagers();
