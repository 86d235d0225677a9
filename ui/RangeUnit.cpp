/*
 * One range's row of labels and entry fields, filled with default texts and laid out from its
 * width alone. Construction creates the widgets first, then the texts and a first layout; later
 * layouts follow resize events, such as those caused when the main window sizes its rows.
 */
#include "RangeUnit.h"

#include "Arrangement.h"
#include "ControlTexts.h"
#include "QtGeometry.h"
#include "QtText.h"

namespace tarnwick {

TRangeFrame::TRangeFrame(QWidget* owner)
    : QFrame(owner) {
    setupUi(this);
    // Must follow setupUi, which creates the labels and fields used there.
    AfterConstruction();
}

void TRangeFrame::AfterConstruction() {
    // Every row comes from the same design under the same name; nothing finds a
    // row by name, so the name goes.
    setObjectName(QString());
    ScaleEdit->setText(toQString(DefaultScale));
    OffsetEdit->setText(toQString(DefaultOffset));
    ScaleLabel->setText(toQString(ScaleSign));
    OffsetLabel->setText(toQString(OffsetSign));
    arrange();
}

void TRangeFrame::setRangeName(const QString& name) {
    RangeLabel->setText(name);
    const std::string rangeName = name.toStdString();
    // The fields' accessible names include the range, so that a screen reader can tell the same
    // field in different rows apart.
    ScaleEdit->setAccessibleName(toQString(scaleFieldName(rangeName)));
    OffsetEdit->setAccessibleName(toQString(offsetFieldName(rangeName)));
}

void TRangeFrame::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    arrange();
}

void TRangeFrame::arrange() {
    // The height plays no part: the rectangles use the fixed row height.
    const RangeRowGeometry row = arrangeRangeRow(width());
    RangeLabel->setGeometry(toQRect(row.rangeLabel));
    ScaleLabel->setGeometry(toQRect(row.scaleLabel));
    ScaleEdit->setGeometry(toQRect(row.scaleEdit));
    OffsetLabel->setGeometry(toQRect(row.offsetLabel));
    OffsetEdit->setGeometry(toQRect(row.offsetEdit));
}

} // namespace tarnwick
