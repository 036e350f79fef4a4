// The window under another palette and at another scale: the navigator's
// glyphs stand out from the button face in a light and a dark palette and
// are drawn at the device pixel ratio; a palette change at run time reaches
// the window, the grids and the navigator; a focused grid looks focused,
// with rows and without; right to left, the arrows are mirrored; the boxes
// and menus in the window's font.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

#include "Driver.h"

namespace {

QPalette DarkPalette() {
    QPalette p;
    const QColor face(53, 53, 53), base(42, 42, 42), text(230, 230, 230), disabled(127, 127, 127);
    p.setColor(QPalette::Window, face);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, QColor(66, 66, 66));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, face);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Highlight, QColor(42, 130, 218));
    p.setColor(QPalette::HighlightedText, Qt::white);
    for (QPalette::ColorRole r : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, r, disabled);
    return p;
}

// A new application palette, as a desktop's theme switch sets it; the
// widgets hear of it from the event loop.
void SetApplicationPalette(const QPalette& p) {
    QApplication::setPalette(p);
    QApplication::processEvents();
}

// The application palette for the length of a scope.
class PaletteScope {
public:
    explicit PaletteScope(const QPalette& p) { SetApplicationPalette(p); }
    ~PaletteScope() { SetApplicationPalette(saved_); }

private:
    QPalette saved_ = QApplication::palette();
};

// The strongest contrast of any pixel of the glyph, the 16x16 middle of a
// navigator button as it is painted, against the button's face.
double GlyphContrast(QAbstractButton* button) {
    const QImage shot = button->grab().toImage();
    const QRect glyph(shot.width() / 2 - 8, shot.height() / 2 - 8, 16, 16);
    const QColor face = button->palette().color(QPalette::Button);
    double best = 1;
    for (int y = glyph.top(); y <= glyph.bottom(); ++y)
        for (int x = glyph.left(); x <= glyph.right(); ++x) best = std::max(best, Contrast(shot.pixelColor(x, y), face));
    return best;
}

// The colours a glyph is drawn in: its fully opaque pixels.
std::set<QRgb> GlyphInk(QAbstractButton* button, QIcon::Mode mode) {
    const QImage img = button->icon().pixmap(QSize(16, 16), 1.0, mode).toImage().convertToFormat(QImage::Format_ARGB32);
    std::set<QRgb> ink;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) == 255) ink.insert(img.pixel(x, y));
    return ink;
}

// The largest difference of any colour channel or alpha between two images
// of the same size (antialiased edges may differ by a little when a shape
// is drawn mirrored); 256 when the sizes differ.
int MaxDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return 256;
    const QImage x = a.convertToFormat(QImage::Format_ARGB32), y = b.convertToFormat(QImage::Format_ARGB32);
    int most = 0;
    for (int r = 0; r < x.height(); ++r)
        for (int c = 0; c < x.width(); ++c) {
            const QRgb p = x.pixel(c, r), q = y.pixel(c, r);
            for (int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q), qAlpha(p) - qAlpha(q)})
                most = std::max(most, std::abs(d));
        }
    return most;
}

}  // namespace

TEST_F(WindowTest, NavigatorGlyphsStandOutFromTheButtonFaceInLightAndDarkPalettes) {
    struct Case {
        const char* name;
        QPalette palette;
    };
    const Case cases[] = {{"light", QApplication::palette()}, {"dark", DarkPalette()}};
    for (const Case& c : cases) {
        PaletteScope scope(c.palette);
        for (int b = 0; b < NavigateBtnCount; ++b) {
            QAbstractButton* button = Form1->DBNavigator1->Button(static_cast<TNavigateBtn>(b));
            ASSERT_EQ(button->palette().color(QPalette::Button), c.palette.color(QPalette::Button)) << c.name;
            const double contrast = GlyphContrast(button);
            // 4.5 is what text needs; a disabled glyph is dimmed on purpose but still there.
            if (button->isEnabled()) EXPECT_GE(contrast, 4.5) << c.name << " " << button->objectName().toStdString();
            else EXPECT_GE(contrast, 1.5) << c.name << " " << button->objectName().toStdString();
        }
    }
}

TEST_F(WindowTest, NavigatorGlyphsAreDrawnAtTheDevicePixelRatio) {
    for (qreal ratio : {1.0, 1.5, 2.0, 3.0}) {
        for (int b = 0; b < NavigateBtnCount; ++b) {
            const QPixmap pm = Form1->DBNavigator1->Button(static_cast<TNavigateBtn>(b))->icon().pixmap(QSize(16, 16), ratio);
            EXPECT_EQ(pm.size(), QSize(16, 16) * ratio) << ratio << " button " << b;
            EXPECT_EQ(pm.devicePixelRatio(), ratio) << ratio << " button " << b;
        }
    }
}

