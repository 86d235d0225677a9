#include "MainUnit.h"

#include "Arrangement.h"
#include "ControlTexts.h"
#include "QtGeometry.h"
#include "QtText.h"
#include "TarnwickApplication.h"
#include "TextRules.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QLocale>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QWindow>

namespace tarnwick {

namespace {

// A plain widget reads to screen readers as a filler; the main window is to be
// announced as the program's window, as desktop programs' are, with the
// caption as its name.
QAccessibleInterface* mainFormAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String(TMainForm::staticMetaObject.className()) &&
        object->isWidgetType()) {
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    }
    return nullptr;
}

} // namespace

TMainForm::TMainForm(QWidget* parent)
    : QWidget(parent)
    , link_(*this) {
    [[maybe_unused]] static const bool accessibleAsWindow = [] {
        QAccessible::installFactory(mainFormAccessible);
        return true;
    }();
    setupUi(this);
    writeTexts();
    connect(ConnectButton, &QPushButton::clicked, this, [this] { buttons_.ConnectButtonClick(); });
    connect(DisconnectButton, &QPushButton::clicked, this,
            [this] { buttons_.DisconnectButtonClick(); });
    connect(Button1, &QPushButton::clicked, this, [this] { buttons_.Button1Click(); });

    // The notice lies beneath the two buttons, so a shown button covers it.
    // Covered, it is hidden too, so that screen readers do not report it.
    Label1->lower();
    ConnectButton->installEventFilter(this);
    DisconnectButton->installEventFilter(this);
    uncoverNotice();

    formScrollBar_ = new QScrollBar(Qt::Vertical, this);
    formScrollBar_->setFocusPolicy(Qt::NoFocus);
    formScrollBar_->setSingleStep(ScrollArrowStep);
    // The bars move only once a dragged thumb is let go.
    formScrollBar_->setTracking(false);
    formScrollBar_->hide();
    connect(formScrollBar_, &QScrollBar::valueChanged, this, &TMainForm::arrange);

    FormCreate();
    MainScroll->widget()->installEventFilter(this);
    readDecimalSeparator();
    HostEdit->setFocus();
    resize(toQSize(MainFormClientSize));
    arrange();
}

void TMainForm::writeTexts() {
    HostEdit->setText(toQString(DefaultHost));
    HostEdit->setAccessibleName(toQString(HostFieldName));
    Label1->setText(toQString(ConnectingNotice));
    const auto describe = [](QPushButton* button, std::string_view caption,
                             std::string_view description) {
        button->setText(toQString(caption));
        button->setAccessibleName(toQString(caption));
        button->setAccessibleDescription(toQString(description));
    };
    describe(ConnectButton, ConnectCaption, ConnectDescription);
    describe(DisconnectButton, DisconnectCaption, DisconnectDescription);
    describe(Button1, UpdateCaption, UpdateDescription);
}

void TMainForm::FormCreate() {
    QWidget* content = MainScroll->widget();
    QWidget* previous = DisconnectButton;
    for (std::int32_t code = 0; code < RangeCount; ++code) {
        auto* row = new TRangeFrame(this);
        RangeFrames[code] = row;
        row->setRangeName(toQString(RangeNames[code]));
        row->setParent(content);
        row->show();
        // Placed rows go to the end of the window's focus chain; they belong
        // between the button spot and Update.
        setTabOrder(previous, row->ScaleEdit);
        setTabOrder(row->ScaleEdit, row->OffsetEdit);
        previous = row->OffsetEdit;
    }
    setTabOrder(previous, Button1);
    arrangeScrollContent();
}

std::string TMainForm::readHostText() {
    return HostEdit->text().toLocal8Bit().toStdString();
}

void TMainForm::setConnectVisible(bool visible) {
    showButton(ConnectButton, visible);
}

void TMainForm::setDisconnectVisible(bool visible) {
    showButton(DisconnectButton, visible);
}

void TMainForm::showButton(QPushButton* button, bool visible) {
    // A focused widget that hides passes the focus on; the pressed button is to
    // leave the window with no focus at all instead.
    if (!visible && focusWidget() == button) {
        button->clearFocus();
    }
    button->setVisible(visible);
}

void TMainForm::repaintNow() {
    repaint();
}

void TMainForm::setStatus(std::string_view text) {
    setWindowTitle(toQString(text));
}

std::string TMainForm::readScaleText(std::int32_t range) {
    return RangeFrames.at(static_cast<std::size_t>(range))->ScaleEdit->text().toStdString();
}

