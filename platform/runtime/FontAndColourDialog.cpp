#include "platform/runtime/FontAndColourDialog_p.h"

#include "platform/base/Big5.h"
#include "platform/base/QtColor.h"
#include "platform/fonts/Font.h"
#include "platform/fonts/FontHandle.h"
#include "platform/runtime/ModalDialog_p.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Qt's font chooser (face, style, size, underline, strike-out) with a colour choice beside it.
class FontAndColourDialog : public QDialog {
public:
    FontAndColourDialog(QWidget* parent, const QFont& start, TColor colour) : QDialog(parent)
    {
        setWindowTitle(QStringLiteral("Font"));
        fonts_ = new QFontDialog(this);
        fonts_->setOption(QFontDialog::NoButtons);
        fonts_->setWindowFlags(Qt::Widget);
        fonts_->setCurrentFont(start);
        startFamily_ = fonts_->currentFont().family();

        colours_ = new QComboBox(this);
        for (const NamedColour& c : kClassicColours) {
            QPixmap swatch(16, 16);
            swatch.fill(QtColor(c.colour));
            colours_->addItem(QIcon(swatch), QString::fromLatin1(c.name), QVariant::fromValue(uint(c.colour)));
        }
        int index = colours_->findData(QVariant::fromValue(uint(colour)));
        if (index < 0) {
            colours_->addItem(QStringLiteral("Custom"), QVariant::fromValue(uint(colour)));
            index = colours_->count() - 1;
        }
        colours_->setCurrentIndex(index);

        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

        auto* colourRow = new QHBoxLayout;
        colourRow->addWidget(new QLabel(QStringLiteral("Colour:"), this));
        colourRow->addWidget(colours_, 1);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(fonts_);
        layout->addLayout(colourRow);
        layout->addWidget(buttons);

        // Qt's chooser is a dialog of its own, which closes itself on Escape and when an entry
        // of its lists is activated (Enter, a double click): that answers the whole dialog,
        // never leaving an empty frame. Enter from its text fields reaches the chooser itself,
        // which has no button to press: it accepts the whole dialog too.
        connect(fonts_, &QDialog::finished, this, [this](int result) { done(result); });
        fonts_->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == fonts_ && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                accept();
                return true;
            }
        }
        return QDialog::eventFilter(watched, event);
    }

public:
    QFont ChosenFont() const { return fonts_->currentFont(); }
    QString StartFamily() const { return startFamily_; }
    TColor ChosenColour() const { return TColor(colours_->currentData().toUInt()); }

private:
    QFontDialog* fonts_;
    QComboBox* colours_;
    QString startFamily_;
};

}  // namespace

bool RunFontDialog(TFont& font, std::optional<std::chrono::milliseconds> cancelAfter)
{
    QFont start = font.Handle()->Font();
    // The dialog lists installed faces only: it starts on the face the stored name maps to.
    start.setFamily(QFontInfo(start).family());
    // The dialog speaks in points; sizes are not limited.
    start.setPointSize(font.Size() > 0 ? font.Size() : 1);
    FontAndColourDialog dialog(DialogParent(), start, font.Color());
    if (cancelAfter)
        QTimer::singleShot(*cancelAfter, &dialog, [&dialog] { dialog.reject(); });
    if (ExecModal(dialog) != QDialog::Accepted)
        return false;

    const QFont chosen = dialog.ChosenFont();
    // A face the system lacks is shown as its substitute; unless the user picked another
    // face, the stored name stays.
    if (chosen.family() != dialog.StartFamily())
        font.SetName(QStringToBig5(chosen.family()));
    font.SetSize(chosen.pointSize() > 0 ? chosen.pointSize() : font.Size());
    TFontStyles style = 0;
    if (chosen.bold())
        style |= fsBold;
    if (chosen.italic())
        style |= fsItalic;
    if (chosen.underline())
        style |= fsUnderline;
    if (chosen.strikeOut())
        style |= fsStrikeOut;
    font.SetStyle(style);
    font.SetColor(dialog.ChosenColour());
    return true;
}