// Right to left (as -reverse makes it) the navigator's order is mirrored,
// and so are its four move glyphs and the grid's current-row arrow; the
// other glyphs mean the same either way.
TEST_F(WindowTest, RightToLeftMirrorsTheGlyphsAndTheCurrentRowArrow) {
    auto glyphs = [] {
        std::vector<QImage> out;
        for (int b = 0; b < NavigateBtnCount; ++b)
            out.push_back(Form1->DBNavigator1->Button(static_cast<TNavigateBtn>(b))->icon().pixmap(QSize(16, 16), 1.0).toImage());
        return out;
    };
    const std::vector<QImage> leftToRight = glyphs();
    Form1->DBNavigator1->Widget()->setLayoutDirection(Qt::RightToLeft);
    GridTesting::View(Form1->DBGrid1)->setLayoutDirection(Qt::RightToLeft);
    const std::vector<QImage> rightToLeft = glyphs();
    for (int b = 0; b < NavigateBtnCount; ++b) {
        const QImage& rtl = rightToLeft[static_cast<std::size_t>(b)];
        const QImage& ltr = leftToRight[static_cast<std::size_t>(b)];
        const bool moves = b <= nbLast;
        EXPECT_LE(MaxDifference(rtl, moves ? ltr.mirrored(true, false) : ltr), moves ? 8 : 0) << "button " << b;
    }
    for (TNavigateBtn asymmetric : {nbFirst, nbPost})
        EXPECT_GT(MaxDifference(leftToRight[asymmetric], leftToRight[asymmetric].mirrored(true, false)), 128) << asymmetric;
    EXPECT_EQ(Indicators(Form1->DBGrid1), "\u25C0||");
    Form1->DBNavigator1->Widget()->setLayoutDirection(Qt::LeftToRight);
    GridTesting::View(Form1->DBGrid1)->setLayoutDirection(Qt::LeftToRight);
    EXPECT_EQ(MaxDifference(glyphs()[nbFirst], leftToRight[nbFirst]), 0);
    EXPECT_EQ(Indicators(Form1->DBGrid1), "\u25B6||");
}

// The palette changes while the window is open, to dark and back: every
// colour the layout names by its system colour, and the glyphs, follow.
TEST_F(WindowTest, APaletteChangeReachesTheWindowTheGridsAndTheNavigator) {
    const QPalette light = QApplication::palette();
    const QPalette palettes[] = {DarkPalette(), light};
    PaletteScope scope(light);
    for (const QPalette& p : palettes) {
        const bool dark = p.color(QPalette::Window).lightness() < 128;
        SCOPED_TRACE(dark ? "dark" : "light again");
        SetApplicationPalette(p);
        QWidget* w = Form1->Window();
        EXPECT_EQ(w->palette().color(QPalette::Window), p.color(QPalette::Button)) << "clBtnFace";
        EXPECT_EQ(w->palette().color(QPalette::WindowText), p.color(QPalette::WindowText)) << "clWindowText";
        for (TDBGrid* grid : {Form1->DBGrid1, Form1->DBGrid2}) {
            QAbstractItemView* v = GridTesting::View(grid);
            EXPECT_EQ(GridTesting::Columns(grid)->palette().color(QPalette::ButtonText), p.color(QPalette::WindowText))
                << "title font clWindowText";
            EXPECT_EQ(v->palette().color(QPalette::Base), p.color(QPalette::Base));
            // What is painted: the empty part below the rows.
            const QImage shot = v->viewport()->grab().toImage();
            EXPECT_EQ(shot.pixelColor(shot.width() - 4, shot.height() - 4).rgb(), p.color(QPalette::Base).rgb());
        }
        QAbstractButton* next = Form1->DBNavigator1->Button(nbNext);
        EXPECT_EQ(GlyphInk(next, QIcon::Normal), std::set<QRgb>{p.color(QPalette::Active, QPalette::ButtonText).rgb()});
        EXPECT_EQ(GlyphInk(Form1->DBNavigator1->Button(nbFirst), QIcon::Disabled),
                  std::set<QRgb>{p.color(QPalette::Disabled, QPalette::ButtonText).rgb()});
    }
}

// Focus in a grid shows, also when the grid has no rows (the log at start):
// the grid paints differently with and without it, and the same again once
// it is back.
TEST_F(WindowTest, AFocusedGridPaintsDifferentlyFromAnUnfocusedOne) {
    Form1->Window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form1->Window()));
    for (TDBGrid* grid : {Form1->DBGrid1, Form1->DBGrid2}) {
        const std::string name = grid->Name() + (GridTesting::Model(grid)->rowCount() ? " with rows" : " without rows");
        QAbstractItemView* v = GridTesting::View(grid);
        v->setFocus();
        ASSERT_TRUE(v->hasFocus()) << name;
        const QImage focused = v->grab().toImage();
        Form1->Edit1->Widget()->setFocus();
        ASSERT_FALSE(v->hasFocus()) << name;
        const QImage unfocused = v->grab().toImage();
        v->setFocus();
        const QImage refocused = v->grab().toImage();
        EXPECT_NE(focused, unfocused) << name;
        EXPECT_EQ(focused, refocused) << name;
    }
    ASSERT_EQ(GridTesting::Model(Form1->DBGrid2)->rowCount(), 0) << "the log grid was the case without rows";
}

