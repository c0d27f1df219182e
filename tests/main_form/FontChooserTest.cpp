/*
 * Clicks the form's font button and checks what becomes of three fonts: the one the font dialog
 * holds, the window canvas's and the image canvas's. The first tests put a function in place of
 * the dialog, whose return value is OK or Cancel; the later ones open the real Qt dialog and work
 * its widgets from a timer while the click is still waiting. In both, Cancel must leave the fonts
 * alone, and OK must copy the dialog's font, unturned, to both canvases. One test also compares
 * the button with the font given as an option.
 */
#include "control/ShowOptions.h"
#include "support/FormFixture.h"
#include "support/Raster.h"
#include "text/TextOutRotated.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QPushButton>
#include <QTimer>

namespace {


using FontChooser = FormFixture;

TEST_F(FontChooser, ShowsTheFaceNameAloneAndCancelChangesNothing)
{
    TForm1* f = Open(400, 300);
    // Something black has to be on the window, or the clearing could not be seen.
    f->Canvas()->Pen.SetColor(clBlack);
    f->Canvas()->Rectangle(10, 10, 100, 100);
    // Drawing turned text leaves the canvas's font turned, at 450 tenths of a degree here and 300
    // on the image. The two angles differ so that a mix-up of the canvases would show.
    TextOutRotated(f->Canvas(), 50, 50, "A", 5, 45, 0, 0);
    f->Canvas()->Font.SetColor(clBlue);
    TextOutRotated(f->Image1->Canvas(), 50, 50, "A", 5, 30, 0, 0);
    services.fontDialog = [](TFont&) { return false; };

    f->BitBtn1Click(f);

    ASSERT_EQ(services.boxes.size(), 1u);
    // The face name is stored in Big5, so the expected text is given as bytes and not as a UTF-8
    // literal.
    EXPECT_EQ(services.boxes[0].text, "\xa5\xfe\xaf\x75\xc3\x43\xc5\xe9");  // 全真顏體
    EXPECT_FALSE(services.boxes[0].error);
    EXPECT_EQ(f->Canvas()->Pixel(10, 10), clWhite) << "the window is cleared even on Cancel";
    EXPECT_EQ(EscapementOf(f->Canvas()->Font), 450);
    EXPECT_EQ(f->Canvas()->Font.Color(), clBlue);
    EXPECT_EQ(EscapementOf(f->Image1->Canvas()->Font), 300);
}

TEST_F(FontChooser, OkPutsTheChoiceUnturnedOnBothCanvasesAndTheNextUseNamesIt)
{
    TForm1* f = Open(400, 300);
    TextOutRotated(f->Canvas(), 50, 50, "A", 5, 45, 0, 0);
    TextOutRotated(f->Image1->Canvas(), 50, 50, "A", 5, 45, 0, 0);

    // OK with nothing changed still takes every rotation and colour away.
    services.fontDialog = [](TFont&) { return true; };
    // This blue is on the canvas and not in the dialog's font, which is red, so OK replaces it
    // even though nothing was chosen.
    f->Canvas()->Font.SetColor(clBlue);
    f->BitBtn1Click(f);
    EXPECT_EQ(EscapementOf(f->Canvas()->Font), 0);
    EXPECT_EQ(EscapementOf(f->Image1->Canvas()->Font), 0);
    EXPECT_EQ(f->Canvas()->Font.Color(), clRed);

    services.fontDialog = [](TFont& font) {
        font.SetName("Arial");
        font.SetSize(20);
        font.SetStyle(fsItalic);
        font.SetColor(clBlue);
        return true;
    };
    f->BitBtn1Click(f);
    for (TCanvas* canvas : {f->Canvas(), f->Image1->Canvas()}) {
        EXPECT_EQ(canvas->Font.Name(), "Arial");
        EXPECT_EQ(canvas->Font.Size(), 20);
        EXPECT_EQ(canvas->Font.Style(), TFontStyles(fsItalic));
        EXPECT_EQ(canvas->Font.Color(), clBlue);
    }
    // Cancelling still shows the box, which now names the face taken by the OK before it.
    services.fontDialog = [](TFont&) { return false; };
    f->BitBtn1Click(f);
    EXPECT_EQ(services.boxes.back().text, "Arial");
}

// The display font given as an option (--font, the settings file) does what the chooser's OK
// does, for what a show then draws: the banner's first welcome line in the chosen colour, then,
// once a cell's character has been captured (in red, on the window), the welcome lines red.
TEST_F(FontChooser, TheFontOptionDrawsTheWelcomeLineAsTheChoosersOkDoes)
{
    // The welcome line's colour each time it changes while the banner runs one cycle.
    const auto welcomeColours = [](TForm1* f) {
        // Holds the changes of colour, not one entry for each frame: frames without a welcome line
        // are skipped, and a colour equal to the last one is not added again.
        std::vector<std::string> seen;
        f->chkRepeat->SetChecked(false);
        // The form's own handler is kept and called after the counting, so the canvas goes on
        // working as usual. It is put back before returning, since the new handler refers to a
        // local list.
        const auto previous = f->Canvas()->OnChange;
        f->Canvas()->OnChange = [&seen, f, previous](const TRect* frame) {
            const int blue = CountPixels(*f->Canvas(), 300, 620, 700, 650, clBlue);
            const int red = CountPixels(*f->Canvas(), 300, 620, 700, 650, clRed);
            // More than 50 pixels are needed, so a few stray ones do not count as a line of text.
            // Blue is asked first and wins if both are there.
            const std::string colour = blue > 50 ? "blue" : red > 50 ? "red" : "none";
            if (colour != "none" && (seen.empty() || seen.back() != colour))
                seen.push_back(colour);
            if (previous)
                previous(frame);
        };
        f->Button3Click(f);
        f->Canvas()->OnChange = previous;
        return seen;
    };
    ShowOptions options;
    std::string error;
    options.font = ParseFontSpec("全真顏體,-21,blue", error);
    ASSERT_TRUE(options.font) << error;
    // Built by hand and not by Open, because the options have to be applied after DoCreate and
    // before Show.
    form = std::make_unique<TForm1>();
    Form1 = form.get();
    form->DoCreate();
    ApplyShowOptions(*form, options);  // as the booth takes its options, before its window shows
    form->SetWindowState(wsNormal);
    form->SetClientSize(1000, 700);
    form->Show();
    // Waits for the form to become active, but gives up after 1000 turns so that a failure cannot
    // hang the test.
    for (int turn = 0; turn < 1000 && !form->Activated(); ++turn)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const std::vector<std::string> byOption = welcomeColours(form.get());

    TForm1* f = Open(1000, 700);
    // Changes the colour alone. The dialog's font already has the face and the height of -21 that
    // the option names, so both ways ask for the same font.
    services.fontDialog = [](TFont& font) {
        font.SetColor(clBlue);
        return true;
    };
    f->BitBtn1Click(f);
    const std::vector<std::string> byChooser = welcomeColours(f);
    // The chooser's list is checked against fixed colours first; otherwise two empty lists would
    // pass as equal.
    EXPECT_EQ(byChooser, (std::vector<std::string>{"blue", "red"}));
    EXPECT_EQ(byOption, byChooser);
}

}  // namespace

