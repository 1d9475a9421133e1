#pragma once
// Puts the hosts in place before the client starts: the trading modules'
// loader and their page forms, the portfolio plug-in's binding (tried at
// each read of the broker settings), the analysis and download forms, and
// what the dispatcher and the trees ask of them. At exit the modules and
// the plug-in are freed with the trading modules.

void InstallTradingHosts();