// The grid without the focus draws its selection in the palette's inactive
// colours, the one with it in the active ones, under a light and a dark
// palette; moving the focus to the other grid swaps them. Where a palette's
// inactive selection is its active one (Fusion's), the unfocused grid's is
// still another, with its text readable on it.
TEST_F(WindowTest, OnlyTheFocusedGridDrawsItsSelectionInTheActiveColours) {
    Form1->Window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form1->Window()));
    Do("edit 0 10");
    Apply("-1");  // the log now has a row, and so a selection
    auto withInactive = [](QPalette p) {
        p.setColor(QPalette::Inactive, QPalette::Highlight, QColor(150, 150, 150));
        p.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::black);
        return p;
    };
    auto sameInactive = [](QPalette p) {
        for (QPalette::ColorRole r : {QPalette::Highlight, QPalette::HighlightedText})
            p.setColor(QPalette::Inactive, r, p.color(QPalette::Active, r));
        return p;
    };
    // The colour a quarter into the current cell (its text is on the right).
    auto selection = [](TDBGrid* grid) {
        QAbstractItemView* v = GridTesting::View(grid);
        const QImage shot = v->viewport()->grab().toImage();
        const QRect cell = v->visualRect(v->currentIndex());
        const qreal dpr = shot.devicePixelRatio();
        return shot.pixelColor(static_cast<int>((cell.left() + cell.width() / 4) * dpr), static_cast<int>(cell.center().y() * dpr));
    };
    for (const QPalette& base : {QApplication::palette(), DarkPalette()}) {
        for (bool distinct : {true, false}) {
            const PaletteScope scope(distinct ? withInactive(base) : sameInactive(base));
            const QPalette p = QApplication::palette();
            SCOPED_TRACE(base.color(QPalette::Base).name().toStdString() + (distinct ? ", own inactive" : ", inactive as active"));
            const QColor active = p.color(QPalette::Active, QPalette::Highlight);
            for (TDBGrid* focused : {Form1->DBGrid1, Form1->DBGrid2}) {
                TDBGrid* other = focused == Form1->DBGrid1 ? Form1->DBGrid2 : Form1->DBGrid1;
                SCOPED_TRACE(focused->Name() + " focused");
                ClickCell(focused, 0);
                ASSERT_TRUE(GridTesting::View(focused)->hasFocus());
                // Within a shade: the style may draw a selection with a slight gradient.
                EXPECT_LT(Contrast(selection(focused), active), 1.15) << selection(focused).name().toStdString();
                const QColor unfocused = selection(other);
                if (distinct) {
                    EXPECT_LT(Contrast(unfocused, p.color(QPalette::Inactive, QPalette::Highlight)), 1.1)
                        << unfocused.name().toStdString();
                } else {
                    EXPECT_GT(Contrast(unfocused, active), 1.3) << "the unfocused selection looks like the focused one";
                    EXPECT_GT(Contrast(unfocused, p.color(QPalette::Active, QPalette::Text)), 4.5) << "its text is hard to read";
                }
            }
        }
    }
    EXPECT_TRUE(shown.empty());
}

// One font for every window: the boxes, the edit box's menu and a tooltip
// take the main window's face and size, not the system's message and menu
// fonts (under Wine a serif face beside the window's sans).
TEST_F(WindowTest, TheBoxesAndMenusTakeTheMainWindowsFont) {
    const QFont window = Form1->Window()->font();
    QMessageBox box(QMessageBox::Question, QStringLiteral("Form1"), QStringLiteral("Delete record?"),
                    QMessageBox::Ok | QMessageBox::Cancel);
    std::unique_ptr<QMenu> menu(Form1->Edit1->LineEdit()->createStandardContextMenu());
    struct Seen {
        const char* what;
        QFont font;
    };
    const Seen seen[] = {
        {"message box", box.font()},
        {"its button", box.button(QMessageBox::Ok)->font()},
        {"edit box menu", menu->font()},
        {"application", QApplication::font()},
    };
    for (const Seen& s : seen) {
        EXPECT_EQ(QFontInfo(s.font).family(), QFontInfo(window).family()) << s.what;
        EXPECT_EQ(s.font.pointSizeF(), window.pointSizeF()) << s.what;
    }
}
