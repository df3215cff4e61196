/*
 * Paints a group box with an etched frame whose top edge runs at half the caption's text height.
 * The caption is drawn over a gap clipped out of that edge, 6 pixels from the left, with 2 pixels
 * of padding on each side.
 */
#include "CaptionedGroupBox.h"

#include <QPainter>
#include <QStyle>
#include <qdrawutil.h>

void CaptionedGroupBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QFontMetrics metrics = fontMetrics();
    const QRect caption(6, 0, metrics.horizontalAdvance(title()) + 4, metrics.height());

    // An etched frame, broken where the caption stands.
    painter.save();
    painter.setClipRegion(QRegion(rect()).subtracted(caption));
    qDrawShadeRect(&painter, rect().adjusted(0, metrics.height() / 2, 0, 0), palette(), true, 1, 0);
    painter.restore();

    style()->drawItemText(&painter, caption.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, palette(), isEnabled(),
                          title(), QPalette::WindowText);
}
