// Draws the application's icons into resources/icons/ (see draw-icons.sh).
// Every icon is 32 x 32 pixels except database.png (48 x 48), on a
// transparent background, drawn at 4 times the size and scaled down smoothly.
#include <QColor>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QString>

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

const QColor ink(0x33, 0x3b, 0x45);
const QColor paper(0xfb, 0xfb, 0xf8);
const QColor stickBlue(0x1f, 0x5f, 0xbf);
const QColor stickRed(0xc8, 0x32, 0x2a);
const QColor arrowGreen(0x2e, 0x9e, 0x3e);
const QColor carbon(0x20, 0x20, 0x20);
const QColor highlight(0xe0, 0x8a, 0x00);

// All drawing happens on a 128 x 128 canvas (192 x 192 for 48-pixel icons).
typedef std::function<void(QPainter&, double)> Drawing;

// A failed write is reported here and returned as false, so the caller can carry on with the
// remaining icons.
bool save(const QString& folder, const QString& name, int size, const Drawing& draw)
{
    const int big = size * 4;
    QImage canvas(big, big, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so whatever the drawing leaves untouched would show
    // garbage without this fill.
    canvas.fill(Qt::transparent);
    {
        // The block ends the painter before the canvas is read for scaling; its destructor
        // finishes the painting.
        QPainter p(&canvas);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        // Drawings use 128-unit coordinates whatever the icon size: size 32 gives s = 128 / 128 =
        // 1, size 48 gives s = 192 / 128 = 1.5.
        draw(p, big / 128.0);
    }
    // Scaling runs on premultiplied pixels, so the colour of transparent ones does not bleed into
    // the edges; only the result becomes plain ARGB.
    const QImage icon = canvas.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_ARGB32);
    const QString path = folder + "/" + name;
    if (!icon.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// Width is in the same 128-unit coordinates as the drawings, so 4 units end up as 1 pixel of a
// 32-pixel icon and 1.5 pixels of a 48-pixel one.
QPen pen(const QColor& c, double width, double s)
{
    QPen result(c, width * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    return result;
}

// A sheet with a folded corner covering most of the icon.
void sheet(QPainter& p, double s, double left = 22, double right = 98)
{
    QPolygonF outline;
    // The corner is cut 22 units along both edges: with right = 98 the outline runs from (76, 8)
    // to (98, 30).
    outline << QPointF(left, 8) << QPointF(right - 22, 8) << QPointF(right, 30) << QPointF(right, 120)
            << QPointF(left, 120);
    for (QPointF& point : outline)
        point *= s;
    p.setPen(pen(ink, 5, s));
    p.setBrush(paper);
    p.drawPolygon(outline);
    QPolygonF fold;
    fold << QPointF(right - 22, 8) << QPointF(right - 22, 30) << QPointF(right, 30);
    for (QPointF& point : fold)
        point *= s;
    p.setBrush(QColor(0xdd, 0xdd, 0xd8));
    p.drawPolygon(fold);
}

// Sticks of a mass spectrum standing on a baseline.
void sticks(QPainter& p, double s, const QRectF& area, const double* heights, int count, const QColor& c,
            double width = 6)
{
    p.setPen(pen(c, width, s));
    // Dividing by count + 1 leaves a full step free at both ends: 6 sticks on a width of 112 stand
    // 16 apart, the first 16 from the left edge.
    const double step = area.width() / (count + 1);
    for (int i = 0; i < count; ++i) {
        const double x = area.left() + step * (i + 1);
        // Heights are fractions of the area's height, subtracted because y grows downwards: 0.9 of
        // 54 above a bottom of 120 ends at 71.4.
        p.drawLine(QPointF(x, area.bottom()) * s, QPointF(x, area.bottom() - heights[i] * area.height()) * s);
    }
    // The baseline comes last so that it covers the round feet of the sticks.
    p.setPen(pen(ink, 4, s));
    p.drawLine(QPointF(area.left(), area.bottom()) * s, QPointF(area.right(), area.bottom()) * s);
}

// A thick arrow from `from` to `to`.
void arrow(QPainter& p, double s, QPointF from, QPointF to, const QColor& c)
{
    const QPointF d = to - from;
    const double length = std::hypot(d.x(), d.y());
    // Needs from and to to differ, since a zero length would be divided by here. u points along
    // the arrow, n across it.
    const QPointF u = d / length;
    const QPointF n(-u.y(), u.x());
    const double shaft = 9, head = 22, headLength = 26;
    // The head takes the last 26 units. From (2, 70) to (64, 70) the neck is at (38, 70), the
    // shaft spans y 61 to 79 and the head y 48 to 92. An arrow shorter than 26 would have its neck
    // behind its start.
    const QPointF neck = to - u * headLength;
    QPolygonF shape;
    shape << from + n * shaft << neck + n * shaft << neck + n * head << to << neck - n * head
          << neck - n * shaft << from - n * shaft;
    for (QPointF& point : shape)
        point *= s;
    p.setPen(pen(c.darker(140), 4, s));
    p.setBrush(c);
    p.drawPolygon(shape);
}

void text(QPainter& p, double s, const QRectF& box, const QString& t, double pixelSize, const QColor& c,
          bool bold = true)
{
    QFont font("DejaVu Sans");
    // A pixel size, unlike a point size, does not depend on the screen resolution; fractions are
    // cut off by the cast.
    font.setPixelSize(static_cast<int>(pixelSize * s));
    font.setBold(bold);
    p.setFont(font);
    p.setPen(c);
    p.drawText(QRectF(box.topLeft() * s, box.size() * s), Qt::AlignCenter, t);
}

// The opaque fill hides bond ends running to the centre, so callers draw bonds first and atoms
// over them. This also replaces the painter's pen and brush, which must be set again before
// drawing more lines.
void atom(QPainter& p, double s, QPointF at, double radius, const QColor& fill)
{
    p.setPen(pen(ink, 4, s));
    p.setBrush(fill);
    p.drawEllipse(at * s, radius * s, radius * s);
}

// A benzene ring with alternating double bonds.
void ring(QPainter& p, double s, QPointF centre, double radius)
{
    QPolygonF corners;
    for (int i = 0; i < 6; ++i) {
        // Starting at 30 degrees puts corners straight above and below the centre, so the ring
        // stands on a point.
        const double a = M_PI / 6 + i * M_PI / 3;
        corners << centre + QPointF(std::cos(a), std::sin(a)) * radius;
    }
    p.setPen(pen(carbon, 6, s));
    for (int i = 0; i < 6; ++i)
        p.drawLine(corners[i] * s, corners[(i + 1) % 6] * s);
    // Every second side gets an inner line. Moving both ends 22 % towards the centre keeps it
    // parallel to the side and shortens it to 78 %.
    for (int i = 0; i < 6; i += 2) {
        const QPointF a = corners[i] + (centre - corners[i]) * 0.22;
        const QPointF b = corners[(i + 1) % 6] + (centre - corners[(i + 1) % 6]) * 0.22;
        p.drawLine(a * s, b * s);
    }
}

void cylinder(QPainter& p, double s, const QRectF& body, int layers, const QColor& fill)
{
    // Half the height of the rim ellipses: a body 112 high with 3 layers gives 112 / 9, about
    // 12.4.
    const double rim = body.height() / (layers * 3.0);
    p.setPen(pen(ink, 5, s));
    p.setBrush(fill);
    QPainterPath shape;
    shape.moveTo(QPointF(body.left(), body.top() + rim) * s);
    shape.lineTo(QPointF(body.left(), body.bottom() - rim) * s);
    // Qt measures angles counterclockwise from the right, so 180 plus a sweep of 180 runs from the
    // left end through the bottom to the right end. Each arc begins where the preceding line
    // stopped, which keeps the outline free of extra segments.
    shape.arcTo(QRectF(QPointF(body.left(), body.bottom() - 2 * rim) * s, QSizeF(body.width(), 2 * rim) * s), 180,
                180);
    shape.lineTo(QPointF(body.right(), body.top() + rim) * s);
    shape.arcTo(QRectF(QPointF(body.left(), body.top()) * s, QSizeF(body.width(), 2 * rim) * s), 0, 180);
    p.drawPath(shape);
    p.setBrush(fill.lighter(125));
    p.drawEllipse(QRectF(QPointF(body.left(), body.top()) * s, QSizeF(body.width(), 2 * rim) * s));
    p.setBrush(Qt::NoBrush);
    const double layerHeight = (body.height() - 2 * rim) / layers;
    // Starts at 1 because the lid already marks the top layer. For the 112-high body at top 8 the
    // arcs' boxes begin at about y 37 and 66. Unlike arcTo, drawArc takes sixteenths of a degree.
    for (int i = 1; i < layers; ++i) {
        const double y = body.top() + i * layerHeight;
        p.drawArc(QRectF(QPointF(body.left(), y) * s, QSizeF(body.width(), 2 * rim) * s), 180 * 16, 180 * 16);
    }
}

void gear(QPainter& p, double s, QPointF centre, double outer, double inner, int teeth, const QColor& fill)
{
    QPolygonF outline;
    for (int i = 0; i < teeth * 4; ++i) {
        // Four points per tooth, two on the outer and two on the inner radius. With 8 teeth the
        // step is 11.25 degrees and the start -5.625, so the first tooth is centred on angle 0.
        const double a = i * M_PI / (teeth * 2) - M_PI / (teeth * 4);
        const double r = (i % 4 < 2) ? outer : inner;
        outline << (centre + QPointF(std::cos(a), std::sin(a)) * r) * s;
    }
    p.setPen(pen(ink, 5, s));
    p.setBrush(fill);
    p.drawPolygon(outline);
    p.setBrush(paper);
    p.drawEllipse(centre * s, inner * 0.42 * s, inner * 0.42 * s);
}

// Callers pass the count 6 separately and sticks() reads that many entries, so a change in length
// must reach those calls too.
const double spectrumHeights[] = {0.25, 0.9, 0.35, 0.15, 0.6, 0.2};

// A small spectrum with a caption above it: the normalisation actions.
void normalisationIcon(QPainter& p, double s, const QString& caption)
{
    // The sticks stay below y 66 and the caption box ends at 62, so the two do not overlap.
    sticks(p, s, QRectF(8, 66, 112, 54), spectrumHeights, 6, stickBlue);
    text(p, s, QRectF(0, 2, 128, 60), caption, 52, ink);
}

} // namespace

int main(int argc, char** argv)
{
    // Has to be set before the application object is built, which picks the platform plugin then;
    // offscreen lets the program run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never enters an event loop, but Qt needs the object for fonts and text drawing.
    QGuiApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("resources/icons");
    QDir().mkpath(folder);
    bool ok = true;

    // The non-short-circuit &= makes each save run even after an earlier one failed.
    ok &= save(folder, "importSpectrum.png", 32, [](QPainter& p, double s) {
        sheet(p, s);
        sticks(p, s, QRectF(30, 40, 60, 60), spectrumHeights, 6, stickBlue, 5);
        arrow(p, s, QPointF(4, 108), QPointF(62, 108), arrowGreen);
    });
    ok &= save(folder, "importMol.png", 32, [](QPainter& p, double s) {
        sheet(p, s);
        ring(p, s, QPointF(60, 66), 26);
        arrow(p, s, QPointF(4, 108), QPointF(62, 108), arrowGreen);
    });
    ok &= save(folder, "spline.png", 32, [](QPainter& p, double s) {
        const QPointF chain[] = {{14, 96}, {40, 54}, {66, 90}, {92, 48}, {116, 84}};
        // The wide highlight goes first, so the 5-unit bonds on top leave 4.5 units of it visible
        // on either side.
        p.setPen(pen(highlight, 14, s));
        for (int i = 0; i < 4; ++i)
            p.drawLine(chain[i] * s, chain[i + 1] * s);
        p.setPen(pen(carbon, 5, s));
        for (int i = 0; i < 4; ++i)
            p.drawLine(chain[i] * s, chain[i + 1] * s);
        for (int i = 0; i < 5; ++i)
            atom(p, s, chain[i], 11, i == 2 ? QColor(0x3a, 0x6c, 0xe0) : QColor(0x55, 0x55, 0x55));
        // Set again because atom() left its own outline pen in the painter.
        p.setPen(pen(carbon, 4, s));
        p.drawLine(QPointF(40, 54) * s, QPointF(40, 18) * s);
        atom(p, s, QPointF(40, 16), 9, QColor(0xd8, 0x3a, 0x30));
    });
    ok &= save(folder, "exportResult.png", 32, [](QPainter& p, double s) {
        // The sheet is moved left to make room for the arrow, which starts on it and points out to
        // the right.
        sheet(p, s, 8, 84);
        p.setPen(pen(ink, 4, s));
        for (int i = 0; i < 4; ++i)
            p.drawLine(QPointF(20, 48 + i * 14) * s, QPointF(72, 48 + i * 14) * s);
        arrow(p, s, QPointF(62, 100), QPointF(124, 100), arrowGreen);
    });
    ok &= save(folder, "drawHydrogens.png", 32, [](QPainter& p, double s) {
        p.setPen(pen(carbon, 6, s));
        p.drawLine(QPointF(64, 64) * s, QPointF(64, 18) * s);
        p.drawLine(QPointF(64, 64) * s, QPointF(22, 100) * s);
        p.drawLine(QPointF(64, 64) * s, QPointF(106, 100) * s);
        atom(p, s, QPointF(64, 64), 22, QColor(0x50, 0x50, 0x50));
        text(p, s, QRectF(42, 42, 44, 44), "C", 30, Qt::white);
        for (const QPointF& h : {QPointF(64, 18), QPointF(22, 100), QPointF(106, 100)}) {
            atom(p, s, h, 17, Qt::white);
            text(p, s, QRectF(h.x() - 17, h.y() - 17, 34, 34), "H", 24, QColor(0xb0, 0x20, 0xb0));
        }
    });
    ok &= save(folder, "13C.png", 32, [](QPainter& p, double s) {
        p.setPen(pen(ink, 5, s));
        p.setBrush(QColor(0xff, 0xe4, 0xa0));
        p.drawRoundedRect(QRectF(QPointF(6, 14) * s, QSizeF(116, 100) * s), 16 * s, 16 * s);
        text(p, s, QRectF(6, 18, 56, 44), "13", 38, stickRed);
        text(p, s, QRectF(44, 34, 78, 80), "C", 72, ink);
    });
    ok &= save(folder, "importNIST.png", 32, [](QPainter& p, double s) {
        cylinder(p, s, QRectF(40, 10, 80, 106), 3, QColor(0x7a, 0x9c, 0xc8));
        arrow(p, s, QPointF(2, 70), QPointF(64, 70), arrowGreen);
    });
    ok &= save(folder, "settings.png", 32, [](QPainter& p, double s) {
        gear(p, s, QPointF(64, 64), 58, 42, 8, QColor(0x9a, 0xa4, 0xb0));
    });
    ok &= save(folder, "run.png", 32, [](QPainter& p, double s) {
        p.setPen(pen(ink, 5, s));
        p.setBrush(arrowGreen);
        p.drawEllipse(QPointF(64, 64) * s, 58 * s, 58 * s);
        QPolygonF play;
        play << QPointF(48, 34) * s << QPointF(96, 64) * s << QPointF(48, 94) * s;
        p.setBrush(Qt::white);
        p.setPen(pen(Qt::white, 4, s));
        p.drawPolygon(play);
    });
    ok &= save(folder, "database.png", 48, [](QPainter& p, double s) {
        cylinder(p, s, QRectF(14, 8, 100, 112), 3, QColor(0x7a, 0x9c, 0xc8));
        p.setPen(pen(ink, 7, s));
        // Partly transparent, so the cylinder stays visible through the lens.
        p.setBrush(QColor(255, 255, 255, 200));
        p.drawEllipse(QPointF(92, 88) * s, 20 * s, 20 * s);
        // The handle begins on the lens edge: 20 units at 45 degrees from (92, 88) is about (106,
        // 102).
        p.drawLine(QPointF(106, 102) * s, QPointF(124, 120) * s);
    });
    ok &= save(folder, "none.png", 32, [](QPainter& p, double s) { normalisationIcon(p, s, "abs"); });
    ok &= save(folder, "bp.png", 32, [](QPainter& p, double s) { normalisationIcon(p, s, "BP"); });
    ok &= save(folder, "sum.png", 32, [](QPainter& p, double s) { normalisationIcon(p, s, QString(QChar(0x03a3))); });
    // The first character is made a QString so that + joins text; the code points keep the source
    // free of non-ASCII characters.
    ok &= save(folder, "squaresum.png", 32, [](QPainter& p, double s) {
        normalisationIcon(p, s, QString(QChar(0x03a3)) + QChar(0x00b2));
    });
    ok &= save(folder, "fileexport.png", 32, [](QPainter& p, double s) {
        sheet(p, s, 8, 84);
        sticks(p, s, QRectF(14, 40, 62, 60), spectrumHeights, 6, stickBlue, 5);
        arrow(p, s, QPointF(62, 104), QPointF(124, 104), arrowGreen);
    });
    ok &= save(folder, "diff_specs.png", 32, [](QPainter& p, double s) {
        const double up[] = {0.4, 0.9, 0.3, 0.7};
        const double down[] = {0.2, 0.5, 0.8, 0.3};
        sticks(p, s, QRectF(6, 12, 116, 52), up, 4, stickBlue, 8);
        p.save();
        // Together with the scale this maps y to 128 - y, so the second spectrum hangs down from
        // the baseline at y 64 that the first stands on. The translation must come first, or it
        // would be mirrored as well and move the drawing off the canvas.
        p.translate(0, 128 * s);
        p.scale(1, -1);
        // Starts 8 units further right than the blue area, so red sticks fall beside the blue
        // ones: the first at x 37.2 against 29.2.
        sticks(p, s, QRectF(14, 12, 116, 52), down, 4, stickRed, 8);
        p.restore();
    });
    ok &= save(folder, "both_specs.png", 32, [](QPainter& p, double s) {
        const double first[] = {0.4, 0.9, 0.3, 0.7};
        const double second[] = {0.7, 0.5, 0.8, 0.2};
        sticks(p, s, QRectF(2, 14, 116, 104), first, 4, stickBlue, 8);
        // Both spectra share the baseline at y 118. The shifted, narrower area keeps the pairs
        // 11.2 to 8.8 units apart, more than the stick width of 8, so neither colour hides the
        // other.
        sticks(p, s, QRectF(14, 14, 112, 104), second, 4, stickRed, 8);
    });
    ok &= save(folder, "fileopen.png", 32, [](QPainter& p, double s) {
        QPolygonF back;
        back << QPointF(8, 26) << QPointF(46, 26) << QPointF(56, 38) << QPointF(112, 38) << QPointF(112, 110)
             << QPointF(8, 110);
        for (QPointF& point : back)
            point *= s;
        p.setPen(pen(ink, 5, s));
        p.setBrush(QColor(0xd9, 0xa4, 0x41));
        p.drawPolygon(back);
        QPolygonF front;
        // Drawn after the back and slanted to the right, so the back shows above it and the folder
        // looks open.
        front << QPointF(22, 56) << QPointF(124, 56) << QPointF(110, 110) << QPointF(8, 110);
        for (QPointF& point : front)
            point *= s;
        p.setBrush(QColor(0xf2, 0xc6, 0x6d));
        p.drawPolygon(front);
    });
    ok &= save(folder, "split_specs.png", 32, [](QPainter& p, double s) {
        const double first[] = {0.4, 0.9, 0.3, 0.7};
        const double second[] = {0.7, 0.5, 0.8, 0.2};
        sticks(p, s, QRectF(6, 6, 116, 52), first, 4, stickBlue, 8);
        sticks(p, s, QRectF(6, 70, 116, 52), second, 4, stickRed, 8);
    });
    // One failed icon is enough for exit status 1, though the others have still been written where
    // possible.
    return ok ? 0 : 1;
}
