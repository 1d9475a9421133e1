#pragma once
// A typed route: what one part of a program needs of another part above it
// (the frame, the application, the link), declared as an interface next to
// the code that needs it and provided once by the program's start-up.
//
//     class ViewHost : public plat::Routed<ViewHost> {
//     public:
//         virtual void ShowAssistPage(int index) = 0;
//     };
//     ...
//     ViewHost::Provide(&app);          // apps/<program>, at start-up
//     if (ViewHost* host = ViewHost::Get()) host->ShowAssistPage(2);
//
// Where the caller is built by the program it takes the interface as a
// constructor argument instead. The program guard (tests/apps) lists every
// routed interface of a program's folders and fails when the started
// program leaves one unprovided, so a missing route is found by the test of
// that program, never by a customer. A test provides its own implementation
// (a fake clock, a fake dialog runner) and takes it back with Provide(nullptr).

namespace plat {

template <class Interface>
class Routed {
public:
    static void Provide(Interface* impl) noexcept { Slot() = impl; }
    // Null only in a program or test that did not provide it.
    static Interface* Get() noexcept { return Slot(); }

protected:
    Routed() = default;
    ~Routed() = default;

private:
    static Interface*& Slot() noexcept
    {
        static Interface* impl = nullptr;
        return impl;
    }
};

// Provides an implementation for a scope and restores the one before (tests).
template <class Interface>
class ScopedRoute {
public:
    explicit ScopedRoute(Interface* impl) noexcept : previous_(Interface::Get()) { Interface::Provide(impl); }
    ~ScopedRoute() { Interface::Provide(previous_); }
    ScopedRoute(const ScopedRoute&) = delete;
    ScopedRoute& operator=(const ScopedRoute&) = delete;

private:
    Interface* previous_;
};

} // namespace plat
