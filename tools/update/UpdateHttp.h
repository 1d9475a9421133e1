#pragma once
// The updater's HTTP way: the list and the files over http:// or https://,
// through the proxies the environment names (http_proxy, https_proxy,
// no_proxy). Bodies are taken only with a Content-Length within bounds; a
// file streams to "<target>.part", hashed on the way, and is renamed once
// whole and right.

#include "tools/update/UpdateState.h"

#include <cstdint>
#include <string>

// A 401 or a 407 asks UpdateDialogs for credentials; without them the
// request fails.

// How long one download may take: the allowance for the answer to begin,
// plus its length (Content-Length, at most the listed size) at the slowest
// rate still taken. Past that it has failed as a lost connection does, so a
// server that trickles cannot hold the update. Time the worker spends held
// (a question open, the credentials asked) does not count.
struct UpdateDownloadPace {
    int64_t startMs = 60000;
    int64_t minBytesPerSecond = 1024;
};
void SetUpdateDownloadPace(const UpdateDownloadPace& pace);
UpdateDownloadPace GetUpdateDownloadPace();
// The bound for a body of that length, in milliseconds.
int64_t UpdateDownloadBoundMs(const UpdateDownloadPace& pace, int64_t length);

// The list at a web address: 1 with its bytes, 0 with the texts set.
int HttpDownloadUpdateInfo(UpdateState& state, const std::string& url, std::string& list);
// One item into its staging path (a package: staging path + package name).
int HttpDownloadUpdateFile(UpdateState& state, UpdateItem& item, int index);

// True when a no_proxy value ("a.b,.c.d,*", ports ignored) covers the host.
bool NoProxyCovers(const std::string& noProxy, const std::string& host);

// The updater's transport: everything from the quote host when the state
// says so; else "file:" addresses from the disk and the others over HTTP.
UpdateTransport UpdaterTransport();
