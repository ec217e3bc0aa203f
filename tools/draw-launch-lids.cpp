// Draws the launch lid pictures: the lid of the game's box, one picture per screen shape.
//   draw-launch-lids <output folder> <bold font file>

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstdio>

namespace {

// One picture to write: the file name is added to the output folder, and the size is in pixels,
// not points.
struct Lid {
    const char* fileName;
    int width;
    int height;
};

// The lid at 2 pixels per point: red cardboard with a lighter middle, diagonal bands, a rim
// round the edge and a cream label with the game's name.
QImage drawLid(int width, int height, const QString& family)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    // The radius passes the farthest corner, so the edges stay a little lighter than the end
    // colour: at 640 by 960 that corner is about 642 pixels from the centre and the radius is 720.
    QRadialGradient board(width * 0.5, height * 0.42, height * 0.75);
    board.setColorAt(0, QColor(214, 66, 48));
    board.setColorAt(1, QColor(140, 30, 26));
    // An RGB32 image starts with undefined pixels, so this fill must cover all of it before the
    // translucent layers are blended on top.
    p.fillRect(image.rect(), board);

    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 18));
    double band = width * 0.16;
    // Each stripe leans right by 0.6 of the height on its way down, so the loop starts far to the
    // left to cover the bottom left corner too. At width 640 a band is 102.4 pixels wide and a new
    // one starts every 204.8.
    for (double x = -height; x < width + height; x += band * 2) {
        QPainterPath stripe;
        stripe.moveTo(x, 0);
        stripe.lineTo(x + band, 0);
        stripe.lineTo(x + band + height * 0.6, height);
        stripe.lineTo(x + height * 0.6, height);
        stripe.closeSubpath();
        p.drawPath(stripe);
    }
    p.restore();

    double rim = width * 0.035;
    QPen rimPen(QColor(255, 214, 150, 140), rim * 0.35);
    p.setPen(rimPen);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rim, rim, width - 2 * rim, height - 2 * rim), rim * 1.5, rim * 1.5);

    QRectF label(width * 0.12, height * 0.36, width * 0.76, height * 0.2);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 70));
    // The shadow goes first, so the label hides all but a strip at its lower edge, 7.68 pixels
    // deep at width 640.
    p.drawRoundedRect(label.translated(0, width * 0.012), width * 0.05, width * 0.05);
    QLinearGradient cream(label.topLeft(), label.bottomLeft());
    cream.setColorAt(0, QColor(255, 246, 226));
    cream.setColorAt(1, QColor(240, 222, 186));
    p.setBrush(cream);
    p.drawRoundedRect(label, width * 0.05, width * 0.05);

    QFont title(family);
    // The size follows the label's height, not its width: 96 pixels on the 960 lid, 162 on the
    // 1624 one.
    title.setPixelSize(static_cast<int>(label.height() * 0.5));
    title.setBold(true);
    p.setFont(title);
    p.setPen(QColor(150, 34, 28));
    p.drawText(label, Qt::AlignCenter, "Brovix");

    return image;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <output folder> <bold font file>\n", argv[0]);
        return 2;
    }
    // Qt picks its platform plugin when the application object is built, so this must be set
    // earlier; offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    int font = QFontDatabase::addApplicationFont(QString::fromLocal8Bit(argv[2]));
    // A font that fails to load gives -1 and leaves the family name empty; drawing still goes on.
    QString family = font >= 0 ? QFontDatabase::applicationFontFamilies(font).value(0) : QString();
    const Lid lids[] = {
        {"LaunchImageLid960@2x.png", 640, 960},
        {"LaunchImageLid1136@2x.png", 640, 1136},
        {"LaunchImageLidX@2x.png", 750, 1624},
    };
    for (const auto& lid : lids) {
        QString path = QString::fromLocal8Bit(argv[1]) + "/" + lid.fileName;
        // The first failed save ends the run, and pictures already written stay in the folder.
        if (!drawLid(lid.width, lid.height, family).save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
