/*
 * Captures a screen area through a shell pipeline and counts the pixels in which two such captures
 * differ. Take leaves a .ppm and a .png for each path; Differences reads back only the .ppm.
 */
#include "window_pictures.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace pictures {

bool Take(const Area& area, const std::string& path) {
    // pnmdepth brings the samples to 8 bits, the one depth that Pixels accepts.
    std::ostringstream command;
    command << "mkdir -p \"$(dirname '" << path << "')\" && xwd -root -silent | xwdtopnm 2>/dev/null"
            << " | pnmdepth 255 | pnmcut " << area.x << ' ' << area.y << ' ' << area.width << ' ' << area.height
            << " > '" << path << ".ppm' && pnmtopng '" << path << ".ppm' > '" << path << ".png' 2>/dev/null";
    return std::system(command.str().c_str()) == 0;
}

namespace {

// The pixels of a binary PPM (P6, 8 bits) as RGB bytes; empty when it is not one.
std::string Pixels(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maxValue = 0;
    in >> magic >> width >> height >> maxValue;
    in.get();  // the one blank after the header
    if (magic != "P6" || maxValue != 255 || width <= 0 || height <= 0) return std::string();
    std::string pixels(static_cast<std::size_t>(width) * height * 3, '\0');
    in.read(&pixels[0], static_cast<std::streamsize>(pixels.size()));
    // A file shorter than its header promises puts the stream in a failed state, so it counts as
    // unreadable.
    return in ? pixels : std::string();
}

}  // namespace

long Differences(const std::string& a, const std::string& b) {
    const std::string p = Pixels(a + ".ppm"), q = Pixels(b + ".ppm");
    if (p.empty() || p.size() != q.size()) return -1;
    long differ = 0;
    // Steps by whole RGB triples, so a pixel that differs in two channels still counts once.
    for (std::size_t i = 0; i < p.size(); i += 3)
        if (p.compare(i, 3, q, i, 3) != 0) ++differ;
    return differ;
}

}  // namespace pictures
