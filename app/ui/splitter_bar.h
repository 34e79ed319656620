#pragma once

// CSplitterBar: a bar between two sibling widgets that the user drags to move the
// boundary between them. After every completed drag it sends its parent an event of
// type kSplitterMovedEvent (2024).

#include "app/ui/splitter_geometry.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

class QRubberBand;

namespace quillet::ui {

inline constexpr QEvent::Type kSplitterMovedEvent = static_cast<QEvent::Type>(2024);

class CSplitterBar : public QWidget {
    Q_OBJECT

public:
    // A bar with control id `id` over `parent`; horizontal bars move up and down. The
    // limits start as the parent's whole extent along the axis.
    CSplitterBar(QWidget* parent, int id, bool horizontal);

    // Places the bar on the first pane's bottom (right) edge, lays the panes out around
    // it and remembers the limits it may move between.
    void SetPanes(QWidget* first, QWidget* second);

    int Id() const { return id_; }
    bool Horizontal() const { return horizontal_; }
    bool Tracking() const { return tracking_; }
    SplitterLimits Limits() const { return limits_; }

    // The border metric by which each pane overlaps the bar.
    static constexpr int kBorder = 1;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void LayoutPanes();
    void ShowDragRect(const QPoint& parentPoint);
    int AxisCoordinate(const QPoint& parentPoint) const;

    int id_;
    bool horizontal_;
    QPointer<QWidget> first_;
    QPointer<QWidget> second_;
    SplitterLimits limits_;
    bool tracking_ = false;
    QRect dragStart_;
    QRubberBand* dragRect_ = nullptr;
};

// Qt rectangle <-> edge rectangle.
Edges EdgesOf(const QRect& rect);
QRect RectOf(const Edges& edges);

} // namespace quillet::ui
