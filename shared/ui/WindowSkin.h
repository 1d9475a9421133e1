#pragma once
// The window skin: a style that paints the standard controls of every
// dialog flat, in gradients, without any change to the dialogs themselves.
// Push buttons, check boxes, radio buttons, bordered controls (edits, lists,
// trees, date and key fields, rich text), combo boxes and group boxes are
// skinned; every other widget keeps the look of the style underneath.
//
// Each skinned widget has a small state node (hot, and the kind it was
// classified as) from attach until it is detached or destroyed.

#include "platform/base/WinTypes.h"

#include <QHash>
#include <QProxyStyle>

#include <cstdint>

class QWidget;

namespace winskin {

enum class SkinKind : int {
    None = -1,
    PushButton = 0,
    CheckBox = 1,
    RadioButton = 2,
    Bordered = 3,
    ComboBox = 4,
    GroupBox = 5,
};

// The terminal's look and the uninstaller's (a few colours and fills differ).
enum class SkinVariant { Terminal, Uninstaller };

// State bits of a node.
constexpr uint32_t kSkinHot = 0x04;

struct SkinNode {
    SkinKind kind = SkinKind::None;
    uint32_t flags = 0;
};

SkinKind SkinClassify(const QWidget* widget);

// Fills a rectangle with four corner colours (top-left, top-right,
// bottom-left, bottom-right, each 0xBBGGRR): one vertical blend when the top
// pair and the bottom pair are each equal, else two triangles.
void SkinGradientFill(QPainter* painter, const QRect& rect, const COLORREF colours[4]);

class CWindowSkin : public QProxyStyle {
public:
    explicit CWindowSkin(SkinVariant variant = SkinVariant::Terminal, QStyle* base = nullptr);
    ~CWindowSkin() override;

    SkinVariant variant() const { return m_variant; }
    // Live nodes; a widget that is destroyed loses its node at once.
    int NodeCount() const { return static_cast<int>(m_nodes.size()); }
    const SkinNode* Node(const QWidget* widget) const;

    void polish(QWidget* widget) override;
    void unpolish(QWidget* widget) override;
    using QProxyStyle::polish;
    using QProxyStyle::unpolish;

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool Attach(QWidget* widget);
    void Detach(QWidget* widget);
    uint32_t Flags(const QWidget* widget) const;
    void PaintPushButton(const QStyleOption* option, QPainter* p, const QWidget* w) const;
    void PaintCheckBox(const QStyleOption* option, QPainter* p, const QWidget* w) const;
    void PaintRadioButton(const QStyleOption* option, QPainter* p, const QWidget* w) const;
    void PaintBorder(const QStyleOption* option, QPainter* p, const QWidget* w) const;
    void PaintComboBox(const QStyleOptionComplex* option, QPainter* p, const QWidget* w) const;
    void PaintGroupBox(const QStyleOptionComplex* option, QPainter* p, const QWidget* w) const;

    SkinVariant m_variant;
    QHash<const QWidget*, SkinNode> m_nodes;
};

// The one entry point, as the programs use it:
// - window and mode non-zero: skin that one widget; 1, or 0 when it is
//   skinned already or is not a kind the skin paints;
// - window and mode 0: unskin it; 1, or 0 when it was not skinned alone;
// - no window, mode 1: switch the skin on for the whole application (the
//   widgets that exist and all made later, each from its first polish,
//   before it paints); non-zero, or 0 when it is on;
// - no window, mode 0: switch it off again; 1, or 0 when it was off;
// - anything else: 0.
intptr_t SkinControls(QWidget* window, int mode, SkinVariant variant = SkinVariant::Terminal);
// The application's skin while it is on, else null.
CWindowSkin* ApplicationSkin();

} // namespace winskin