// The real dialog, offscreen, driven through its widgets once it is open.
namespace {

// The widgets belong to Qt's dialog and are borrowed here, so the pointers must not be used once
// it is destroyed.
struct OpenDialog {
    QDialog* dialog = nullptr;
    QFontDialog* fonts = nullptr;
    QComboBox* colours = nullptr;
    QDialogButtonBox* buttons = nullptr;
};

// Finds the visible dialog that has a font chooser inside it. With none open all the pointers are
// null, which the caller has to check.
OpenDialog FindOpenDialog()
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(top);
        if (!dialog || !dialog->isVisible())
            continue;
        OpenDialog open{dialog, dialog->findChild<QFontDialog*>(), nullptr, dialog->findChild<QDialogButtonBox*>()};
        // The colour box is the dialog's own combo box, not one inside Qt's font chooser.
        for (QComboBox* box : dialog->findChildren<QComboBox*>())
            if (!open.fonts || !open.fonts->isAncestorOf(box))
                open.colours = box;
        if (open.fonts)
            return open;
    }
    return {};
}

class RealFontDialog : public FormFixture {
protected:
    // Opens the chooser and lets `drive` work the dialog; returns what the dialog began with.
    OpenDialog Choose(TForm1* f, const std::function<void(OpenDialog&)>& drive)
    {
        OpenDialog seen;
        // The click does not return until the dialog is closed, so the work is queued beforehand
        // and runs in the dialog's own event loop. That makes it the duty of `drive` to close the
        // dialog; otherwise the click would go on waiting.
        QTimer::singleShot(0, [&] {
            seen = FindOpenDialog();
            ASSERT_NE(seen.dialog, nullptr);
            // Read before `drive` runs, as it may change the same widgets.
            startFamily = seen.fonts->currentFont().family();
            startPoints = seen.fonts->currentFont().pointSize();
            startColour = seen.colours->currentText();
            drive(seen);
        });
        f->BitBtn1Click(f);
        return seen;
    }
    static void Press(OpenDialog& d, QDialogButtonBox::StandardButton which) { d.buttons->button(which)->click(); }