std::string TMainForm::readOffsetText(std::int32_t range) {
    return RangeFrames.at(static_cast<std::size_t>(range))->OffsetEdit->text().toStdString();
}

void TMainForm::openCalibrationFile(const std::string& path) {
    buttons_.openCalibrationFile(path, [this](const CalibrationRow& row) {
        const TRangeFrame& frame = *RangeFrames.at(static_cast<std::size_t>(row.range));
        frame.ScaleEdit->setText(toQString(row.scaleText));
        frame.OffsetEdit->setText(toQString(row.offsetText));
    });
}

void TMainForm::keepRecords(const std::string& folder, const std::string& device,
                            const std::string& operatorName,
                            const std::optional<std::string>& signKey) {
    buttons_.keepRecords([&]() -> RunRecorder* {
        records_ = std::make_unique<WindowRecords>(
            WindowRecordOptions{folder, device, operatorName, "tarnwick",
                                [this] { return HostEdit->text().toStdString(); }, signKey});
        return records_.get();
    });
}

void TMainForm::showError(const std::exception& error) {
    TTarnwickApplication::showCaughtError(error);
}

void TMainForm::setVisible(bool visible) {
    if (visible && !shownOnce_) {
        shownOnce_ = true;
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QPoint position = screen->geometry().topLeft() +
                                    toQPoint(centredPosition(fromQSize(screen->geometry().size())));
            // The centred position is the frame's. A position set before the
            // native window exists counts the frame in, and the window manager
            // then puts the frame's corner there; once it exists, Qt would
            // place the inside there, the frame being unknown until shown.
            if (windowHandle() == nullptr) {
                move(position);
            } else {
                windowHandle()->setFramePosition(position);
            }
        }
    }
    QWidget::setVisible(visible);
}

bool TMainForm::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate && !activatedOnce_) {
        activatedOnce_ = true;
        // Activation focuses the first field without selecting; the whole
        // address is to be selected so that typing replaces it.
        if (focusWidget() == HostEdit) {
            HostEdit->selectAll();
        }
    }
    return QWidget::event(event);
}

void TMainForm::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LocaleChange) {
        readDecimalSeparator();
    }
    QWidget::changeEvent(event);
}

void TMainForm::readDecimalSeparator() {
    link_.setDecimalSeparator(decimalSeparatorFrom(QLocale().decimalPoint().toStdString()));
}

void TMainForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

void TMainForm::arrange() {
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, formScrollBar_);
    const MainFormGeometry form = arrangeMainForm(fromQSize(size()), extent);

    formScrollBar_->setRange(0, form.formScrollMaximum);
    formScrollBar_->setPageStep(height());
    formScrollBar_->setGeometry(width() - extent, 0, extent, height());
    formScrollBar_->setVisible(form.formScrollBar);
    const QPoint scrolled(0, form.formScrollBar ? -formScrollBar_->value() : 0);

    Panel2->setGeometry(toQRect(form.topBar).translated(scrolled));
    MainScroll->setGeometry(toQRect(form.mainScroll).translated(scrolled));
    Panel1->setGeometry(toQRect(form.bottomBar).translated(scrolled));
    HostEdit->setGeometry(toQRect(form.hostEdit));
    ConnectButton->setGeometry(toQRect(form.buttonSpot));
    DisconnectButton->setGeometry(toQRect(form.buttonSpot));
    Label1->setGeometry(toQRect(form.buttonSpot));
    Button1->setGeometry(toQRect(form.updateButton));
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == MainScroll->widget() && event->type() == QEvent::Resize) {
        arrangeScrollContent();
    } else if ((watched == ConnectButton || watched == DisconnectButton) &&
               (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)) {
        uncoverNotice();
    }
    return QWidget::eventFilter(watched, event);
}

void TMainForm::uncoverNotice() {
    Label1->setVisible(ConnectButton->isHidden() && DisconnectButton->isHidden());
}

void TMainForm::arrangeScrollContent() {
    // Docked to the top in the order placed: the spacer, then the rows by code.
    const int width = MainScroll->widget()->width();
    Bevel1->setGeometry(0, 0, width, RowSpacerHeight);
    int top = RowSpacerHeight;
    for (TRangeFrame* row : RangeFrames) {
        row->setGeometry(0, top, width, RangeRowHeight);
        top += RangeRowHeight;
    }
    MainScroll->widget()->setMinimumHeight(top);
}

} // namespace tarnwick
