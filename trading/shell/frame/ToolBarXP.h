#pragma once
// The main frame's toolbar: flat buttons on a lightened face, hot and
// checked buttons outlined and tinted in the highlight colour, and the
// market filter, its label and the code filter over places of their own,
// which a vertical dock hides.

#include <QToolBar>

#include <map>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;

class CToolBarXP : public QToolBar {
public:
    explicit CToolBarXP(QWidget* parent = nullptr);

    // A command button with its tool tip.
    QAction* AddCommand(int id, const QString& tip, bool checkable = false);
    // A place carrying a control; the control gets the id as its name.
    QAction* AddControl(int id, QWidget* control, int width);
    QAction* Command(int id) const;
    QAction* ControlPlace(int id) const;
    // Vertical: every control place hidden; horizontal: shown (unless the
    // frame hid it for good).
    void ApplyDirection(Qt::Orientation orientation);
    void HidePlace(int id);
    // The stylesheet's colours (COLORREF): face, hot, checked, pressed.
    struct Look {
        unsigned face, hot, checked, pressed, outline;
    };
    static Look CurrentLook();

private:
    std::map<int, QAction*> m_commands;
    std::map<int, QAction*> m_places;
    std::map<int, bool> m_hiddenForGood;
};
