#pragma once

// Reading a printed PDF back with poppler's tools (poppler-utils): its page
// size, its title and its first page as a picture, and where ink lies on it.

#include <QImage>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QSizeF>
#include <QString>

namespace mtr::ui::common::test {

// What poppler says of a PDF: its pages' size in points and its title, and
// its first page rendered at `dpi`.
struct PrintedPdf {
  QSizeF pagePoints;
  QString title;
  QImage page;
};

inline PrintedPdf readPrintedPdf(const QString& pdf, int dpi) {
  PrintedPdf out;
  QProcess info;
  info.start(QStringLiteral("pdfinfo"), {pdf});
  if (!info.waitForFinished(30000)) return out;
  for (const QString& line : QString::fromUtf8(info.readAllStandardOutput()).split('\n')) {
    const QRegularExpressionMatch size =
        QRegularExpression(QStringLiteral("^Page size:\\s+([0-9.]+) x ([0-9.]+) pts")).match(line);
    if (size.hasMatch()) out.pagePoints = QSizeF(size.captured(1).toDouble(), size.captured(2).toDouble());
    if (line.startsWith(QStringLiteral("Title:"))) out.title = line.mid(6).trimmed();
  }
  const QString stem = pdf + QStringLiteral("-page");
  QProcess render;
  render.start(QStringLiteral("pdftoppm"),
               {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf,
                stem});
  if (render.waitForFinished(60000)) out.page.load(stem + QStringLiteral(".png"));
  return out;
}

// The smallest rectangle holding every pixel that is not paper white.
inline QRect printedArea(const QImage& page) {
  QRect area;
  for (int y = 0; y < page.height(); ++y) {
    for (int x = 0; x < page.width(); ++x) {
      if (qGray(page.pixel(x, y)) < 200) area |= QRect(x, y, 1, 1);
    }
  }
  return area;
}

}  // namespace mtr::ui::common::test
