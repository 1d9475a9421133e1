#pragma once
// The small pop-up message window of the advertisement rotation: a topmost
// frameless window at the bottom right of the screen, a gradient between two
// background colours, the text on its own background and colour, and a link
// line under it. It closes itself after its stay time or on a click of its
// close mark.

#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

class QLabel;

struct PopvueStyle {
    unsigned back1 = 0xF5EADC;  // COLORREF: r + 256 g + 65536 b
    unsigned back2 = 0xDCDAC2;
    unsigned textBack = 0xFFFFFF;
    unsigned textColor = 0x000000;
    int width = 320, height = 220;
    int style = 0;
    int staySeconds = 20;
};

class Popvue : public QWidget {
public:
    Popvue(const QString& title, const QString& text, const QString& linkText, const PopvueStyle& style,
           QWidget* parent = nullptr);

    // A click on the text (the advertisement's own address) and on the link
    // line.
    std::function<void()> onTextClicked;
    std::function<void()> onLinkClicked;

    // Shows at the bottom right of the available screen area and starts the
    // stay timer.
    void Pop();
    int StaySeconds() const { return m_stay; }
    QLabel* TextLabel() const { return m_text; }
    QLabel* LinkLabel() const { return m_link; }

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    PopvueStyle m_style;
    QString m_title;
    QLabel* m_text;
    QLabel* m_link;
    QLabel* m_close;
    QTimer m_timer;
    int m_stay;
};
