// SPDX-License-Identifier: GPL-3.0-or-later
// The floor of one anaglyph, file to file, with libjpeg-turbo alone and nothing of the
// program: both eyes read and decoded on two threads into BGRX buffers, one pass of the
// channel anaglyph (red from the right eye, green and blue from the left read dx, dy on, the
// window's frame: the right eye's size less the positive offsets), then one JPEG encode
// (4:4:4, quality 90, as duoscope-cli writes anaglyphs) or one 24-bit BMP write, the file
// synced to the disk as the program's outputs are. What the program does beyond this is what
// bench/pipeline.sh holds against it.
//
//   duoscope_floor RIGHT.jpg LEFT.jpg DX DY OUT.bmp|OUT.jpg
//
// Prints one line: "floor: decode A ms, anaglyph B ms, write C ms, total D ms".
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <jpeglib.h>

namespace {

// Buffers left uninitialised, as a lean program has them: their first touch is the pass that
// fills them, not a zeroing before it.
template <typename T>
struct Buffer {
    explicit Buffer(std::size_t n = 0) : data_(n ? new T[n] : nullptr) {}
    T* data() { return data_.get(); }
    const T* data() const { return data_.get(); }

private:
    std::unique_ptr<T[]> data_;
};

struct Eye {
    Buffer<unsigned char> pixels; // BGRX rows
    int width = 0;
    int height = 0;
    std::string error;
};

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

std::vector<unsigned char> readFile(const char* path, std::string& error)
{
    std::vector<unsigned char> data;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        error = std::string("cannot open ") + path;
        if (fd >= 0)
            ::close(fd);
        return data;
    }
    data.resize(std::size_t(st.st_size));
    std::size_t have = 0;
    while (have < data.size()) {
        const ssize_t n = ::read(fd, data.data() + have, data.size() - have);
        if (n <= 0)
            break;
        have += std::size_t(n);
    }
    ::close(fd);
    data.resize(have);
    return data;
}

// libjpeg's default error handling ends the process on a broken file, which is all a
// benchmark of good files needs.
void decode(const char* path, Eye& eye)
{
    const std::vector<unsigned char> file = readFile(path, eye.error);
    if (!eye.error.empty())
        return;
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&d, TRUE);
    d.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&d);
    eye.width = int(d.output_width);
    eye.height = int(d.output_height);
    eye.pixels = Buffer<unsigned char>(std::size_t(eye.width) * std::size_t(eye.height) * 4);
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = eye.pixels.data() + std::size_t(d.output_scanline) * std::size_t(eye.width) * 4;
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
}

bool writeAll(int fd, const unsigned char* data, std::size_t n)
{
    while (n > 0) {
        const ssize_t done = ::write(fd, data, n);
        if (done <= 0)
            return false;
        data += done;
        n -= std::size_t(done);
    }
    return true;
}

void put32(unsigned char* at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<unsigned char>(v >> (8 * i));
}

bool writeBmp(int fd, const Buffer<std::uint32_t>& out, int w, int h)
{
    const std::size_t rowBytes = (std::size_t(w) * 3 + 3) & ~std::size_t(3);
    const std::size_t size = 54 + rowBytes * std::size_t(h);
    Buffer<unsigned char> file(size);
    unsigned char* p = file.data();
    std::memset(p, 0, 54);
    p[0] = 'B';
    p[1] = 'M';
    put32(p + 2, std::uint32_t(size));
    put32(p + 10, 54);
    put32(p + 14, 40);
    put32(p + 18, std::uint32_t(w));
    put32(p + 22, std::uint32_t(h));
    p[26] = 1;
    p[28] = 24;
    put32(p + 34, std::uint32_t(rowBytes * std::size_t(h)));
    put32(p + 38, 3780);
    put32(p + 42, 3780);
    for (int y = 0; y < h; ++y) {
        const std::uint32_t* src = out.data() + std::size_t(y) * std::size_t(w);
        unsigned char* dst = p + 54 + std::size_t(h - 1 - y) * rowBytes;
        std::memset(dst + 3 * std::size_t(w), 0, rowBytes - 3 * std::size_t(w));
        for (int x = 0; x < w; ++x) {
            dst[3 * x] = static_cast<unsigned char>(src[x]);
            dst[3 * x + 1] = static_cast<unsigned char>(src[x] >> 8);
            dst[3 * x + 2] = static_cast<unsigned char>(src[x] >> 16);
        }
    }
    return writeAll(fd, file.data(), size);
}

bool writeJpeg(int fd, const Buffer<std::uint32_t>& out, int w, int h)
{
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &bytes, &size);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = 4;
    c.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    c.comp_info[0].h_samp_factor = 1;
    c.comp_info[0].v_samp_factor = 1;
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(const_cast<std::uint32_t*>(out.data())
                                                  + std::size_t(c.next_scanline) * std::size_t(w));
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    const bool ok = writeAll(fd, bytes, size);
    std::free(bytes);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: duoscope_floor RIGHT.jpg LEFT.jpg DX DY OUT.bmp|OUT.jpg\n");
        return 1;
    }
    const int dx = std::atoi(argv[3]);
    const int dy = std::atoi(argv[4]);
    const std::string outPath = argv[5];
    const bool jpeg = outPath.size() > 4 && outPath.compare(outPath.size() - 4, 4, ".jpg") == 0;

    const Clock::time_point start = Clock::now();
    Eye right, left;
    {
        std::thread other([&] { decode(argv[2], left); });
        decode(argv[1], right);
        other.join();
    }
    if (!right.error.empty() || !left.error.empty() || right.width != left.width || right.height != left.height) {
        std::fprintf(stderr, "duoscope_floor: %s%s\n", right.error.c_str(), left.error.c_str());
        return 2;
    }
    const double decodeMs = msSince(start);

    const Clock::time_point pass = Clock::now();
    const int w = right.width - std::max(0, dx);
    const int h = right.height - std::max(0, dy);
    Buffer<std::uint32_t> out(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y) {
        const auto* a =
            reinterpret_cast<const std::uint32_t*>(right.pixels.data()) + std::size_t(y) * std::size_t(right.width);
        const int ys = y + dy;
        const bool hasB = ys >= 0 && ys < left.height;
        const auto* b = hasB
            ? reinterpret_cast<const std::uint32_t*>(left.pixels.data()) + std::size_t(ys) * std::size_t(left.width)
            : nullptr;
        std::uint32_t* d = out.data() + std::size_t(y) * std::size_t(w);
        for (int x = 0; x < w; ++x) {
            const int xs = x + dx;
            const std::uint32_t gb = b && xs >= 0 && xs < left.width ? (b[xs] & 0x0000ffffu) : 0u;
            d[x] = 0xff000000u | (a[x] & 0x00ff0000u) | gb;
        }
    }
    const double passMs = msSince(pass);

    const Clock::time_point write = Clock::now();
    const int fd = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0 || !(jpeg ? writeJpeg(fd, out, w, h) : writeBmp(fd, out, w, h)) || ::fsync(fd) != 0
        || ::close(fd) != 0) {
        std::fprintf(stderr, "duoscope_floor: cannot write %s\n", outPath.c_str());
        return 2;
    }
    const double writeMs = msSince(write);
    std::printf("floor: decode %.0f ms, anaglyph %.0f ms, write %.0f ms, total %.0f ms\n", decodeMs, passMs, writeMs,
                msSince(start));
    return 0;
}
