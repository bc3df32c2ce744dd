// Shows a window with Russian texts (its own and Qt's translated ones) and a chart, writes two
// PDFs (QPdfWriter and QPrinter) with Cyrillic text, then closes itself after a few seconds.
// Usage: smoke_gui OUT_DIR [SECONDS]
#include <QApplication>
#ifdef SMOKE_HAS_CHARTS
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#endif
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLibraryInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPushButton>
#ifdef SMOKE_HAS_SVG
#include <QSvgRenderer>
#endif
#include <QTimer>
#include <QTranslator>
#include <QVBoxLayout>
#include <cstdio>

// UTF-8 Cyrillic, read through fromUtf8 everywhere, so fonts and PDF embedding are exercised with
// non-Latin glyphs.
static const char *kText = "Кварник: тепловычислитель ЗЕНТАР, узел учёта № 3";

// Returns false if the device cannot be opened; otherwise end() finishes the page and the file,
// and its result is returned.
static bool drawPage(QPagedPaintDevice &device, const QString &what) {
  QPainter painter;
  if (!painter.begin(&device)) return false;
  painter.setFont(QFont(QStringLiteral("Arial"), 14));
  painter.drawText(QPointF(200, 400), QString::fromUtf8(kText));
  painter.drawText(QPointF(200, 800), what);
  return painter.end();
}

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  // A non-numeric SECONDS makes atoi give 0, so the quit timer fires as soon as the loop runs,
  // before the shown marker.
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
  const int seconds = argc > 2 ? atoi(argv[2]) : 8;

  QTranslator qtRu;
  const QString translations = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  // Searches the Qt translations folder for the qtbase catalogue matching the Russian locale.
  const bool translated = qtRu.load(QLocale(QStringLiteral("ru_RU")), QStringLiteral("qtbase"),
                                    QStringLiteral("_"), translations);
  // A missing catalogue leaves Qt's buttons in English but does not change the exit code.
  if (translated) app.installTranslator(&qtRu);
  std::printf("translations %s: qtbase_ru %s\n", qPrintable(translations),
              translated ? "loaded" : "MISSING");

  // Both PDFs are written before the window exists, so they test printing without a visible
  // widget.
  QPdfWriter writer(out + QStringLiteral("/smoke-pdfwriter.pdf"));
  const bool pdf1 = drawPage(writer, QStringLiteral("Запись через QPdfWriter"));
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(out + QStringLiteral("/smoke-printer.pdf"));
  const bool pdf2 = drawPage(printer, QStringLiteral("Печать через QPrinter"));
  std::printf("pdf QPdfWriter %s, QPrinter %s\n", pdf1 ? "written" : "FAILED",
              pdf2 ? "written" : "FAILED");

#ifdef SMOKE_HAS_SVG
  QSvgRenderer svg(QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>"
                              "<rect width='10' height='10' fill='red'/></svg>"));
  // Only parsing is checked here; nothing is rendered from the drawing.
  const bool svgOk = svg.isValid();
  std::printf("svg %s\n", svgOk ? "valid" : "INVALID");
#else
  // Without SVG support this check counts as passed, so the exit code depends only on what was
  // built.
  const bool svgOk = true;
  std::printf("svg not built\n");
#endif

  QWidget window;
  window.setWindowTitle(QStringLiteral("Проверка сборки для Windows"));
  // The layout is parented to the window, and each widget added to it becomes owned by the window.
  auto *layout = new QVBoxLayout(&window);
  auto *label = new QLabel(QString::fromUtf8(kText));
  QFont big = label->font();
  big.setPointSize(14);
  label->setFont(big);
  layout->addWidget(label);
#ifdef SMOKE_HAS_CHARTS
  auto *series = new QLineSeries;
  // (i*7)%5 cycles 0,2,4,1,3, so values run 50..130 in steps of 20. For example, i=1 gives 7%5=2,
  // which is 90.
  for (int i = 0; i < 24; ++i) series->append(i, 50 + 20 * ((i * 7) % 5));
  series->setName(QStringLiteral("Температура подачи, °C"));
  auto *chart = new QChart;
  chart->addSeries(series);
  chart->createDefaultAxes();
  chart->setTitle(QStringLiteral("Часовой архив"));
  // The view takes the chart and draws it.
  auto *view = new QChartView(chart);
  view->setRenderHint(QPainter::Antialiasing);
  view->setMinimumSize(560, 300);
  layout->addWidget(view);
#else
  layout->addWidget(new QLabel(QStringLiteral("(Qt Charts not built)")));
#endif
  // Qt's own texts: with the Russian catalogue these read "Отмена" and "Сохранить".
  layout->addWidget(new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel));
  window.show();
  // After 1.5 s the platform name is printed and flushed, and an empty smoke-shown file is
  // created. The temporary QFile closes as it is destroyed, which tells an outside script the
  // window got that far.
  QTimer::singleShot(1500, [&] {
    std::printf("window shown: %s\n", qPrintable(QApplication::platformName()));
    std::fflush(stdout);
    QFile(out + QStringLiteral("/smoke-shown")).open(QIODevice::WriteOnly);
  });
  QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
  const int rc = app.exec();
  // Exit is 0 only when the loop ended normally, both PDFs were written and the SVG check passed.
  // A missing translation or marker file does not count.
  return rc == 0 && pdf1 && pdf2 && svgOk ? 0 : 1;
}
