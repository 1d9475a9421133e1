#pragma once
// The up-down control beside an edit: two arrow buttons that report one
// step up (+1) or down (-1) to the form.

#include <QWidget>

#include <functional>

class CUpDown : public QWidget {
public:
    explicit CUpDown(QWidget* parent = nullptr);
    void SetHandler(std::function<void(int delta)> handler) { m_handler = std::move(handler); }
    void Step(int delta)
    {
        if (m_handler)
            m_handler(delta);
    }

private:
    std::function<void(int)> m_handler;
};
