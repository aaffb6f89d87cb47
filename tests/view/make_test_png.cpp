// Writes the drawing helpers' test picture: 8 x 6 pixels, the left half opaque
// red, the right half green at half alpha above and transparent below.
#include <QImage>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <file.png>\n", argv[0]);
        return 2;
    }
    QImage image(8, 6, QImage::Format_ARGB32);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            image.setPixel(x, y,
                           x < 4   ? qRgba(255, 0, 0, 255)
                           : y < 3 ? qRgba(0, 255, 0, 128)
                                   : qRgba(0, 0, 0, 0));
    return image.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
