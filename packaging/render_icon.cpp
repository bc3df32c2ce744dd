// Renders the program's SVG icon to the PNG sizes desktop menus ask for, at build time, so the
// pictures never drift from the drawing. Usage: render_icon ICON.svg OUTDIR SIZE...
// Writes OUTDIR/SIZExSIZE/apps/kvarnik.png for each size.
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QImageReader>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: render_icon ICON.svg OUTDIR SIZE...\n");
        return 2;
    }
    for (int i = 3; i < args.size(); ++i) {
        const int size = args[i].toInt();
        QImageReader reader(args[1]);
        reader.setScaledSize(QSize(size, size));
        const QImage image = reader.read();
        if (image.isNull() || size <= 0) {
            std::fprintf(stderr, "render_icon: %s at %d: %s\n", qPrintable(args[1]), size,
                         qPrintable(reader.errorString()));
            return 1;
        }
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(args[2]).arg(size);
        if (!QDir().mkpath(dir) || !image.convertToFormat(QImage::Format_ARGB32).save(dir + QStringLiteral("/kvarnik.png"))) {
            std::fprintf(stderr, "render_icon: cannot write %s\n", qPrintable(dir));
            return 1;
        }
    }
    return 0;
}
