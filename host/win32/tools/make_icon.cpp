// Writes the program's icon: one .ico file with 32-bit images of 16, 24, 32, 48,
// 64, 128 and 256 pixels. Built and run on the build machine.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// Low byte first, as the icon format requires: 0x0128 is stored as 28 01.
void put16(std::vector<uint8_t> &b, unsigned v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t> &b, unsigned v) {
    put16(b, v & 0xffff);
    put16(b, v >> 16);
}

// A teal rounded square with a white ring and tail: the letter Q.
void pixel(int size, int px, int py, uint8_t bgra[4]) {
    const double s = size;
    const double x = (px + 0.5) / s, y = (py + 0.5) / s; // 0..1, y down
    const double r = 0.2;
    // The nearest point of the inner square 0.2..0.8. Measuring from it covers sides and corners
    // alike: at x = 1, y = 0.5 it is (0.8, 0.5), a distance of 0.2, exactly on the outline.
    const double cx = std::fmin(std::fmax(x, r), 1 - r), cy = std::fmin(std::fmax(y, r), 1 - r);
    const double corner = std::hypot(x - cx, y - cy);
    const double edge = 1.0 / s;
    // Coverage fades over one pixel: 0.5 on the outline, 1 half a pixel inside, 0 half a pixel
    // outside.
    double alpha = std::fmin(1.0, std::fmax(0.0, (r - corner) / edge + 0.5));
    // Background gradient.
    double red = 0.05 + 0.10 * y, green = 0.55 - 0.15 * y, blue = 0.60 - 0.05 * y;
    const double d = std::hypot(x - 0.5, y - 0.47);
    // White from 0.15 to 0.33 around the centre, which is 0.24 plus or minus 0.09.
    double ring = std::fmin(1.0, std::fmax(0.0, (0.09 - std::fabs(d - 0.24)) / edge + 0.5));
    // The tail, from the ring's lower right outward.
    const double tx = x - 0.62, ty = y - 0.62;
    // Axes turned by 45 degrees; since y grows downwards, along runs to the lower right.
    const double along = (tx + ty) / std::sqrt(2.0), across = (tx - ty) / std::sqrt(2.0);
    // The larger coverage wins, so the overlap of ring and tail is not blended twice.
    if (along > -0.02 && along < 0.2) ring = std::fmax(ring, std::fmin(1.0, std::fmax(0.0, (0.06 - std::fabs(across)) / edge + 0.5)));
    red = red * (1 - ring) + ring;
    green = green * (1 - ring) + ring;
    blue = blue * (1 - ring) + ring;
    bgra[0] = uint8_t(std::lround(blue * 255));
    bgra[1] = uint8_t(std::lround(green * 255));
    bgra[2] = uint8_t(std::lround(red * 255));
    bgra[3] = uint8_t(std::lround(alpha * 255));
}

// One bitmap: a 40-byte header, the colour rows, then the mask. Size 16 gives 40 + 1024 + 64 =
// 1128 bytes.
std::vector<uint8_t> image(int size) {
    std::vector<uint8_t> b;
    put32(b, 40);
    put32(b, unsigned(size));
    put32(b, unsigned(size * 2)); // colour and mask, stacked
    put16(b, 1);
    put16(b, 32);
    for (int i = 0; i < 6; ++i) put32(b, 0);
    for (int row = size - 1; row >= 0; --row) // bottom-up
        for (int col = 0; col < size; ++col) {
            uint8_t p[4];
            pixel(size, col, row, p);
            b.insert(b.end(), p, p + 4);
        }
    // One bit per pixel, with rows padded to 4 bytes: size 48 needs 6 bytes and takes 8.
    const int maskStride = ((size + 31) / 32) * 4;
    b.insert(b.end(), size_t(maskStride * size), 0); // alpha decides; the mask shows all
    return b;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_icon out.ico\n");
        return 2;
    }
    const int sizes[] = {16, 24, 32, 48, 64, 128, 256};
    std::vector<std::vector<uint8_t>> images;
    for (int s : sizes) images.push_back(image(s));
    std::vector<uint8_t> out;
    put16(out, 0);
    put16(out, 1);
    put16(out, 7);
    // The images start after the 6-byte header and seven 16-byte entries, at 118; the second
    // follows at 118 + 1128 = 1246.
    unsigned offset = 6 + 16 * 7;
    for (size_t i = 0; i < 7; ++i) {
        // A byte cannot hold 256, so the format writes it as 0.
        out.push_back(uint8_t(sizes[i] == 256 ? 0 : sizes[i]));
        out.push_back(uint8_t(sizes[i] == 256 ? 0 : sizes[i]));
        out.push_back(0);
        out.push_back(0);
        put16(out, 1);
        put16(out, 32);
        put32(out, unsigned(images[i].size()));
        put32(out, offset);
        offset += unsigned(images[i].size());
    }
    // Must keep the order of the entries, whose offsets assume it.
    for (const auto &img : images) out.insert(out.end(), img.begin(), img.end());
    FILE *f = std::fopen(argv[1], "wb");
    if (!f) return 1;
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // The close is evaluated first, so it happens even after a short write, and its own failure
    // also returns 1.
    return std::fclose(f) == 0 && ok ? 0 : 1;
}