    QString startFamily, startColour;
    int startPoints = 0;
};

TEST_F(RealFontDialog, OkWritesTheChosenFaceSizeStylesAndColourOntoTheFontAndBothCanvases)
{
    struct Choice {
        const char* family;
        int points;
        TFontStyles styles;
        const char* colourName;
        int height;  // the points at 96 pixels per inch, rounded
        TColor colour;
    };
    // 20 points are 20 * 96 / 72 = 26.67, rounded to 27, and 11 points are 14.67, rounded to 15;
    // the minus sign marks a character height. The second choice shares no style with the first,
    // so bold and underline must also be taken away again.
    const Choice choices[] = {
        {"Liberation Sans", 20, fsBold | fsUnderline, "Blue", -27, clBlue},
        {"Liberation Serif", 11, fsItalic | fsStrikeOut, "Green", -15, RGB(0, 128, 0)},
    };
    TForm1* f = Open(400, 300);
    for (const Choice& c : choices) {
        SCOPED_TRACE(c.family);
        Choose(f, [&c](OpenDialog& d) {
            QFont chosen(QString::fromLatin1(c.family));
            chosen.setPointSize(c.points);
            chosen.setBold(c.styles & fsBold);
            chosen.setItalic(c.styles & fsItalic);
            chosen.setUnderline(c.styles & fsUnderline);
            chosen.setStrikeOut(c.styles & fsStrikeOut);
            d.fonts->setCurrentFont(chosen);
            d.colours->setCurrentIndex(d.colours->findText(QString::fromLatin1(c.colourName)));
            Press(d, QDialogButtonBox::Ok);
        });
        for (TFont* font : {&f->FontDialog1->Font, &f->Canvas()->Font, &f->Image1->Canvas()->Font}) {
            EXPECT_EQ(font->Name(), c.family);
            EXPECT_EQ(font->Height(), c.height);
            EXPECT_EQ(font->Style(), c.styles);
            EXPECT_EQ(font->Color(), c.colour);
        }
    }
}

TEST_F(RealFontDialog, StartsOnTheSubstituteFaceInPointsAndTheFontColour)
{
    TForm1* f = Open(400, 300);
    Choose(f, [](OpenDialog& d) { Press(d, QDialogButtonBox::Cancel); });
    EXPECT_EQ(startFamily, QStringLiteral("AR PL UKai TW")) << "the installed face 全真顏體 maps to";
    // 21 * 72 / 96 = 15.75, shown as 16 whole points.
    EXPECT_EQ(startPoints, 16) << "height -21 in points";
    EXPECT_EQ(startColour, QStringLiteral("Red"));
}

