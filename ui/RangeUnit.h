// The range row: one input range's label and its two calibration entries,
// reading "label × scale + offset". The entries live only in the two fields;
// the row neither checks nor converts them.
#pragma once

#include "ui_RangeUnit.h"

#include <QFrame>

namespace tarnwick {

class TRangeFrame : public QFrame, private Ui::RangeFrame {
    Q_OBJECT

public:
    explicit TRangeFrame(QWidget* owner);

    // Shows `name` as the row's label and names the two fields after it for
    // screen readers ("Scale 0-10 V", "Offset 0-10 V").
    void setRangeName(const QString& name);

    using Ui::RangeFrame::OffsetEdit;
    using Ui::RangeFrame::OffsetLabel;
    using Ui::RangeFrame::RangeLabel;
    using Ui::RangeFrame::ScaleEdit;
    using Ui::RangeFrame::ScaleLabel;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void AfterConstruction();
    void arrange();
};

} // namespace tarnwick
