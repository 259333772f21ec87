// wls-icongen LOGO X Y WIDTH HEIGHT SIZE OUT: the desktop icon, made from the
// vendor's logo at build time so that the two never drift apart.
//
// The rectangle X Y WIDTH HEIGHT holds the logo's framed cross without the
// lettering beside it. It is taller than wide, so it is centred on a square
// whose sides are filled with the rectangle's own edge columns: the logo's
// background changes from top to bottom only, so the seam cannot be seen.
// The square is then scaled to SIZE x SIZE and written as PNG.

#include <QImage>
#include <QPainter>
#include <QString>

#include <cstdio>
#include <cstdlib>

namespace {

bool ToInt(const char* text, long least, int& value) {
  char* end = nullptr;
  const long number = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || number < least || number > 4096) return false;
  value = static_cast<int>(number);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int x = 0, y = 0, width = 0, height = 0, size = 0;
  if (argc != 8 || !ToInt(argv[2], 0, x) || !ToInt(argv[3], 0, y) || !ToInt(argv[4], 1, width) ||
      !ToInt(argv[5], 1, height) || !ToInt(argv[6], 1, size)) {
    std::fprintf(stderr, "usage: wls-icongen LOGO X Y WIDTH HEIGHT SIZE OUT\n");
    return 2;
  }
  QImage logo;
  if (!logo.load(QString::fromLocal8Bit(argv[1]))) {
    std::fprintf(stderr, "wls-icongen: cannot read %s\n", argv[1]);
    return 1;
  }
  if (x + width > logo.width() || y + height > logo.height()) {
    std::fprintf(stderr, "wls-icongen: the rectangle lies outside the %dx%d logo\n", logo.width(), logo.height());
    return 1;
  }
  const QImage part = logo.copy(x, y, width, height).convertToFormat(QImage::Format_ARGB32);

  const int side = width > height ? width : height;
  QImage square(side, side, QImage::Format_ARGB32);
  square.fill(Qt::transparent);
  {
    QPainter painter(&square);
    const int left = (side - width) / 2;
    const int top = (side - height) / 2;
    if (width < side) {
      painter.drawImage(QRect(0, top, left, height), part, QRect(0, 0, 1, height));
      painter.drawImage(QRect(left + width, top, side - left - width, height), part, QRect(width - 1, 0, 1, height));
    }
    if (height < side) {
      painter.drawImage(QRect(left, 0, width, top), part, QRect(0, 0, width, 1));
      painter.drawImage(QRect(left, top + height, width, side - top - height), part, QRect(0, height - 1, width, 1));
    }
    painter.drawImage(left, top, part);
  }

  const QImage icon = square.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  if (!icon.save(QString::fromLocal8Bit(argv[7]), "PNG")) {
    std::fprintf(stderr, "wls-icongen: cannot write %s\n", argv[7]);
    return 1;
  }
  return 0;
}