TEST_F(RealFontDialog, OkUnchangedKeepsTheStoredFaceNameAndCancelKeepsEverything)
{
    TForm1* f = Open(400, 300);
    TextOutRotated(f->Canvas(), 50, 50, "A", 5, 45, 0, 0);
    // Changes the face, size and colour in the widgets before cancelling, to show that nothing
    // reaches the fonts until OK.
    Choose(f, [](OpenDialog& d) {
        QFont other(QStringLiteral("Liberation Sans"));
        other.setPointSize(30);
        d.fonts->setCurrentFont(other);
        d.colours->setCurrentIndex(d.colours->findText(QStringLiteral("Green")));
        Press(d, QDialogButtonBox::Cancel);
    });
    EXPECT_EQ(f->FontDialog1->Font.Name(), "\xa5\xfe\xaf\x75\xc3\x43\xc5\xe9");  // 全真顏體
    EXPECT_EQ(f->FontDialog1->Font.Height(), -21);
    EXPECT_EQ(f->FontDialog1->Font.Color(), clRed);
    EXPECT_EQ(EscapementOf(f->Canvas()->Font), 450) << "Cancel leaves the window font turned";

    // The dialog shows the substitute face and 16 points, yet an untouched OK must not write the
    // substitute's name into the font. The height survives as well: 16 * 96 / 72 = 21.33, which
    // rounds back to 21.
    Choose(f, [](OpenDialog& d) { Press(d, QDialogButtonBox::Ok); });
    for (TFont* font : {&f->FontDialog1->Font, &f->Canvas()->Font, &f->Image1->Canvas()->Font}) {
        EXPECT_EQ(font->Name(), "\xa5\xfe\xaf\x75\xc3\x43\xc5\xe9") << "not its substitute's name";
        EXPECT_EQ(font->Height(), -21);
        EXPECT_EQ(font->Style(), TFontStyles(0));
        EXPECT_EQ(font->Color(), clRed);
    }
    EXPECT_EQ(EscapementOf(f->Canvas()->Font), 0) << "OK puts the display font back unturned";
}

TEST_F(RealFontDialog, EscapeCancelsAndEnterAcceptsTheWholeDialogAtOnce)
{
    struct Case {
        const char* where;  // the widget of Qt's chooser that has the focus
        int key;
        bool accepted;
    };
    // The list and the text field are both tried because either could use up the key for itself,
    // which would leave the dialog open and ask for a second press.
    const Case cases[] = {
        {"list", Qt::Key_Escape, false}, {"list", Qt::Key_Return, true},  {"list", Qt::Key_Enter, true},
        {"field", Qt::Key_Escape, false}, {"field", Qt::Key_Return, true}, {"field", Qt::Key_Enter, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.where) + " key " + std::to_string(c.key));
        TForm1* f = Open(400, 300);
        bool closedAtOnce = false;
        Choose(f, [&](OpenDialog& d) {
            QFont chosen(QStringLiteral("Liberation Sans"));
            chosen.setPointSize(30);
            d.fonts->setCurrentFont(chosen);
            // The cast gives both branches one type; a list view pointer and a line edit pointer
            // have no common one.
            QWidget* target = std::string(c.where) == "list" ? static_cast<QWidget*>(d.fonts->findChild<QAbstractItemView*>())
                                                             : d.fonts->findChild<QLineEdit*>();
            ASSERT_NE(target, nullptr);
            target->setFocus();
            QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);
            QApplication::sendEvent(target, &press);
            // sendEvent returns after the key has been handled, so the dialog must be hidden by
            // now. If it is not, reject() closes it, and the test fails below instead of waiting
            // for ever.
            closedAtOnce = !d.dialog->isVisible();
            if (!closedAtOnce)
                d.dialog->reject();
        });
        EXPECT_TRUE(closedAtOnce) << "one key press answers the whole dialog";
        // 30 points are 30 * 96 / 72 = 40 pixels; -21 is the height the form starts with.
        EXPECT_EQ(f->FontDialog1->Font.Height(), c.accepted ? -40 : -21);
        // gtest sets the fixture up once for the whole test, so the loop renews it. Otherwise the
        // height of -40 from an accepted case could reach the next one, which may expect -21.
        TearDown();
        SetUp();
    }
}

}  // namespace
