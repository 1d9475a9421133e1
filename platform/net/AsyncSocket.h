#pragma once
// Non-blocking TCP sockets that report their events on the thread that
// created them (the GUI thread), the way the suite's links were written:
// derive, override the On* handlers, and act in them.
//
// Events follow the socket-object model the links expect: OnConnect once
// the connect finished (0 or the error code), then OnSend; OnReceive when
// bytes arrived, announced again only after Receive was called; OnSend
// again once a Send that would have blocked can go on; OnClose when the
// peer closed (0) or reset the connection (the error code). A handler may
// delete its socket object.

#include "platform/base/WinTypes.h"
#include "platform/net/Socket.h"

#include <memory>
#include <string>

class QSocketNotifier;

constexpr long FD_READ = 0x01;
constexpr long FD_WRITE = 0x02;
constexpr long FD_OOB = 0x04;
constexpr long FD_ACCEPT = 0x08;
constexpr long FD_CONNECT = 0x10;
constexpr long FD_CLOSE = 0x20;
constexpr long FD_ALL_EVENTS = FD_READ | FD_WRITE | FD_OOB | FD_ACCEPT | FD_CONNECT | FD_CLOSE;

class CAsyncSocket {
public:
    CAsyncSocket();
    virtual ~CAsyncSocket();
    CAsyncSocket(const CAsyncSocket&) = delete;
    CAsyncSocket& operator=(const CAsyncSocket&) = delete;

    // A non-blocking stream socket, bound when a port or address is given.
    BOOL Create(UINT port = 0, long events = FD_ALL_EVENTS, const char* address = nullptr);
    // Resolves the host (dotted or by name) and starts the connect: FALSE
    // with WSAEWOULDBLOCK while it is under way (OnConnect tells the end),
    // FALSE with another code when it could not start.
    BOOL Connect(const char* host, UINT port);
    BOOL Listen(int backlog = 5);
    // Takes a waiting connection into `connected` (which must not hold a
    // socket yet).
    BOOL Accept(CAsyncSocket& connected);
    // One receive or send: byte count, 0 when the peer closed (Receive),
    // SOCKET_ERROR with WSAEWOULDBLOCK when nothing can move now.
    int Receive(void* buffer, int length, int flags = 0);
    int Send(const void* data, int length, int flags = 0);
    // Chooses the events reported.
    BOOL AsyncSelect(long events = FD_ALL_EVENTS);
    BOOL ShutDown(int how = 1);
    void Close();
    // Takes over a connected socket (made non-blocking) / hands it back.
    BOOL Attach(SOCKET s, long events = FD_ALL_EVENTS);
    SOCKET Detach();
    BOOL GetPeerName(std::string& address, UINT& port) const;

    static int GetLastError() { return WSAGetLastError(); }

    SOCKET m_hSocket = INVALID_SOCKET;

protected:
    virtual void OnReceive(int errorCode);
    virtual void OnSend(int errorCode);
    virtual void OnConnect(int errorCode);
    virtual void OnClose(int errorCode);
    virtual void OnAccept(int errorCode);

private:
    void MakeNotifiers();
    void DropNotifiers();
    void ReadReady();
    void WriteReady();
    void Arm();

    QSocketNotifier* m_read = nullptr;
    QSocketNotifier* m_write = nullptr;
    long m_events = 0;
    bool m_connecting = false;
    bool m_listening = false;
    bool m_readArmed = false;
    bool m_writeWanted = false;
    bool m_closed = false;
    // Cleared when the object goes away, so a handler may delete it.
    std::shared_ptr<bool> m_alive;
};
