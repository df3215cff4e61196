// A group box whose caption is set into the top line of its frame, near the left end, so that the
// frame starts at half the caption's height and the space below the caption belongs to the box.
#pragma once

#include <QGroupBox>

class CaptionedGroupBox : public QGroupBox {
    Q_OBJECT
public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent* event) override;
};
